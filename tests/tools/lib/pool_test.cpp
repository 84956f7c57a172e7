/*
 * Checks how the pool shares out its chunks: how many records fit, how they are aligned, and what
 * a request larger than a chunk does. Records are not freed singly; freeAll or the end of the pool
 * releases them.
 */
#include "tools/lib/pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

TEST(Pool, SixteenByteRequestsTake624PerChunk)
{
    tools::Pool pool;
    std::set<unsigned char*> seen;
    for (int i = 0; i < 100000; ++i) {
        auto* record = static_cast<unsigned char*>(pool.allocate(16));
        std::memset(record, i & 0xff, 16);
        // Two chunks hold 1248 records, so 1300 also cover the changes of chunk.
        if (i < 1300) {
            EXPECT_TRUE(seen.insert(record).second);
        }
    }
    // 100000 / 624 is a little over 160, so a 161st chunk is begun.
    EXPECT_EQ(pool.chunkCount(), 161u);
    pool.freeAll();
    EXPECT_EQ(pool.chunkCount(), 0u);
}

TEST(Pool, RecordsAreAlignedForPointersAndDoNotOverlap)
{
    tools::Pool pool;
    auto* a = static_cast<unsigned char*>(pool.allocate(20));
    auto* b = static_cast<unsigned char*>(pool.allocate(12));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
    EXPECT_GE(b, a + 20);
    EXPECT_EQ(pool.chunkCount(), 1u);
}

TEST(Pool, RequestsTooLargeForAChunkGetABlockOfTheirOwn)
{
    tools::Pool pool;
    auto* small = static_cast<unsigned char*>(pool.allocate(16));
    auto* large = static_cast<unsigned char*>(pool.allocate(50000));
    std::memset(large, 0xab, 50000);
    auto* next = static_cast<unsigned char*>(pool.allocate(16));
    EXPECT_EQ(next, small + 16);  // the current chunk stays current
    EXPECT_EQ(pool.chunkCount(), 2u);
}
