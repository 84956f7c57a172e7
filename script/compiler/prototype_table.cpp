/*
 * Keeps prototypes as records of varying length in one raw block per symbol set, with 16-bit
 * offsets instead of pointers. Each record stores the distance back to the one before it and the
 * header holds the offset of the newest, so a search runs from new to old and then on to the next
 * view. New records go only to the own table, view 0. That block can move as it grows, so a
 * pointer from prototypeAt must be fetched again after an append.
 */
#include "script/compiler/prototype_table.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_memory.h"

namespace compiler {

using platform::get16;
using platform::get32;
using platform::put16;

namespace {

constexpr std::uint16_t TABLE_SIZE = 4096;
constexpr std::uint16_t TABLE_GROWTH = 4096;
// The capacity is a 16-bit word: the table grows no further.
constexpr std::size_t TABLE_LIMIT = 0xFFFC;

}  // namespace

bool createPrototypeTable(SymbolSet& set)
{
    QlGlobalHandle block = newRawBlock(TABLE_SIZE);
    if (block == nullptr) return false;
    unsigned char* table = static_cast<unsigned char*>(block);
    put16(table + PT_CAPACITY, TABLE_SIZE);
    // The used size starts behind the header, so no record can lie at offset 0, which stands for
    // an empty table.
    put16(table + PT_USED, PT_HEADER);
    set.parts[PART_PROTOTYPES] = block;
    return true;
}

void shrinkPrototypeTable(SymbolSetView& view)
{
    std::uint16_t used = get16(view.part[PART_PROTOTYPES] + PT_USED);
    // The capacity is lowered only when the resize worked, and through the view's pointer read
    // anew, since the block may have moved.
    if (resizePart(view, PART_PROTOTYPES, used)) put16(view.part[PART_PROTOTYPES] + PT_CAPACITY, used);
}

// Statements and functions are gathered over all views into one answer, while a record of another
// kind with the same name id ends the search with that kind, whatever its type character.
std::uint16_t prototypeKind(CompilerContext& context, NameKey key)
{
    const std::uint16_t id = nameIdOf(key);
    const char typeChar = typeCharOf(key);
    std::uint16_t candidate = PROTO_NONE;
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        const unsigned char* table = views[v].part[PART_PROTOTYPES];
        if (table == nullptr) continue;
        // Newest record first.
        std::uint16_t offset = get16(table + PT_LAST_RECORD);
        while (offset != 0) {
            const unsigned char* record = table + offset;
            if (get16(record + PR_NAME) == id) {
                // Such a record hides everything older under the same name, even a candidate
                // already found.
                if (get16(record + PR_FLAGS) & PF_NO_ROUTINE_NUMBER) return PROTO_NONE;
                std::uint16_t kind = static_cast<std::uint16_t>(get32(record + PR_KIND));
                bool sameChar = static_cast<char>(record[PR_TYPE_CHAR]) == typeChar;
                // A matching type character beats a differing one. If the newest record is a
                // statement with another character, the candidate is 12; an older function with
                // the right character makes it 6, and a statement with the right character after
                // that makes it 7.
                if (kind == PROTO_STATEMENT || kind == PROTO_FUNCTION) {
                    if (candidate == PROTO_NONE)
                        candidate = sameChar ? kind : std::uint16_t{PROTO_OTHER_TYPE_CHARACTER};
                    else if (candidate == PROTO_OTHER_TYPE_CHARACTER && sameChar)
                        candidate = kind;
                    else if ((candidate == PROTO_STATEMENT || candidate == PROTO_FUNCTION) && sameChar &&
                             candidate != kind)
                        candidate = PROTO_STATEMENT_AND_FUNCTION;
                } else {
                    return kind;
                }
            }
            std::uint16_t back = get16(record + PR_BACK);
            // A distance of 0 marks the oldest record. The second test keeps the 16-bit
            // subtraction from wrapping round.
            if (back == 0 || back > offset) break;
            offset = static_cast<std::uint16_t>(offset - back);
        }
    }
    return candidate;
}

void PrototypeRecord::set(std::size_t at, std::uint16_t v) { put16(bytes + at, v); }

std::uint16_t PrototypeRecord::get(std::size_t at) const { return get16(bytes + at); }

void PrototypeRecord::setParameterCount(std::uint16_t count)
{
    set(PR_MAX_ARGS, count);
    set(PR_BACK, static_cast<std::uint16_t>(length()));
}

std::uint16_t prototypeWord(const unsigned char* record, std::size_t at) { return get16(record + at); }

// The kind is stored in 32 bits, but its values fit the low word.
std::uint16_t prototypeKindOf(const unsigned char* record) { return static_cast<std::uint16_t>(get32(record + PR_KIND)); }

std::uint16_t parameterType(const unsigned char* record, std::uint16_t index)
{
    return get16(record + PR_PARAMETERS + PARAMETER_SIZE * index);
}

std::uint16_t parameterId(const unsigned char* record, std::uint16_t index)
{
    return get16(record + PR_PARAMETERS + PARAMETER_SIZE * index + 2);
}

const unsigned char* prototypeAt(CompilerContext& context, PrototypeRef ref)
{
    if (!ref || ref.view >= context.views.count()) return nullptr;
    return context.views[ref.view].part[PART_PROTOTYPES] + ref.offset;
}

PrototypeRef newestPrototype(CompilerContext& context, int view)
{
    for (; view < context.views.count(); ++view) {
        const unsigned char* table = context.views[view].part[PART_PROTOTYPES];
        if (table != nullptr && get16(table + PT_LAST_RECORD) != 0) return {view, get16(table + PT_LAST_RECORD)};
    }
    return {};
}

PrototypeRef olderPrototype(CompilerContext& context, PrototypeRef ref)
{
    const unsigned char* record = prototypeAt(context, ref);
    if (record == nullptr) return {};
    std::uint16_t back = get16(record + PR_BACK);
    // The older record must not start inside the header: from offset 40 a distance of 32 leads to
    // 8, the first place for a record. With no older record the search moves to the next view.
    if (back != 0 && back <= ref.offset - PT_HEADER) return {ref.view, static_cast<std::uint16_t>(ref.offset - back)};
    return newestPrototype(context, ref.view + 1);
}

PrototypeRef appendPrototype(CompilerContext& context, const PrototypeRecord& record)
{
    SymbolSetView& own = context.views.own();
    unsigned char* table = own.part[PART_PROTOTYPES];
    const std::size_t length = record.length();
    // Rounds up to a multiple of 4: a used size of 41 gives 44.
    const std::size_t at = (get16(table + PT_USED) + 3u) & ~std::size_t{3};
    std::size_t capacity = get16(table + PT_CAPACITY);
    if (at + length > capacity) {
        while (at + length > capacity) capacity += TABLE_GROWTH;
        // From 61440 the next step would be 65536, which the capacity word cannot hold, so it is
        // cut to 65532. A record that does not fit even then abandons the compilation.
        capacity = std::min(capacity, TABLE_LIMIT);
        if (at + length > capacity || !resizePart(own, PART_PROTOTYPES, capacity)) abortOutOfMemory(context);
        table = own.part[PART_PROTOTYPES];
        put16(table + PT_CAPACITY, static_cast<std::uint16_t>(capacity));
    }
    std::memcpy(table + at, record.bytes, length);
    std::uint16_t last = get16(table + PT_LAST_RECORD);
    // Overwrites the length that the record carried in this word while it was being built. The
    // first record gets 0; one at 40 that follows one at 8 gets 32.
    put16(table + at + PR_BACK, last == 0 ? 0 : static_cast<std::uint16_t>(at - last));
    put16(table + PT_LAST_RECORD, static_cast<std::uint16_t>(at));
    put16(table + PT_USED, static_cast<std::uint16_t>(at + length));
    return {0, static_cast<std::uint16_t>(at)};
}

}  // namespace compiler
