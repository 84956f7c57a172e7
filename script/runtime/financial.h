// The annuity, cash-flow and depreciation computations behind the financial
// built-ins. They share one cash-flow equation, with t = (1 + rate)^nper and
// the due flag d (0: payments at the end of each period, 1: at the start):
//   pv t + pmt (1 + rate d) (t - 1) / rate + fv = 0, for rate 0 pv + pmt nper + fv = 0.
// Nothing here raises: a result of nothing is an illegal function call
// (bad arguments, or an iteration that does not converge).
#pragma once

#include <cstddef>
#include <optional>

namespace runtime {

// The due flag of PV (the payments are due at the start only for a due of
// magnitude 1 or more) and of the other annuity functions (any non-zero due).
double presentValueDueFlag(double due);
double dueFlag(double due);

double computePresentValue(double rate, double nper, double pmt, double fv, double d);
double computePayment(double rate, double nper, double pv, double fv, double d);
// The sum over i = 1..n of values[i - 1] / (1 + rate)^i.
double sumDiscountedValues(double rate, const double* values, std::size_t n);

std::optional<double> presentValue(double rate, double nper, double pmt, double fv, double d);
std::optional<double> futureValue(double rate, double nper, double pmt, double pv, double d);
std::optional<double> payment(double rate, double nper, double pv, double fv, double d);
double periodCount(double rate, double pmt, double pv, double fv, double d);

struct PeriodPayment {
    double interest;
    double principal;
};
// The interest and principal parts of the payment of period `per`.
std::optional<PeriodPayment> periodPayment(double rate, double per, double nper, double pv, double fv, double d);

std::optional<double> interestRate(double nper, double pmt, double pv, double fv, double d, double guess);
std::optional<double> internalRateOfReturn(const double* values, std::size_t n, double guess);
double modifiedInternalRate(const double* values, std::size_t n, double finance, double reinvest);

std::optional<double> straightLineDepreciation(double cost, double salvage, double life);
std::optional<double> sumOfYearsDepreciation(double cost, double salvage, double life, double period);
std::optional<double> doubleDecliningDepreciation(double cost, double salvage, double life, double period);

}  // namespace runtime
