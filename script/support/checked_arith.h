// Checked arithmetic of the script value types: Integer (int16_t), Long
// (int32_t), Single (float) and Double (double).
//
// Every checked routine takes its operands, writes its result through the
// last parameter and returns a MathStatus. The destination is written only
// when the status is MATH_OK, with one exception the callers rely on:
// intPow and longPow with base 0 and a negative exponent store 0 and return
// MATH_INVALID.
//
// Nothing here traps. Integer division checks its operands before the
// machine instruction runs, narrowing checks the range before the cast, and
// the floating routines decide overflow and division by zero from their
// operands and results. That decision assumes the script floating-point mode
// (round to nearest, every exception masked), under which an overflowing
// result is an infinity; hold the mode around any unit of script work.
//
// These are the interpreter's arithmetic instructions and the compiler's
// constant folding, so the frequent ones are inline: one operation and one
// range test each.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "script/support/math_status.h"

namespace support {

// ---- Script floating-point mode --------------------------------------------

// The caller's whole floating-point environment: rounding, exception masks
// and sticky flags.
using SavedFpMode = std::fenv_t;

// Enters the script mode (round to nearest, every exception masked, flags
// clear) and returns the environment in force before the call.
SavedFpMode enterScriptFpMode();

// Puts back an environment returned by enterScriptFpMode, so the caller's
// masks, rounding and flags are in force again and the script's flags do
// not leak out.
void restoreFpMode(const SavedFpMode& saved);

// ---- Narrowing ---------------------------------------------------------------

namespace detail {

inline MathStatus fitLong(std::int64_t value, std::int32_t& out)
{
    if (value < INT32_MIN || value > INT32_MAX) return MATH_OVERFLOW;
    out = static_cast<std::int32_t>(value);
    return MATH_OK;
}

// The smallest magnitude that rounds beyond the largest Single: FLT_MAX plus
// half a unit in its last place. A tie rounds up, since FLT_MAX is odd.
inline constexpr double kSingleOverflowEdge = 0x1.ffffffp127;

}  // namespace detail

inline MathStatus fitInt(std::int32_t value, std::int16_t& out)
{
    if (value < INT16_MIN || value > INT16_MAX) return MATH_OVERFLOW;
    out = static_cast<std::int16_t>(value);
    return MATH_OK;
}

inline MathStatus longToInt(std::int32_t value, std::int16_t& out)
{
    return fitInt(value, out);
}

// Round to nearest, ties to even, whatever the rounding mode; then the range
// test, which a NaN fails too. Only an in-range integral value is cast.
inline MathStatus doubleToInt(double value, std::int16_t& out)
{
    const double rounded = ::roundeven(value);
    if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) return MATH_OVERFLOW;
    out = static_cast<std::int16_t>(rounded);
    return MATH_OK;
}

inline MathStatus doubleToLong(double value, std::int32_t& out)
{
    const double rounded = ::roundeven(value);
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return MATH_OVERFLOW;
    out = static_cast<std::int32_t>(rounded);
    return MATH_OK;
}

inline MathStatus singleToInt(float value, std::int16_t& out)
{
    return doubleToInt(value, out);
}

inline MathStatus singleToLong(float value, std::int32_t& out)
{
    return doubleToLong(value, out);
}

// A finite value beyond the Single range overflows; an infinity or a NaN
// stays what it is, and an underflow gives 0 or a denormal with MATH_OK.
inline MathStatus doubleToSingle(double value, float& out)
{
    if (std::isfinite(value) && std::fabs(value) >= detail::kSingleOverflowEdge) return MATH_OVERFLOW;
    out = static_cast<float>(value);
    return MATH_OK;
}

inline MathStatus longToSingle(std::int32_t value, float& out)
{
    out = static_cast<float>(value);
    return MATH_OK;
}

// ---- Integer and Long arithmetic -----------------------------------------------

inline MathStatus intAdd(std::int16_t a, std::int16_t b, std::int16_t& out)
{
    return fitInt(std::int32_t{a} + b, out);
}

inline MathStatus intSub(std::int16_t a, std::int16_t b, std::int16_t& out)
{
    return fitInt(std::int32_t{a} - b, out);
}

inline MathStatus intMul(std::int16_t a, std::int16_t b, std::int16_t& out)
{
    return fitInt(std::int32_t{a} * b, out);
}

// In 32 bits the quotient cannot trap; -32768 \ -1 comes out as 32768 and
// fails the range test.
inline MathStatus intDiv(std::int16_t a, std::int16_t b, std::int16_t& out)
{
    if (b == 0) return MATH_DIV_ZERO;
    return fitInt(std::int32_t{a} / b, out);
}

// The remainder takes the sign of the dividend; -32768 Mod -1 is 0.
inline MathStatus intMod(std::int16_t a, std::int16_t b, std::int16_t& out)
{
    if (b == 0) return MATH_DIV_ZERO;
    out = static_cast<std::int16_t>(std::int32_t{a} % b);
    return MATH_OK;
}

inline MathStatus longAdd(std::int32_t a, std::int32_t b, std::int32_t& out)
{
    return detail::fitLong(std::int64_t{a} + b, out);
}

inline MathStatus longSub(std::int32_t a, std::int32_t b, std::int32_t& out)
{
    return detail::fitLong(std::int64_t{a} - b, out);
}

inline MathStatus longMul(std::int32_t a, std::int32_t b, std::int32_t& out)
{
    return detail::fitLong(std::int64_t{a} * b, out);
}

// A divisor of -1 never reaches the instruction: INT32_MIN / -1 and
// INT32_MIN % -1 would fault.
inline MathStatus longDiv(std::int32_t a, std::int32_t b, std::int32_t& out)
{
    if (b == 0) return MATH_DIV_ZERO;
    if (b == -1) return detail::fitLong(-std::int64_t{a}, out);
    out = a / b;
    return MATH_OK;
}

inline MathStatus longMod(std::int32_t a, std::int32_t b, std::int32_t& out)
{
    if (b == 0) return MATH_DIV_ZERO;
    out = b == -1 ? 0 : a % b;
    return MATH_OK;
}

// exponent 0 gives 1 and base 1 gives 1; base 0 gives 0, with MATH_INVALID
// (and the destination written) for a negative exponent; any other base with
// a negative exponent gives 0; otherwise the exact power or MATH_OVERFLOW.
MathStatus intPow(std::int16_t base, std::int16_t exponent, std::int16_t& out);
MathStatus longPow(std::int32_t base, std::int32_t exponent, std::int32_t& out);

// ---- Double and Single arithmetic ----------------------------------------------

namespace detail {

// Under round to nearest an overflow is an infinite result from finite
// operands. A NaN result (0/0, infinity minus infinity) is the IEEE default
// and no failure.
inline bool overflowed(double result, double a, double b)
{
    return std::isinf(result) && std::isfinite(a) && std::isfinite(b);
}

// A finite nonzero number divided by zero. 0/0 is invalid (a NaN with
// MATH_OK), and an infinity or a NaN divided by zero raises nothing.
inline bool dividesByZero(double a, double b)
{
    return b == 0.0 && a != 0.0 && std::isfinite(a);
}

}  // namespace detail

inline MathStatus doubleAdd(double a, double b, double& out)
{
    const double r = a + b;
    if (detail::overflowed(r, a, b)) return MATH_OVERFLOW;
    out = r;
    return MATH_OK;
}

inline MathStatus doubleSub(double a, double b, double& out)
{
    const double r = a - b;
    if (detail::overflowed(r, a, b)) return MATH_OVERFLOW;
    out = r;
    return MATH_OK;
}

inline MathStatus doubleMul(double a, double b, double& out)
{
    const double r = a * b;
    if (detail::overflowed(r, a, b)) return MATH_OVERFLOW;
    out = r;
    return MATH_OK;
}

inline MathStatus doubleDiv(double a, double b, double& out)
{
    if (detail::dividesByZero(a, b)) return MATH_DIV_ZERO;
    const double r = a / b;
    if (detail::overflowed(r, a, b)) return MATH_OVERFLOW;
    out = r;
    return MATH_OK;
}

// Single operations compute in Double and round once to Single when the
// result is stored; the Double result of two Singles is always finite, so
// only the store can overflow.
inline MathStatus singleAdd(float a, float b, float& out)
{
    return doubleToSingle(double{a} + b, out);
}

inline MathStatus singleSub(float a, float b, float& out)
{
    return doubleToSingle(double{a} - b, out);
}

inline MathStatus singleMul(float a, float b, float& out)
{
    return doubleToSingle(double{a} * b, out);
}

inline MathStatus singleDiv(float a, float b, float& out)
{
    if (detail::dividesByZero(a, b)) return MATH_DIV_ZERO;
    return doubleToSingle(double{a} / b, out);
}

// The floating remainder (fmod) of a by b: a divisor of zero or an infinite
// dividend is MATH_INVALID.
MathStatus doubleMod(double a, double b, double& out);
MathStatus singleMod(float a, float b, float& out);

// An exponent of zero gives exactly 1 for every base, NaN included. Zero to
// a negative power is MATH_DIV_ZERO, a negative base with a non-integral
// exponent MATH_INVALID, a result beyond the type's range MATH_OVERFLOW; an
// underflow gives 0 or a denormal with MATH_OK.
MathStatus doublePow(double base, double exponent, double& out);
MathStatus singlePow(float base, float exponent, float& out);

// ---- Rounding (never fails) ------------------------------------------------------

// Nearest integral value, ties to even, whatever the rounding mode in force.
inline double doubleToIntegral(double value)
{
    return ::roundeven(value);
}

inline float singleToIntegral(float value)
{
    return ::roundevenf(value);
}

// The integral part toward zero.
inline double truncDouble(double value)
{
    return std::trunc(value);
}

inline float truncSingle(float value)
{
    return std::trunc(value);
}

// ---- Mathematical functions ------------------------------------------------------

// Double in, Double out, arguments in radians. A NaN made from a number
// (sqr or log of a negative number, sin of an infinity) is MATH_INVALID, an
// infinity made from a finite number MATH_OVERFLOW; an underflow gives 0 or
// a denormal with MATH_OK. mathLog of either zero is MATH_OVERFLOW.
MathStatus mathSin(double x, double& out);
MathStatus mathCos(double x, double& out);
MathStatus mathTan(double x, double& out);
MathStatus mathAtn(double x, double& out);
MathStatus mathExp(double x, double& out);
MathStatus mathLog(double x, double& out);
MathStatus mathSqr(double x, double& out);

// The standard library's error number as a status: none -> MATH_OK, ERANGE
// -> MATH_OVERFLOW, any other -> MATH_INVALID. The C library sets ERANGE on
// underflow as well, so the routines above decide from results instead;
// this serves callers that have nothing but errno to go by.
MathStatus mathErrnoStatus();

}  // namespace support
