#include "script/support/reserved_memory.h"

#include <gtest/gtest.h>

using namespace support;

TEST(ReservedMemory, CommitGrowsFromTheStartAndKeepsContents)
{
    auto* base = static_cast<unsigned char*>(reserveMemory(0x10000, 1024));
    ASSERT_NE(base, nullptr);
    base[0] = 0x11;
    base[1023] = 0x22;
    ASSERT_TRUE(commitMemory(base, 8192));
    EXPECT_EQ(base[0], 0x11);
    EXPECT_EQ(base[1023], 0x22);
    base[8191] = 0x33;
    // Committing less than what is committed changes nothing.
    ASSERT_TRUE(commitMemory(base, 100));
    EXPECT_EQ(base[8191], 0x33);
    // The whole reservation can be committed, and not a byte more.
    EXPECT_TRUE(commitMemory(base, 0x10000));
    EXPECT_FALSE(commitMemory(base, 0x10001));
    releaseMemory(base);
}

TEST(ReservedMemory, RefusesWhatItCannotOrMustNotDo)
{
    EXPECT_EQ(reserveMemory(0, 0), nullptr);
    EXPECT_EQ(reserveMemory(4096, 8192), nullptr);  // commit larger than the reservation

    int notReserved = 0;
    EXPECT_FALSE(commitMemory(&notReserved, 4));
    EXPECT_FALSE(commitMemory(nullptr, 4));

    void* base = reserveMemory(0xFFFE, 1024);
    ASSERT_NE(base, nullptr);
    releaseMemory(base);
    EXPECT_FALSE(commitMemory(base, 1024));  // released: no longer a reservation
    releaseMemory(base);                     // a second release is ignored
    releaseMemory(nullptr);
}
