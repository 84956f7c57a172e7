/*
 * Pins down the status and result of the checked integer, Single and Double operations through
 * tables of inputs and expected outcomes. Integer operations are also run over pairs of boundary
 * values and compared with the same operation done in 64 bits. The table loops fill the
 * destination with a sentinel before a call, so a row that expects a failure also shows whether
 * anything was written. Floating-point tables compare through same(), because NaN and the sign of
 * zero count. Tests that alter the rounding mode, the traps or errno set them back at their end,
 * since that state outlives the test body.
 */
#include "script/support/checked_arith.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace support;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();

// Failures must leave the destination alone, so each check starts it here.
constexpr std::int16_t kIntSentinel = 0x5A5A;
// 23130 as an Integer and 1515870810 as a Long are values no row expects as a real result, so a
// stray write shows up.
constexpr std::int32_t kLongSentinel = 0x5A5A5A5A;
// -12345.25 is exact in both formats, so the two sentinels hold the same value and can be compared
// without rounding.
constexpr double kDoubleSentinel = -12345.25;
constexpr float kSingleSentinel = -12345.25f;

// Equal values, with NaN equal to NaN and the sign of zero significant.
bool same(double a, double b)
{
    // NaN is unequal even to itself, so it is settled before the == below; a NaN against a number
    // gives false.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, and only signbit tells them apart. Float arguments widen to double
    // exactly, so the Single tests can use this function too.
    return a == b && std::signbit(a) == std::signbit(b);
}

// The status and destination an operation must give for its exact result.
template <typename T>
void expectFits(MathStatus status, T out, std::int64_t exact, T sentinel)
{
    // Both limits belong to the range. For a 16-bit T, 181 * 181 = 32761 must be stored, while 182
    // * 182 = 33124 must report overflow and leave the sentinel.
    if (exact >= std::numeric_limits<T>::min() && exact <= std::numeric_limits<T>::max()) {
        EXPECT_EQ(status, MATH_OK);
        EXPECT_EQ(out, exact);
    } else {
        EXPECT_EQ(status, MATH_OVERFLOW);
        EXPECT_EQ(out, sentinel);
    }
}

// Every pair of these values through every operation, against the exact
// result computed in 64 bits: the operand boundaries and the products near
// the edge of the range.
template <typename T, typename Ops>
void checkAgainstWideResults(const std::vector<T>& values, const Ops& ops, T sentinel)
{
    // The list is crossed with itself, so each pair of different values occurs in both orders,
    // which matters for sub, div and mod.
    for (T a : values) {
        for (T b : values) {
            // expectFits is shared by many calls, so a failure inside it would not tell which
            // operands were in use without this trace.
            SCOPED_TRACE(testing::Message() << a << " op " << b);
            // Widening comes before the arithmetic. For 32-bit operands the largest magnitude is
            // 2^62, from INT32_MIN times itself, so the reference cannot overflow, and MIN / -1 is
            // a plain 2^31 instead of a fault.
            const std::int64_t wa = a;
            const std::int64_t wb = b;
            T out = sentinel;
            MathStatus status = ops.add(a, b, out);
            expectFits(status, out, wa + wb, sentinel);
            // The sentinel goes back before each operation: a success has overwritten it, and a
            // later failure would otherwise be compared with an old result.
            out = sentinel;
            status = ops.sub(a, b, out);
            expectFits(status, out, wa - wb, sentinel);
            out = sentinel;
            status = ops.mul(a, b, out);
            expectFits(status, out, wa * wb, sentinel);
            out = sentinel;
            status = ops.div(a, b, out);
            // The 64-bit reference cannot divide by zero either, so this case is expected by hand.
            if (b == 0) {
                EXPECT_EQ(status, MATH_DIV_ZERO);
                EXPECT_EQ(out, sentinel);
            } else {
                expectFits(status, out, wa / wb, sentinel);
            }
            out = sentinel;
            status = ops.mod(a, b, out);
            if (b == 0) {
                EXPECT_EQ(status, MATH_DIV_ZERO);
                EXPECT_EQ(out, sentinel);
            } else {
                // A remainder is smaller in magnitude than its divisor, so it fits T for any
                // nonzero b and overflow is never expected. That includes MIN Mod -1, which is 0
                // although the quotient of the same pair does not fit.
                EXPECT_EQ(status, MATH_OK);
                EXPECT_EQ(out, wa % wb);
            }
        }
    }
}

// Bundles the Integer functions so that one template can drive both widths. The default
// initializers make IntOps{} complete, and the pointer types fix the signatures: operands by
// value, destination by reference in the same width.
struct IntOps {
    MathStatus (*add)(std::int16_t, std::int16_t, std::int16_t&) = intAdd;
    MathStatus (*sub)(std::int16_t, std::int16_t, std::int16_t&) = intSub;
    MathStatus (*mul)(std::int16_t, std::int16_t, std::int16_t&) = intMul;
    MathStatus (*div)(std::int16_t, std::int16_t, std::int16_t&) = intDiv;
    MathStatus (*mod)(std::int16_t, std::int16_t, std::int16_t&) = intMod;
};

// Keeps the member names of IntOps, which is all that checkAgainstWideResults relies on; Ops is a
// template parameter, so no common base is needed.
struct LongOps {
    MathStatus (*add)(std::int32_t, std::int32_t, std::int32_t&) = longAdd;
    MathStatus (*sub)(std::int32_t, std::int32_t, std::int32_t&) = longSub;
    MathStatus (*mul)(std::int32_t, std::int32_t, std::int32_t&) = longMul;
    MathStatus (*div)(std::int32_t, std::int32_t, std::int32_t&) = longDiv;
    MathStatus (*mod)(std::int32_t, std::int32_t, std::int32_t&) = longMod;
};

}  // namespace

// ---- Integer and Long ------------------------------------------------------------

TEST(IntegerArithmetic, GivesTheExactResultOrOverflowWithoutFaulting)
{
    // The list holds both ends of the range with their neighbours, and the numbers on either side
    // of the square root of 32767, about 181.02. Its powers of two meet the edge exactly: 128 *
    // 256 = 32768 is one too large, -128 * 256 is the minimum. As divisors, 0 and -1 bring in the
    // zero case and the quotient that does not fit.
    checkAgainstWideResults<std::int16_t>({INT16_MIN, INT16_MIN + 1, -256, -182, -181, -128, -7, -2, -1, 0, 1, 2, 7,
                                           128, 181, 182, 256, INT16_MAX - 1, INT16_MAX},
                                          IntOps{}, kIntSentinel);
}

TEST(LongArithmetic, GivesTheExactResultOrOverflowWithoutFaulting)
{
    // The same choice for 32 bits: 46340 * 46340 = 2147395600 fits in a Long, 46341 * 46341 =
    // 2147488281 does not.
    checkAgainstWideResults<std::int32_t>({INT32_MIN, INT32_MIN + 1, -65536, -46341, -46340, -7, -2, -1, 0, 1, 2, 7,
                                           32768, 46340, 46341, 65536, INT32_MAX - 1, INT32_MAX},
                                          LongOps{}, kLongSentinel);
}

TEST(IntegerArithmetic, TruncatesQuotientsAndKeepsTheDividendsSign)
{
    // The value field is what the destination must hold afterwards, so a failing row carries the
    // sentinel there.
    struct Case {
        const char* what;
        MathStatus (*op)(std::int16_t, std::int16_t, std::int16_t&);
        std::int16_t a, b;
        MathStatus status;
        std::int16_t value;
    };
    const Case cases[] = {
        {"32767 + 1", intAdd, 32767, 1, MATH_OVERFLOW, kIntSentinel},
        {"-32768 - 1", intSub, -32768, 1, MATH_OVERFLOW, kIntSentinel},
        {"256 * 256", intMul, 256, 256, MATH_OVERFLOW, kIntSentinel},
        {"200 * 200", intMul, 200, 200, MATH_OVERFLOW, kIntSentinel},
        {"181 * 181", intMul, 181, 181, MATH_OK, 32761},
        {"-128 * 256", intMul, -128, 256, MATH_OK, -32768},
        {"7 \\ 0", intDiv, 7, 0, MATH_DIV_ZERO, kIntSentinel},
        {"7 Mod 0", intMod, 7, 0, MATH_DIV_ZERO, kIntSentinel},
        {"-7 \\ 2", intDiv, -7, 2, MATH_OK, -3},
        {"7 \\ -2", intDiv, 7, -2, MATH_OK, -3},
        {"-7 Mod 2", intMod, -7, 2, MATH_OK, -1},
        {"7 Mod -2", intMod, 7, -2, MATH_OK, 1},
        {"-32768 \\ -1", intDiv, -32768, -1, MATH_OVERFLOW, kIntSentinel},
        {"-32768 Mod -1", intMod, -32768, -1, MATH_OK, 0},
    };
    for (const Case& c : cases) {
        std::int16_t out = kIntSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_EQ(out, c.value) << c.what;
    }
}

TEST(LongArithmetic, ChecksTheFullProductAndTheMinimumByMinusOne)
{
    struct Case {
        const char* what;
        MathStatus (*op)(std::int32_t, std::int32_t, std::int32_t&);
        std::int32_t a, b;
        MathStatus status;
        std::int32_t value;
    };
    const Case cases[] = {
        {"65536 * 32768", longMul, 65536, 32768, MATH_OVERFLOW, kLongSentinel},
        {"-65536 * 32768", longMul, -65536, 32768, MATH_OK, INT32_MIN},
        {"65536 * 65536", longMul, 65536, 65536, MATH_OVERFLOW, kLongSentinel},  // low 32 bits are 0
        {"MIN \\ -1", longDiv, INT32_MIN, -1, MATH_OVERFLOW, kLongSentinel},
        {"MIN Mod -1", longMod, INT32_MIN, -1, MATH_OK, 0},
        {"MAX \\ -1", longDiv, INT32_MAX, -1, MATH_OK, -INT32_MAX},
        {"-7 Mod 2", longMod, -7, 2, MATH_OK, -1},
        {"1 \\ 0", longDiv, 1, 0, MATH_DIV_ZERO, kLongSentinel},
        {"MIN Mod 0", longMod, INT32_MIN, 0, MATH_DIV_ZERO, kLongSentinel},
    };
    for (const Case& c : cases) {
        std::int32_t out = kLongSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_EQ(out, c.value) << c.what;
    }
}

TEST(IntegerPower, FollowsTheRulesForZeroOneAndNegativeExponents)
{
    // One failure here does write: 0 with a negative exponent reports MATH_INVALID and stores 0,
    // while the overflow rows leave the sentinel in place.
    struct Case {
        std::int16_t base, exponent;
        MathStatus status;
        std::int16_t value;
    };
    // With a negative exponent, base 1 gives 1, and 2 ^ -1 is 0.5 cut to 0. Base -1 is expected to
    // give 0 there too, so a shortcut that looks only at whether the exponent is odd must not
    // cover negative ones. -2 ^ 15 reaches the minimum although 2 ^ 15 is too large. -32768 ^ 1
    // must succeed, so a method that squares the base must not report the overflow of a square the
    // result does not need.
    const Case cases[] = {
        {0, 0, MATH_OK, 1},
        {0, -1, MATH_INVALID, 0},
        {0, 5, MATH_OK, 0},
        {1, -5, MATH_OK, 1},
        {2, -1, MATH_OK, 0},
        {-1, -1, MATH_OK, 0},
        {-1, 32767, MATH_OK, -1},
        {-1, 32766, MATH_OK, 1},
        {2, 14, MATH_OK, 16384},
        {2, 15, MATH_OVERFLOW, kIntSentinel},
        {-2, 15, MATH_OK, -32768},
        {-2, 16, MATH_OVERFLOW, kIntSentinel},
        {181, 2, MATH_OK, 32761},
        {182, 2, MATH_OVERFLOW, kIntSentinel},
        {3, 32767, MATH_OVERFLOW, kIntSentinel},
        {-32768, 1, MATH_OK, -32768},
        {7, 1, MATH_OK, 7},
    };
    for (const Case& c : cases) {
        std::int16_t out = kIntSentinel;
        EXPECT_EQ(intPow(c.base, c.exponent, out), c.status) << c.base << " ^ " << c.exponent;
        EXPECT_EQ(out, c.value) << c.base << " ^ " << c.exponent;
    }
}

TEST(LongPower, ChecksEveryStepAgainstTheLongRange)
{
    struct Case {
        std::int32_t base, exponent;
        MathStatus status;
        std::int32_t value;
    };
    // 10 ^ 9 is the last power of ten in the Long range. -2 ^ 31 is exactly INT32_MIN while 2 ^ 31
    // overflows, so the sign has to take part in the range check. 5 ^ INT32_MIN has an exponent
    // that cannot be negated in 32 bits; it must be recognised as negative by its sign and give 0.
    const Case cases[] = {
        {10, 9, MATH_OK, 1000000000},
        {10, 10, MATH_OVERFLOW, kLongSentinel},
        {-2, 31, MATH_OK, INT32_MIN},
        {2, 31, MATH_OVERFLOW, kLongSentinel},
        {-1, INT32_MAX, MATH_OK, -1},
        {0, -7, MATH_INVALID, 0},
        {0, 0, MATH_OK, 1},
        {5, INT32_MIN, MATH_OK, 0},
        {46341, 2, MATH_OVERFLOW, kLongSentinel},
        {INT32_MIN, 1, MATH_OK, INT32_MIN},
    };
    for (const Case& c : cases) {
        std::int32_t out = kLongSentinel;
        EXPECT_EQ(longPow(c.base, c.exponent, out), c.status) << c.base << " ^ " << c.exponent;
        EXPECT_EQ(out, c.value) << c.base << " ^ " << c.exponent;
    }
}

// ---- Narrowing -------------------------------------------------------------------

TEST(Narrowing, RoundsTiesToEvenAndRefusesWhatDoesNotFit)
{
    struct Case {
        double value;
        MathStatus intStatus;
        std::int16_t intValue;
        MathStatus longStatus;
        std::int32_t longValue;
    };
    // The value is rounded first and checked against the range afterwards, so the accepted
    // interval reaches a little past the integer limits: 32767.4 becomes 32767, and -32768.5 is a
    // tie that goes to the even -32768. At the upper end the tie goes the other way, because the
    // maximum is odd. Infinity and NaN count as overflow here, not as invalid.
    const Case cases[] = {
        {2.5, MATH_OK, 2, MATH_OK, 2},
        {3.5, MATH_OK, 4, MATH_OK, 4},
        {-2.5, MATH_OK, -2, MATH_OK, -2},
        {-0.5, MATH_OK, 0, MATH_OK, 0},
        {32767.4, MATH_OK, 32767, MATH_OK, 32767},
        {32767.5, MATH_OVERFLOW, kIntSentinel, MATH_OK, 32768},  // rounds to 32768
        {-32768.5, MATH_OK, -32768, MATH_OK, -32768},
        {-32769.0, MATH_OVERFLOW, kIntSentinel, MATH_OK, -32769},
        {2147483647.4, MATH_OVERFLOW, kIntSentinel, MATH_OK, INT32_MAX},
        {2147483647.5, MATH_OVERFLOW, kIntSentinel, MATH_OVERFLOW, kLongSentinel},
        {-2147483648.5, MATH_OVERFLOW, kIntSentinel, MATH_OK, INT32_MIN},
        {-2147483649.0, MATH_OVERFLOW, kIntSentinel, MATH_OVERFLOW, kLongSentinel},
        {1e300, MATH_OVERFLOW, kIntSentinel, MATH_OVERFLOW, kLongSentinel},
        {-kInf, MATH_OVERFLOW, kIntSentinel, MATH_OVERFLOW, kLongSentinel},
        {kNaN, MATH_OVERFLOW, kIntSentinel, MATH_OVERFLOW, kLongSentinel},
    };
    for (const Case& c : cases) {
        std::int16_t i = kIntSentinel;
        std::int32_t l = kLongSentinel;
        EXPECT_EQ(doubleToInt(c.value, i), c.intStatus) << c.value;
        EXPECT_EQ(i, c.intValue) << c.value;
        EXPECT_EQ(doubleToLong(c.value, l), c.longStatus) << c.value;
        EXPECT_EQ(l, c.longValue) << c.value;
        // The Single forms share the rule, for the values a Single holds.
        const bool exactSingle = std::fabs(c.value) <= FLT_MAX && static_cast<float>(c.value) == c.value;
        // 2147483647.4 would become 2147483648 as a Single and change the expected status, so
        // inexact values are left out, while 2.5 and 32767.5 are used again. 1e300 fails the
        // FLT_MAX test, which stands before the cast because converting a finite double beyond the
        // float range is undefined. Infinities and NaN convert to themselves and are let in by the
        // second condition.
        if (exactSingle || !std::isfinite(c.value)) {
            const auto single = static_cast<float>(c.value);
            // The Double calls above may have stored real results, so both destinations start
            // over.
            i = kIntSentinel;
            l = kLongSentinel;
            EXPECT_EQ(singleToInt(single, i), c.intStatus) << c.value;
            EXPECT_EQ(i, c.intValue) << c.value;
            EXPECT_EQ(singleToLong(single, l), c.longStatus) << c.value;
            EXPECT_EQ(l, c.longValue) << c.value;
        }
    }
}

TEST(Narrowing, IntegerRangeOfLongValues)
{
    // Each Integer limit stands beside its first neighbour outside the range, and fitInt and
    // longToInt are held to the same outcome: -32768 fits, -32769 overflows.
    const std::int32_t values[] = {INT32_MIN, -32769, -32768, 0, 32767, 32768, INT32_MAX};
    for (std::int32_t v : values) {
        std::int16_t fitted = kIntSentinel;
        const MathStatus fitStatus = fitInt(v, fitted);
        expectFits(fitStatus, fitted, v, kIntSentinel);
        std::int16_t narrowed = kIntSentinel;
        const MathStatus narrowStatus = longToInt(v, narrowed);
        expectFits(narrowStatus, narrowed, v, kIntSentinel);
    }
}

TEST(Narrowing, DoubleToSingleOverflowsOnlyPastTheRoundingEdge)
{
    // FLT_MAX is 0x1.fffffep127, and the next step up would be 2^128. The midpoint goes to the
    // even one of the two, which is 2^128, and a Single cannot hold that.
    const double edge = 0x1.ffffffp127;  // FLT_MAX plus half an ulp: a tie, which rounds up
    struct Case {
        double value;
        MathStatus status;
        float single;
    };
    // The double just below the edge is greater than FLT_MAX and still rounds down to it, so a
    // plain comparison with FLT_MAX before the conversion would refuse a good value. Results too
    // small for a Single are no failure: 1e-50 becomes zero and -1e-50 keeps its sign. Infinity
    // and NaN pass through with MATH_OK, unlike in the conversions to integers.
    const Case cases[] = {
        {1e39, MATH_OVERFLOW, kSingleSentinel},
        {-1e39, MATH_OVERFLOW, kSingleSentinel},
        {edge, MATH_OVERFLOW, kSingleSentinel},
        {std::nextafter(edge, 0.0), MATH_OK, FLT_MAX},
        {-static_cast<double>(FLT_MAX), MATH_OK, -FLT_MAX},
        {1e-50, MATH_OK, 0.0f},
        {-1e-50, MATH_OK, -0.0f},
        {1e-40, MATH_OK, 1e-40f},  // a denormal
        {0.1, MATH_OK, 0.1f},
        {kInf, MATH_OK, kInfF},
        {kNaN, MATH_OK, kNaNF},
    };
    for (const Case& c : cases) {
        float out = kSingleSentinel;
        EXPECT_EQ(doubleToSingle(c.value, out), c.status) << c.value;
        EXPECT_TRUE(same(out, c.single)) << c.value << " gave " << out;
    }
}

TEST(Narrowing, LongToSingleRoundsToNearest)
{
    float out = 0;
    // From 2^24 = 16777216 on, neighbouring Singles are 2 apart, so both odd numbers are ties.
    // 16777217 goes down to 16777216 and 16777219 goes up to 16777220, each time to the even
    // significand.
    EXPECT_EQ(longToSingle(16777217, out), MATH_OK);
    EXPECT_EQ(out, 16777216.0f);
    EXPECT_EQ(longToSingle(16777219, out), MATH_OK);
    EXPECT_EQ(out, 16777220.0f);
    // 2^31 - 1 has more digits than a Single keeps, and the nearest one is 2^31. That is outside
    // the Long range but well inside the Single range, so the status stays MATH_OK.
    EXPECT_EQ(longToSingle(INT32_MAX, out), MATH_OK);
    EXPECT_EQ(out, 2147483648.0f);
}

// ---- Double and Single -------------------------------------------------------------

TEST(DoubleArithmetic, ReportsOverflowAndDivisionByZeroWithoutTouchingTheDestination)
{
    struct Case {
        const char* what;
        MathStatus (*op)(double, double, double&);
        double a, b;
        MathStatus status;
        double value;
    };
    // An infinite or NaN result is not a failure in itself; the operands decide. Finite operands
    // whose result passes DBL_MAX give overflow, while inf + 1 is simply inf. Likewise 1 / 0 is a
    // division by zero, but 0 / 0, inf / 0 and NaN / 0 return their IEEE results with MATH_OK.
    // Underflow succeeds as well, with zero or a denormal.
    const Case cases[] = {
        {"5 - 7", doubleSub, 5, 7, MATH_OK, -2},
        {"7 / 2", doubleDiv, 7, 2, MATH_OK, 3.5},
        {"MAX + MAX", doubleAdd, DBL_MAX, DBL_MAX, MATH_OVERFLOW, kDoubleSentinel},
        {"-MAX - MAX", doubleSub, -DBL_MAX, DBL_MAX, MATH_OVERFLOW, kDoubleSentinel},
        {"1e308 * 10", doubleMul, 1e308, 10, MATH_OVERFLOW, kDoubleSentinel},
        {"-1e308 * 10", doubleMul, -1e308, 10, MATH_OVERFLOW, kDoubleSentinel},
        {"1e308 / 0.1", doubleDiv, 1e308, 0.1, MATH_OVERFLOW, kDoubleSentinel},
        {"1 / 0", doubleDiv, 1, 0, MATH_DIV_ZERO, kDoubleSentinel},
        {"-1 / 0", doubleDiv, -1, 0, MATH_DIV_ZERO, kDoubleSentinel},
        {"1 / -0", doubleDiv, 1, -0.0, MATH_DIV_ZERO, kDoubleSentinel},
        {"0 / 0", doubleDiv, 0, 0, MATH_OK, kNaN},
        {"inf / 0", doubleDiv, kInf, 0, MATH_OK, kInf},
        {"NaN / 0", doubleDiv, kNaN, 0, MATH_OK, kNaN},
        {"1 / inf", doubleDiv, 1, kInf, MATH_OK, 0},
        {"inf - inf", doubleSub, kInf, kInf, MATH_OK, kNaN},
        {"inf + 1", doubleAdd, kInf, 1, MATH_OK, kInf},
        {"0 * inf", doubleMul, 0, kInf, MATH_OK, kNaN},
        {"1e-308 * 1e-308", doubleMul, 1e-308, 1e-308, MATH_OK, 0},
        {"1e-300 * 1e-10", doubleMul, 1e-300, 1e-10, MATH_OK, 1e-310},  // a denormal
    };
    for (const Case& c : cases) {
        double out = kDoubleSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_TRUE(same(out, c.value)) << c.what << " gave " << out;
    }
}

TEST(SingleArithmetic, ComputesWideAndOverflowsWhenTheSingleIsStored)
{
    struct Case {
        const char* what;
        MathStatus (*op)(float, float, float&);
        float a, b;
        MathStatus status;
        float value;
    };
    // The Single range decides, even where a Double could hold the result: 1e38 * 10 is an
    // ordinary 1e39 as a Double and still overflows here. 16777216 + 1 is a tie between two
    // Singles and falls back to 16777216. 1e-30 * 1e-30 lies below the smallest denormal Single,
    // about 1.4e-45, and becomes 0 without a failure.
    const Case cases[] = {
        {"5 - 7", singleSub, 5, 7, MATH_OK, -2},
        {"1 / 3", singleDiv, 1, 3, MATH_OK, 1.0f / 3.0f},
        {"16777216 + 1", singleAdd, 16777216.0f, 1, MATH_OK, 16777216.0f},
        {"1e38 * 10", singleMul, 1e38f, 10, MATH_OVERFLOW, kSingleSentinel},
        {"MAX + MAX", singleAdd, FLT_MAX, FLT_MAX, MATH_OVERFLOW, kSingleSentinel},
        {"-MAX - MAX", singleSub, -FLT_MAX, FLT_MAX, MATH_OVERFLOW, kSingleSentinel},
        {"1e38 / 1e-38", singleDiv, 1e38f, 1e-38f, MATH_OVERFLOW, kSingleSentinel},
        {"1 / 0", singleDiv, 1, 0, MATH_DIV_ZERO, kSingleSentinel},
        {"0 / 0", singleDiv, 0, 0, MATH_OK, kNaNF},
        {"inf * 2", singleMul, kInfF, 2, MATH_OK, kInfF},
        {"1e-30 * 1e-30", singleMul, 1e-30f, 1e-30f, MATH_OK, 0},
    };
    for (const Case& c : cases) {
        float out = kSingleSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_TRUE(same(out, c.value)) << c.what << " gave " << out;
    }
}

// The remainder takes the sign of the dividend: 5.5 mod -2 has the quotient -2 and leaves 5.5 - 4
// = 1.5. The statuses differ from the integer functions: 1 mod 0 is MATH_INVALID here and
// MATH_DIV_ZERO there, and for 0 ^ -1 it is the other way round.
TEST(DoublePowerAndModulo, ReportDomainPoleAndRangeErrors)
{
    struct Case {
        const char* what;
        MathStatus (*op)(double, double, double&);
        double a, b;
        MathStatus status;
        double value;
    };
    // The powers fail in three ways: a negative base with a fractional exponent has no real
    // result, zero with a negative exponent is a pole and reported as a division by zero, and 10 ^
    // 400 is past the Double range. NaN does not always carry through: an exponent of zero gives 1
    // for any base, and base 1 gives 1 for any exponent.
    const Case cases[] = {
        {"0 ^ 0", doublePow, 0, 0, MATH_OK, 1},
        {"NaN ^ -0", doublePow, kNaN, -0.0, MATH_OK, 1},
        {"2 ^ 10", doublePow, 2, 10, MATH_OK, 1024},
        {"-2 ^ 3", doublePow, -2, 3, MATH_OK, -8},
        {"4 ^ 0.5", doublePow, 4, 0.5, MATH_OK, 2},
        {"10 ^ 400", doublePow, 10, 400, MATH_OVERFLOW, kDoubleSentinel},
        {"-8 ^ (1/3)", doublePow, -8, 1.0 / 3.0, MATH_INVALID, kDoubleSentinel},
        {"0 ^ -1", doublePow, 0, -1, MATH_DIV_ZERO, kDoubleSentinel},
        {"-0 ^ -1", doublePow, -0.0, -1, MATH_DIV_ZERO, kDoubleSentinel},
        {"0 ^ -inf", doublePow, 0, -kInf, MATH_DIV_ZERO, kDoubleSentinel},
        {"2 ^ -2000", doublePow, 2, -2000, MATH_OK, 0},  // underflow: no failure
        {"NaN ^ 2", doublePow, kNaN, 2, MATH_OK, kNaN},
        {"1 ^ NaN", doublePow, 1, kNaN, MATH_OK, 1},
        {"inf ^ 2", doublePow, kInf, 2, MATH_OK, kInf},
        {"7 mod 2", doubleMod, 7, 2, MATH_OK, 1},
        {"-7 mod 2", doubleMod, -7, 2, MATH_OK, -1},
        {"5.5 mod -2", doubleMod, 5.5, -2, MATH_OK, 1.5},
        {"7 mod inf", doubleMod, 7, kInf, MATH_OK, 7},
        {"1 mod 0", doubleMod, 1, 0, MATH_INVALID, kDoubleSentinel},
        {"inf mod 2", doubleMod, kInf, 2, MATH_INVALID, kDoubleSentinel},
        {"NaN mod 2", doubleMod, kNaN, 2, MATH_OK, kNaN},
    };
    for (const Case& c : cases) {
        double out = kDoubleSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_TRUE(same(out, c.value)) << c.what << " gave " << out;
    }
}

TEST(SinglePowerAndModulo, NarrowTheDoubleResult)
{
    struct Case {
        const char* what;
        MathStatus (*op)(float, float, float&);
        float a, b;
        MathStatus status;
        float value;
    };
    // 2 ^ 127 is the largest power of two a Single holds, so the next row fails by the smallest
    // possible step. 10 ^ 400 is already too large for a Double and must end in the same status.
    // One third is not exact in binary, so -8 has no real power for it, although its cube root is
    // -2.
    const Case cases[] = {
        {"NaN ^ 0", singlePow, kNaNF, 0, MATH_OK, 1},
        {"2 ^ 10", singlePow, 2, 10, MATH_OK, 1024},
        {"2 ^ 127", singlePow, 2, 127, MATH_OK, 0x1p127f},
        {"2 ^ 128", singlePow, 2, 128, MATH_OVERFLOW, kSingleSentinel},  // fine as a Double
        {"10 ^ 400", singlePow, 10, 400, MATH_OVERFLOW, kSingleSentinel},
        {"0 ^ -1", singlePow, 0, -1, MATH_DIV_ZERO, kSingleSentinel},
        {"-8 ^ (1/3)", singlePow, -8, 1.0f / 3.0f, MATH_INVALID, kSingleSentinel},
        {"-7.5 mod 2", singleMod, -7.5f, 2, MATH_OK, -1.5f},
        {"7 mod 0", singleMod, 7, 0, MATH_INVALID, kSingleSentinel},
    };
    for (const Case& c : cases) {
        float out = kSingleSentinel;
        EXPECT_EQ(c.op(c.a, c.b, out), c.status) << c.what;
        EXPECT_TRUE(same(out, c.value)) << c.what << " gave " << out;
    }
}

// ---- Rounding ------------------------------------------------------------------------

TEST(Rounding, TiesGoToEvenWhateverTheRoundingMode)
{
    struct Case {
        double value, integral, truncated;
    };
    // The integral column is the nearest whole number with ties to even, the truncated one drops
    // the fraction: -2.7 gives -3 and -2. -0.4 must become -0.0 in both, which same() tells from
    // 0.0. 1e30 has no fraction bits and comes back unchanged.
    const Case cases[] = {
        {0.5, 0, 0}, {1.5, 2, 1},        {2.5, 2, 2},        {-2.5, -2, -2},        {-2.7, -3, -2},
        {2.7, 3, 2}, {-0.4, -0.0, -0.0}, {1e30, 1e30, 1e30}, {-kInf, -kInf, -kInf},
    };
    // The same expectations hold in all four modes. A plain std::rint(2.5) would give 3 under
    // FE_UPWARD, so the functions must not depend on the mode in force.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const Case& c : cases) {
            EXPECT_TRUE(same(doubleToIntegral(c.value), c.integral)) << c.value << " mode " << mode;
            EXPECT_TRUE(same(truncDouble(c.value), c.truncated)) << c.value << " mode " << mode;
            // 1e30 is not exact as a Single, so this cast depends on the mode. The expected
            // columns are cast under the same mode below, and the two round alike.
            const auto single = static_cast<float>(c.value);
            EXPECT_TRUE(same(singleToIntegral(single), static_cast<float>(c.integral))) << c.value;
            EXPECT_TRUE(same(truncSingle(single), static_cast<float>(c.truncated))) << c.value;
        }
        // Narrowing must ignore the mode too: following it, 2.5 would become 3 under FE_UPWARD and
        // -3.5 would become -3 under FE_TOWARDZERO.
        std::int16_t i = 0;
        EXPECT_EQ(doubleToInt(2.5, i), MATH_OK);
        EXPECT_EQ(i, 2) << "mode " << mode;
        EXPECT_EQ(doubleToInt(-3.5, i), MATH_OK);
        EXPECT_EQ(i, -4) << "mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(std::isnan(doubleToIntegral(kNaN)));
}

// ---- Mathematical functions ------------------------------------------------------------

TEST(MathFunctions, ReportDomainAndRangeErrorsButNotUnderflow)
{
    struct Case {
        const char* what;
        MathStatus (*fn)(double, double&);
        double x;
        MathStatus status;
        double value;  // compared to within a few units in the last place
    };
    // The logarithm of zero counts as an overflow, not as a division by zero, while logarithms of
    // negative numbers are invalid. exp(709) is about 8.2e307 and exp(710) passes DBL_MAX, about
    // 1.8e308. sin(1e300) comes out right only if the argument is reduced with a very precise pi.
    const Case cases[] = {
        {"log(0)", mathLog, 0.0, MATH_OVERFLOW, kDoubleSentinel},
        {"log(-0)", mathLog, -0.0, MATH_OVERFLOW, kDoubleSentinel},
        {"log(-1)", mathLog, -1, MATH_INVALID, kDoubleSentinel},
        {"log(-inf)", mathLog, -kInf, MATH_INVALID, kDoubleSentinel},
        {"log(1)", mathLog, 1, MATH_OK, 0},
        {"log(e)", mathLog, M_E, MATH_OK, 1},
        {"log(inf)", mathLog, kInf, MATH_OK, kInf},
        {"sqr(-1)", mathSqr, -1, MATH_INVALID, kDoubleSentinel},
        {"sqr(4)", mathSqr, 4, MATH_OK, 2},
        {"sqr(-0)", mathSqr, -0.0, MATH_OK, -0.0},
        {"exp(710)", mathExp, 710, MATH_OVERFLOW, kDoubleSentinel},
        {"exp(709)", mathExp, 709, MATH_OK, 8.218407461554972e307},
        {"exp(-1000)", mathExp, -1000, MATH_OK, 0},
        {"exp(-745)", mathExp, -745, MATH_OK, 5e-324},  // the smallest denormal
        {"exp(-inf)", mathExp, -kInf, MATH_OK, 0},
        {"exp(NaN)", mathExp, kNaN, MATH_OK, kNaN},
        {"sin(pi/2)", mathSin, M_PI / 2, MATH_OK, 1},
        {"cos(0)", mathCos, 0, MATH_OK, 1},
        {"tan(pi/4)", mathTan, M_PI / 4, MATH_OK, 1},
        {"atn(1)", mathAtn, 1, MATH_OK, M_PI / 4},
        {"atn(-inf)", mathAtn, -kInf, MATH_OK, -M_PI / 2},
        {"sin(1e300)", mathSin, 1e300, MATH_OK, -0.8178819121159085},
        {"sin(inf)", mathSin, kInf, MATH_INVALID, kDoubleSentinel},
        {"cos(-inf)", mathCos, -kInf, MATH_INVALID, kDoubleSentinel},
        {"tan(inf)", mathTan, kInf, MATH_INVALID, kDoubleSentinel},
    };
    for (const Case& c : cases) {
        double out = kDoubleSentinel;
        EXPECT_EQ(c.fn(c.x, out), c.status) << c.what;
        // NaN has its own branch because EXPECT_DOUBLE_EQ never accepts it, not even against
        // another NaN.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(out)) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(out, c.value) << c.what;
        }
    }
}

TEST(MathFunctions, ErrnoStatus)
{
    const std::pair<int, MathStatus> cases[] = {{0, MATH_OK}, {ERANGE, MATH_OVERFLOW}, {EDOM, MATH_INVALID}};
    for (const auto& [error, status] : cases) {
        // mathErrnoStatus takes no argument and goes by errno, so the value is set directly before
        // the call with nothing in between that could change it.
        errno = error;
        EXPECT_EQ(mathErrnoStatus(), status) << error;
    }
    // The last row set EDOM; clearing it keeps that out of later code that reads errno.
    errno = 0;
}

// ---- Script floating-point mode ---------------------------------------------------------

TEST(ScriptFpMode, MasksTheCallersTrapsAndPutsThemBack)
{
    // Gives the caller a state unlike the default in three ways: one known flag raised, rounding
    // upward and traps on. Each part can then be seen to vanish inside the mode and to return
    // after it.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    // From here until fedisableexcept, a division by zero outside the script mode would raise
    // SIGFPE and end the whole test program.
    ASSERT_NE(feenableexcept(FE_DIVBYZERO | FE_OVERFLOW), -1);  // a host that traps

    // The readings go into locals and are compared at the end, so that no checks run before the
    // default environment is back.
    const SavedFpMode saved = enterScriptFpMode();
    const int roundingInside = std::fegetround();
    const int trapsInside = fegetexcept();
    const int flagsInside = std::fetestexcept(FE_ALL_EXCEPT);
    // volatile keeps the compiler from working out the quotient itself, so the division really
    // happens at run time.
    volatile double zero = 0.0;
    volatile double quotient = 1.0 / zero;  // would trap outside the mode
    (void)quotient;
    double out = 0;
    // Exception flags stay raised until cleared, so doubleDiv must report its own failure and not
    // the overflow left by the call before.
    const MathStatus overflow = doubleMul(1e308, 10, out);
    const MathStatus divZero = doubleDiv(1, 0, out);  // still reported after the overflow
    restoreFpMode(saved);

    // Read before the clean-up below, which wipes out exactly the state being checked.
    const int trapsAfter = fegetexcept();
    const int roundingAfter = std::fegetround();
    const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);

    EXPECT_EQ(roundingInside, FE_TONEAREST);
    EXPECT_EQ(trapsInside, 0);
    EXPECT_EQ(flagsInside, 0);
    EXPECT_EQ(overflow, MATH_OVERFLOW);
    EXPECT_EQ(divZero, MATH_DIV_ZERO);
    EXPECT_EQ(trapsAfter, FE_DIVBYZERO | FE_OVERFLOW);
    EXPECT_EQ(roundingAfter, FE_UPWARD);
    EXPECT_EQ(flagsAfter, FE_INEXACT);  // the script's division by zero stays inside
}
