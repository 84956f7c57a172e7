/*
 * Checks a small heap whose bookkeeping lies inside its own memory as 16-bit offsets from the
 * base. The header holds the committed end, the first free block and the highest block, and blocks
 * follow from offset 8. A block starts with its next offset, whose lowest bit marks it free, and
 * its previous offset; a free block also keeps its two free-list links where data would be. Tests
 * allocate and free through the public functions, then read these fields directly, and wellFormed
 * checks the whole layout after the changes.
 */
#include "script/support/sub_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/byte_codec.h"

using namespace support;

namespace {

// A failed creation is recorded but the null owner is still returned, because the fatal ASSERT
// macros cannot be used in a function that returns a value.
SubHeapOwner makeHeap()
{
    SubHeapOwner heap(createSubHeap());
    EXPECT_NE(heap, nullptr);
    return heap;
}

std::uint16_t field(SubHeap heap, std::uint32_t offset)
{
    return platform::get16(subHeapBase(heap) + offset);
}
std::uint16_t committedEnd(SubHeap heap)
{
    return field(heap, 0);
}
// Offset 0 lies in the header, so it can stand for no block at all: here an empty free list.
std::uint16_t firstFree(SubHeap heap)
{
    return field(heap, 2);
}
std::uint16_t lastBlock(SubHeap heap)
{
    return field(heap, 4);
}
// Returns the raw field, free bit included. Offsets are even, which leaves bit 0 for the mark; the
// highest block has next 0, so a raw value of 1 means free and last.
std::uint16_t blockNext(SubHeap heap, std::uint16_t block)
{
    return field(heap, block);
}
// Turns a data pointer back into its block's offset by taking off the 4-byte block header.
std::uint16_t offsetOf(SubHeap heap, const void* data)
{
    return static_cast<std::uint16_t>(static_cast<const unsigned char*>(data) - subHeapBase(heap) - 4);
}

// Checks every invariant the layout promises: the blocks tile the committed
// memory from 8 with consistent back links, the highest block is named in the
// header, no two free blocks touch, and the free list holds exactly the free
// blocks with consistent back links.
::testing::AssertionResult wellFormed(SubHeap heap)
{
    const std::uint16_t end = committedEnd(heap);
    if (end % 1024 != 0 || end > 0xFC00) return ::testing::AssertionFailure() << "committed end " << end;
    std::set<std::uint16_t> freeBlocks;
    std::uint16_t previous = 0;
    bool previousFree = false;
    std::uint32_t block = 8;
    for (;;) {
        const std::uint16_t raw = blockNext(heap, static_cast<std::uint16_t>(block));
        const bool isFree = (raw & 1) != 0;
        const std::uint32_t next = raw & ~1u;
        // A block's size is not stored: it is the distance to the next block, or to the committed
        // end for the highest one.
        const std::uint32_t limit = next != 0 ? next : end;
        if (field(heap, block + 2) != previous) return ::testing::AssertionFailure() << "bad prev at " << block;
        // The test for limit <= block must come first: it keeps the unsigned subtraction from
        // wrapping and makes the walk move upwards, so a damaged link cannot loop forever. Eight
        // bytes is the least that holds the header and both free-list links.
        if (limit <= block || (limit - block) % 2 != 0 || limit - block < 8)
            return ::testing::AssertionFailure() << "bad size at " << block;
        if (isFree && previousFree) return ::testing::AssertionFailure() << "adjacent free blocks at " << block;
        if (isFree) freeBlocks.insert(static_cast<std::uint16_t>(block));
        previous = static_cast<std::uint16_t>(block);
        previousFree = isFree;
        if (next == 0) break;
        block = next;
    }
    if (lastBlock(heap) != previous) return ::testing::AssertionFailure() << "last block " << lastBlock(heap);

    std::set<std::uint16_t> listed;
    std::uint16_t before = 0;
    for (std::uint16_t f = firstFree(heap); f != 0; f = field(heap, f + 4u)) {
        // A block that is not free, or one met a second time, stops the walk, so a circular list
        // ends in a failure and not in an endless loop.
        if (!freeBlocks.count(f) || !listed.insert(f).second)
            return ::testing::AssertionFailure() << "free list names " << f;
        if (field(heap, f + 6u) != before) return ::testing::AssertionFailure() << "bad prev free at " << f;
        before = f;
    }
    // The loop let in only blocks known to be free, so a difference here can only be a free block
    // that the list lacks.
    if (listed != freeBlocks) return ::testing::AssertionFailure() << "free list misses blocks";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SubHeap, StartsAsOneFreeBlockAtEight)
{
    SubHeapOwner heap = makeHeap();
    EXPECT_EQ(committedEnd(heap.get()), 1024);
    EXPECT_EQ(firstFree(heap.get()), 8);
    EXPECT_EQ(lastBlock(heap.get()), 8);
    EXPECT_EQ(blockNext(heap.get(), 8), 1);  // free, reaching the committed end
    EXPECT_EQ(field(heap.get(), 10), 0);
    EXPECT_TRUE(wellFormed(heap.get()));
}

TEST(SubHeap, BlockSizesAreEvenWithAnEightByteMinimum)
{
    struct Case {
        std::size_t request;
        std::uint16_t usable;  // block size less the 4-byte header
    };
    const Case cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 6}, {6, 6}, {7, 8}, {100, 100}, {101, 102}};
    SubHeapOwner heap = makeHeap();
    // The blocks are cut one after another from the single free block, so each must start where
    // the last one ended: 8, 16, 24, 32, 42 and so on.
    std::uint16_t expectedBlock = 8;
    for (const Case& c : cases) {
        unsigned char* p = subHeapAlloc(heap.get(), c.request);
        ASSERT_NE(p, nullptr) << c.request;
        // A request of 5 needs 9 bytes with its header, rounded up to 10, which leaves 6 usable.
        EXPECT_EQ(offsetOf(heap.get(), p), expectedBlock) << c.request;
        EXPECT_EQ(subHeapBlockSize(heap.get(), p), c.usable) << c.request;
        expectedBlock = static_cast<std::uint16_t>(expectedBlock + c.usable + 4);
    }
    EXPECT_TRUE(wellFormed(heap.get()));
}

TEST(SubHeap, FreedNeighboursMergeBackIntoOneBlockInAnyOrder)
{
    // Three blocks freed in every order meet each merge case: no free
    // neighbour, a free neighbour on either side, and free on both sides.
    std::vector<int> order = {0, 1, 2};
    do {
        SubHeapOwner heap = makeHeap();
        unsigned char* blocks[3];
        // The blocks take 24 bytes each, at 8, 32 and 56, and the free rest starts at 80. The
        // third block therefore has a free neighbour above it from the beginning.
        for (unsigned char*& b : blocks) ASSERT_NE(b = subHeapAlloc(heap.get(), 20), nullptr);
        for (int i : order) {
            subHeapFree(heap.get(), blocks[i]);
            ASSERT_TRUE(wellFormed(heap.get())) << order[0] << order[1] << order[2];
        }
        // Whatever the order, the result must match a new heap: one free block at 8 that is also
        // the highest.
        EXPECT_EQ(firstFree(heap.get()), 8);
        EXPECT_EQ(lastBlock(heap.get()), 8);
        EXPECT_EQ(blockNext(heap.get(), 8), 1);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SubHeap, FreeBlockIsTakenWholeUnlessTheRestMakesABlock)
{
    struct Case {
        std::size_t request;  // into a free 40-byte block (36 usable)
        bool split;
    };
    // The rest must reach 8 bytes to become a block. A request of 28 takes 32 of the 40 and leaves
    // 8, so it splits; 29 rounds up to 34 and leaves 6, so the block is handed out whole.
    const Case cases[] = {{36, false}, {30, false}, {29, false}, {28, true}, {0, true}};
    for (const Case& c : cases) {
        SubHeapOwner heap = makeHeap();
        unsigned char* hole = subHeapAlloc(heap.get(), 36);
        // The guard stays in use between the hole and the free rest, so that freeing the hole
        // cannot merge the two.
        unsigned char* guard = subHeapAlloc(heap.get(), 4);
        ASSERT_NE(guard, nullptr);
        subHeapFree(heap.get(), hole);

        unsigned char* p = subHeapAlloc(heap.get(), c.request);
        EXPECT_EQ(p, hole) << c.request;
        EXPECT_EQ(subHeapBlockSize(heap.get(), p) < 36, c.split) << c.request;
        EXPECT_TRUE(wellFormed(heap.get())) << c.request;
    }
}

TEST(SubHeap, FreedBlocksAreReusedLastInFirstOut)
{
    SubHeapOwner heap = makeHeap();
    unsigned char* a = subHeapAlloc(heap.get(), 16);
    // This block and the one after b stay in use, so a and b merge with nothing when freed and
    // return to the list as separate blocks.
    subHeapAlloc(heap.get(), 16);
    unsigned char* b = subHeapAlloc(heap.get(), 16);
    subHeapAlloc(heap.get(), 16);
    subHeapFree(heap.get(), a);
    subHeapFree(heap.get(), b);
    EXPECT_EQ(subHeapAlloc(heap.get(), 16), b);
    EXPECT_EQ(subHeapAlloc(heap.get(), 16), a);
}

TEST(SubHeap, GrowsInKilobyteStepsWithoutMovingBlocks)
{
    SubHeapOwner heap = makeHeap();
    // Exactly fills the first kilobyte.
    unsigned char* first = subHeapAlloc(heap.get(), 1012);
    // The header's 8 bytes, the block's 4 and the 1012 requested make 1024, so no free block is
    // left.
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xAB, 1012);
    EXPECT_EQ(committedEnd(heap.get()), 1024);
    EXPECT_EQ(firstFree(heap.get()), 0);

    // The highest block is in use: a new block starts at the old end.
    unsigned char* second = subHeapAlloc(heap.get(), 1);
    ASSERT_NE(second, nullptr);
    // The new block takes 8 bytes at 1024, and the rest of the second kilobyte, from 1032, becomes
    // the free highest block.
    EXPECT_EQ(offsetOf(heap.get(), second), 1024);
    EXPECT_EQ(committedEnd(heap.get()), 2048);
    EXPECT_TRUE(wellFormed(heap.get()));

    // The highest block is free: it stretches to cover the request.
    unsigned char* third = subHeapAlloc(heap.get(), 3000);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(offsetOf(heap.get(), third), 1032);
    EXPECT_EQ(committedEnd(heap.get()), 4096);  // 1032 + 3004 rounded up
    std::memset(third, 0xCD, 3000);
    EXPECT_TRUE(std::all_of(first, first + 1012, [](unsigned char c) { return c == 0xAB; }));
    EXPECT_TRUE(wellFormed(heap.get()));
}

TEST(SubHeap, RefusesWhatWouldPassTheLimitAndLeavesTheHeapUnchanged)
{
    struct Case {
        std::size_t request;
        bool fits;
    };
    const Case cases[] = {
        {64500, true},        // 8 + 64504 = 64512, the limit itself
        {64501, false},       // 64506 bytes would pass it
        {0x10000, false},     // would wrap to a tiny block in 16 bits
        {0x10004, false},     // the same, an even 8-byte block
        {0xFFFFFFFF, false},  // would wrap in 32 bits
        {SIZE_MAX, false},    // would wrap in any width
    };
    for (const Case& c : cases) {
        SubHeapOwner heap = makeHeap();
        unsigned char before[12];
        // Twelve bytes cover the heap header and the first block's next and previous fields, which
        // a refused request must not touch.
        std::memcpy(before, subHeapBase(heap.get()), sizeof before);
        unsigned char* p = subHeapAlloc(heap.get(), c.request);
        EXPECT_EQ(p != nullptr, c.fits) << c.request;
        if (c.fits) {
            EXPECT_EQ(committedEnd(heap.get()), 0xFC00);
            p[c.request - 1] = 1;  // the whole block is usable
        } else {
            EXPECT_EQ(std::memcmp(before, subHeapBase(heap.get()), sizeof before), 0) << c.request;
        }
        EXPECT_TRUE(wellFormed(heap.get())) << c.request;
    }
}

TEST(SubHeap, FullHeapRefusesKeepsItsBlocksAndServesAgainAfterAFree)
{
    SubHeapOwner heap = makeHeap();
    std::vector<unsigned char*> blocks;
    while (unsigned char* p = subHeapAlloc(heap.get(), 1000)) {
        // The fill is the block's number, at most 63 here, so it fits in a byte and shows if
        // blocks overlap.
        std::memset(p, static_cast<int>(blocks.size()), 1000);
        blocks.push_back(p);
    }
    ASSERT_EQ(blocks.size(), 64u);  // 8 + 64 x 1004 = 64264; one more passes 64512
    EXPECT_EQ(committedEnd(heap.get()), 0xFC00);
    EXPECT_EQ(subHeapAlloc(heap.get(), 1000), nullptr);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + 1000, [&](unsigned char c) { return c == i; })) << i;
    }
    // The 248 bytes left at the top still serve a small request.
    EXPECT_NE(subHeapAlloc(heap.get(), 200), nullptr);
    subHeapFree(heap.get(), blocks[10]);
    // Both neighbours of block 10 are in use, so the freed hole keeps its size and fits the same
    // request exactly.
    EXPECT_EQ(subHeapAlloc(heap.get(), 1000), blocks[10]);
    EXPECT_TRUE(wellFormed(heap.get()));
}

TEST(SubHeap, RandomUseKeepsTheLayoutAndEveryBlocksData)
{
    SubHeapOwner heap = makeHeap();
    struct Live {
        unsigned char* data;
        std::size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    // The fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(12345);
    for (int step = 0; step < 4000; ++step) {
        // About two steps in three allocate, so the heap tends to fill and refusals are met as
        // well. An empty list forces an allocation, which keeps the remainder by live.size() below
        // from dividing by zero.
        if (live.empty() || random() % 3 != 0) {
            const std::size_t size = random() % 600;
            unsigned char* p = subHeapAlloc(heap.get(), size);
            if (p == nullptr) continue;  // full for now
            ASSERT_GE(subHeapBlockSize(heap.get(), p), size);
            const auto fill = static_cast<unsigned char>(step);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            const std::size_t i = random() % live.size();
            // This is a reference into the vector, so its data must be checked and freed before
            // the erase shifts the elements.
            const Live& victim = live[i];
            ASSERT_TRUE(
                std::all_of(victim.data, victim.data + victim.size, [&](unsigned char c) { return c == victim.fill; }));
            subHeapFree(heap.get(), victim.data);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        ASSERT_TRUE(wellFormed(heap.get())) << "step " << step;
    }
    for (const Live& l : live) {
        EXPECT_TRUE(std::all_of(l.data, l.data + l.size, [&](unsigned char c) { return c == l.fill; }));
        subHeapFree(heap.get(), l.data);
    }
    EXPECT_TRUE(wellFormed(heap.get()));
    // With nothing left in use, all free blocks must have merged into one, however far the
    // committed end has moved.
    EXPECT_EQ(firstFree(heap.get()), 8);
    EXPECT_EQ(blockNext(heap.get(), 8), 1);
}

TEST(SubHeap, DestroyingNullIsHarmless)
{
    destroySubHeap(nullptr);
}
