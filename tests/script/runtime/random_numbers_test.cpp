/*
 * Pins the random number generator to exact values. The first tests call the runtime functions on
 * local RandomState objects, so each starts from the default seed; the later ones go through
 * builtin routine numbers, whose state sits in services->system.random. A step replaces the seed
 * with the raw 32-bit value it returns, and fractions and ranges are derived from that value, so
 * the order of the draws decides the expected numbers.
 */
#include "script/runtime/random_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "system_fixture.h"

namespace {

using runtime::RandomState;
using testing_support::SystemFixture;

constexpr unsigned RANDOM = 121, RANDOMIZE = 122, RND = 249;

TEST(RandomNumbers, SeedOneStartsTheKnownSequence)
{
    RandomState state;
    EXPECT_EQ(runtime::nextRandom(state), 2745024u);
    EXPECT_EQ(runtime::nextRandom(state), 3357800067u);
    EXPECT_EQ(state.seed, 3357800067u);

    // The last eight decimal digits of the low 31 bits, as a fraction.
    RandomState fresh;
    EXPECT_EQ(runtime::makeRndValue(fresh), 0.02745024f);
    EXPECT_EQ(runtime::makeRndValue(fresh), 0.10316419f);  // 3357800067 & 0x7FFFFFFF = 1210316419
    EXPECT_EQ(runtime::makeRndValue(fresh), 0.15139642f);
}

TEST(RandomNumbers, NegativeArgumentReseedsForOneValueOnly)
{
    RandomState state;
    EXPECT_EQ(runtime::rndValue(state, false, 0), 0.02745024f);
    // -3 is the pattern 0xC0400000, whose step gives 3211173571.
    EXPECT_EQ(runtime::rndValue(state, true, -3), 0.63689923f);
    EXPECT_EQ(runtime::rndValue(state, true, -3), 0.63689923f);
    EXPECT_EQ(runtime::rndValue(state, true, 0), 0.63689923f);
    // The draws with -3 left the seed alone: this is the second value of the default sequence.
    EXPECT_EQ(runtime::rndValue(state, true, 5), 0.10316419f);
    // Negative zero counts as zero, not as a negative argument, so it repeats the last value and
    // draws nothing.
    EXPECT_EQ(runtime::rndValue(state, true, -0.0f), 0.10316419f);
    EXPECT_EQ(runtime::rndValue(state, false, 0), 0.15139642f);
}

TEST(RandomNumbers, ZeroBeforeAnyValueMakesOne)
{
    RandomState state;
    EXPECT_EQ(runtime::rndValue(state, true, 0), 0.02745024f);
    // The first zero had no value to repeat and drew one; with fresh cleared, the next zero
    // repeats it.
    EXPECT_FALSE(state.fresh);
    EXPECT_EQ(runtime::rndValue(state, true, 0), 0.02745024f);
}

TEST(RandomNumbers, RangesHoldTheirBounds)
{
    RandomState state;
    // 2745024 mod 6 is 0, 3357800067 mod 6 is 3.
    EXPECT_EQ(runtime::randomBetween(state, 1, 6), 1);
    EXPECT_EQ(runtime::randomBetween(state, 1, 6), 4);
    for (int i = 0; i < 1000; ++i) {
        std::int32_t v = runtime::randomBetween(state, -3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
    }
    EXPECT_EQ(runtime::randomBetween(state, 7, 7), 7);

    // The whole 32-bit range: a + the raw value, wrapping.
    RandomState whole;
    // The count of values, 2^32, wraps to 0 in 32 bits, so it cannot serve as a modulus.
    EXPECT_EQ(runtime::randomBetween(whole, INT32_MIN, INT32_MAX), static_cast<std::int32_t>(0x80000000u + 2745024u));
    // A span past INT32_MAX is taken unsigned: 3357800067 mod 4294967295.
    EXPECT_EQ(runtime::randomBetween(whole, INT32_MIN, INT32_MAX - 1),
              static_cast<std::int32_t>(0x80000000u + 3357800067u));
}

class RandomBuiltins : public SystemFixture {};

TEST_F(RandomBuiltins, StateLivesInTheServicesRecord)
{
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(RND, r, {}), 0u);
    EXPECT_EQ(singleAt(r), 0.02745024f);
    ASSERT_EQ(callFunction(RND, r, {singleArg(0)}), 0u);
    EXPECT_EQ(singleAt(r), 0.02745024f);
    EXPECT_EQ(services->system.random.last, 0.02745024f);

    ASSERT_EQ(statement(RANDOMIZE, {longArg(12345)}), 0u);
    EXPECT_EQ(services->system.random.seed, 12345u);
    ASSERT_EQ(callFunction(RND, r, {singleArg(1)}), 0u);
    EXPECT_EQ(singleAt(r), 0.97037848f);  // 12345 steps to 2644521496

    ASSERT_EQ(callFunction(RANDOM, r, {longArg(10), longArg(19)}), 0u);
    EXPECT_EQ(longAt(r), 10 + 1255958651 % 10);
    // Bounds in the wrong order give error 5 before anything is drawn: the seed checked below is
    // still the one from the call above.
    EXPECT_EQ(callFunction(RANDOM, r, {longArg(6), longArg(1)}), 5u);

    // Closing the record (the end statement) leaves the sequence alone.
    runtime::closeScriptServices(services);
    EXPECT_EQ(services->system.random.seed, 1255958651u);
}

TEST_F(RandomBuiltins, RandomizeWithoutSeedMovesTheSequence)
{
    ASSERT_EQ(statement(RANDOMIZE, {}), 0u);
    // A copy of the state taken after the statement predicts the next value, so the test needs no
    // fixed seed.
    RandomState seeded = services->system.random;
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(RND, r, {}), 0u);
    EXPECT_EQ(singleAt(r), runtime::makeRndValue(seeded));
}

}  // namespace
