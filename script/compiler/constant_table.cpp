/*
 * Stores a symbol set's constants as entries whose identifier is the table's first id plus the
 * entry's index, each pointing by offset to a value record. An open table is a header with
 * separate blocks for entries and values, and adding a constant expects this form; storeConstant
 * writes the record first and takes an entry second. compactConstantTable packs everything into
 * one block, after which entries are no longer freed or marked. Lookups search all views and read
 * both forms. Compaction also moves globals().nextConstantId past the table's last id, where
 * createConstantTable starts the next table.
 */
#include "script/compiler/constant_table.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/constant_heap.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"

namespace compiler {

using platform::get16;
using platform::get32;
using platform::getDouble;
using platform::getFloat;
using platform::put16;
using platform::put32;

namespace {

// Table header. The two block handles of an open table are pointer-sized;
// a compacted table holds its entries and values itself and they are 0.
constexpr std::size_t CT_HEAP = 0;
constexpr std::size_t CT_FIRST_ID = 8;
// Inclusive: in an open table it equals first id + used - 1, so an empty one holds the first id -
// 1.
constexpr std::size_t CT_LAST_ID = 10;
constexpr std::size_t CT_ENTRIES_OFFSET = 12;  // compacted: offset of the entries from the block start
constexpr std::size_t CT_ENTRIES = 16;
// An index into the entries, not an identifier; NO_CONSTANT ends the list.
constexpr std::size_t CT_FREE_HEAD = 24;
constexpr std::size_t CT_USED = 26;  // entries in use, freed ones included
// Entries the block has room for; used may reach it, and the next new entry then grows the block.
constexpr std::size_t CT_CAPACITY = 28;
constexpr std::size_t CT_COMPACTED = 30;  // value offsets are then from the block start
constexpr std::size_t CT_HEADER = 32;

// Entry: name word, next free entry while free, offset of the value record
// (0 for an entry without value).
constexpr std::size_t CE_NAME = 0;
constexpr std::size_t CE_NEXT = 2;
constexpr std::size_t CE_VALUE = 4;
constexpr std::size_t CE_SIZE = 8;
// Both the initial number of entries and the step by which a full entry block grows.
constexpr std::uint16_t ENTRY_GROWTH = 100;

// Goes through 64 bits so that the shift by 32 is also defined where pointers have 32 bits; the
// upper half is then 0.
void putHandle(unsigned char* p, const void* handle)
{
    std::uint64_t bits = reinterpret_cast<std::uintptr_t>(handle);
    put32(p, static_cast<std::uint32_t>(bits));
    put32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

void* getHandle(const unsigned char* p)
{
    std::uint64_t bits = get32(p) | (std::uint64_t{get32(p + 4)} << 32);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits));
}

bool compacted(const unsigned char* table)
{
    return get16(table + CT_COMPACTED) != 0;
}

// The pointer into an open table holds only until the entry block grows, so it has to be fetched
// again after newConstantEntry.
unsigned char* entries(unsigned char* table)
{
    return compacted(table) ? table + get32(table + CT_ENTRIES_OFFSET)
                            : static_cast<unsigned char*>(getHandle(table + CT_ENTRIES));
}

// Value offsets count from the heap's start while the table is open and from the table's own start
// once compacted.
unsigned char* valueBase(unsigned char* table)
{
    return compacted(table) ? table : static_cast<unsigned char*>(getHandle(table + CT_HEAP));
}

const unsigned char* entryValue(unsigned char* table, const unsigned char* entry)
{
    // Offset 0 can mean "no value" because both the heap and a compacted block begin with a
    // header, so no record lies there.
    std::uint32_t offset = get32(entry + CE_VALUE);
    return offset == 0 ? nullptr : valueBase(table) + offset;
}

// Derives the size from the record itself, type word included, and so must match what addConstant
// and storeConstant write.
std::uint32_t recordSize(const unsigned char* record)
{
    switch (get16(record)) {
        case VT_INTEGER:
            return 4;
        case VT_LONG:
            return 6;
        case VT_STRING:
            // Type word, length word, characters and NUL: "abc" takes 2 + 2 + 3 + 1 = 8 bytes.
            return 5u + get16(record + 2);
        case VT_SINGLE:
            return 6;
        case VT_DOUBLE:
            return 10;
        case VT_OBJECT:
            return 8;
        default:
            return 2;
    }
}

// Takes an entry of the own table for a value; NO_CONSTANT when the entry
// block cannot grow or the identifiers have run out.
std::uint16_t newConstantEntry(SymbolSetView& own, std::uint16_t nameId, std::uint32_t valueOffset)
{
    unsigned char* table = own.part[PART_CONSTANTS];
    std::uint16_t first = get16(table + CT_FIRST_ID);
    std::uint16_t used = get16(table + CT_USED);
    std::uint16_t index = get16(table + CT_FREE_HEAD);
    if (index != NO_CONSTANT) {
        // Unlinks the head of the free list. The new constant takes over the freed identifier, and
        // the used count and last id stay as they are.
        put16(table + CT_FREE_HEAD, get16(entries(table) + CE_SIZE * index + CE_NEXT));
    } else {
        // Identifier 0 never names a constant: the first table keeps its
        // entry 0 free and out of the free list.
        if (used == 0 && first == 0) {
            put16(entries(table) + CE_NAME, CONSTANT_FREE);
            used = 1;
            put16(table + CT_USED, used);
        }
        index = used;
        // Added in 32 bits, since a 16-bit sum could wrap and pass the comparison.
        if (std::uint32_t{first} + index > MAX_CONSTANT_ID) return NO_CONSTANT;
        std::uint16_t capacity = get16(table + CT_CAPACITY);
        if (index >= capacity) {
            std::uint32_t grown = std::uint32_t{capacity} + ENTRY_GROWTH;
            // The 16-bit block limit also bounds the table: 8100 entries take 64800 bytes, but the
            // next step to 8200 would need 65600 and is refused. The old block and its handle
            // remain valid then.
            QlGlobalHandle moved = resizeRawBlock(getHandle(table + CT_ENTRIES), CE_SIZE * grown);
            if (moved == nullptr) return NO_CONSTANT;
            putHandle(table + CT_ENTRIES, moved);
            put16(table + CT_CAPACITY, static_cast<std::uint16_t>(grown));
        }
        // Counted only after any growth has succeeded, so a failure never leaves an entry in use
        // without room for it.
        put16(table + CT_USED, static_cast<std::uint16_t>(index + 1));
        put16(table + CT_LAST_ID, static_cast<std::uint16_t>(first + index));
    }
    // The entry address is worked out afresh because growing may have moved the block.
    unsigned char* entry = entries(table) + CE_SIZE * index;
    put16(entry + CE_NAME, nameId);
    put16(entry + CE_NEXT, 0);
    put32(entry + CE_VALUE, valueOffset);
    return static_cast<std::uint16_t>(first + index);
}

// Carries the table along with the entry because a value offset means nothing without the table it
// belongs to. Both are null when nothing was found.
struct ConstantEntry {
    unsigned char* table = nullptr;
    unsigned char* entry = nullptr;
};

// The first view whose range covers the identifier decides: if its entry is free, the search ends
// there instead of going on to later views.
ConstantEntry findEntry(CompilerContext& context, std::uint16_t id)
{
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        unsigned char* table = views[v].part[PART_CONSTANTS];
        if (table == nullptr) continue;
        std::uint16_t first = get16(table + CT_FIRST_ID);
        // Testing id < first beforehand keeps the difference from going negative; it is an index
        // and is checked against the used count, not the capacity.
        if (id < first || id - first >= get16(table + CT_USED)) continue;
        unsigned char* entry = entries(table) + CE_SIZE * (id - first);
        if (get16(entry + CE_NAME) == CONSTANT_FREE) return {};
        return {table, entry};
    }
    return {};
}

}  // namespace

// Either all three blocks exist and the set receives the header, or what was allocated is released
// and the set stays as it was.
bool createConstantTable(SymbolSet& set)
{
    QlGlobalHandle header = newRawBlock(CT_HEADER);
    QlGlobalHandle heap = heapCreate();
    QlGlobalHandle list = newRawBlock(CE_SIZE * ENTRY_GROWTH);
    if (header == nullptr || heap == nullptr || list == nullptr) {
        qlGlobalFree(header);
        heapDestroy(heap);
        qlGlobalFree(list);
        return false;
    }
    unsigned char* table = static_cast<unsigned char*>(header);
    std::uint16_t first = globals().nextConstantId;
    putHandle(table + CT_HEAP, heap);
    put16(table + CT_FIRST_ID, first);
    // With a first id of 0 this wraps to 65535; adding 1 during compaction wraps back to 0, so an
    // empty table uses up no identifiers.
    put16(table + CT_LAST_ID, static_cast<std::uint16_t>(first - 1));
    putHandle(table + CT_ENTRIES, list);
    // The used count and the compacted flag are not set because the header block arrives
    // zero-filled.
    put16(table + CT_FREE_HEAD, NO_CONSTANT);
    put16(table + CT_CAPACITY, ENTRY_GROWTH);
    set.parts[PART_CONSTANTS] = header;
    return true;
}

void freeConstantTable(void* block)
{
    if (block == nullptr) return;
    unsigned char* table = static_cast<unsigned char*>(block);
    // The handles of the two inner blocks are stored in the header, so they must be read and
    // released before it. A compacted table has no inner blocks.
    if (!compacted(table)) {
        qlGlobalFree(getHandle(table + CT_ENTRIES));
        heapDestroy(getHandle(table + CT_HEAP));
    }
    qlGlobalFree(block);
}

// The view must have a constant table; unlike the lookups, this does not test for null.
std::uint16_t firstConstantId(const SymbolSetView& view)
{
    return get16(view.part[PART_CONSTANTS] + CT_FIRST_ID);
}

// Measures first, then fills a new block and releases the old ones last, so a false return leaves
// the open table intact and usable. A table that is already compacted counts as success.
bool compactConstantTable(SymbolSetView& view)
{
    unsigned char* table = view.part[PART_CONSTANTS];
    if (compacted(table)) return true;
    const std::uint16_t first = get16(table + CT_FIRST_ID);
    const std::uint16_t used = get16(table + CT_USED);
    unsigned char* list = entries(table);

    int low = -1;
    int high = -1;
    std::uint32_t valueBytes = 0;
    // Free entries are trimmed at both ends but kept in between, because an identifier is a
    // position. With first id 10 and only indexes 1 and 3 of five in use, low is 1, high 3 and
    // count 3, and the new table covers ids 11 to 13.
    for (int i = 0; i < used; ++i) {
        const unsigned char* entry = list + CE_SIZE * i;
        if (get16(entry + CE_NAME) == CONSTANT_FREE) continue;
        if (low < 0) low = i;
        high = i;
        if (const unsigned char* value = entryValue(table, entry)) valueBytes += recordSize(value);
    }
    const std::uint16_t count = low < 0 ? 0 : static_cast<std::uint16_t>(high - low + 1);
    // Entries and values now share one block, so newRawBlock refuses a table whose total exceeds
    // the 16-bit limit.
    const std::size_t size = CT_HEADER + CE_SIZE * count + valueBytes;
    QlGlobalHandle block = newRawBlock(size);
    if (block == nullptr) return false;

    unsigned char* out = static_cast<unsigned char*>(block);
    std::uint16_t newFirst = static_cast<std::uint16_t>(low < 0 ? first : first + low);
    // Without any live entry the old last id is kept, so that identifiers already handed out are
    // still skipped by the next table.
    std::uint16_t newLast = low < 0 ? get16(table + CT_LAST_ID) : static_cast<std::uint16_t>(first + high);
    put16(out + CT_FIRST_ID, newFirst);
    put16(out + CT_LAST_ID, newLast);
    put32(out + CT_ENTRIES_OFFSET, CT_HEADER);
    put16(out + CT_USED, count);
    put16(out + CT_CAPACITY, count);
    put16(out + CT_COMPACTED, 1);

    // The old free list cannot be copied: its indexes count from the untrimmed start and may lead
    // through entries that were cut off. It is rebuilt with indexes relative to low.
    std::uint16_t freeHead = NO_CONSTANT;
    std::uint32_t at = static_cast<std::uint32_t>(CT_HEADER + CE_SIZE * count);
    for (int k = count - 1; k >= 0; --k) {  // free entries chain in index order
        const unsigned char* from = list + CE_SIZE * (low + k);
        if (get16(from + CE_NAME) != CONSTANT_FREE) continue;
        unsigned char* to = out + CT_HEADER + CE_SIZE * k;
        put16(to + CE_NAME, CONSTANT_FREE);
        put16(to + CE_NEXT, freeHead);
        freeHead = static_cast<std::uint16_t>(k);
    }
    for (int k = 0; k < count; ++k) {
        const unsigned char* from = list + CE_SIZE * (low + k);
        if (get16(from + CE_NAME) == CONSTANT_FREE) continue;
        unsigned char* to = out + CT_HEADER + CE_SIZE * k;
        put16(to + CE_NAME, get16(from + CE_NAME));
        // An entry without value keeps offset 0 from the zero-filled block.
        if (const unsigned char* value = entryValue(table, from)) {
            std::uint32_t n = recordSize(value);
            // Only the record proper is copied, without the heap's size prefix and padding, so
            // records lie back to back and may start at odd offsets.
            std::memcpy(out + at, value, n);
            put32(to + CE_VALUE, at);
            at += n;
        }
    }
    put16(out + CT_FREE_HEAD, freeHead);

    globals().nextConstantId = static_cast<std::uint16_t>(newLast + 1);
    freeConstantTable(table);
    // The view and its set each hold the table's address, and both still refer to the block just
    // freed; both must be replaced.
    view.part[PART_CONSTANTS] = out;
    view.set->parts[PART_CONSTANTS] = block;
    return true;
}

namespace {

// Stores a value record (the fixed part, then for Strings the characters and
// a NUL) and enters it under the name in the own table.
std::uint16_t storeConstant(CompilerContext& context, std::uint16_t nameId, const unsigned char* head,
                            std::uint32_t headSize, std::string_view text)
{
    SymbolSetView& own = context.views.own();
    unsigned char* table = own.part[PART_CONSTANTS];
    // The heap zero-fills, which writes a String's NUL.
    std::uint32_t size = headSize + (get16(head) == VT_STRING ? static_cast<std::uint32_t>(text.size() + 1) : 0);
    QlGlobalHandle heap = getHandle(table + CT_HEAP);
    std::uint32_t offset = heapAlloc(heap, size);
    // heapAlloc may have moved the heap, so the handle goes back into the header before anything
    // else can read the old one.
    putHandle(table + CT_HEAP, heap);
    if (offset == 0) abortOutOfMemory(context);
    unsigned char* record = static_cast<unsigned char*>(heap) + offset;
    std::memcpy(record, head, headSize);
    if (!text.empty()) std::memcpy(record + headSize, text.data(), text.size());
    std::uint16_t id = newConstantEntry(own, nameId, offset);
    if (id == NO_CONSTANT) {
        // No entry refers to the record yet, so it has to be given back here or its room in the
        // heap would stay taken.
        heapFree(heap, offset);
        abortOutOfMemory(context);
    }
    return id;
}

}  // namespace

std::uint16_t addConstant(CompilerContext& context, std::uint16_t nameId, std::uint16_t type, std::uint16_t classId,
                          const void* value)
{
    // A constant without value gets an entry with offset 0 and no record; the type passed in is
    // not stored.
    if (value == nullptr) {
        std::uint16_t id = newConstantEntry(context.views.own(), nameId, 0);
        if (id == NO_CONSTANT) abortOutOfMemory(context);
        return id;
    }
    // Read up to the first NUL; text that contains NULs has to go through addStringConstant with
    // its length.
    if (type == VT_STRING) return addStringConstant(context, nameId, static_cast<const char*>(value));
    // Eight bytes hold the largest of these records, the Object's: type at 0, value at 2, class id
    // at 6. A Double needs ten and uses a buffer of its own.
    unsigned char head[8] = {};
    put16(head, type);
    std::uint32_t size = 2;
    switch (type) {
        case VT_INTEGER: {
            std::int16_t v;
            std::memcpy(&v, value, sizeof v);
            put16(head + 2, static_cast<std::uint16_t>(v));
            size = 4;
            break;
        }
        case VT_LONG:
        case VT_OBJECT: {
            std::int32_t v;
            std::memcpy(&v, value, sizeof v);
            put32(head + 2, static_cast<std::uint32_t>(v));
            size = 6;
            if (type == VT_OBJECT) {
                put16(head + 6, classId);
                size = 8;
            }
            break;
        }
        case VT_SINGLE: {
            float v;
            std::memcpy(&v, value, sizeof v);
            platform::putFloat(head + 2, v);
            size = 6;
            break;
        }
        case VT_DOUBLE: {
            double v;
            std::memcpy(&v, value, sizeof v);
            unsigned char wide[10];
            put16(wide, type);
            platform::putDouble(wide + 2, v);
            return storeConstant(context, nameId, wide, 10, {});
        }
        // Other types are stored as the bare type word of 2 bytes, which matches the default in
        // recordSize.
        default:
            break;
    }
    return storeConstant(context, nameId, head, size, {});
}

std::uint16_t addStringConstant(CompilerContext& context, std::uint16_t nameId, std::string_view text)
{
    // The length is stored in 16 bits and would wrap beyond this. Texts just below the limit still
    // fail in heapAlloc, whose block ends at 0xFFFC bytes.
    if (text.size() > 0xFFFF) abortOutOfMemory(context);
    unsigned char head[4];
    put16(head, VT_STRING);
    put16(head + 2, static_cast<std::uint16_t>(text.size()));
    return storeConstant(context, nameId, head, 4, text);
}

// The pointer leads into the table's memory and, for an open table, holds only until the next
// constant is added. Null stands both for an unknown identifier and for a constant without value.
const unsigned char* constantValue(CompilerContext& context, std::uint16_t id)
{
    ConstantEntry found = findEntry(context, id);
    return found.entry == nullptr ? nullptr : entryValue(found.table, found.entry);
}

std::size_t constantText(CompilerContext& context, std::uint16_t id, char* buffer, std::size_t size)
{
    if (size == 0) return 0;
    const unsigned char* value = constantValue(context, id);
    std::size_t n = 0;
    if (value != nullptr && get16(value) == VT_STRING) {
        // One byte is reserved for the NUL: with a buffer of 4, "hello" gives "hel" and 3 is
        // returned. An unknown or non-String constant gives an empty text.
        n = std::min<std::size_t>(get16(value + 2), size - 1);
        std::memcpy(buffer, value + 4, n);
    }
    buffer[n] = '\0';
    return n;
}

// Searches by name in view order, and the first match hides later ones. A null operand turns the
// call into a plain test for existence.
bool constantOperand(CompilerContext& context, std::uint16_t nameId, Operand* operand)
{
    // These words mark kinds of entries rather than names, and many entries may share one, so a
    // match would be arbitrary.
    if (nameId == CONSTANT_UNNAMED || nameId == CONSTANT_KEPT || nameId == CONSTANT_FREE) return false;
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        unsigned char* table = views[v].part[PART_CONSTANTS];
        if (table == nullptr) continue;
        unsigned char* list = entries(table);
        std::uint16_t used = get16(table + CT_USED);
        for (std::uint16_t i = 0; i < used; ++i) {
            const unsigned char* entry = list + CE_SIZE * i;
            if (get16(entry + CE_NAME) != nameId) continue;
            if (operand != nullptr) {
                const unsigned char* value = entryValue(table, entry);
                *operand = Operand{};
                // A constant without value is still found: true is returned with type VT_NONE and
                // the constant flag.
                std::uint16_t type = value != nullptr ? get16(value) : std::uint16_t{VT_NONE};
                operand->typeWord = static_cast<std::uint16_t>(type | TW_CONSTANT);
                switch (type) {
                    case VT_INTEGER:
                        operand->value.integer = static_cast<std::int16_t>(get16(value + 2));
                        break;
                    case VT_LONG:
                        operand->value.longValue = static_cast<std::int32_t>(get32(value + 2));
                        break;
                    case VT_SINGLE:
                        operand->value.single = getFloat(value + 2);
                        break;
                    case VT_DOUBLE:
                        operand->value.dbl = getDouble(value + 2);
                        break;
                    case VT_STRING:
                        // A String is passed on by identifier rather than by address, since its
                        // record may move; index 3 in a table starting at 10 gives 13.
                        operand->value.constantId = static_cast<std::uint16_t>(get16(table + CT_FIRST_ID) + i);
                        break;
                    case VT_OBJECT:
                        operand->value.longValue = static_cast<std::int32_t>(get32(value + 2));
                        operand->typeId = get16(value + 6);
                        break;
                    default:
                        break;
                }
            }
            return true;
        }
    }
    return false;
}

std::uint16_t constantNameWord(CompilerContext& context, std::uint16_t id)
{
    // An identifier that no view covers and one whose entry is free give the same answer,
    // CONSTANT_FREE.
    ConstantEntry found = findEntry(context, id);
    return found.entry == nullptr ? CONSTANT_FREE : get16(found.entry + CE_NAME);
}

namespace {

// The entry of an identifier in the own table, which alone may change.
unsigned char* ownEntry(CompilerContext& context, std::uint16_t id)
{
    unsigned char* table = context.views.own().part[PART_CONSTANTS];
    if (table == nullptr || compacted(table)) return nullptr;
    std::uint16_t first = get16(table + CT_FIRST_ID);
    // Same range test as in findEntry, but identifiers of other views give null and are thus left
    // unchanged by the callers.
    if (id < first || id - first >= get16(table + CT_USED)) return nullptr;
    unsigned char* entry = entries(table) + CE_SIZE * (id - first);
    return get16(entry + CE_NAME) == CONSTANT_FREE ? nullptr : entry;
}

}  // namespace

void freeConstantEntry(CompilerContext& context, std::uint16_t id)
{
    unsigned char* entry = ownEntry(context, id);
    if (entry == nullptr) return;
    unsigned char* table = context.views.own().part[PART_CONSTANTS];
    // The record is released while the entry still holds its offset, which both paths below clear.
    if (std::uint32_t value = get32(entry + CE_VALUE)) heapFree(getHandle(table + CT_HEAP), value);
    // The identifier may name another constant later: its stored copy in the
    // data area no longer belongs to it.
    context.dataArea.constantCache.erase(id);
    const std::uint16_t index = static_cast<std::uint16_t>(id - get16(table + CT_FIRST_ID));
    const std::uint16_t used = get16(table + CT_USED);
    // The used count shrinks by one only, even if the entry before is free. That entry stays on
    // the free list, and since ownEntry rejects free entries it is never dropped here; indexes on
    // the list therefore stay below the used count.
    if (index + 1 == used) {
        // The last entry is simply dropped.
        put16(table + CT_USED, index);
        put16(table + CT_LAST_ID, static_cast<std::uint16_t>(id - 1));
        put16(entry + CE_NAME, 0);
        put32(entry + CE_VALUE, 0);
        return;
    }
    put16(entry + CE_NAME, CONSTANT_FREE);
    put32(entry + CE_VALUE, 0);
    // Pushed at the head, so the identifier freed last is the first to be given out again.
    put16(entry + CE_NEXT, get16(table + CT_FREE_HEAD));
    put16(table + CT_FREE_HEAD, index);
}

void markConstantKept(CompilerContext& context, std::uint16_t id)
{
    unsigned char* entry = ownEntry(context, id);
    // Only an unnamed constant is marked; a named one keeps its name, which lookups by name depend
    // on.
    if (entry != nullptr && get16(entry + CE_NAME) == CONSTANT_UNNAMED) put16(entry + CE_NAME, CONSTANT_KEPT);
}

// Looks at the own table alone, so a constant of the same name in another view, which
// constantOperand would find, does not count.
bool ownConstantNamed(CompilerContext& context, std::uint16_t nameId)
{
    unsigned char* table = context.views.own().part[PART_CONSTANTS];
    if (table == nullptr || nameId == CONSTANT_UNNAMED || nameId == CONSTANT_KEPT) return false;
    const unsigned char* list = entries(table);
    for (std::uint16_t i = 0, used = get16(table + CT_USED); i < used; ++i)
        if (get16(list + CE_SIZE * i + CE_NAME) == nameId) return true;
    return false;
}

void dropConstantsNamed(CompilerContext& context, std::uint16_t nameId)
{
    unsigned char* table = context.views.own().part[PART_CONSTANTS];
    if (table == nullptr || compacted(table) || nameId == CONSTANT_UNNAMED || nameId == CONSTANT_KEPT) return;
    const std::uint16_t first = get16(table + CT_FIRST_ID);
    // Runs downwards so that matches at the end are dropped instead of going onto the free list:
    // with three entries and matches at 1 and 2, the used count falls to 2 and then to 1. It also
    // keeps the remaining indexes within the shrinking table.
    for (std::uint16_t i = get16(table + CT_USED); i-- > 0;) {
        table = context.views.own().part[PART_CONSTANTS];
        if (get16(entries(table) + CE_SIZE * i + CE_NAME) == nameId)
            freeConstantEntry(context, static_cast<std::uint16_t>(first + i));
    }
}

}  // namespace compiler
