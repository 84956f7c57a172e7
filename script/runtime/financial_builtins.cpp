/*
 * Connects the financial computations to the slots of a VmState: each built-in reads its arguments
 * from slot 1 up, turns a due argument into a flag where it has one, runs one computation and
 * hands the outcome to returnResult, which stores it in slot 0 or raises an error. Cash-flow
 * arrays are first copied into a fixed buffer by cashFlowsArg. The checks rely on vmRaiseError not
 * returning, since the code after them uses the values they guard.
 */
#include "script/runtime/financial_builtins.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/byte_codec.h"
#include "script/runtime/array_values.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/financial.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

namespace {

constexpr unsigned ERR_TOO_MANY_DIMENSIONS = 801;
constexpr std::uint32_t MAX_CASH_FLOWS = 29;

struct CashFlows {
    double values[MAX_CASH_FLOWS];
    std::size_t count;
};

double arg(VmState* st, int index)
{
    double value;
    vmArgDouble(st, index, &value);
    return value;
}

// The elements of the Double array in slot `index`: no array or more than
// one dimension is error 801, a count outside 1..29 error 9.
CashFlows cashFlowsArg(VmState* st, int index)
{
    std::uint16_t handle = static_cast<std::uint16_t>(vmArgInt(st, index));
    if (handle == 0) vmRaiseError(st, ERR_TOO_MANY_DIMENSIONS);
    LockedArray array(st, handle);
    if (arrayDimensions(array.header()) > 1) vmRaiseError(st, ERR_TOO_MANY_DIMENSIONS);
    std::uint32_t count = arrayElementCount(array.header());
    // This bound protects the fixed buffer: a 30th element would be written past the end of
    // values.
    if (count < 1 || count > MAX_CASH_FLOWS) vmRaiseError(st, ERR_SUBSCRIPT);
    CashFlows flows{};
    flows.count = count;
    // Elements are 8 bytes each, so the one at index 3 starts at byte 24.
    for (std::uint32_t i = 0; i < count; ++i) flows.values[i] = platform::getDouble(array.at(8 * i, 8));
    return flows;
}

// Nothing (bad arguments, no convergence) and results that are no number
// are illegal calls; an infinite result is an overflow.
int returnResult(VmState* st, std::optional<double> value)
{
    // NaN has to be caught here, since std::isinf is false for it and it would be stored as a
    // result.
    if (!value || std::isnan(*value)) vmRaiseError(st, ERR_ILLEGAL_CALL);
    if (std::isinf(*value)) vmRaiseError(st, ERR_OVERFLOW);
    vmSetDouble(st, 0, &*value);
    return 0;
}

// Runs the same computation for IPMT and PPMT and picks one half, so both follow the same split of
// the payment.
std::optional<double> periodPart(VmState* st, bool interest)
{
    std::optional<PeriodPayment> period =
        periodPayment(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), arg(st, 5), dueFlag(arg(st, 6)));
    if (!period) return std::nullopt;
    return interest ? period->interest : period->principal;
}

}  // namespace

int builtinPV(VmState* st)
{
    // PV alone uses presentValueDueFlag, so a due of 0.5 means payments at the end here and at the
    // start in FV.
    return returnResult(st,
                        presentValue(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), presentValueDueFlag(arg(st, 5))));
}

int builtinFV(VmState* st)
{
    return returnResult(st, futureValue(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), dueFlag(arg(st, 5))));
}

int builtinPMT(VmState* st)
{
    return returnResult(st, payment(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), dueFlag(arg(st, 5))));
}

int builtinNPER(VmState* st)
{
    return returnResult(st, periodCount(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), dueFlag(arg(st, 5))));
}

int builtinIPMT(VmState* st)
{
    return returnResult(st, periodPart(st, true));
}

int builtinPPMT(VmState* st)
{
    return returnResult(st, periodPart(st, false));
}

int builtinRATE(VmState* st)
{
    return returnResult(st,
                        interestRate(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4), dueFlag(arg(st, 5)), arg(st, 6)));
}

int builtinNPV(VmState* st)
{
    double rate = arg(st, 1);
    CashFlows flows = cashFlowsArg(st, 2);
    // The first flow is already discounted by one period: at rate 0.1, {-100, 121} gives -90.91 +
    // 100 = 9.09.
    return returnResult(st, sumDiscountedValues(rate, flows.values, flows.count));
}

int builtinIRR(VmState* st)
{
    // Without a guess the search starts at 10 %.
    constexpr double DEFAULT_GUESS = 0.1;
    CashFlows flows = cashFlowsArg(st, 1);
    // Slot 2 is read only when the call passed it.
    double guess = vmArgCount(st) >= 2 ? arg(st, 2) : DEFAULT_GUESS;
    return returnResult(st, internalRateOfReturn(flows.values, flows.count, guess));
}

int builtinMIRR(VmState* st)
{
    CashFlows flows = cashFlowsArg(st, 1);
    return returnResult(st, modifiedInternalRate(flows.values, flows.count, arg(st, 2), arg(st, 3)));
}

int builtinSLN(VmState* st)
{
    return returnResult(st, straightLineDepreciation(arg(st, 1), arg(st, 2), arg(st, 3)));
}

int builtinSYD(VmState* st)
{
    return returnResult(st, sumOfYearsDepreciation(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4)));
}

int builtinDDB(VmState* st)
{
    return returnResult(st, doubleDecliningDepreciation(arg(st, 1), arg(st, 2), arg(st, 3), arg(st, 4)));
}

}  // namespace runtime
