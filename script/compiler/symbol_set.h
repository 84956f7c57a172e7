// Symbol sets: the seven parts of a set as a whole, their creation, release
// and compaction, the views through which a compilation or a handle sees
// several sets at once, and the removal of stored sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/quilcomp.h"

namespace compiler {

struct CompilerContext;

enum SetPart : int {
    PART_NAME_INDEX = 0,
    PART_NAME_POOL = 1,
    PART_PROTOTYPES = 2,
    PART_CONSTANTS = 3,
    PART_TYPE_DEFS = 4,
    PART_BOUNDS = 5,
    PART_CLASS_MAP = 6,
    PART_COUNT = 7,
};

enum SetState : std::uint16_t {
    SET_NONE = 0,
    SET_SEPARATE = 1,   // each part in a block of its own
    SET_COMPACTED = 2,  // all parts in one block
};

// One set as a compilation sees it: the record and the address of each part.
struct SymbolSetView {
    SymbolSet* set = nullptr;
    unsigned char* part[PART_COUNT] = {};
};

// The set of the context itself, the stored sets, an extra set and the
// built-in set.
inline constexpr int MAX_VIEWS = QL_MAX_STORED_SETS + 3;

// The views of one context, in search order. View 0 is the context's own
// set: new and empty when the views are built, the only one that receives
// new entries. Destroying the views releases the own set (unless it was
// stored) and ends the views of the others.
class SetViews {
public:
    SetViews() = default;
    SetViews(const SetViews&) = delete;
    SetViews& operator=(const SetViews&) = delete;
    ~SetViews() { release(); }

    // Makes the own set and views the stored sets of the collection (either
    // may be null), the extra and the built-in set. False, with no views,
    // when the own set cannot be made.
    bool build(SymbolSetCollection* collection, SymbolSet* extra, SymbolSet* builtin);
    // Releases the own set and ends every view.
    void release();
    // Shrinks the own set, stores it in the collection under the id and ends
    // every view. False when the set could not be shrunk (memory); the set is
    // then released.
    bool storeOwnSet(std::uint16_t id);

    int count() const { return count_; }
    SymbolSetView& operator[](int index) { return views_[index]; }
    const SymbolSetView& operator[](int index) const { return views_[index]; }
    SymbolSetView& own() { return views_[0]; }
    SymbolSetCollection* collection() const { return collection_; }

private:
    // Lowers the use counts of the views after the own one and ends them all.
    void endOtherViews();

    SymbolSet ownSet_{};
    SymbolSetView views_[MAX_VIEWS];
    int count_ = 0;
    SymbolSetCollection* collection_ = nullptr;
};

// Makes the seven parts of an empty set; false (with nothing left allocated)
// when one of them cannot be made.
bool newSymbolSet(SymbolSet& set);
// Frees the blocks of a set and clears its record.
void releaseSymbolSet(SymbolSet& set);
// Shrinks the parts of an open set to their used sizes before it is stored;
// false when memory was short.
bool shrinkSymbolSet(SymbolSetView& view);
// Resizes a part block of an open (separate) set and puts the new block in
// the view and the record; false, with the part unchanged, when memory is
// short or the size is above the 16-bit limit.
bool resizePart(SymbolSetView& view, SetPart part, std::size_t size);
// Raises the use count and fills the view's part addresses.
void attachSymbolSet(SymbolSetView& view, SymbolSet& set);
// Sets the record's id, compacts its parts into one block when they fit and
// appends the record to the collection, which must have room.
void compactSymbolSet(SymbolSetCollection& collection, SymbolSet& set, std::uint16_t id);
// Releases every stored set with the id (QL_ALL_SETS: all). A set that a
// compilation or an open handle still views is released when its last view
// ends, so no view is left on freed blocks and no record moves under a view.
void dropSetsById(SymbolSetCollection& collection, std::uint16_t id);

// Total of the part sizes above which a set is stored in separate blocks.
inline constexpr std::uint32_t COMPACT_LIMIT = 65536;

// Bounds descriptors (part 6): appends one to the own set and returns its
// identifier; message 24 and the compilation abandoned when the part cannot
// grow.
std::uint16_t addBounds(CompilerContext& context, const unsigned char* descriptor, std::uint16_t length);
// The descriptor of a bounds identifier and its length, or null.
const unsigned char* findBounds(CompilerContext& context, std::uint16_t id, std::uint16_t* length = nullptr);

}  // namespace compiler
