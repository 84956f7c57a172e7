// The conversion of resource data for the resource-file manager: programs
// built from the types' definitions, and runs in either direction.
#include <cstring>
#include <new>
#include <optional>

#include "tools/lib/conversion_interpreter.h"
#include "tools/lib/resource/resource_conversion.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_load.h"
#include "tools/lib/resource/resource_query.h"

namespace tools {

void ConversionProgramDeleter::operator()(ConversionProgram* program) const
{
    delete program;
}

// The slot must exist and be empty. It takes ownership only after full success; on an error the
// slot and the two optional outputs keep their values.
std::int32_t compileConverter(std::int32_t* allNatural, std::uint32_t* programSize, ConversionProgramPtr* slot,
                              std::span<const unsigned char> definition)
{
    if (!slot || *slot) return CONVERT_SLOT_IN_USE;
    ConversionProgramPtr program(new (std::nothrow) ConversionProgram);
    if (!program) return CONVERT_NO_MEMORY;
    if (std::int32_t compiled = compileDefinition(*program, definition); compiled != CONVERT_OK) return compiled;
    // Both outputs are read before the move below, which leaves program null.
    if (allNatural) *allNatural = program->allNatural;
    if (programSize) *programSize = program->byteSize();
    *slot = std::move(program);
    return CONVERT_OK;
}

namespace {

// A loaded 'dDef' resource, released when done with.
class LoadedDefinition {
public:
    LoadedDefinition(std::int32_t handle, ResourceType type)
    {
        // The definition of a type is the 'dDef' resource whose id is the type code itself.
        auto id = static_cast<ResourceId>(type);
        if (handle != 0) {
            ResourceHandle* entry = handleEntry(handle);
            data_ = load(handle, TYPE_DATA_DEFINITION, id);
            // When the load through the handle finds nothing, a second load without it names the
            // owner taken from the handle's entry. With no entry there is no second try.
            if (!data_ && entry) data_ = load(0, TYPE_DATA_DEFINITION, id, nullptr, entry->owner);
        } else {
            data_ = load(0, TYPE_DATA_DEFINITION, id);
        }
    }
    ~LoadedDefinition()
    {
        if (data_) freeResource(data_);
    }
    // A copy would free the same resource twice.
    LoadedDefinition(const LoadedDefinition&) = delete;
    LoadedDefinition& operator=(const LoadedDefinition&) = delete;

    const void* data() const { return data_; }

private:
    void* data_ = nullptr;
};

}  // namespace

// Picks a definition, brings it to the target layout when needed, and compiles it. A loaded 'dDef'
// wins over the built-in one. Emptying out first meets the demand of compileConverter() for an
// empty slot and leaves it null on an error. With a null target the definition is compiled as
// stored.
std::int32_t buildConverter(ConversionProgramPtr& out, const PlatformLayout* target, std::int32_t handle,
                            ResourceType type)
{
    out.reset();
    // The span below points into this resource, builtin or adapted, so all three must live until
    // compilation is done. The finished program keeps no reference to them.
    LoadedDefinition loaded(handle, type);
    std::span<const unsigned char> definition;
    std::vector<unsigned char> builtin;
    const PlatformLayout* stored = nullptr;
    if (loaded.data()) {
        std::uint32_t size = 0;
        if (std::int32_t r = queryResource(&size, sizeof size, loaded.data(), QUERY_SIZE_IN_MEMORY); r != RSC_OK)
            return r;
        if (std::int32_t r = queryResource(&stored, sizeof stored, loaded.data(), QUERY_LAYOUT); r != RSC_OK) return r;
        definition = {static_cast<const unsigned char*>(loaded.data()), size};
    } else {
        try {
            builtin = builtinDefinition(type);
        } catch (const std::bad_alloc&) {
            return CONVERT_NO_MEMORY;
        }
        if (builtin.empty()) return CONVERT_NO_DEFINITION;
        definition = builtin;
        stored = platformLayout(PLATFORM_PACKED);
    }
    std::vector<unsigned char> adapted;
    // Equal layouts skip the rewrite; a definition whose layout is unknown is adapted.
    if (target && (!stored || *target != *stored)) {
        if (std::int32_t r = adaptDefinition(adapted, definition, *target); r != CONVERT_OK) return r;
        definition = adapted;
    }
    return compileConverter(nullptr, nullptr, &out, definition);
}

// Compiled once, at the first call; a failed compilation is remembered too and gives null from
// then on. The static owns the program, so the caller must not delete it.
const ConversionProgram* dDefConverter()
{
    static const std::optional<ConversionProgram> program = []() -> std::optional<ConversionProgram> {
        ConversionProgram compiled;
        if (compileDefinition(compiled, builtinDefinition(TYPE_DATA_DEFINITION)) != CONVERT_OK) return std::nullopt;
        return compiled;
    }();
    return program ? &*program : nullptr;
}

// One item whose alignment differs from its size is enough to give false. The built-in 'dDef'
// program does so, as its 4-byte longs are aligned to 1.
bool convertsInPlace(const ConversionProgram& program)
{
    return program.allNatural != 0;
}
// An item counts as a double by its size kind, even when its own kind is another.
bool needsAlignedData(const ConversionProgram& program)
{
    return program.hasDouble != 0;
}

namespace {

std::int32_t runOver(std::size_t& resultSize, std::int32_t direction, void* out, std::size_t capacity,
                     const ConversionProgram& program, const void* in, std::size_t inSize, bool convert)
{
    // Set first, so that a failed run reports 0 and not an old size.
    resultSize = 0;
    if (convert && (!out || !in)) return CONVERT_NO_BUFFER;
    // A fresh buffer holds no stray bytes between the items.
    if (convert && out != in && capacity) std::memset(out, 0, capacity);
    ConversionRun run;
    run.direction = direction;
    run.source = static_cast<const unsigned char*>(in);
    run.sourceSize = inSize;
    run.destination = static_cast<unsigned char*>(out);
    run.destinationCapacity = capacity;
    run.convert = convert;
    std::int32_t result = runConversion(run, &program);
    if (result == CONVERT_OK) resultSize = run.resultSize;
    return result;
}

}  // namespace

// The destination is the native side here and the file side in convertToFile(). With convert
// false, only the size is produced and native may be null.
std::int32_t convertFromFile(std::size_t& nativeSize, void* native, std::size_t nativeCapacity,
                             const ConversionProgram& program, const void* file, std::size_t fileSize, bool convert)
{
    return runOver(nativeSize, FROM_FILE, native, nativeCapacity, program, file, fileSize, convert);
}

std::int32_t convertToFile(std::size_t& fileSize, void* file, std::size_t fileCapacity,
                           const ConversionProgram& program, const void* native, std::size_t nativeSize, bool convert)
{
    return runOver(fileSize, TO_FILE, file, fileCapacity, program, native, nativeSize, convert);
}

}  // namespace tools
