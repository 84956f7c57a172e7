/*
 * Hands out blocks from one reserved range whose start holds the heap's own header. Blocks are
 * chained by address, and a block's size is the distance to the next one, so splitting and merging
 * only edit links; free blocks are also on an unordered list. An allocation takes a table entry,
 * then tries the free list, then compaction, then committing more memory. Callers keep handles
 * while blocks move, because each move rewrites the table entry. Freed neighbours are merged at
 * once, and the compaction code relies on two free blocks never lying side by side.
 */
#include "script/runtime/block_heap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "script/runtime/block_heap_layout.h"
#include "script/support/reserved_memory.h"

namespace runtime {

namespace {

// Converts requested bytes into a whole block size, header included. 5 bytes round to 6 and give
// 22; 1 byte gives 18 and is raised to 20, because a block must be able to hold the free-list
// links once it is freed. Even sizes keep all block offsets even, which blockIsLive checks.
// Callers bound `bytes` first, so the narrowing cast loses nothing.
std::uint32_t blockSizeFor(std::size_t bytes)
{
    std::uint32_t size = static_cast<std::uint32_t>((bytes + 1) & ~std::size_t{1}) + BLOCK_HEADER_SIZE;
    return std::max(size, MIN_BLOCK_SIZE);
}

// Drops the low bit that makes handles odd: handle 7 is entry 3.
std::uint32_t entryIndex(std::uint16_t handle)
{
    return handle >> 1;
}

// ---- Handle table -------------------------------------------------------------

void chainEntries(BlockHeap* heap, std::uint32_t from, std::uint32_t to)
{
    // Links the entries from..to-1 in ascending order. For 500..600, entry 500 holds the tag with
    // 501 and entry 599 holds the end mark.
    for (std::uint32_t i = from; i < to; ++i) heap->table[i] = i + 1 < to ? FREE_ENTRY_TAG | (i + 1) : FREE_ENTRY_END;
    // This replaces the chain head instead of joining an older chain, so it may run only when no
    // free entries are left.
    heap->firstFreeEntry = from < to ? from : NO_FREE_ENTRY;
}

// Adds up to 100 entries, the last step being cut short at the limit. Call it only when the free
// chain is empty, since chainEntries overwrites its head.
bool growHandleTable(BlockHeap* heap)
{
    if (heap->capacity >= BLOCK_HEAP_MAX_HANDLES) return false;
    std::uint32_t capacity = std::min(heap->capacity + HANDLE_GROWTH, BLOCK_HEAP_MAX_HANDLES);
    // The table is unlocked so that the reallocation may move it, which makes heap->table stale
    // until it is locked again.
    qlGlobalUnlock(heap->tableBlock);
    QlGlobalHandle grown = qlGlobalReAlloc(heap->tableBlock, capacity * sizeof(std::uint32_t), QL_GMEM_MOVEABLE);
    if (grown) heap->tableBlock = grown;
    // Locks again on failure too: the old table then stays in service with its old capacity.
    heap->table = static_cast<std::uint32_t*>(qlGlobalLock(heap->tableBlock));
    if (!grown) return false;
    std::uint32_t old = heap->capacity;
    heap->capacity = capacity;
    chainEntries(heap, old, capacity);
    return true;
}

// Pops the head of the free-entry chain, growing the table when it is empty. The entry keeps its
// free tag until the caller stores a block offset in it, so the caller must either do that or give
// it back with returnEntry.
std::uint32_t takeEntry(BlockHeap* heap)
{
    if (heap->firstFreeEntry == NO_FREE_ENTRY && !growHandleTable(heap)) return NO_FREE_ENTRY;
    std::uint32_t index = heap->firstFreeEntry;
    std::uint32_t next = heap->table[index];
    // The end mark also has the tag bit set, so it must be tested before the tag is masked off;
    // otherwise it would turn into index 0x7FFFFFFF.
    heap->firstFreeEntry = next == FREE_ENTRY_END ? NO_FREE_ENTRY : next & ~FREE_ENTRY_TAG;
    return index;
}

// Pushes the entry on the chain, so the handle freed last is the next one given out. The tag
// written here makes blockIsLive reject the old handle.
void returnEntry(BlockHeap* heap, std::uint32_t index)
{
    heap->table[index] = heap->firstFreeEntry == NO_FREE_ENTRY ? FREE_ENTRY_END : FREE_ENTRY_TAG | heap->firstFreeEntry;
    heap->firstFreeEntry = index;
}

// ---- Address chain and free list --------------------------------------------------

void linkAfter(BlockHeap* heap, std::uint32_t block, std::uint32_t created)
{
    // `created` must lie inside the span of `block`: linking it there cuts that span in two. Its
    // flags are left unset for the caller.
    BlockView b = blockAt(heap, block);
    BlockView c = blockAt(heap, created);
    c.setPrev(block);
    c.setNext(b.next());
    if (b.next())
        blockAt(heap, b.next()).setPrev(created);
    else
        heap->lastBlock = created;
    b.setNext(created);
}

// Removes `gone` from the address chain; the block before it absorbs its span.
void unlinkFromChain(BlockHeap* heap, std::uint32_t gone)
{
    BlockView g = blockAt(heap, gone);
    if (g.prev())
        blockAt(heap, g.prev()).setNext(g.next());
    else
        heap->firstBlock = g.next();
    if (g.next())
        blockAt(heap, g.next()).setPrev(g.prev());
    else
        heap->lastBlock = g.prev();
}

// Puts the block at the head of the free list, so the list is in order of release, not of address.
// The links overwrite the lock count, the handle index and the first four data bytes.
void pushFree(BlockHeap* heap, std::uint32_t block)
{
    BlockView b = blockAt(heap, block);
    b.setFlags(BLOCK_FREE);
    b.setNextFree(heap->firstFreeBlock);
    b.setPrevFree(0);
    if (heap->firstFreeBlock) blockAt(heap, heap->firstFreeBlock).setPrevFree(block);
    heap->firstFreeBlock = block;
}

// Takes the block off the free list only; its flags and its place in the address chain stay as
// they are.
void unlinkFree(BlockHeap* heap, std::uint32_t block)
{
    BlockView b = blockAt(heap, block);
    if (b.prevFree())
        blockAt(heap, b.prevFree()).setNextFree(b.nextFree());
    else
        heap->firstFreeBlock = b.nextFree();
    if (b.nextFree()) blockAt(heap, b.nextFree()).setPrevFree(b.prevFree());
}

// `successor` (a new free block) takes the free-list place of `old`.
void replaceFree(BlockHeap* heap, std::uint32_t old, std::uint32_t successor)
{
    // Both old links are read before anything is written to the successor, and neither list
    // neighbour needs searching for.
    BlockView o = blockAt(heap, old);
    BlockView s = blockAt(heap, successor);
    std::uint32_t nextFree = o.nextFree();
    std::uint32_t prevFree = o.prevFree();
    s.setFlags(BLOCK_FREE);
    s.setNextFree(nextFree);
    s.setPrevFree(prevFree);
    if (prevFree)
        blockAt(heap, prevFree).setNextFree(successor);
    else
        heap->firstFreeBlock = successor;
    if (nextFree) blockAt(heap, nextFree).setPrevFree(successor);
}

// Takes `size` bytes from free block f: whole when less than a minimal block
// would remain, else split with the rest keeping f's free-list place.
bool takeFreeBlock(BlockHeap* heap, std::uint32_t f, std::uint32_t size)
{
    // With a span of 100, a request of 84 would leave 16, too little for a free block, so all 100
    // are taken; a request of 80 leaves a free block of 20.
    std::uint32_t span = blockSpan(heap, f);
    if (span < size) return false;
    if (span < size + MIN_BLOCK_SIZE) {
        unlinkFree(heap, f);
    } else {
        std::uint32_t rest = f + size;
        // The new header cannot overwrite the free links of f, which end at byte 20, because
        // `size` is at least 20. replaceFree still reads them afterwards.
        linkAfter(heap, f, rest);
        replaceFree(heap, f, rest);
    }
    blockAt(heap, f).setFlags(0);
    return true;
}

// Marks a block free and merges it with its free neighbours.
void releaseBlock(BlockHeap* heap, std::uint32_t block)
{
    // The four cases keep free blocks from ever being adjacent. The block's table entry is not
    // touched, so the caller must redirect or return it.
    BlockView b = blockAt(heap, block);
    std::uint32_t prev = b.prev();
    std::uint32_t next = b.next();
    bool prevFree = prev && blockAt(heap, prev).isFree();
    bool nextFree = next && blockAt(heap, next).isFree();
    // The block before is already on the free list and grows over both spans, so only `next` has
    // to leave the list.
    if (prevFree && nextFree) {
        unlinkFree(heap, next);
        unlinkFromChain(heap, next);
        unlinkFromChain(heap, block);
    } else if (nextFree) {
        // The block inherits the list place of `next` while the links there are still intact, then
        // absorbs its span. A block at 100 with a free block from 140 to 200 becomes one free
        // block from 100 to 200.
        replaceFree(heap, next, block);
        unlinkFromChain(heap, next);
    } else if (prevFree) {
        // Lengthening the free block before it is enough. This block's own header is left as it
        // was, and fillBeforeLocked depends on that.
        unlinkFromChain(heap, block);
    } else {
        pushFree(heap, block);
    }
}

// ---- Finding room ---------------------------------------------------------------------

std::uint32_t firstFitBlock(BlockHeap* heap, std::uint32_t size)
{
    // Takes the first block large enough in list order, not the tightest fit.
    for (std::uint32_t f = heap->firstFreeBlock; f; f = blockAt(heap, f).nextFree())
        if (blockSpan(heap, f) >= size) return f;
    return 0;
}

// Commits more memory at the end of the heap and returns a free last block of at least `size`, or
// 0. Memory committed before a 0 result stays part of the heap.
std::uint32_t growBlockHeap(BlockHeap* heap, std::uint32_t size)
{
    if (heap->committed >= heap->reserved) return 0;
    std::uint32_t last = heap->lastBlock;
    bool lastFree = blockAt(heap, last).isFree();
    std::uint32_t lastSpan = blockSpan(heap, last);
    // A free last block counts towards the request: if 5000 bytes are needed and it spans 1000,
    // 4000 are missing and one step of 4096 is committed.
    std::uint32_t shortfall = lastFree ? (size > lastSpan ? size - lastSpan : 0) : size;
    std::uint32_t step = (shortfall + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
    if (step == 0) step = COMMIT_STEP;
    std::uint32_t oldEnd = heap->committed;
    std::uint32_t newEnd = std::min(oldEnd + step, heap->reserved);
    if (!support::commitMemory(heapBase(heap), newEnd)) return 0;
    // The last block's span is measured to `committed`, so this line alone enlarges it; no header
    // has to change.
    heap->committed = newEnd;
    if (!lastFree) {
        // Too little room for a block of its own stays with the last block.
        if (newEnd - oldEnd < MIN_BLOCK_SIZE) return 0;
        BlockView created = blockAt(heap, oldEnd);
        created.setNext(0);
        created.setPrev(last);
        blockAt(heap, last).setNext(oldEnd);
        heap->lastBlock = oldEnd;
        pushFree(heap, oldEnd);
        last = oldEnd;
    }
    return blockSpan(heap, last) >= size ? last : 0;
}

// Moves used block `from` (not locked) to `to`, where a free block of at
// least its span was unlinked; the block keeps its handle, lock count and
// flags and its table entry follows it. Only the data moves; the caller
// rebuilds the address chain around it.
void moveBlockData(BlockHeap* heap, std::uint32_t from, std::uint32_t to, std::uint32_t dataBytes)
{
    // The header fields are read before the copy because slideDown moves a block by less than its
    // own length, and the data can then land on the old header.
    BlockView src = blockAt(heap, from);
    BlockView dst = blockAt(heap, to);
    std::uint16_t lockCount = src.lockCount();
    std::uint16_t index = src.handleIndex();
    std::uint32_t flags = src.flags();
    std::memmove(dst.data(), src.data(), dataBytes);
    dst.setFlags(flags);
    dst.setLockCount(lockCount);
    dst.setHandleIndex(index);
    heap->table[index] = to;
}

// Slides the unlocked block after free block f down into f's place; the
// free space then lies after it, keeps f's free-list place and merges with a
// free block after it. Returns the free block.
std::uint32_t slideDown(BlockHeap* heap, std::uint32_t f)
{
    // A free block is never followed by another free one, so this block is in use; the caller has
    // checked that it exists and is not locked.
    std::uint32_t b = blockAt(heap, f).next();
    std::uint32_t bSpan = blockSpan(heap, b);
    // All links are saved first, since the move overwrites f's list links and can overwrite b's
    // header.
    std::uint32_t fNextFree = blockAt(heap, f).nextFree();
    std::uint32_t fPrevFree = blockAt(heap, f).prevFree();
    std::uint32_t fPrev = blockAt(heap, f).prev();
    std::uint32_t after = blockAt(heap, b).next();

    moveBlockData(heap, b, f, bSpan - BLOCK_HEADER_SIZE);
    BlockView moved = blockAt(heap, f);
    // With f at 100 spanning 30 and b at 130 spanning 50, the block lands at 100 and the hole
    // starts at 150, still spanning 30.
    std::uint32_t hole = f + bSpan;
    moved.setPrev(fPrev);
    moved.setNext(hole);
    BlockView h = blockAt(heap, hole);
    h.setPrev(f);
    h.setNext(after);
    if (after)
        blockAt(heap, after).setPrev(hole);
    else
        heap->lastBlock = hole;
    h.setFlags(BLOCK_FREE);
    h.setNextFree(fNextFree);
    h.setPrevFree(fPrevFree);
    if (fPrevFree)
        blockAt(heap, fPrevFree).setNextFree(hole);
    else
        heap->firstFreeBlock = hole;
    if (fNextFree) blockAt(heap, fNextFree).setPrevFree(hole);
    // Merging here lets the hole collect free space as it travels up, and restores the rule that
    // free blocks are not adjacent.
    if (after && blockAt(heap, after).isFree()) {
        unlinkFree(heap, after);
        unlinkFromChain(heap, after);
    }
    return hole;
}

// Fills free block f, which lies before the locked block `locked`, with
// later movable blocks that fit, first fit in address order. Returns a free
// block of at least `size` made on the way (a moved block's old place), or 0.
std::uint32_t fillBeforeLocked(BlockHeap* heap, std::uint32_t f, std::uint32_t locked, std::uint32_t size)
{
    // The search starts beyond the locked block, because only blocks from there on can jump over
    // it.
    std::uint32_t c = blockAt(heap, locked).next();
    while (f && c) {
        std::uint32_t nextC = blockAt(heap, c).next();
        BlockView cv = blockAt(heap, c);
        std::uint32_t fFree = blockSpan(heap, f) - BLOCK_HEADER_SIZE;
        std::uint32_t cData = blockSpan(heap, c) - BLOCK_HEADER_SIZE;
        if (!cv.isFree() && !cv.isLocked() && cData <= fFree) {
            std::uint32_t target = f;
            std::uint32_t rest = 0;
            // A remainder below 20 bytes cannot be a block, so the moved block keeps it as extra
            // room. `rest` stays 0 and the loop ends.
            if (cData + MIN_BLOCK_SIZE > fFree) {
                unlinkFree(heap, f);  // used whole
            } else {
                rest = f + BLOCK_HEADER_SIZE + cData;
                linkAfter(heap, f, rest);
                replaceFree(heap, f, rest);
            }
            moveBlockData(heap, c, target, cData);
            // The old place is released; a later free neighbour is merged
            // into it, so the walk resumes after the merged block.
            releaseBlock(heap, c);
            // If the free block before c absorbed it, c's old header still reads as used and still
            // names that block as its predecessor.
            std::uint32_t freed = blockAt(heap, c).isFree() ? c : blockAt(heap, c).prev();
            nextC = blockAt(heap, freed).next();
            if (blockSpan(heap, freed) >= size) return freed;
            f = rest;
        }
        c = nextC;
    }
    return 0;
}

// Moves free space towards the end of the heap and stops as soon as one free block reaches `size`,
// so it does no more moving than the request needs. Any unlocked block may have a new address
// afterwards, even when the result is 0.
std::uint32_t compactBlockHeap(BlockHeap* heap, std::uint32_t size)
{
    std::uint32_t at = heap->firstBlock;
    while (at) {
        std::uint32_t f = at;
        while (f && !blockAt(heap, f).isFree()) f = blockAt(heap, f).next();
        if (!f) return 0;
        for (;;) {
            std::uint32_t b = blockAt(heap, f).next();
            if (!b) return blockSpan(heap, f) >= size ? f : 0;
            if (blockAt(heap, b).isLocked()) {
                // A locked block cannot slide, so the hole before it is filled from behind, and
                // the walk starts again at the locked block with the next hole.
                std::uint32_t found = fillBeforeLocked(heap, f, b, size);
                if (found) return found;
                at = b;
                break;
            }
            f = slideDown(heap, f);
            if (blockSpan(heap, f) >= size) return f;
        }
    }
    return 0;
}

// `size` is a full block size from blockSizeFor. False is returned only for growth that the next
// block cannot supply, and nothing has changed then. Shrinking always succeeds.
bool resizeBlockInPlace(BlockHeap* heap, std::uint32_t block, std::uint32_t size)
{
    std::uint32_t span = blockSpan(heap, block);
    if (span == size) return true;
    BlockView b = blockAt(heap, block);
    if (size > span) {
        std::uint32_t next = b.next();
        if (!next || !blockAt(heap, next).isFree()) return false;
        std::uint32_t total = span + blockSpan(heap, next);
        if (total < size) return false;
        if (total - size < MIN_BLOCK_SIZE) {
            unlinkFree(heap, next);
            unlinkFromChain(heap, next);
        } else {
            // The free block's header moves up by the growth, which may be as little as 2 bytes,
            // so the new header can overlap the old one. All old links are therefore read before
            // the first write.
            std::uint32_t moved = block + size;
            std::uint32_t after = blockAt(heap, next).next();
            std::uint32_t nextFree = blockAt(heap, next).nextFree();
            std::uint32_t prevFree = blockAt(heap, next).prevFree();
            BlockView m = blockAt(heap, moved);
            m.setNext(after);
            m.setPrev(block);
            m.setFlags(BLOCK_FREE);
            m.setNextFree(nextFree);
            m.setPrevFree(prevFree);
            if (after)
                blockAt(heap, after).setPrev(moved);
            else
                heap->lastBlock = moved;
            b.setNext(moved);
            if (prevFree)
                blockAt(heap, prevFree).setNextFree(moved);
            else
                heap->firstFreeBlock = moved;
            if (nextFree) blockAt(heap, nextFree).setPrevFree(moved);
        }
        return true;
    }
    // Shrinking a span of 40 to 30 would free 10 bytes, too few for a block, so the span stays 40;
    // shrinking to 20 splits off a free block of 20.
    if (span - size >= MIN_BLOCK_SIZE) {
        std::uint32_t rest = block + size;
        // The tail must be in the address chain before it is released, because releaseBlock finds
        // the neighbours to merge through its links.
        linkAfter(heap, block, rest);
        blockAt(heap, rest).setFlags(0);
        releaseBlock(heap, rest);
    }
    return true;
}

}  // namespace

// Builds the heap inside its own reservation, with one free block filling the committed part after
// the header. The limit of 65535 segments keeps the reserved size, at most 0xFFFF0000, within 32
// bits.
BlockHeap* blockHeapCreate(unsigned segments)
{
    if (segments == 0 || segments > 0xFFFF) return nullptr;
    std::size_t reserved = static_cast<std::size_t>(segments) * BLOCK_HEAP_SEGMENT;
    void* base = support::reserveMemory(reserved, INITIAL_COMMIT);
    if (!base) return nullptr;
    QlGlobalHandle table = qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE, INITIAL_HANDLES * sizeof(std::uint32_t));
    if (!table) {
        support::releaseMemory(base);
        return nullptr;
    }
    BlockHeap* heap = new (base) BlockHeap{};
    heap->tableBlock = table;
    heap->table = static_cast<std::uint32_t*>(qlGlobalLock(table));
    heap->capacity = INITIAL_HANDLES;
    chainEntries(heap, 0, INITIAL_HANDLES);
    heap->committed = INITIAL_COMMIT;
    heap->reserved = static_cast<std::uint32_t>(reserved);
    heap->firstBlock = FIRST_BLOCK_OFFSET;
    heap->lastBlock = FIRST_BLOCK_OFFSET;
    BlockView first = blockAt(heap, FIRST_BLOCK_OFFSET);
    first.setNext(0);
    first.setPrev(0);
    pushFree(heap, FIRST_BLOCK_OFFSET);
    return heap;
}

// The table is a separate allocation whose handle is stored in the reservation, so it must be
// freed before the reservation is released. Null is accepted.
void blockHeapDestroy(BlockHeap* heap)
{
    if (!heap) return;
    qlGlobalUnlock(heap->tableBlock);
    qlGlobalFree(heap->tableBlock);
    heap->~BlockHeap();
    support::releaseMemory(heap);
}

std::uint16_t blockHeapAlloc(BlockHeap* heap, std::size_t bytes)
{
    // Compaction may move the remembered block, so its cached address is dropped before anything
    // else happens.
    forgetPeekedBlock(heap);
    if (bytes > BLOCK_HEAP_MAX_REQUEST) return 0;
    std::uint32_t size = blockSizeFor(bytes);
    // The entry is taken first, so a full table fails before any block is moved or memory
    // committed; if no room is found it goes back.
    std::uint32_t index = takeEntry(heap);
    if (index == NO_FREE_ENTRY) return 0;
    std::uint32_t block = firstFitBlock(heap, size);
    if (!block || !takeFreeBlock(heap, block, size)) {
        block = compactBlockHeap(heap, size);
        if (!block || !takeFreeBlock(heap, block, size)) {
            block = growBlockHeap(heap, size);
            if (!block || !takeFreeBlock(heap, block, size)) {
                returnEntry(heap, index);
                return 0;
            }
        }
    }
    BlockView b = blockAt(heap, block);
    b.setFlags(0);
    b.setLockCount(0);
    b.setHandleIndex(static_cast<std::uint16_t>(index));
    heap->table[index] = block;
    // Index 0 gives handle 1, so 0 is free to mean failure; the highest index, 32767, gives 65535.
    return static_cast<std::uint16_t>(index * 2 + 1);
}

// Tries to resize on the spot, then looks for a new place by compaction and finally by growth.
// Only a growing block gets past the first attempt. Even on failure compaction may have moved
// blocks, so callers must fetch addresses again.
bool blockHeapRealloc(BlockHeap* heap, std::uint16_t handle, std::size_t bytes)
{
    forgetPeekedBlock(heap);
    if (bytes > BLOCK_HEAP_MAX_REQUEST) return false;
    std::uint32_t size = blockSizeFor(bytes);
    std::uint32_t index = entryIndex(handle);
    if (resizeBlockInPlace(heap, heap->table[index], size)) return true;
    std::uint32_t block = compactBlockHeap(heap, size);
    if (!block || !takeFreeBlock(heap, block, size)) {
        block = growBlockHeap(heap, size);
        if (!block || !takeFreeBlock(heap, block, size)) return false;
    }
    // Compaction may have moved the block itself.
    std::uint32_t old = heap->table[index];
    // This redirects the table entry to the new place, so the old offset has to be read before it.
    moveBlockData(heap, old, block, blockSpan(heap, old) - BLOCK_HEADER_SIZE);
    blockAt(heap, old).setFlags(0);
    releaseBlock(heap, old);
    return true;
}

void blockHeapFree(BlockHeap* heap, std::uint16_t handle)
{
    forgetPeekedBlock(heap);
    std::uint32_t index = entryIndex(handle);
    // The block is found through its table entry, so it must be released before returnEntry
    // overwrites that entry with a chain link.
    releaseBlock(heap, heap->table[index]);
    returnEntry(heap, index);
}

// Locks nest: each one raises the count, and the flag that compaction tests stays set until the
// count is back to 0. Locking moves nothing, so the remembered peek stays valid.
unsigned char* blockHeapLock(BlockHeap* heap, std::uint16_t handle)
{
    BlockView b = blockAt(heap, heap->table[entryIndex(handle)]);
    b.setLockCount(static_cast<std::uint16_t>(b.lockCount() + 1));
    b.setFlags(b.flags() | BLOCK_LOCKED);
    return b.data();
}

void blockHeapUnlock(BlockHeap* heap, std::uint16_t handle)
{
    BlockView b = blockAt(heap, heap->table[entryIndex(handle)]);
    // An unlock without a matching lock is ignored; otherwise the count would wrap to 65535 and
    // pin the block.
    if (b.lockCount() == 0) return;
    b.setLockCount(static_cast<std::uint16_t>(b.lockCount() - 1));
    if (b.lockCount() == 0) b.setFlags(b.flags() & ~BLOCK_LOCKED);
}

// Sums whole spans, headers included, over scattered blocks, so a single request of this size need
// not fit.
std::size_t blockHeapFreeBytes(const BlockHeap* heap)
{
    std::size_t bytes = heap->reserved - heap->committed;
    for (std::uint32_t f = heap->firstFreeBlock; f; f = blockAt(heap, f).nextFree()) bytes += blockSpan(heap, f);
    return bytes;
}

// The slow path of blockHeapPeek: runs the full check and caches the answer for repeated access.
// For a dead handle `bytes` is left unset and the earlier remembered block stays.
unsigned char* blockHeapPeekAndRemember(BlockHeap* heap, std::uint16_t handle, std::size_t& bytes)
{
    if (!blockIsLive(heap, handle)) return nullptr;
    heap->peekedHandle = handle;
    heap->peekedAt = heap->table[handle >> 1];
    heap->peekedBytes = blockSpan(heap, heap->peekedAt) - BLOCK_HEADER_SIZE;
    bytes = heap->peekedBytes;
    return blockAt(heap, heap->peekedAt).data();
}

bool blockHeapIsLive(const BlockHeap* heap, std::uint16_t handle)
{
    return blockIsLive(heap, handle);
}

// Can exceed the bytes asked for, through rounding, the minimum size or a tail too small to split
// off: a request for 1 byte has at least 4 usable. The handle must be live, as it is not checked
// here.
std::size_t blockHeapDataSize(const BlockHeap* heap, std::uint16_t handle)
{
    return blockSpan(heap, heap->table[entryIndex(handle)]) - BLOCK_HEADER_SIZE;
}

}  // namespace runtime
