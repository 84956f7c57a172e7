/*
 * Solves the shared cash-flow equation for one unknown and computes depreciation. Present value,
 * future value, payment and number of periods have closed forms; the rate does not, so
 * interestRate and internalRateOfReturn search for it with a secant iteration over
 * computePresentValue and sumDiscountedValues. The compute functions check no arguments; their
 * optional wrappers reject a period count of 0. NaN and infinite results can leave these
 * functions, so the caller has to test for them.
 */
#include "script/runtime/financial.h"

#include <cmath>
#include <vector>

namespace runtime {

namespace {

constexpr double TOLERANCE = 0.00001;
constexpr int IRR_STEPS = 19;
constexpr int RATE_STEPS = 20;

double growth(double rate, double nper)
{
    return std::pow(1 + rate, nper);
}

// A converged rate of exactly -1 makes every discount factor infinite.
std::optional<double> convergedRate(double x)
{
    if (x == -1) return std::nullopt;
    return x;
}

bool hasNegativeAndNonNegative(const double* values, std::size_t n)
{
    bool negative = false, nonNegative = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] < 0)
            negative = true;
        else
            nonNegative = true;
    }
    return negative && nonNegative;
}

}  // namespace

// A due of 0.5 gives 0 here but 1 from dueFlag; NaN gives 1 from both.
double presentValueDueFlag(double due)
{
    return (due >= 1 || due <= -1 || std::isnan(due)) ? 1 : 0;
}

double dueFlag(double due)
{
    return due != 0 ? 1 : 0;
}

double computePresentValue(double rate, double nper, double pmt, double fv, double d)
{
    if (rate == 0) return -(pmt * nper + fv);
    double t = growth(rate, nper);
    return -(fv + pmt * (1 + rate * d) * (t - 1) / rate) / t;
}

double computePayment(double rate, double nper, double pv, double fv, double d)
{
    if (rate == 0) return -(fv + pv) / nper;
    double t = growth(rate, nper);
    double divisor = (t - 1) / rate * (1 + rate * d);
    // Happens when t is 1, as for rate -2 over 2 periods, or when rate is -1 with d 1; the payment
    // is then 0 instead of infinite or NaN.
    if (divisor == 0) return 0;
    return (-pv * t - fv) / divisor;
}

double sumDiscountedValues(double rate, const double* values, std::size_t n)
{
    double sum = 0;
    // Skipping zeros matters at rate -1, where the divisor is 0 and 0 / 0 would turn the whole sum
    // into NaN.
    for (std::size_t i = 0; i < n; ++i)
        if (values[i] != 0) sum += values[i] / growth(rate, static_cast<double>(i + 1));
    return sum;
}

std::optional<double> presentValue(double rate, double nper, double pmt, double fv, double d)
{
    if (nper == 0) return std::nullopt;
    return computePresentValue(rate, nper, pmt, fv, d);
}

std::optional<double> futureValue(double rate, double nper, double pmt, double pv, double d)
{
    if (nper == 0) return std::nullopt;
    if (rate == 0) return -(pmt * nper + pv);
    double t = growth(rate, nper);
    return -(pv * t + pmt * (1 + rate * d) * (t - 1) / rate);
}

std::optional<double> payment(double rate, double nper, double pv, double fv, double d)
{
    if (nper == 0) return std::nullopt;
    return computePayment(rate, nper, pv, fv, d);
}

double periodCount(double rate, double pmt, double pv, double fv, double d)
{
    if (rate == 0) return -(fv + pv) / pmt;
    // From the cash-flow equation: t (pv + P) = P - fv.
    double p = pmt * (1 + rate * d) / rate;
    // For rate 0.1, pmt -100, pv 173.55, fv 0 and d 0, p is -1000 and the quotient 1.21, so the
    // result is 2. A negative quotient gives NaN.
    return std::log((p - fv) / (pv + p)) / std::log(1 + rate);
}

// Walks the balance forward one period at a time. With rate 0.1, nper 2, pv 1000, fv 0 and d 0 the
// payment is -576.19: period 1 splits into -100 and -476.19, and period 2 takes -52.38 interest on
// the 523.81 left.
std::optional<PeriodPayment> periodPayment(double rate, double per, double nper, double pv, double fv, double d)
{
    if (per <= 0 || per > nper) return std::nullopt;
    double pmt = computePayment(rate, nper, pv, fv, d);
    // A payment at the start of period 1 is all principal; interest then
    // accrues on what is left after it.
    PeriodPayment period = d != 0 ? PeriodPayment{0, pmt} : PeriodPayment{-pv * rate, pmt + pv * rate};
    double balance = pv + period.principal;
    // A fractional per counts as the whole period below it, and one below 1 as period 1.
    for (double k = 2; k <= per; ++k) {
        period = {-rate * balance, pmt + rate * balance};
        balance += period.principal;
    }
    return period;
}

std::optional<double> interestRate(double nper, double pmt, double pv, double fv, double d, double guess)
{
    if (nper <= 0) return std::nullopt;
    auto g = [&](double x) { return computePresentValue(x, nper, pmt, fv, d); };
    // At rate 0 the payments and the final value are worth pmt nper + fv;
    // when that outweighs pv the rate is above 0.
    const bool paymentsDominate = std::fabs(pmt * nper + fv) >= std::fabs(pv);
    double x0 = guess, x1 = guess + 0.01;
    double fa = g(x0);
    bool stuck = false;
    for (int step = 0; step < RATE_STEPS; ++step) {
        double fprev = fa;
        fa = g(x1);
        if (std::fabs(fa - pv) < TOLERANCE) return convergedRate(x1);
        double x2;
        if (fa == fprev) {
            x2 = 0;
            stuck = true;
        } else {
            x2 = ((pv - fprev) * x1 + (fa - pv) * x0) / (fa - fprev);
        }
        // Keep whichever old point lies nearer the new estimate: from 0.10 and 0.11, an x2 of 0.25
        // drops 0.10, an x2 of 0.04 keeps it.
        if (std::fabs(x0 - x2) > std::fabs(x1 - x2)) x0 = x1;
        x1 = x2;
        // Keep the rate on the side of 0 that the flows call for.
        const double sign = paymentsDominate ? 1 : -1;
        if (sign * x2 < 0 && !stuck) {
            x0 = 0.1 * x2;
            x1 = 0.01 * x2;
        }
        if (sign * x1 > 0 && stuck) {
            x0 = 0.1 * x1;
            x1 = 0.01 * x1;
        }
    }
    return std::nullopt;
}

std::optional<double> internalRateOfReturn(const double* values, std::size_t n, double guess)
{
    if (!hasNegativeAndNonNegative(values, n)) return 0.0;
    // The loop tests x1 first, so even an exact guess takes a second step: for {-100, 110} and 0.1
    // it tries 0.11, and the secant then leads back to 0.1.
    double x0 = guess, x1 = guess + 0.01;
    double fa = sumDiscountedValues(x0, values, n);
    for (int step = 0; step < IRR_STEPS; ++step) {
        // fprev is the value at the previous x1, also when x0 was kept.
        double fprev = fa;
        fa = sumDiscountedValues(x1, values, n);
        if (std::fabs(fa) < TOLERANCE) return convergedRate(x1);
        if (fa == fprev) return std::nullopt;  // the secant has no slope
        double x2 = (fa * x0 - fprev * x1) / (fa - fprev);
        if (std::fabs(x0 - x2) > std::fabs(x1 - x2)) x0 = x1;
        x1 = x2;
    }
    return std::nullopt;
}

// For {-100, 60, 70} with both rates 0.1, gained is -136, the inflows compounded to the last flow,
// and paid is -100, the outflows discounted to the first, so the result is 1.36^(1/2) - 1, about
// 0.166.
double modifiedInternalRate(const double* values, std::size_t n, double finance, double reinvest)
{
    if (!hasNegativeAndNonNegative(values, n)) return 0;
    // The inflows (negative values as 0) and the outflows (the others as 0).
    std::vector<double> inflows(values, values + n), outflows(values, values + n);
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] < 0)
            inflows[i] = 0;
        else
            outflows[i] = 0;
    }
    const double count = static_cast<double>(n);
    double gained = -sumDiscountedValues(reinvest, inflows.data(), n) * growth(reinvest, count);
    double paid = sumDiscountedValues(finance, outflows.data(), n) * (1 + finance);
    // The sign check above guarantees at least two values, so count - 1 is not 0.
    return std::pow(gained / paid, 1 / (count - 1)) - 1;
}

std::optional<double> straightLineDepreciation(double cost, double salvage, double life)
{
    if (life == 0) return std::nullopt;
    return (cost - salvage) / life;
}

std::optional<double> sumOfYearsDepreciation(double cost, double salvage, double life, double period)
{
    if (period <= 0 || period > life) return std::nullopt;
    return (cost - salvage) * (life + 1 - period) / (life * (life + 1) / 2);
}

std::optional<double> doubleDecliningDepreciation(double cost, double salvage, double life, double period)
{
    if (cost <= 0) return 0.0;
    if (period > life || life < 0 || period <= 0) return std::nullopt;
    const double periods = std::ceil(period);
    double accumulated = 0, depreciation = 0;
    for (double k = 1; k <= periods; ++k) {
        depreciation = 2 * (cost - accumulated) / life;
        // For cost 1000, salvage 100 and life 3, periods 1 and 2 take 666.67 and 222.22; period 3
        // would take 74.07 but is held to 11.11.
        if (cost - (accumulated + depreciation) < salvage) {
            // This period brings the value down to the salvage; nothing is
            // left for the periods after it.
            return k == periods ? cost - accumulated - salvage : 0.0;
        }
        accumulated += depreciation;
    }
    return depreciation;
}

}  // namespace runtime
