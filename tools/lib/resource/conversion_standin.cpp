// Stand-in for the conversion module (see resource_conversion.h): the two
// layouts the manager names itself, the built-in definitions, their
// adaptation to a layout, and the identity program of 'dDef' data.
#include <cstring>
#include <new>

#include "platform/byte_codec.h"
#include "tools/lib/resource/resource_conversion.h"
#include "tools/lib/resource/resource_errors.h"

namespace tools {

// With identity set, data is the same in the file and in memory; copyThrough refuses a program
// without it.
struct ConversionProgram {
    bool identity = false;
};

namespace {

constexpr PlatformLayout NATIVE_LAYOUT{{1, 2, 4, 4, 4, 8, 0, 0, 0}};
constexpr PlatformLayout PACKED_LAYOUT{{1, 1, 1, 1, 1, 1, 0, 0, 0}};

constexpr std::size_t DEFINITION_ENTRY_SIZE = 16;

// The numbers are stored in encoded definitions and written as literals in the tables below, so
// the order must not change.
enum DefinitionKind : std::int32_t { KIND_CHAR = 1, KIND_SHORT, KIND_LONG, KIND_DOUBLE, KIND_GROUP, KIND_MARKER, KIND_BEGIN, KIND_END };

// Encoded as four 32-bit words. adaptDefinition rewrites alignment and format, at offsets 4 and 8,
// and reads extra at offset 12.
struct DefinitionEntry {
    std::int32_t kind, alignment, format, extra;
};

constexpr DefinitionEntry DDEF_DEFINITION[] = {
    {3, 1, 0, 14}, {5, 0, 0, 4}, {3, 1, 0, 15}, {3, 1, 0, 1}, {3, 1, 0, 1}, {3, 1, 0, 1},
};
constexpr DefinitionEntry ALIAS_DEFINITION[] = {
    {3, 1, 0, 14}, {3, 1, 0, 0}, {5, 0, 0, 4}, {3, 1, 0, 15}, {5, 0, 0, 1},
    {3, 1, 0, 15}, {3, 1, 0, 1}, {5, 0, 0, 1}, {1, 1, 0, 1},
};

std::vector<unsigned char> encodeDefinition(std::span<const DefinitionEntry> entries)
{
    platform::ByteBuffer out;
    // The entry count comes first: the six entries of DDEF_DEFINITION encode to 4 + 6 * 16 = 100
    // bytes.
    out.u32(static_cast<std::uint32_t>(entries.size()));
    for (const DefinitionEntry& e : entries) {
        out.u32(static_cast<std::uint32_t>(e.kind));
        out.u32(static_cast<std::uint32_t>(e.alignment));
        out.u32(static_cast<std::uint32_t>(e.format));
        out.u32(static_cast<std::uint32_t>(e.extra));
    }
    return std::move(out.data());
}

std::int32_t alignmentOf(std::int32_t kind, const PlatformLayout& layout)
{
    switch (kind) {
    case KIND_CHAR: return layout.words[0];
    case KIND_SHORT: return layout.words[1];
    case KIND_LONG: return layout.words[2];
    case KIND_DOUBLE: return layout.words[5];
    // Kinds without an alignment of their own get 1, which adds no padding.
    default: return 1;
    }
}

std::int32_t formatOf(std::int32_t kind, const PlatformLayout& layout)
{
    switch (kind) {
    case KIND_SHORT: return layout.words[6];
    case KIND_LONG: return layout.words[7];
    case KIND_DOUBLE: return layout.words[8];
    default: return 0;
    }
}

}  // namespace

void ConversionProgramDeleter::operator()(ConversionProgram* program) const { delete program; }

const PlatformLayout& nativeLayout() { return NATIVE_LAYOUT; }

const PlatformLayout* platformLayout(std::int32_t platformId)
{
    if (platformId == PLATFORM_NATIVE) return &NATIVE_LAYOUT;
    if (platformId == PLATFORM_PACKED) return &PACKED_LAYOUT;
    return nullptr;
}

std::vector<unsigned char> builtinDefinition(ResourceType type)
{
    if (type == TYPE_DATA_DEFINITION) return encodeDefinition(DDEF_DEFINITION);
    if (type == TYPE_ALIAS) return encodeDefinition(ALIAS_DEFINITION);
    // Empty means there is no built-in definition for the type; adaptDefinition would refuse it as
    // shorter than its count word.
    return {};
}

std::int32_t adaptDefinition(std::vector<unsigned char>& out, std::span<const unsigned char> definition,
                             const PlatformLayout& layout)
{
    if (definition.size() < 4) return RSC_BAD_VALUE;
    std::uint64_t count = platform::get32(definition.data());
    // The count may not exceed the whole entries present: 100 bytes allow (100 - 4) / 16 = 6.
    if (count > (definition.size() - 4) / DEFINITION_ENTRY_SIZE) return RSC_BAD_VALUE;
    try {
        // Works on a copy, so one definition can be adapted to several layouts; bytes after the
        // counted entries are dropped.
        out.assign(definition.begin(), definition.begin() + 4 + static_cast<std::ptrdiff_t>(count * DEFINITION_ENTRY_SIZE));
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* entry = out.data() + 4 + i * DEFINITION_ENTRY_SIZE;
        auto kind = static_cast<std::int32_t>(platform::get32(entry));
        auto extra = static_cast<std::int32_t>(platform::get32(entry + 12));
        if (kind >= KIND_CHAR && kind <= KIND_DOUBLE) {
            // With bit 1 of extra set, the kind that decides the alignment is held in the bits
            // above it: 14 and 15 both give 3, KIND_LONG. The format below still follows the
            // entry's own kind.
            std::int32_t sizeKind = (extra & 2) ? (extra >> 2) & 0x7F : kind;
            platform::put32(entry + 4, static_cast<std::uint32_t>(alignmentOf(sizeKind, layout)));
            platform::put32(entry + 8, static_cast<std::uint32_t>(formatOf(kind, layout)));
        } else if (kind == KIND_BEGIN || kind == KIND_END) {
            // For these two kinds extra is itself the kind to align for. Groups and markers match
            // neither branch and pass through unchanged.
            platform::put32(entry + 4, static_cast<std::uint32_t>(alignmentOf(extra, layout)));
        }
    }
    return RSC_OK;
}

std::int32_t buildConverter(ConversionProgramPtr& out, const PlatformLayout&, std::int32_t, ResourceType)
{
    // Drops any program the caller still holds, so none is left beside the error code, which is
    // the same for every layout and type.
    out.reset();
    return RSC_NO_PROGRAM;
}

const ConversionProgram* dDefConverter()
{
    // The static object stays owned here; a caller must not put the pointer into a
    // ConversionProgramPtr, whose deleter would delete it.
    static const ConversionProgram identity{true};
    return &identity;
}

bool isNotConvertible(const ConversionProgram&) { return false; }
bool convertsInPlace(const ConversionProgram& program) { return program.identity; }
bool needsAlignedData(const ConversionProgram&) { return false; }

namespace {

std::int32_t copyThrough(std::size_t& outSize, void* out, std::size_t capacity, const ConversionProgram& program,
                         const void* in, std::size_t inSize, bool convert)
{
    if (!program.identity) return RSC_NO_PROGRAM;
    // Set before the convert test, so a call with convert false asks for the needed size and may
    // pass a null out. The size is also known when the buffer turns out too small.
    outSize = inSize;
    if (!convert) return RSC_OK;
    if (!out || capacity < inSize) return RSC_BAD_ARGUMENT;
    // Converting in place needs no copy, and memmove allows buffers that partly overlap.
    if (out != in && inSize) std::memmove(out, in, inSize);
    return RSC_OK;
}

}  // namespace

std::int32_t convertFromFile(std::size_t& nativeSize, void* native, std::size_t nativeCapacity,
                             const ConversionProgram& program, const void* file, std::size_t fileSize, bool convert)
{
    // Both directions share one copy, since identity data has no layout or byte order to change.
    return copyThrough(nativeSize, native, nativeCapacity, program, file, fileSize, convert);
}

std::int32_t convertToFile(std::size_t& fileSize, void* file, std::size_t fileCapacity,
                           const ConversionProgram& program, const void* native, std::size_t nativeSize, bool convert)
{
    return copyThrough(fileSize, file, fileCapacity, program, native, nativeSize, convert);
}

}  // namespace tools
