/*
 * Calls numeric routines by number and checks both the error code they give and the value they
 * leave in a result slot. Each test takes a slot from the fixture, passes one argument of a chosen
 * type and reads the slot back with the accessor for the result type. Where an error is expected,
 * only the code is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builtin_fixture.h"

namespace {

using testing_support::BuiltinFixture;

class NumericBuiltins : public BuiltinFixture {
protected:
    // The routine applied to a Double argument: the error raised, the result
    // slot in *out.
    unsigned onDouble(unsigned routine, double value, std::uint16_t* out)
    {
        *out = result();
        // The slot number is already in *out when the call fails, but callers read the slot only
        // after a return of 0.
        return callFunction(routine, *out, {doubleArg(value)});
    }
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(NumericBuiltins, ConversionsRoundToEvenAndOverflowWithSix)
{
    // Rounding comes before the range check. 32767.5 rounds to 32768, which overflows an Integer
    // but fits a Long, while -32768.5 rounds to the even -32768 and still fits. NaN has no integer
    // value and gives error 6 from both routines.
    const struct {
        double value;
        std::int16_t cint;  // 0 with cintError
        unsigned cintError;
        std::int32_t clng;
        unsigned clngError;
    } cases[] = {
        {2.5, 2, 0, 2, 0},
        {3.5, 4, 0, 4, 0},
        {-2.5, -2, 0, -2, 0},
        {32767.4, 32767, 0, 32767, 0},
        {32767.5, 0, 6, 32768, 0},
        {-32768.5, -32768, 0, -32768, 0},
        {-2147483648.4, 0, 6, INT32_MIN, 0},
        {2147483647.5, 0, 6, 0, 6},
        {NaN, 0, 6, 0, 6},
    };
    for (const auto& c : cases) {
        std::uint16_t out;
        EXPECT_EQ(onDouble(235, c.value, &out), c.cintError) << c.value;
        if (!c.cintError) {
            EXPECT_EQ(intAt(out), c.cint) << c.value;
        }
        EXPECT_EQ(onDouble(236, c.value, &out), c.clngError) << c.value;
        if (!c.clngError) {
            EXPECT_EQ(longAt(out), c.clng) << c.value;
        }
    }
    std::uint16_t out;
    EXPECT_EQ(onDouble(234, 0.1, &out), 0u);
    EXPECT_EQ(singleAt(out), 0.1f);
    // 1e39 is finite as a Double but above the largest Single, about 3.4e38, so narrowing it must
    // report overflow.
    EXPECT_EQ(onDouble(234, 1e39, &out), 6u);
    EXPECT_EQ(onDouble(233, -1.25, &out), 0u);
    EXPECT_EQ(doubleAt(out), -1.25);
}

TEST_F(NumericBuiltins, IntFloorsAndFixTruncates)
{
    // The two results differ for negative fractions: -1.5 floors to -2 and truncates to -1.
    // EXPECT_EQ treats -0.0 and 0 as equal, so either zero passes.
    const struct {
        double value, floor, trunc;
    } cases[] = {{-1.5, -2, -1}, {1.5, 1, 1}, {-2, -2, -2}, {0.25, 0, 0}, {-0.25, -1, -0.0}};
    for (const auto& c : cases) {
        std::uint16_t out;
        ASSERT_EQ(onDouble(237, c.value, &out), 0u);
        EXPECT_EQ(doubleAt(out), c.floor) << c.value;
        ASSERT_EQ(onDouble(238, c.value, &out), 0u);
        EXPECT_EQ(doubleAt(out), c.trunc) << c.value;
    }
}

TEST_F(NumericBuiltins, MathFunctionsRaiseTheirStatus)
{
    // Routine 248 tells zero from negative values: 0 and -0.0 give 6, while -1 gives 5. Deciding
    // by the sign bit alone would send -0.0 to the wrong error. The expected value in a row with
    // an error is not read.
    const struct {
        unsigned routine;
        double value;
        unsigned error;
        double expected;
    } cases[] = {
        {242, 1, 0, std::atan(1.0)},
        {243, 0, 0, 1},
        {244, 0, 0, 0},
        {245, 0, 0, 0},
        {246, 9, 0, 3},
        {246, -1, 5, 0},
        {247, 0, 0, 1},
        {247, 710, 6, 0},
        {248, 1, 0, 0},
        {248, 0, 6, 0},
        {248, -0.0, 6, 0},
        {248, -1, 5, 0},
    };
    for (const auto& c : cases) {
        std::uint16_t out;
        EXPECT_EQ(onDouble(c.routine, c.value, &out), c.error) << c.routine << " " << c.value;
        if (!c.error) {
            EXPECT_DOUBLE_EQ(doubleAt(out), c.expected) << c.routine;
        }
    }
}

TEST_F(NumericBuiltins, AbsOfEachType)
{
    std::uint16_t out = result();
    ASSERT_EQ(callFunction(230, out, {singleArg(-2.5f)}), 0u);
    EXPECT_EQ(singleAt(out), 2.5f);
    ASSERT_EQ(callFunction(230, out, {singleArg(-0.0f)}), 0u);
    // signbit is needed because -0.0 == 0.0 holds, so a plain comparison could not tell the two
    // zeros apart.
    EXPECT_FALSE(std::signbit(singleAt(out))) << "the Single form clears the sign bit";

    ASSERT_EQ(callFunction(231, out, {doubleArg(-3)}), 0u);
    EXPECT_EQ(doubleAt(out), 3);
    ASSERT_EQ(callFunction(231, out, {doubleArg(-0.0)}), 0u);
    EXPECT_TRUE(std::signbit(doubleAt(out))) << "the Double form negates only values below 0";

    ASSERT_EQ(callFunction(232, out, {longArg(-7)}), 0u);
    EXPECT_EQ(longAt(out), 7);
    ASSERT_EQ(callFunction(232, out, {longArg(INT32_MAX)}), 0u);
    EXPECT_EQ(longAt(out), INT32_MAX);
    // INT32_MIN has no positive counterpart in 32 bits, as 2147483648 is one past INT32_MAX, so
    // this must be error 6.
    EXPECT_EQ(callFunction(232, out, {longArg(INT32_MIN)}), 6u);
}

TEST_F(NumericBuiltins, SgnOfEachType)
{
    const struct {
        double value;
        int sign;
    } reals[] = {{-2, -1}, {-0.0, 0}, {0, 0}, {1e-300, 1}};
    for (const auto& c : reals) {
        std::uint16_t out = result();
        ASSERT_EQ(callFunction(239, out, {doubleArg(c.value)}), 0u);
        EXPECT_EQ(intAt(out), c.sign) << c.value;
        ASSERT_EQ(callFunction(240, out, {singleArg(static_cast<float>(c.value))}), 0u);
        // 1e-300 is far below the smallest Single, so the cast yields 0 before the routine sees
        // it, and the expected sign changes from 1 to 0.
        EXPECT_EQ(intAt(out), c.value == 1e-300 ? 0 : c.sign) << "a Single underflows to 0: " << c.value;
    }
    std::uint16_t out = result();
    // The first pair fixes the element type, which lets the others be plain braces.
    for (auto [value, sign] : {std::pair{INT32_MIN, -1}, {0, 0}, {5, 1}}) {
        ASSERT_EQ(callFunction(241, out, {longArg(value)}), 0u);
        EXPECT_EQ(intAt(out), sign) << value;
    }
}

}  // namespace
