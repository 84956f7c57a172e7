/*
 * Each built-in reads its argument from slot 1, computes natively or through a support function
 * that reports a status, and writes slot 0. A bad status is raised before the result is stored, so
 * slot 0 is not written with a failed value. The code relies on a raise not returning, since the
 * local result may be unset after a failure.
 */
#include "script/runtime/numeric_builtins.h"

#include <cmath>
#include <cstdint>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/vm_errors.h"
#include "script/support/checked_arith.h"

namespace runtime {

namespace {

double doubleArgument(VmState* st)
{
    double value;
    vmArgDouble(st, 1, &value);
    return value;
}

void returnDouble(VmState* st, double value)
{
    vmSetDouble(st, 0, &value);
}

void check(VmState* st, support::MathStatus status)
{
    if (status != support::MATH_OK) vmRaiseMathError(st, status);
}

using MathFunction = support::MathStatus (*)(double, double&);

// Gives the one-argument math functions a common path: fetch, compute, check, store. A function
// added here must set its result whenever it returns MATH_OK.
int applyMath(VmState* st, MathFunction function)
{
    double result;
    check(st, function(doubleArgument(st), result));
    returnDouble(st, result);
    return 0;
}

}  // namespace

int builtinCdbl(VmState* st)
{
    returnDouble(st, doubleArgument(st));
    return 0;
}

int builtinCsng(VmState* st)
{
    float result;
    check(st, support::doubleToSingle(doubleArgument(st), result));
    vmSetSingle(st, 0, result);
    return 0;
}

int builtinCint(VmState* st)
{
    std::int16_t result;
    check(st, support::doubleToInt(doubleArgument(st), result));
    vmSetInt(st, 0, result);
    return 0;
}

int builtinClng(VmState* st)
{
    std::int32_t result;
    check(st, support::doubleToLong(doubleArgument(st), result));
    vmSetLong(st, 0, result);
    return 0;
}

int builtinInt(VmState* st)
{
    // Rounds toward minus infinity, so -2.5 gives -3, while builtinFix cuts the fraction off and
    // gives -2. The result stays a double, so large values cannot overflow.
    returnDouble(st, std::floor(doubleArgument(st)));
    return 0;
}

int builtinFix(VmState* st)
{
    returnDouble(st, support::truncDouble(doubleArgument(st)));
    return 0;
}

int builtinAtn(VmState* st)
{
    return applyMath(st, support::mathAtn);
}
int builtinCos(VmState* st)
{
    return applyMath(st, support::mathCos);
}
int builtinTan(VmState* st)
{
    return applyMath(st, support::mathTan);
}
int builtinSin(VmState* st)
{
    return applyMath(st, support::mathSin);
}
int builtinSqr(VmState* st)
{
    return applyMath(st, support::mathSqr);
}
int builtinExp(VmState* st)
{
    return applyMath(st, support::mathExp);
}
int builtinLog(VmState* st)
{
    return applyMath(st, support::mathLog);
}

int builtinAbsSingle(VmState* st)
{
    float value;
    vmArgSingle(st, 1, &value);
    // Clears the sign bit, so -0 becomes 0 here, unlike in builtinAbsDouble.
    vmSetSingle(st, 0, std::fabs(value));
    return 0;
}

int builtinAbsDouble(VmState* st)
{
    // Only values below zero are negated, so -0 (and a NaN) stay as they are.
    double value = doubleArgument(st);
    returnDouble(st, value < 0 ? -value : value);
    return 0;
}

int builtinAbsLong(VmState* st)
{
    std::int32_t value = vmArgLong(st, 1);
    // -2147483648 has no positive counterpart in 32 bits, and negating it would be undefined
    // behaviour.
    if (value == INT32_MIN) vmRaiseError(st, ERR_OVERFLOW);
    vmSetLong(st, 0, value < 0 ? -value : value);
    return 0;
}

int builtinSgnDouble(VmState* st)
{
    double value = doubleArgument(st);
    // A NaN fails both comparisons and gives 1, whatever its sign.
    vmSetInt(st, 0, value < 0 ? -1 : value == 0 ? 0 : 1);
    return 0;
}

int builtinSgnSingle(VmState* st)
{
    // Decided by the sign bit, so a NaN with its sign set counts as negative.
    float value;
    vmArgSingle(st, 1, &value);
    // Zero is tested first because -0 has its sign bit set and would otherwise give -1.
    vmSetInt(st, 0, value == 0 ? 0 : std::signbit(value) ? -1 : 1);
    return 0;
}

int builtinSgnLong(VmState* st)
{
    std::int32_t value = vmArgLong(st, 1);
    vmSetInt(st, 0, value < 0 ? -1 : value == 0 ? 0 : 1);
    return 0;
}

}  // namespace runtime
