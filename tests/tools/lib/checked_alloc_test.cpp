/*
 * Checks allocation helpers that never report failure to their caller: they return usable memory
 * or call a replaceable fatal routine. That routine is process-wide state, so a test that swaps it
 * must put the old one back. The blocks are released with std::free.
 */
#include "tools/lib/checked_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A type of its own keeps the catch below from accepting an unrelated exception.
struct FatalCalled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throwing leaves the allocator without returning to it, which lets the test go on after a fatal
// call.
[[noreturn]] void throwingFatal(const char* message)
{
    throw FatalCalled(message);
}

}  // namespace

TEST(CheckedAlloc, BlocksAreZeroFilledAndCopiesExact)
{
    auto* block = static_cast<unsigned char*>(tools::xmalloc(64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    std::free(block);
    char* copy = tools::xstrdup("name.obj");
    EXPECT_STREQ(copy, "name.obj");
    std::free(copy);
}

TEST(CheckedAlloc, GrowKeepsTheCommonPrefixAndZeroFillsTheRest)
{
    auto* old = static_cast<std::int32_t*>(tools::xmalloc(4 * sizeof(std::int32_t)));
    for (int i = 0; i < 4; ++i) old[i] = i + 1;
    // Counts are in elements, not bytes. The old block is given up to xgrow, so only the last
    // result is freed here.
    auto* grown = static_cast<std::int32_t*>(tools::xgrow(old, 4, 6, sizeof(std::int32_t)));
    EXPECT_EQ(grown[3], 4);
    EXPECT_EQ(grown[4], 0);
    EXPECT_EQ(grown[5], 0);
    // Shrinking copies only what the new block holds.
    auto* shrunk = static_cast<std::int32_t*>(tools::xgrow(grown, 6, 2, sizeof(std::int32_t)));
    EXPECT_EQ(shrunk[0], 1);
    EXPECT_EQ(shrunk[1], 2);
    std::free(shrunk);
    // A null block with count 0 makes this a plain zero-filled allocation.
    auto* fresh = static_cast<std::int32_t*>(tools::xgrow(nullptr, 0, 3, sizeof(std::int32_t)));
    EXPECT_EQ(fresh[2], 0);
    std::free(fresh);
}

TEST(CheckedAlloc, FailureCallsTheFatalRoutineWithInsufficientMemory)
{
    tools::FatalRoutine before = tools::setFatalRoutine(throwingFatal);
    try {
        // Half of SIZE_MAX times 4 doesn't fit in size_t, so the request can't be met on any
        // machine.
        tools::xgrow(nullptr, 0, SIZE_MAX / 2, 4);
        ADD_FAILURE() << "no fatal call";
    } catch (const FatalCalled& e) {
        EXPECT_STREQ(e.what(), "Insufficient memory");
    }
    tools::setFatalRoutine(before);
}

TEST(CheckedAllocDeathTest, DefaultFatalRoutineExitsWithStatusOne)
{
    // The exit happens in a child process, so the test run survives it. The message is matched
    // against the child's standard error.
    EXPECT_EXIT(tools::xgrow(nullptr, 0, SIZE_MAX / 2, 4), testing::ExitedWithCode(1), "Insufficient memory");
}
