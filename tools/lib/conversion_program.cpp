/*
 * Stored definitions are turned into flat lists of operations here. decodeDefinition checks the
 * stored bytes and yields entries; adaptDefinition can rewrite their alignment and format for
 * another layout and encode them again. compileDefinition hands the entries to Compiler, which
 * walks them once with the cursor next_ and appends operations to the program. Groups recurse, yet
 * their bodies stay in the same list, measured by bodyLength. A failed adaptation or compilation
 * leaves the caller's output as it was.
 */
#include "tools/lib/conversion_program.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/byte_codec.h"

namespace tools {

namespace {

// The stored definitions themselves are read in the packed pc layout.
constexpr DefinitionEntry DDEF_DEFINITION[] = {
    {KIND_LONG, 1, 0, 14},  // the entry count (a long, never merged)
    {KIND_GROUP, 0, 0, 4},  // repeated by that count
    {KIND_LONG, 1, 0, 15}, {KIND_LONG, 1, 0, 1}, {KIND_LONG, 1, 0, 1}, {KIND_LONG, 1, 0, 1},
};
// An inner group and the entry it repeats count as one item, so the four items of the outer group
// take up the six entries after it. Both inner groups hold one item and compile to a single
// operation with count 0.
constexpr DefinitionEntry ALIAS_DEFINITION[] = {
    {KIND_LONG, 1, 0, 14}, {KIND_LONG, 1, 0, 0}, {KIND_GROUP, 0, 0, 4}, {KIND_LONG, 1, 0, 15}, {KIND_GROUP, 0, 0, 1},
    {KIND_LONG, 1, 0, 15}, {KIND_LONG, 1, 0, 1}, {KIND_GROUP, 0, 0, 1}, {KIND_CHAR, 1, 0, 1},
};

// Operation codes of short, long and double items by format index.
constexpr std::int32_t SHORT_CODES[] = {OP_COPY2, OP_SWAP2, OP_SWAP2_ALT, OP_COPY2};
constexpr std::int32_t LONG_CODES[] = {OP_COPY4, OP_SWAP_HALVES,    OP_REVERSE4,     OP_SWAP_HALVES_ALT,
                                       OP_COPY4, OP_SWAP_IN_HALVES, OP_REVERSE4_ALT, OP_SWAP_IN_HALVES_ALT,
                                       OP_COPY4};
constexpr std::int32_t DOUBLE_CODES[] = {OP_COPY8,          OP_REVERSE8, OP_VAX_DOUBLE, OP_REVERSE8_ALT, OP_COPY8,
                                         OP_VAX_DOUBLE_ALT, OP_SKIP8,    OP_SKIP8_ALT,  OP_COPY8};

std::int32_t sizeOfKind(std::int32_t kind)
{
    switch (kind) {
        case KIND_CHAR:
        case KIND_MARKER:
            return 1;
        case KIND_SHORT:
            return 2;
        case KIND_LONG:
            return 4;
        case KIND_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The kind that decides the size, which may differ from the kind that decides the operation. With
// extra 14 (binary 1110) the EXTRA_REAL_KIND bit is set and 14 >> 2 gives 3, KIND_LONG; 15 adds
// EXTRA_NO_MERGE.
std::int32_t sizeKindOf(const DefinitionEntry& entry)
{
    return (entry.extra & EXTRA_REAL_KIND) ? (entry.extra >> 2) & 0x7F : entry.kind;
}

// The operation code of a scalar item, or 0 for an item of unknown kind or
// format.
std::int32_t codeOf(const DefinitionEntry& entry)
{
    // A format outside the table, negative ones included, gives 0, which scalar() turns into
    // CONVERT_BAD_DEFINITION.
    auto pick = [&](std::span<const std::int32_t> codes) {
        return entry.format >= 0 && static_cast<std::size_t>(entry.format) < codes.size()
                   ? codes[static_cast<std::size_t>(entry.format)]
                   : 0;
    };
    switch (entry.kind) {
        case KIND_CHAR:
            return OP_COPY1;
        case KIND_SHORT:
            return pick(SHORT_CODES);
        case KIND_LONG:
            return pick(LONG_CODES);
        case KIND_DOUBLE:
            return pick(DOUBLE_CODES);
        case KIND_MARKER:
            return OP_MARKER;
        default:
            return 0;
    }
}

std::int32_t layoutAlignment(std::int32_t kind, const PlatformLayout& layout)
{
    switch (kind) {
        case KIND_CHAR:
            return layout.words[0];
        case KIND_SHORT:
            return layout.words[1];
        case KIND_LONG:
            return layout.words[2];
        case KIND_DOUBLE:
            return layout.words[5];
        default:
            return 1;
    }
}

std::int32_t layoutFormat(std::int32_t kind, const PlatformLayout& layout)
{
    switch (kind) {
        case KIND_SHORT:
            return layout.words[6];
        case KIND_LONG:
            return layout.words[7];
        case KIND_DOUBLE:
            return layout.words[8];
        default:
            return 0;
    }
}

// Compiles one list of entries into one program. It keeps references to both, so they must outlive
// it, and next_ is never reset, so run() works once.
class Compiler {
public:
    Compiler(ConversionProgram& program, const std::vector<DefinitionEntry>& entries)
        : program_(program), entries_(entries)
    {
    }

    std::int32_t run()
    {
        // Stays true for the whole first top-level item, so nothing merges inside a group that
        // opens the definition.
        bool first = true;
        while (next_ < entries_.size()) {
            std::int32_t result = item(first, 0);
            // CONVERT_BAD_DEFINITION drops just that entry: scalar() has already moved next_ past
            // it, so the loop still advances.
            if (result != CONVERT_OK && result != CONVERT_BAD_DEFINITION) return result;
            first = false;
        }
        return CONVERT_OK;
    }

private:
    std::int32_t item(bool first, std::size_t depth)
    {
        const DefinitionEntry& entry = entries_[next_];
        if (entry.kind == KIND_GROUP) return group(first, depth);
        if (entry.kind == KIND_STRUCT_BEGIN || entry.kind == KIND_STRUCT_END) {
            // In structure entries extra is a plain kind, not a set of flags.
            std::int32_t size = sizeOfKind(entry.extra);
            emit({entry.kind == KIND_STRUCT_BEGIN ? OP_STRUCT_BEGIN : OP_STRUCT_END, size, entry.alignment, 0, 0});
            if (size != entry.alignment) program_.allNatural = 0;
            madeBy_ = next_++;
            return CONVERT_OK;
        }
        return scalar(1, first);
    }

    // A group entry keeps its repeat count in format and the number of its items in extra. Its
    // operation goes in before the body, and bodyLength is filled in afterwards because merging
    // can shorten the body: three naturally aligned longs may become one operation with count 3,
    // which makes bodyLength 1.
    std::int32_t group(bool first, std::size_t depth)
    {
        const DefinitionEntry& entry = entries_[next_];
        if (entry.extra == 1 && next_ + 1 < entries_.size() && entries_[next_ + 1].kind != KIND_GROUP) {
            // A group of one item is that item with the repeat count.
            ++next_;
            return scalar(entry.format, first);
        }
        // Bounds the recursion through item(). Depth starts at 0, so 200 groups may nest; a group
        // folded above uses up no level.
        if (depth >= MAX_NESTING) return CONVERT_NO_MEMORY;
        std::size_t at = program_.operations.size();
        emit({OP_GROUP, 0, 0, entry.format, 0});
        if (entry.format == 0) program_.countFromData = 1;
        ++next_;
        // Each pass takes one item, which may be a whole nested group; a dropped entry still
        // counts. If the entries run out, the group is closed early.
        for (std::int32_t k = 0; k < entry.extra && next_ < entries_.size(); ++k) {
            std::int32_t result = item(first, depth + 1);
            if (result != CONVERT_OK && result != CONVERT_BAD_DEFINITION) return result;
        }
        program_.operations[at].bodyLength = static_cast<std::int32_t>(program_.operations.size() - at - 1);
        // Nothing after the group merges into its last operation.
        madeBy_ = NONE;
        return CONVERT_OK;
    }

    std::int32_t scalar(std::int32_t count, bool first)
    {
        std::size_t index = next_++;
        const DefinitionEntry& entry = entries_[index];
        std::int32_t sizeKind = sizeKindOf(entry);
        std::int32_t size = sizeOfKind(sizeKind);
        std::int32_t code = codeOf(entry);
        if (size == 0 || code == 0) return CONVERT_BAD_DEFINITION;
        if (sizeKind == KIND_DOUBLE) program_.hasDouble = 1;
        // A merge need not update the largest values or allNatural, since it demands the size and
        // natural alignment of an operation already counted.
        if (!first && mergesWithPrevious(index, code, size, count)) {
            program_.operations.back().count += count;
            madeBy_ = index;
            return CONVERT_OK;
        }
        emit({code, size, entry.alignment, count, 0});
        madeBy_ = index;
        program_.largestSize = std::max(program_.largestSize, size);
        program_.largestAlignment = std::max(program_.largestAlignment, entry.alignment);
        if (entry.alignment != size) program_.allNatural = 0;
        return CONVERT_OK;
    }

    // Items of the same kind and format that lie naturally aligned one after
    // the other become one operation with a larger count. The operation must
    // be the one the previous entry made, with a count of its own.
    bool mergesWithPrevious(std::size_t index, std::int32_t code, std::int32_t size, std::int32_t count) const
    {
        // After a dropped entry, at the start of a group, or for an item folded out of a group,
        // madeBy_ is not index - 1, so the item starts an operation of its own.
        if (index == 0 || madeBy_ != index - 1 || program_.operations.empty()) return false;
        const DefinitionEntry& entry = entries_[index];
        const DefinitionEntry& previous = entries_[index - 1];
        const ConversionOperation& last = program_.operations.back();
        bool mergeableKind = entry.kind == KIND_CHAR || entry.kind == KIND_SHORT || entry.kind == KIND_LONG ||
                             entry.kind == KIND_DOUBLE || entry.kind == KIND_MARKER;
        // A count of 0 is read from the data and cannot be added to; the last test keeps the sum
        // within 32 bits. Two mergeable longs with alignment 4 become one operation with count 2,
        // but with alignment 1, as in the built-in definitions, they stay apart.
        return mergeableKind && previous.kind == entry.kind && previous.format == entry.format &&
               !(previous.extra & EXTRA_NO_MERGE) && !(entry.extra & EXTRA_NO_MERGE) && entry.alignment == size &&
               last.code == code && last.size == size && last.alignment == size && last.count > 0 && count > 0 &&
               last.count <= std::numeric_limits<std::int32_t>::max() - count;
    }

    void emit(const ConversionOperation& operation) { program_.operations.push_back(operation); }

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    ConversionProgram& program_;
    const std::vector<DefinitionEntry>& entries_;
    std::size_t next_ = 0;
    std::size_t madeBy_ = NONE;  // the entry that made or last extended the last operation
};

}  // namespace

std::vector<unsigned char> encodeDefinition(std::span<const DefinitionEntry> entries)
{
    platform::ByteBuffer out;
    out.u32(static_cast<std::uint32_t>(entries.size()));
    for (const DefinitionEntry& e : entries) {
        out.u32(static_cast<std::uint32_t>(e.kind));
        out.u32(static_cast<std::uint32_t>(e.alignment));
        out.u32(static_cast<std::uint32_t>(e.format));
        out.u32(static_cast<std::uint32_t>(e.extra));
    }
    return std::move(out.data());
}

std::int32_t decodeDefinition(std::vector<DefinitionEntry>& out, std::span<const unsigned char> stored)
{
    platform::ByteReader in(stored.data(), stored.size());
    std::int32_t count = in.i32();
    // Dividing the remaining bytes avoids the overflow a multiplied count could cause. Of 36
    // stored bytes, 32 remain after the count and hold 2 entries: a count of 2 passes and 3 is
    // refused. Bytes beyond the counted entries are ignored.
    if (!in.ok() || count < 1 || static_cast<std::size_t>(count) > in.remaining() / DEFINITION_ENTRY_SIZE)
        return CONVERT_BAD_DEFINITION;
    try {
        out.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return CONVERT_NO_MEMORY;
    }
    for (DefinitionEntry& e : out) {
        e.kind = in.i32();
        e.alignment = in.i32();
        e.format = in.i32();
        e.extra = in.i32();
    }
    return CONVERT_OK;
}

std::vector<unsigned char> builtinDefinition(ResourceType type)
{
    if (type == TYPE_DATA_DEFINITION) return encodeDefinition(DDEF_DEFINITION);
    if (type == TYPE_ALIAS) return encodeDefinition(ALIAS_DEFINITION);
    return {};
}

std::int32_t adaptDefinition(std::vector<unsigned char>& out, std::span<const unsigned char> definition,
                             const PlatformLayout& layout)
{
    std::vector<DefinitionEntry> entries;
    if (std::int32_t decoded = decodeDefinition(entries, definition); decoded != CONVERT_OK) return decoded;
    for (DefinitionEntry& e : entries) {
        if (e.kind >= KIND_CHAR && e.kind <= KIND_DOUBLE) {
            // Alignment follows the kind whose size applies, format the entry's own kind, because
            // codeOf() picks the operation by the latter. Group entries must stay untouched: their
            // format is a repeat count.
            e.alignment = layoutAlignment(sizeKindOf(e), layout);
            e.format = layoutFormat(e.kind, layout);
        } else if (e.kind == KIND_STRUCT_BEGIN || e.kind == KIND_STRUCT_END) {
            e.alignment = layoutAlignment(e.extra, layout);
        }
    }
    try {
        out = encodeDefinition(entries);
    } catch (const std::bad_alloc&) {
        return CONVERT_NO_MEMORY;
    }
    return CONVERT_OK;
}

std::int32_t compileDefinition(ConversionProgram& out, std::span<const unsigned char> definition)
{
    try {
        std::vector<DefinitionEntry> entries;
        if (std::int32_t decoded = decodeDefinition(entries, definition); decoded != CONVERT_OK) return decoded;
        ConversionProgram program;
        // An entry makes at most one operation, so the list never outgrows this.
        program.operations.reserve(entries.size());
        if (std::int32_t compiled = Compiler(program, entries).run(); compiled != CONVERT_OK) return compiled;
        out = std::move(program);
        return CONVERT_OK;
    } catch (const std::bad_alloc&) {
        return CONVERT_NO_MEMORY;
    }
}

bool isNotConvertible(const ConversionProgram& program)
{
    // A marker further on, or inside a group that was not folded, does not count.
    return !program.operations.empty() && program.operations.front().code == OP_MARKER;
}

}  // namespace tools
