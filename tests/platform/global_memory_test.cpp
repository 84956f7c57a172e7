#include "platform/global_block.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalMemory, AllocZeroFillsAndReportsSize)
{
    QlGlobalHandle h = qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_ZEROINIT, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qlGlobalSize(h), 100u);
    auto* p = static_cast<unsigned char*>(qlGlobalLock(h));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_FALSE(qlGlobalUnlock(h));
    EXPECT_EQ(qlGlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReallocKeepsContentsAndZeroFillsTheGrowth)
{
    QlGlobalHandle h = qlGlobalAlloc(QL_GMEM_MOVEABLE, 4);
    std::memcpy(h, "abcd", 4);
    QlGlobalHandle g = qlGlobalReAlloc(h, 4096, QL_GMEM_ZEROINIT);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::memcmp(g, "abcd", 4), 0);
    EXPECT_EQ(static_cast<unsigned char*>(g)[4095], 0);
    EXPECT_EQ(qlGlobalSize(g), 4096u);
    g = qlGlobalReAlloc(g, 2, 0);
    EXPECT_EQ(qlGlobalSize(g), 2u);
    qlGlobalFree(g);
}

TEST(GlobalMemory, FreeingNothingIsHarmless)
{
    EXPECT_EQ(qlGlobalFree(nullptr), nullptr);
    EXPECT_EQ(qlGlobalSize(nullptr), 0u);
    EXPECT_EQ(qlGlobalReAlloc(nullptr, 8, 0), nullptr);
}

TEST(GlobalMemory, LockCountsNest)
{
    QlGlobalHandle h = qlGlobalAlloc(0, 8);
    qlGlobalLock(h);
    qlGlobalLock(h);
    EXPECT_TRUE(qlGlobalUnlock(h));
    EXPECT_FALSE(qlGlobalUnlock(h));
    EXPECT_FALSE(qlGlobalUnlock(h));  // not locked: no underflow
    qlGlobalFree(h);
}

TEST(GlobalBlock, OwnsAndHandsOver)
{
    platform::GlobalBlock b = platform::GlobalBlock::allocate(16);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b.resize(32));
    EXPECT_EQ(b.size(), 32u);
    QlGlobalHandle h = b.release();
    EXPECT_FALSE(b);
    EXPECT_EQ(qlGlobalSize(h), 32u);
    qlGlobalFree(h);
}
