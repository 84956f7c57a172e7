#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

TEST(VirtualMemory, ReserveCommitUseDecommitRelease)
{
    const std::size_t size = 16 * pageSize();
    auto* base = static_cast<unsigned char*>(reserveAddressSpace(size));
    ASSERT_NE(base, nullptr);
    // Committing an unaligned range makes its whole pages usable.
    ASSERT_TRUE(commitAddressSpace(base + 10, pageSize()));
    std::memset(base, 0x5A, 2 * pageSize());
    EXPECT_EQ(base[2 * pageSize() - 1], 0x5A);
    ASSERT_TRUE(decommitAddressSpace(base, 2 * pageSize()));
    ASSERT_TRUE(commitAddressSpace(base, pageSize()));
    EXPECT_EQ(base[0], 0);  // recommitted pages read as zero
    releaseAddressSpace(base, size);
}

TEST(VirtualMemory, EmptyReservationFails)
{
    EXPECT_EQ(reserveAddressSpace(0), nullptr);
}
