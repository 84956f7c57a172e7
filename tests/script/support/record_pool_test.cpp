/*
 * Checks a pool of fixed-size records both through its functions and by reading its raw 16-bit
 * fields. The pool begins with a 6-byte header holding slot size, capacity and free head, and the
 * slots follow it, a 2-byte link before the record's own bytes. Allocation takes the slot at the
 * free head and a free puts one back there, while the capacity grows from 20 in tens until the
 * 16-bit region is used up. Walks follow the index order and skip free slots.
 */
#include "script/support/record_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/byte_codec.h"

using namespace support;

namespace {

std::uint16_t field(RecordPool pool, std::uint32_t offset)
{
    return platform::get16(reinterpret_cast<const unsigned char*>(pool) + offset);
}
// Counts the slots laid out so far, free ones included, so it changes only when the pool grows.
std::uint16_t capacity(RecordPool pool)
{
    return field(pool, 2);
}

// The current record is the cursor: recordPoolNext goes on from its slot, so the pool must not
// change during the walk.
std::vector<std::uint16_t> walk(RecordPool pool)
{
    std::vector<std::uint16_t> indexes;
    for (unsigned char* r = recordPoolFirst(pool); r != nullptr; r = recordPoolNext(pool, r)) {
        indexes.push_back(recordPoolIndex(pool, r));
    }
    return indexes;
}

}  // namespace

TEST(RecordPool, HandsOutSlotsInIndexOrderAtTheirFixedPlaces)
{
    RecordPoolOwner pool(createRecordPool(4));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(field(pool.get(), 0), 6);  // slot size
    EXPECT_EQ(capacity(pool.get()), 20);
    EXPECT_EQ(field(pool.get(), 4), 0);  // free head
    const unsigned char* base = reinterpret_cast<const unsigned char*>(pool.get());
    for (std::uint16_t i = 0; i < 20; ++i) {
        unsigned char* r = recordPoolAlloc(pool.get());
        // The 8 is the 6-byte header plus the slot's own 2-byte link: record 0 is at 8, record 1
        // at 14.
        EXPECT_EQ(r, base + 8 + i * 6);
        EXPECT_EQ(recordPoolIndex(pool.get(), r), i);
        EXPECT_EQ(recordPoolAt(pool.get(), i), r);
        EXPECT_EQ(platform::get16(r - 2), 0xFFFF);  // marked in use
    }
    EXPECT_EQ(capacity(pool.get()), 20);
}

TEST(RecordPool, GrowsByTenAndReusesFreedRecordsLastInFirstOut)
{
    RecordPoolOwner pool(createRecordPool(4));
    ASSERT_NE(pool, nullptr);
    std::vector<unsigned char*> records;
    // The 21st request finds all 20 slots in use and makes the pool grow; the pointers taken
    // earlier must stay valid, as they are used again below.
    for (int i = 0; i < 21; ++i) records.push_back(recordPoolAlloc(pool.get()));
    EXPECT_EQ(capacity(pool.get()), 30);
    EXPECT_EQ(recordPoolIndex(pool.get(), records[20]), 20);

    recordPoolFree(pool.get(), records[3]);
    recordPoolFree(pool.get(), records[7]);
    EXPECT_EQ(recordPoolAlloc(pool.get()), records[7]);
    EXPECT_EQ(recordPoolAlloc(pool.get()), records[3]);
    // With both freed slots taken again, the free list continues with the slots added by the
    // growth.
    EXPECT_EQ(recordPoolIndex(pool.get(), recordPoolAlloc(pool.get())), 21);
}

TEST(RecordPool, WalksRecordsInUseInIndexOrder)
{
    EXPECT_EQ(recordPoolFirst(nullptr), nullptr);

    RecordPoolOwner pool(createRecordPool(8));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(recordPoolFirst(pool.get()), nullptr);
    std::vector<unsigned char*> records;
    for (int i = 0; i < 6; ++i) records.push_back(recordPoolAlloc(pool.get()));
    for (int i : {4, 1, 3}) recordPoolFree(pool.get(), records[i]);
    EXPECT_EQ(walk(pool.get()), (std::vector<std::uint16_t>{0, 2, 5}));

    // Reuse hands out 3, 1, 4 in that order; the walk is still by index.
    recordPoolAlloc(pool.get());
    recordPoolAlloc(pool.get());
    EXPECT_EQ(walk(pool.get()), (std::vector<std::uint16_t>{0, 1, 2, 3, 5}));

    EXPECT_EQ(nextUsedRecord(pool.get(), -1), records[0]);
    // The search starts after the given index, so -1 includes slot 0, and 3 passes the free slot 4
    // to reach 5. INT32_MAX has no successor in 32 bits and must still give null.
    EXPECT_EQ(nextUsedRecord(pool.get(), 3), records[5]);
    EXPECT_EQ(nextUsedRecord(pool.get(), 5), nullptr);
    EXPECT_EQ(nextUsedRecord(pool.get(), INT32_MAX), nullptr);
}

TEST(RecordPool, RefusesRecordSizesWhoseFirstSlotsDoNotFit)
{
    struct Case {
        std::size_t recordSize;
        bool made;
    };
    const Case cases[] = {
        {0, true},          // records of no bytes, slots of just their link
        {3274, true},       // 20 x 3276 + 6 = 65526
        {3275, false},      // 20 x 3277 + 6 = 65546
        {0xFFFE, false},    // the slot size would wrap in 16 bits
        {0xFFFF, false},    // and here to 1
        {SIZE_MAX, false},  // and here the record size itself
    };
    for (const Case& c : cases) {
        RecordPoolOwner pool(createRecordPool(c.recordSize));
        EXPECT_EQ(pool != nullptr, c.made) << c.recordSize;
        if (pool) {
            // A record of zero bytes still gets an address of its own, so null keeps its meaning
            // of no slot.
            EXPECT_NE(recordPoolAlloc(pool.get()), nullptr);
        }
    }
}

TEST(RecordPool, FullPoolRefusesAndStaysUsable)
{
    // 3000-byte records: 20 fit, 30 would not.
    RecordPoolOwner big(createRecordPool(3000));
    ASSERT_NE(big, nullptr);
    std::vector<unsigned char*> records;
    while (unsigned char* r = recordPoolAlloc(big.get())) records.push_back(r);
    EXPECT_EQ(records.size(), 20u);
    EXPECT_EQ(capacity(big.get()), 20);
    recordPoolFree(big.get(), records[12]);
    EXPECT_EQ(recordPoolAlloc(big.get()), records[12]);

    // 2-byte records grow step by step until the region is used up: 20 + 10 k
    // slots of 4 bytes stay within 0xFFFE bytes up to 16380 slots.
    RecordPoolOwner small(createRecordPool(2));
    ASSERT_NE(small, nullptr);
    // The set catches an index handed out twice; the index written into the record catches slots
    // that overlap, since a later write would change an earlier record.
    std::set<std::uint16_t> indexes;
    std::vector<unsigned char*> all;
    while (unsigned char* r = recordPoolAlloc(small.get())) {
        const std::uint16_t i = recordPoolIndex(small.get(), r);
        EXPECT_TRUE(indexes.insert(i).second) << i;
        platform::put16(r, i);
        all.push_back(r);
    }
    EXPECT_EQ(all.size(), 16380u);
    EXPECT_EQ(capacity(small.get()), 16380);
    for (unsigned char* r : all) ASSERT_EQ(platform::get16(r), recordPoolIndex(small.get(), r));
    EXPECT_EQ(walk(small.get()).size(), 16380u);
}

TEST(RecordPool, DestroyingNullIsHarmless)
{
    destroyRecordPool(nullptr);
}
