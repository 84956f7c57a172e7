/*
 * Exercises a heap of movable blocks named by odd 16-bit handles, with a checker that walks the
 * heap's internal structures after changes. A handle shifted right by one indexes a table that
 * holds the block's current offset, so blocks can move while their handles stay the same. Locking
 * pins a block and yields its address, and each lock must be matched by an unlock. The fixed tests
 * trace block sizes, merging, compaction, growth and limits with exact numbers. Two seeded random
 * tests then mix the operations and compare the heap with the live check or with a model of the
 * contents.
 */
#include "script/runtime/block_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "script/runtime/block_heap_layout.h"

namespace {

using namespace runtime;

// Lets a unique_ptr own the heap, so it is destroyed even when a failed ASSERT leaves the test
// early.
struct HeapDeleter {
    void operator()(BlockHeap* h) const { blockHeapDestroy(h); }
};
using HeapPtr = std::unique_ptr<BlockHeap, HeapDeleter>;

// Checks every structural invariant of the heap; returns a description of
// the first one broken, empty when all hold.
std::string heapProblem(const BlockHeap* heap)
{
    // Offset 0 means no block, both as the first block's prev link and as the end of the walk.
    std::uint32_t prev = 0;
    std::uint32_t spans = 0;
    std::size_t used = 0;
    std::size_t freeBlocks = 0;
    bool prevFree = false;
    for (std::uint32_t at = heap->firstBlock; at; at = blockAt(heap, at).next()) {
        BlockView b = blockAt(heap, at);
        if (b.prev() != prev) return "prev link of " + std::to_string(at);
        // Offsets must rise strictly, which also ends the walk if the next links form a loop.
        if (at <= prev) return "address order";
        std::uint32_t span = blockSpan(heap, at);
        if (span < MIN_BLOCK_SIZE) return "span below minimum at " + std::to_string(at);
        if (b.isFree()) {
            // Two free neighbours mean that a free or a move failed to merge them.
            if (prevFree) return "adjacent free blocks at " + std::to_string(at);
            ++freeBlocks;
        } else {
            ++used;
            // Table and block must point at each other: a used block stores its table index, and
            // that entry holds the block's offset. A move that updates only one side is caught
            // here.
            if (heap->table[b.handleIndex()] != at) return "table entry of " + std::to_string(at);
        }
        prevFree = b.isFree();
        spans += span;
        prev = at;
    }
    if (prev != heap->lastBlock) return "last block";
    // The spans must add up to the whole committed range after the heap's own header, so no gap or
    // overlap goes unnoticed.
    if (spans != heap->committed - FIRST_BLOCK_OFFSET) return "spans do not tile the committed range";
    std::size_t listed = 0;
    std::uint32_t prevInList = 0;
    // The free list is checked against the count from the address walk, because a block can be
    // marked free and still be missing from the list.
    for (std::uint32_t f = heap->firstFreeBlock; f; f = blockAt(heap, f).nextFree()) {
        if (!blockAt(heap, f).isFree()) return "used block on the free list";
        if (blockAt(heap, f).prevFree() != prevInList) return "free list back link";
        prevInList = f;
        // The count also bounds the walk if the list runs in a circle.
        if (++listed > freeBlocks) return "free list longer than the free blocks";
    }
    if (listed != freeBlocks) return "free list misses blocks";
    std::size_t freeEntries = 0;
    // Unused table entries form a chain inside the table: each holds the tagged index of the next
    // one. The end value is compared before the tag is removed, because it is not an index.
    for (std::uint32_t e = heap->firstFreeEntry; e != NO_FREE_ENTRY;) {
        if (++freeEntries > heap->capacity) return "handle chain loops";
        std::uint32_t v = heap->table[e];
        e = v == FREE_ENTRY_END ? NO_FREE_ENTRY : v & ~FREE_ENTRY_TAG;
    }
    // Each table entry is either owned by a used block or on the free chain, so the two counts
    // must fill the capacity.
    if (freeEntries + used != heap->capacity) return "handle entries lost";
    return {};
}

// Table indices 0, 1 and 2 give the handles 1, 3 and 5. A request is rounded up to an even size,
// gets a 16-byte header and is raised to at least 20 bytes: 10 bytes take 26, while 1 byte and 0
// bytes both take 20.
TEST(BlockHeap, FirstAllocationsSplitTheInitialBlock)
{
    HeapPtr heap(blockHeapCreate(1));
    ASSERT_TRUE(heap);
    std::size_t initialFree = blockHeapFreeBytes(heap.get());
    EXPECT_EQ(initialFree, BLOCK_HEAP_SEGMENT - FIRST_BLOCK_OFFSET);
    EXPECT_EQ(blockHeapAlloc(heap.get(), 1), 1);
    EXPECT_EQ(blockHeapAlloc(heap.get(), 10), 3);
    EXPECT_EQ(blockHeapAlloc(heap.get(), 0), 5);
    EXPECT_EQ(blockHeapDataSize(heap.get(), 1), 4u);  // 1 byte: a 20-byte block
    EXPECT_EQ(blockHeapDataSize(heap.get(), 3), 10u);
    EXPECT_EQ(blockHeapFreeBytes(heap.get()), initialFree - 20 - 26 - 20);
    EXPECT_EQ(heapProblem(heap.get()), "");
}

TEST(BlockHeap, FreeingBetweenTwoFreeBlocksMergesAllThree)
{
    HeapPtr heap(blockHeapCreate(1));
    std::uint16_t a = blockHeapAlloc(heap.get(), 100);
    std::uint16_t b = blockHeapAlloc(heap.get(), 100);
    std::uint16_t c = blockHeapAlloc(heap.get(), 100);
    std::uint16_t d = blockHeapAlloc(heap.get(), 100);
    blockHeapFree(heap.get(), a);
    blockHeapFree(heap.get(), c);
    // b goes last, when both neighbours are already free, so one call has to join on both sides.
    // Each block spans 100 + 16 = 116 bytes, and d, still in use, marks where the merged block
    // ends.
    blockHeapFree(heap.get(), b);
    EXPECT_EQ(heapProblem(heap.get()), "");
    BlockView first = blockAt(heap.get(), heap->firstBlock);
    EXPECT_TRUE(first.isFree());
    EXPECT_EQ(blockSpan(heap.get(), heap->firstBlock), 3u * 116);
    EXPECT_EQ(first.next(), heap->table[d >> 1]);
}

TEST(BlockHeap, CompactionMovesBlocksIntoTheGapBeforeALockedBlock)
{
    HeapPtr heap(blockHeapCreate(1));
    // Committed range: [gap 200][locked 200][four blocks of 40][filler up to
    // the committed end]; then the gap is freed.
    std::uint16_t gap = blockHeapAlloc(heap.get(), 200);
    std::uint16_t locked = blockHeapAlloc(heap.get(), 200);
    std::vector<std::uint16_t> small;
    for (int i = 0; i < 4; ++i) {
        small.push_back(blockHeapAlloc(heap.get(), 40));
        // Every small block gets its own fill value, so a move that mixes up or cuts off contents
        // shows in the checks below. The unlock that follows is needed to keep the block movable.
        std::memset(blockHeapLock(heap.get(), small.back()), i + 1, 40);
        blockHeapUnlock(heap.get(), small.back());
    }
    // Free bytes include the reserved range that is not yet committed. Taking that off leaves the
    // one free block at the committed end, and a request of 16 bytes less, for the header, fills
    // it exactly.
    std::size_t rest = blockHeapFreeBytes(heap.get()) - (heap->reserved - heap->committed);
    ASSERT_NE(blockHeapAlloc(heap.get(), rest - 16), 0);
    unsigned char* pinned = blockHeapLock(heap.get(), locked);
    std::memset(pinned, 0x5A, 200);
    blockHeapFree(heap.get(), gap);

    // More than the gap holds: first fit fails and compaction fills the gap
    // with the blocks after the locked one (three fit), then the request is
    // met by growth.
    std::uint16_t big = blockHeapAlloc(heap.get(), 250);
    ASSERT_NE(big, 0);
    EXPECT_EQ(heapProblem(heap.get()), "");
    EXPECT_EQ(blockHeapLock(heap.get(), locked), pinned) << "a locked block never moves";
    // Undoes only the lock taken by the line above. The first lock stays in force until the end of
    // the test, so locks on one block nest.
    blockHeapUnlock(heap.get(), locked);
    EXPECT_EQ(pinned[199], 0x5A);
    std::uint32_t lockedAt = heap->table[locked >> 1];
    for (int i = 0; i < 3; ++i) EXPECT_LT(heap->table[small[i] >> 1], lockedAt) << i;
    EXPECT_GT(heap->table[small[3] >> 1], lockedAt);
    for (std::size_t i = 0; i < small.size(); ++i) {
        unsigned char* p = blockHeapLock(heap.get(), small[i]);
        EXPECT_EQ(p[0], i + 1);
        EXPECT_EQ(p[39], i + 1);
        blockHeapUnlock(heap.get(), small[i]);
    }
    blockHeapUnlock(heap.get(), locked);
}

TEST(BlockHeap, HandleTableGrowsByHundredAndStopsAtTheHandleLimit)
{
    // The smallest block is 20 bytes, so 32768 of them need 655360 bytes. The larger reservation
    // makes the handles run out before the memory does.
    HeapPtr heap(blockHeapCreate(12));
    for (int i = 0; i < 500; ++i) ASSERT_NE(blockHeapAlloc(heap.get(), 1), 0);
    EXPECT_EQ(heap->capacity, 500u);
    // The 501st allocation finds the table full and gets index 500, which is the handle 500 * 2 +
    // 1 = 1001.
    EXPECT_EQ(blockHeapAlloc(heap.get(), 1), 1001);
    EXPECT_EQ(heap->capacity, 600u);
    for (std::uint32_t i = 501; i < BLOCK_HEAP_MAX_HANDLES; ++i) ASSERT_NE(blockHeapAlloc(heap.get(), 1), 0) << i;
    EXPECT_EQ(heap->capacity, BLOCK_HEAP_MAX_HANDLES);
    // Index 32767 gives the handle 65535, the last that fits 16 bits. Index 32768 would give
    // 65537, which wraps to 1.
    EXPECT_EQ(blockHeapAlloc(heap.get(), 1), 0) << "handles past 65535 would alias live ones";
    EXPECT_TRUE(blockHeapIsLive(heap.get(), 65535));
    EXPECT_EQ(heapProblem(heap.get()), "");
}

TEST(BlockHeap, GrowthStopsAtTheReservation)
{
    HeapPtr heap(blockHeapCreate(1));
    std::size_t before = blockHeapFreeBytes(heap.get());
    // The request plus its 16-byte header equals all free bytes, so it forces the heap to commit
    // its whole reservation in one step.
    std::uint16_t h = blockHeapAlloc(heap.get(), before - 16);
    ASSERT_NE(h, 0);
    EXPECT_EQ(heap->committed, heap->reserved);
    EXPECT_EQ(blockHeapFreeBytes(heap.get()), 0u);
    EXPECT_EQ(blockHeapAlloc(heap.get(), 1), 0);
    EXPECT_EQ(heapProblem(heap.get()), "");
    blockHeapFree(heap.get(), h);
    EXPECT_EQ(blockHeapFreeBytes(heap.get()), before);
}

TEST(BlockHeap, RequestSizeLimit)
{
    HeapPtr heap(blockHeapCreate(2));
    EXPECT_EQ(blockHeapAlloc(heap.get(), BLOCK_HEAP_MAX_REQUEST + 1), 0);
    std::uint16_t h = blockHeapAlloc(heap.get(), BLOCK_HEAP_MAX_REQUEST);
    ASSERT_NE(h, 0);
    // A refused resize must leave the block at its old size.
    EXPECT_FALSE(blockHeapRealloc(heap.get(), h, BLOCK_HEAP_MAX_REQUEST + 1));
    EXPECT_EQ(blockHeapDataSize(heap.get(), h), BLOCK_HEAP_MAX_REQUEST);
}

TEST(BlockHeap, ReallocKeepsTheHandleAndTheContents)
{
    HeapPtr heap(blockHeapCreate(1));
    std::uint16_t a = blockHeapAlloc(heap.get(), 10);
    // The block behind a stops it from growing where it stands, which forces the move that the
    // test wants to see.
    std::uint16_t wall = blockHeapAlloc(heap.get(), 10);
    std::memcpy(blockHeapLock(heap.get(), a), "0123456789", 10);
    blockHeapUnlock(heap.get(), a);
    ASSERT_TRUE(blockHeapRealloc(heap.get(), a, 1000));  // cannot grow in place: moves
    // The handle is the same, but its table entry now names an offset behind the wall.
    EXPECT_GT(heap->table[a >> 1], heap->table[wall >> 1]);
    EXPECT_EQ(std::memcmp(blockHeapLock(heap.get(), a), "0123456789", 10), 0);
    blockHeapUnlock(heap.get(), a);
    ASSERT_TRUE(blockHeapRealloc(heap.get(), a, 4));  // shrinks in place
    EXPECT_EQ(std::memcmp(blockHeapLock(heap.get(), a), "0123", 4), 0);
    blockHeapUnlock(heap.get(), a);
    EXPECT_EQ(heapProblem(heap.get()), "");
}

TEST(BlockHeap, LiveHandleCheck)
{
    HeapPtr heap(blockHeapCreate(1));
    std::uint16_t a = blockHeapAlloc(heap.get(), 8);
    std::uint16_t b = blockHeapAlloc(heap.get(), 8);
    blockHeapFree(heap.get(), a);
    EXPECT_FALSE(blockHeapIsLive(heap.get(), a)) << "freed";
    EXPECT_TRUE(blockHeapIsLive(heap.get(), b));
    // The three refusals below differ: b + 1 is even and so never a handle, 999 names a table
    // entry that is not in use, and 65535 gives an index beyond the table.
    EXPECT_FALSE(blockHeapIsLive(heap.get(), b + 1)) << "even";
    EXPECT_FALSE(blockHeapIsLive(heap.get(), 999)) << "never handed out";
    EXPECT_FALSE(blockHeapIsLive(heap.get(), 65535)) << "past the table";
    EXPECT_FALSE(blockHeapIsLive(nullptr, b));
}

// The peek remembers the last live handle; every allocation, resize and free
// must make it forget, so after each step of a random sequence a peek of any
// handle must agree with the full live check and the block's span.
TEST(BlockHeap, PeekAgreesWithTheLiveCheckAfterEveryChange)
{
    HeapPtr heap(blockHeapCreate(1));
    // A fixed seed makes a failing step repeatable.
    std::mt19937 random(7);
    std::vector<std::uint16_t> handles;
    auto agrees = [&](std::uint16_t h) {
        std::size_t bytes = 0;
        unsigned char* data = blockHeapPeek(heap.get(), h, bytes);
        // A dead handle must peek as null even if it was the remembered one. A live one must give
        // the block's present address and its span without the header.
        if (!blockIsLive(heap.get(), h)) return data == nullptr;
        std::uint32_t at = heap->table[h >> 1];
        return data == blockAt(heap.get(), at).data() && bytes == blockSpan(heap.get(), at) - BLOCK_HEADER_SIZE;
    };
    for (int step = 0; step < 3000; ++step) {
        // Peek a handle first, so that the change below meets a remembered one.
        if (!handles.empty()) {
            ASSERT_TRUE(agrees(handles[random() % handles.size()])) << "step " << step;
        }
        unsigned what = random() % 4;
        if (what == 0 || handles.empty()) {
            // A freed table entry can be handed out again, so a stale handle in the list may
            // become live and the list may hold it twice.
            if (std::uint16_t h = blockHeapAlloc(heap.get(), random() % 600)) handles.push_back(h);
        } else if (what == 1) {
            std::size_t i = random() % handles.size();
            // The handle may stay listed: a stale one.
            if (blockIsLive(heap.get(), handles[i])) blockHeapFree(heap.get(), handles[i]);
            if (random() % 2) handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (blockIsLive(heap.get(), handles.back())) {
            // The result is ignored: whether the resize worked, moved the block or failed, the
            // peek has to match the heap afterwards.
            blockHeapRealloc(heap.get(), handles.back(), random() % 2000);
        }
        for (std::uint16_t h : handles) ASSERT_TRUE(agrees(h)) << "step " << step << ", handle " << h;
    }
}

// Random allocations, frees, resizes and locks against a model of the
// contents; every step keeps the invariants, locked blocks stay where they
// are, and without locks an allocation fails only when the free bytes
// cannot hold it.
TEST(BlockHeap, RandomisedStressAgainstAModel)
{
    HeapPtr heap(blockHeapCreate(3));
    const std::size_t initialFree = blockHeapFreeBytes(heap.get());
    std::mt19937 rng(20240531);
    // The model holds the requested size and bytes of each live handle, and locked holds the
    // address each pinned block had when it was locked.
    std::map<std::uint16_t, std::vector<unsigned char>> model;
    std::map<std::uint16_t, unsigned char*> locked;
    auto sizeOf = [&](int scale) -> std::size_t {
        int pick = std::uniform_int_distribution<int>(0, 99)(rng);
        // Seven in ten sizes are at most 64 bytes and one in twenty is above 2000, so small blocks
        // split the space that the large ones need.
        if (pick < 70) return std::uniform_int_distribution<std::size_t>(0, 64)(rng);
        if (pick < 95) return std::uniform_int_distribution<std::size_t>(65, 2000)(rng);
        return std::uniform_int_distribution<std::size_t>(2001, 12000 * scale)(rng);
    };
    auto fill = [&](std::uint16_t h, std::size_t from) {
        std::vector<unsigned char>& v = model[h];
        unsigned char* p = locked.count(h) ? locked[h] : blockHeapLock(heap.get(), h);
        for (std::size_t i = from; i < v.size(); ++i) p[i] = v[i] = static_cast<unsigned char>(rng());
        if (!locked.count(h)) blockHeapUnlock(heap.get(), h);
    };
    // Needs a model with at least one entry, since size() - 1 would wrap otherwise. The main loop
    // sends an empty model to the allocation branch first.
    auto pickHandle = [&]() {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
        return it->first;
    };
    for (int step = 0; step < 20000; ++step) {
        int op = std::uniform_int_distribution<int>(0, 99)(rng);
        if (op < 45 || model.empty()) {
            std::size_t n = sizeOf(1);
            std::size_t freeBefore = blockHeapFreeBytes(heap.get());
            std::uint16_t h = blockHeapAlloc(heap.get(), n);
            if (h) {
                // A new handle must not match one that is still live.
                ASSERT_EQ(model.count(h), 0u);
                model[h].resize(n);
                fill(h, 0);
            } else if (locked.empty()) {
                // Repeats the heap's size rule: 5 bytes become 6 + 16 = 22, and 1 byte becomes 18,
                // raised to 20. With no locks, compaction can gather all free space, so only a
                // real shortage excuses the failure. A pinned block could keep free parts apart,
                // so the check is left out then.
                std::size_t block = std::max<std::size_t>(((n + 1) & ~std::size_t{1}) + 16, 20);
                ASSERT_LT(freeBefore, block) << "step " << step;
            }
        } else if (op < 75) {
            std::uint16_t h = pickHandle();
            // Locked blocks are neither freed nor resized here, so the address kept in locked
            // stays meaningful. The step ends at once and skips the checks below.
            if (locked.count(h)) continue;
            blockHeapFree(heap.get(), h);
            model.erase(h);
        } else if (op < 90) {
            std::uint16_t h = pickHandle();
            if (locked.count(h)) continue;
            std::size_t n = sizeOf(1);
            // On failure the model keeps its old size and bytes, so the later comparison also
            // proves that a refused resize changes nothing.
            if (blockHeapRealloc(heap.get(), h, n)) {
                std::size_t old = model[h].size();
                model[h].resize(n);
                // Only the grown tail gets new bytes. The old part has to have survived the resize
                // by itself.
                if (n > old) fill(h, old);
            }
        } else if (op < 95) {
            std::uint16_t h = pickHandle();
            if (!locked.count(h) && locked.size() < 4) locked[h] = blockHeapLock(heap.get(), h);
        } else if (!locked.empty()) {
            auto it = locked.begin();
            blockHeapUnlock(heap.get(), it->first);
            locked.erase(it);
        }
        ASSERT_EQ(heapProblem(heap.get()), "") << "step " << step;
        if (step % 500 == 0) {
            for (auto& [h, v] : model) {
                // A block that is already pinned is locked a second time here, and the unlock
                // below takes back just that one.
                unsigned char* p = blockHeapLock(heap.get(), h);
                if (locked.count(h)) {
                    ASSERT_EQ(p, locked[h]) << "locked block moved";
                }
                // The data size may exceed the request because of rounding and the minimum block
                // size: 1 byte gets 4.
                ASSERT_GE(blockHeapDataSize(heap.get(), h), v.size());
                ASSERT_TRUE(std::equal(v.begin(), v.end(), p)) << "contents of " << h << " at step " << step;
                blockHeapUnlock(heap.get(), h);
            }
        }
    }
    // Locks are given up before the blocks are freed. After that the free bytes must be back at
    // their starting value, so no fragment or header is lost.
    for (auto& [h, p] : locked) blockHeapUnlock(heap.get(), h);
    for (auto& [h, v] : model) blockHeapFree(heap.get(), h);
    EXPECT_EQ(heapProblem(heap.get()), "");
    EXPECT_EQ(blockHeapFreeBytes(heap.get()), initialFree);
}

}  // namespace
