/*
 * Manages the life of symbol sets, from seven separately allocated parts to stored records packed
 * into one block where they fit. SetViews::build creates the own set and attaches it with the
 * usable stored, extra and built-in sets; findBounds searches those views, while addBounds grows
 * only the own set. storeOwnSet shrinks that set, ends the views and appends the record, whereas
 * release discards it. Use counts tie these paths together: a stored record that is still viewed
 * is neither freed nor moved, so its drop is marked and finished when the last view ends.
 */
#include "script/compiler/symbol_set.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/type_table.h"

namespace compiler {

using platform::get16;
using platform::put16;

namespace {

// Compacted block: seven u16 offsets, then the parts in order at multiples of
// 4. The header lists the constants before the prototypes.
constexpr std::size_t COMPACT_HEADER = 16;
// Indexed by SetPart, giving the header word that holds the part's offset: prototypes (2) use word
// 3 at byte 6, constants (3) use word 2 at byte 4. compactSymbolSet and attachSymbolSet must both
// go through it.
constexpr int kHeaderWordOfPart[PART_COUNT] = {0, 1, 3, 2, 4, 5, 6};

// Bounds part: header, then entries {u16 length, descriptor}. The block is
// always capacity + BOUNDS_SPARE bytes.
constexpr std::size_t BT_FIRST_ID = 0;
constexpr std::size_t BT_NEXT_ID = 2;
constexpr std::size_t BT_USED = 4;
constexpr std::size_t BT_CAPACITY = 6;
constexpr std::size_t BT_HEADER = 8;
constexpr std::size_t BOUNDS_SPARE = 9;
constexpr std::uint16_t BOUNDS_GROWTH = 1024;

// Only the capacity is written, so this relies on newRawBlock for a used count of zero, which puts
// the first entry directly behind the header.
bool createBoundsTable(SymbolSet& set)
{
    QlGlobalHandle block = newRawBlock(BOUNDS_GROWTH + BOUNDS_SPARE);
    if (block == nullptr) return false;
    put16(static_cast<unsigned char*>(block) + BT_CAPACITY, BOUNDS_GROWTH);
    set.parts[PART_BOUNDS] = block;
    return true;
}

// Capacity drops to exactly the used bytes, so any later addBounds has to grow the block first. A
// failed resize leaves block and capacity as they were.
void shrinkBoundsTable(SymbolSetView& view)
{
    std::uint16_t used = get16(view.part[PART_BOUNDS] + BT_USED);
    if (resizePart(view, PART_BOUNDS, used + BOUNDS_SPARE)) put16(view.part[PART_BOUNDS] + BT_CAPACITY, used);
}

// Clamps the count so that loops over the records stay inside QL_MAX_STORED_SETS, which also keeps
// build within the MAX_VIEWS entries of views_.
int storedCount(const SymbolSetCollection& collection)
{
    return std::min<int>(collection.count, QL_MAX_STORED_SETS);
}

// A set waiting to be dropped gets no new views from build, so its use count can drain to zero.
bool usable(const SymbolSet& set)
{
    return (set.state == SET_SEPARATE || set.state == SET_COMPACTED) && !set.dropPending;
}

// Takes released records out of the collection once no view shows any of its
// records, so that no record moves under a view.
void purgeDroppedSets(SymbolSetCollection& collection)
{
    int count = storedCount(collection);
    for (int i = 0; i < count; ++i)
        if (collection.sets[i].useCount != 0) return;
    int kept = 0;
    // Moves live records down over released ones, keeping their order: with the states live, none,
    // live, the third record goes to index 1 and the count becomes 2.
    for (int i = 0; i < count; ++i)
        if (collection.sets[i].state != SET_NONE) collection.sets[kept++] = collection.sets[i];
    for (int i = kept; i < count; ++i) collection.sets[i] = SymbolSet{};
    collection.count = static_cast<std::uint16_t>(kept);
}

}  // namespace

bool newSymbolSet(SymbolSet& set)
{
    set = SymbolSet{};
    set.state = SET_SEPARATE;
    bool made = createNameTables(set) && createPrototypeTable(set) && createConstantTable(set) &&
                createTypeDefTable(set) && createBoundsTable(set) && createClassMap(set);
    if (!made) releaseSymbolSet(set);
    return made;
}

void releaseSymbolSet(SymbolSet& set)
{
    if (set.state == SET_SEPARATE) {
        for (int k = 0; k < PART_COUNT; ++k) {
            if (k == PART_CONSTANTS)
                freeConstantTable(set.parts[k]);
            else
                qlGlobalFree(set.parts[k]);
        }
    } else if (set.state == SET_COMPACTED) {
        qlGlobalFree(set.parts[0]);
    }
    set = SymbolSet{};
}

bool resizePart(SymbolSetView& view, SetPart part, std::size_t size)
{
    if (view.set == nullptr || view.set->state != SET_SEPARATE) return false;
    QlGlobalHandle moved = resizeRawBlock(view.set->parts[part], size);
    if (moved == nullptr) return false;
    // The block may have moved, so record and view are updated together. Pointers into the old
    // block that a caller still holds are stale, which is why addBounds reloads its table address.
    view.set->parts[part] = moved;
    view.part[part] = static_cast<unsigned char*>(moved);
    return true;
}

bool shrinkSymbolSet(SymbolSetView& view)
{
    shrinkNameTables(view);
    shrinkPrototypeTable(view);
    // A failure here ends the shrink, because compactSymbolSet later copies the constants as a
    // single block of the size qlGlobalSize reports.
    if (!compactConstantTable(view)) return false;
    shrinkTypeDefTable(view);
    shrinkBoundsTable(view);
    shrinkClassMap(view);
    return true;
}

void attachSymbolSet(SymbolSetView& view, SymbolSet& set)
{
    ++set.useCount;
    view.set = &set;
    if (set.state == SET_COMPACTED) {
        unsigned char* block = static_cast<unsigned char*>(set.parts[0]);
        for (int k = 0; k < PART_COUNT; ++k) view.part[k] = block + get16(block + 2 * kHeaderWordOfPart[k]);
    } else {
        for (int k = 0; k < PART_COUNT; ++k) view.part[k] = static_cast<unsigned char*>(set.parts[k]);
    }
}

void compactSymbolSet(SymbolSetCollection& collection, SymbolSet& set, std::uint16_t id)
{
    set.setId = id;
    if (set.state == SET_SEPARATE) {
        std::size_t sizes[PART_COUNT];
        std::size_t total = 0;
        for (int k = 0; k < PART_COUNT; ++k) total += sizes[k] = qlGlobalSize(set.parts[k]);
        // The 48 extra bytes cover the 16-byte header and at most 3 padding bytes before each part
        // after the first (16 + 6 * 3 = 34). The limit keeps each offset within 16 bits.
        QlGlobalHandle block = total + 48 < COMPACT_LIMIT ? newRawBlock(total + 48) : nullptr;
        // A set too large for one block, or no memory for it, stays in
        // separate blocks; the views find everything either way.
        if (block != nullptr) {
            unsigned char* out = static_cast<unsigned char*>(block);
            std::size_t at = COMPACT_HEADER;
            for (int k = 0; k < PART_COUNT; ++k) {
                at = (at + 3) & ~std::size_t{3};
                put16(out + 2 * kHeaderWordOfPart[k], static_cast<std::uint16_t>(at));
                std::memcpy(out + at, set.parts[k], sizes[k]);
                at += sizes[k];
                // Every part, the constants included, is one block by now.
                qlGlobalFree(set.parts[k]);
                set.parts[k] = nullptr;
            }
            set.parts[0] = block;
            set.state = SET_COMPACTED;
        }
    }
    SymbolSet& stored = collection.sets[collection.count];
    // The stored copy takes over the blocks, so the caller must forget its own record rather than
    // release it.
    stored = set;
    stored.useCount = 0;
    stored.dropPending = 0;
    ++collection.count;
}

void dropSetsById(SymbolSetCollection& collection, std::uint16_t id)
{
    int count = storedCount(collection);
    for (int i = 0; i < count; ++i) {
        SymbolSet& set = collection.sets[i];
        if (set.state == SET_NONE || (id != QL_ALL_SETS && set.setId != id)) continue;
        if (set.useCount != 0)
            set.dropPending = 1;
        else
            releaseSymbolSet(set);
    }
    purgeDroppedSets(collection);
}

bool SetViews::build(SymbolSetCollection* collection, SymbolSet* extra, SymbolSet* builtin)
{
    release();
    if (!newSymbolSet(ownSet_)) return false;
    collection_ = collection;
    attachSymbolSet(views_[count_++], ownSet_);
    if (collection != nullptr) {
        int stored = storedCount(*collection);
        for (int i = 0; i < stored; ++i)
            if (usable(collection->sets[i])) attachSymbolSet(views_[count_++], collection->sets[i]);
    }
    if (extra != nullptr && usable(*extra)) attachSymbolSet(views_[count_++], *extra);
    if (builtin != nullptr && usable(*builtin)) attachSymbolSet(views_[count_++], *builtin);
    return true;
}

void SetViews::endOtherViews()
{
    for (int v = 1; v < count_; ++v) {
        SymbolSet& set = *views_[v].set;
        if (set.useCount != 0) --set.useCount;
        // A drop that waited for this view.
        if (set.useCount == 0 && set.dropPending) releaseSymbolSet(set);
        views_[v] = SymbolSetView{};
    }
    views_[0] = SymbolSetView{};
    count_ = 0;
}

void SetViews::release()
{
    if (count_ == 0) return;
    releaseSymbolSet(ownSet_);
    endOtherViews();
    // Runs after the counts are lowered, since the purge does nothing while a stored record is
    // still viewed.
    if (SymbolSetCollection* collection = std::exchange(collection_, nullptr)) purgeDroppedSets(*collection);
}

bool SetViews::storeOwnSet(std::uint16_t id)
{
    if (count_ == 0) return false;
    // Sets stored while this one was open took the ids it started from; two
    // stored sets must never share ids.
    bool idsStillOwn =
        firstNameId(views_[0]) == globals().nextNameId && firstConstantId(views_[0]) == globals().nextConstantId;
    // Id 0 means that nothing is to be stored: the set is released and the call still succeeds. A
    // missing collection or changed ids release it too, but report failure.
    if (id == 0 || collection_ == nullptr || !idsStillOwn) {
        release();
        return id == 0;
    }
    if (!shrinkSymbolSet(views_[0])) {
        release();
        return false;
    }
    ownSet_.useCount = 0;
    // Ending the views first lets the purge close gaps, which may free the slot needed below.
    endOtherViews();
    SymbolSetCollection& collection = *std::exchange(collection_, nullptr);
    purgeDroppedSets(collection);
    // The collection's room ends where the host's callback begins.
    if (collection.count >= QL_MAX_STORED_SETS) {
        releaseSymbolSet(ownSet_);
        return false;
    }
    compactSymbolSet(collection, ownSet_, id);
    ownSet_ = SymbolSet{};
    return true;
}

std::uint16_t addBounds(CompilerContext& context, const unsigned char* descriptor, std::uint16_t length)
{
    SymbolSetView& own = context.views.own();
    unsigned char* table = own.part[PART_BOUNDS];
    std::size_t used = get16(table + BT_USED);
    std::size_t capacity = get16(table + BT_CAPACITY);
    // Each entry costs its descriptor plus a 2-byte length. With 1020 bytes used, a 10-byte
    // descriptor needs 1032, so the capacity goes from 1024 to 2048 and the block to 2057 bytes.
    std::size_t need = used + 2 + length;
    if (need > capacity) {
        while (capacity < need) capacity += BOUNDS_GROWTH;
        if (capacity + BOUNDS_SPARE > MAX_BLOCK_SIZE || !resizePart(own, PART_BOUNDS, capacity + BOUNDS_SPARE))
            abortOutOfMemory(context);
        table = own.part[PART_BOUNDS];
        put16(table + BT_CAPACITY, static_cast<std::uint16_t>(capacity));
    }
    unsigned char* entry = table + BT_HEADER + used;
    put16(entry, length);
    std::memcpy(entry + 2, descriptor, length);
    put16(table + BT_USED, static_cast<std::uint16_t>(need));
    std::uint16_t id = get16(table + BT_NEXT_ID);
    put16(table + BT_NEXT_ID, static_cast<std::uint16_t>(id + 1));
    return id;
}

// The result points into the part itself, so a later addBounds that grows the own table can leave
// it stale.
const unsigned char* findBounds(CompilerContext& context, std::uint16_t id, std::uint16_t* length)
{
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        const unsigned char* table = views[v].part[PART_BOUNDS];
        if (table == nullptr) continue;
        std::uint16_t first = get16(table + BT_FIRST_ID);
        if (id < first || id >= get16(table + BT_NEXT_ID)) continue;
        const unsigned char* entry = table + BT_HEADER;
        // Entries carry no ids and vary in length, so the id is reached by stepping over its
        // predecessors: with first id 0, id 2 skips two entries.
        for (std::uint16_t k = first; k < id; ++k) entry += 2 + get16(entry);
        if (length != nullptr) *length = get16(entry);
        return entry + 2;
    }
    return nullptr;
}

}  // namespace compiler
