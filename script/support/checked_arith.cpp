#include "script/support/checked_arith.h"

#include <cerrno>
#include <limits>

namespace support {

SavedFpMode enterScriptFpMode()
{
    SavedFpMode saved;
    std::feholdexcept(&saved);  // saves, clears the flags, masks every exception
    std::fesetround(FE_TONEAREST);
    return saved;
}

void restoreFpMode(const SavedFpMode& saved)
{
    std::fesetenv(&saved);
}

namespace {

// The running product is checked after every step, in a type wide enough
// for any step of a product that was still in range. Bases other than -1,
// 0 and 1 leave the range within 32 steps, so the loop is short; base -1
// is decided by the parity of the exponent instead of up to 2^31 steps.
template <typename Value, typename Wide>
MathStatus checkedPow(Value base, Value exponent, Value& out)
{
    if (exponent == 0 || base == 1) {
        out = 1;
        return MATH_OK;
    }
    if (base == 0) {
        out = 0;
        return exponent < 0 ? MATH_INVALID : MATH_OK;
    }
    if (exponent < 0) {
        out = 0;
        return MATH_OK;
    }
    if (base == -1) {
        out = (exponent & 1) != 0 ? -1 : 1;
        return MATH_OK;
    }
    Wide product = 1;
    for (Value step = 0; step < exponent; ++step) {
        product *= base;
        if (product < std::numeric_limits<Value>::min() || product > std::numeric_limits<Value>::max()) {
            return MATH_OVERFLOW;
        }
    }
    out = static_cast<Value>(product);
    return MATH_OK;
}

// The status of a library function's result, judged from its operands: a
// NaN made from numbers is a domain error, an infinity made from finite
// numbers an overflow. NaN and infinite operands carry through without
// failure, and an underflow is no failure.
MathStatus resultStatus(double result, double a, double b = 0.0)
{
    if (std::isnan(result)) return std::isnan(a) || std::isnan(b) ? MATH_OK : MATH_INVALID;
    if (std::isinf(result)) return std::isfinite(a) && std::isfinite(b) ? MATH_OVERFLOW : MATH_OK;
    return MATH_OK;
}

MathStatus store(MathStatus status, double result, double& out)
{
    if (status == MATH_OK) out = result;
    return status;
}

}  // namespace

MathStatus intPow(std::int16_t base, std::int16_t exponent, std::int16_t& out)
{
    return checkedPow<std::int16_t, std::int32_t>(base, exponent, out);
}

MathStatus longPow(std::int32_t base, std::int32_t exponent, std::int32_t& out)
{
    return checkedPow<std::int32_t, std::int64_t>(base, exponent, out);
}

MathStatus doubleMod(double a, double b, double& out)
{
    const double r = std::fmod(a, b);
    return store(resultStatus(r, a, b), r, out);
}

MathStatus singleMod(float a, float b, float& out)
{
    const double r = std::fmod(double{a}, double{b});
    const MathStatus status = resultStatus(r, a, b);
    if (status == MATH_OK) out = static_cast<float>(r);  // |r| <= |a|: exact
    return status;
}

MathStatus doublePow(double base, double exponent, double& out)
{
    if (exponent == 0.0) {
        out = 1.0;
        return MATH_OK;
    }
    const double r = std::pow(base, exponent);
    if (std::isinf(r) && base == 0.0) return MATH_DIV_ZERO;  // the pole of zero to a negative power
    return store(resultStatus(r, base, exponent), r, out);
}

MathStatus singlePow(float base, float exponent, float& out)
{
    if (exponent == 0.0f) {
        out = 1.0f;
        return MATH_OK;
    }
    double r;
    const MathStatus status = doublePow(base, exponent, r);
    if (status != MATH_OK) return status;
    return doubleToSingle(r, out);
}

MathStatus mathSin(double x, double& out)
{
    const double r = std::sin(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathCos(double x, double& out)
{
    const double r = std::cos(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathTan(double x, double& out)
{
    const double r = std::tan(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathAtn(double x, double& out)
{
    const double r = std::atan(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathExp(double x, double& out)
{
    const double r = std::exp(x);
    return store(resultStatus(r, x), r, out);
}

// Zero is refused before the call, which would raise the division-by-zero
// flag and give an infinity.
MathStatus mathLog(double x, double& out)
{
    if (x == 0.0) return MATH_OVERFLOW;
    const double r = std::log(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathSqr(double x, double& out)
{
    const double r = std::sqrt(x);
    return store(resultStatus(r, x), r, out);
}

MathStatus mathErrnoStatus()
{
    if (errno == 0) return MATH_OK;
    return errno == ERANGE ? MATH_OVERFLOW : MATH_INVALID;
}

}  // namespace support
