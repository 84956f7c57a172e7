#include "script/runtime/financial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace runtime;

TEST(Annuities, ValuesAtZeroAndNonZeroRates)
{
    EXPECT_EQ(*presentValue(0, 10, -100, 0, 0), 1000);
    EXPECT_NEAR(*futureValue(0.1, 2, -100, 0, 0), 210, 1e-9);
    EXPECT_EQ(*futureValue(0, 10, -100, 500, 0), 500);
    EXPECT_EQ(*payment(0, 10, 1000, 0, 0), -100);
    EXPECT_DOUBLE_EQ(periodCount(0.1, -200, 1000, 0, 0), std::log(2) / std::log(1.1));
    EXPECT_EQ(periodCount(0, -100, 1000, 100, 0), 11);
    // Payments at the start of each period are worth one period's interest more.
    EXPECT_NEAR(*presentValue(0.1, 1, -110, 0, 1), 110, 1e-9);
    EXPECT_NEAR(*futureValue(0.1, 1, -100, 0, 1), 110, 1e-9);
    EXPECT_EQ(computePayment(0.1, 0, 100, 0, 0), 0) << "no divisor";
}

TEST(Annuities, TheFunctionsSolveOneEquation)
{
    // Each function solved for its quantity gives back the values the others
    // were computed from, at the end and at the start of the periods.
    for (double d : {0.0, 1.0}) {
        const double rate = 0.0075, nper = 48, pv = 12000, fv = -1500;
        double pmt = *payment(rate, nper, pv, fv, d);
        EXPECT_NEAR(*presentValue(rate, nper, pmt, fv, d), pv, 1e-8) << d;
        EXPECT_NEAR(*futureValue(rate, nper, pmt, pv, d), fv, 1e-8) << d;
        EXPECT_NEAR(periodCount(rate, pmt, pv, fv, d), nper, 1e-9) << d;
        // Near a zero rate the count joins the one at rate 0.
        double flat = *payment(0, nper, pv, fv, d);
        EXPECT_NEAR(periodCount(1e-9, flat, pv, fv, d), periodCount(0, flat, pv, fv, d), 1e-3) << d;
        std::optional<double> r = interestRate(nper, pmt, pv, fv, d, 0.01);
        ASSERT_TRUE(r.has_value()) << d;
        EXPECT_NEAR(*r, rate, 1e-6) << d;
    }
}

TEST(Annuities, RatesBelowZeroAndNoRateAtAll)
{
    // Twelve payments of 50 for a loan of 1000 pay back less than it.
    std::optional<double> r = interestRate(12, -50, 1000, 0, 0, 0.1);
    ASSERT_TRUE(r);
    EXPECT_LT(*r, 0);
    EXPECT_NEAR(computePresentValue(*r, 12, -50, 0, 0), 1000, 1e-4);
    // Receiving 100 now and 100 later balances at no rate.
    EXPECT_FALSE(interestRate(10, 0, 100, 100, 0, 0.1));
}

TEST(Annuities, DueFlags)
{
    EXPECT_EQ(presentValueDueFlag(0.5), 0);
    EXPECT_EQ(presentValueDueFlag(-0.5), 0);
    EXPECT_EQ(presentValueDueFlag(1), 1);
    EXPECT_EQ(presentValueDueFlag(-2), 1);
    EXPECT_EQ(presentValueDueFlag(NAN), 1);
    EXPECT_EQ(dueFlag(0.5), 1);
    EXPECT_EQ(dueFlag(-0.5), 1);
    EXPECT_EQ(dueFlag(0), 0);
    EXPECT_EQ(dueFlag(NAN), 1);
}

TEST(Annuities, ZeroPeriodsAreRefused)
{
    EXPECT_FALSE(presentValue(0.1, 0, -100, 0, 0));
    EXPECT_FALSE(futureValue(0.1, 0, -100, 0, 0));
    EXPECT_FALSE(payment(0.1, 0, 100, 0, 0));
    EXPECT_FALSE(interestRate(0, -100, 1000, 0, 0, 0.1));
    EXPECT_FALSE(interestRate(-1, -100, 1000, 0, 0, 0.1));
}

TEST(Annuities, InterestAndPrincipalOfAPeriod)
{
    PeriodPayment first = *periodPayment(0.1, 1, 2, 1000, 0, 0);
    EXPECT_DOUBLE_EQ(first.interest, -100);
    const double pmt = computePayment(0.1, 2, 1000, 0, 0);
    EXPECT_DOUBLE_EQ(first.principal, pmt + 100);
    for (double d : {0.0, 1.0}) {
        // Over the whole term the parts add up to the payments, and the
        // principal paid is the loan less what remains.
        const double rate = 0.01, nper = 12, pv = 5000, fv = -500;
        double payments = computePayment(rate, nper, pv, fv, d), principal = 0;
        for (double per = 1; per <= nper; ++per) {
            PeriodPayment p = *periodPayment(rate, per, nper, pv, fv, d);
            EXPECT_NEAR(p.interest + p.principal, payments, 1e-9) << d << " " << per;
            principal += p.principal;
        }
        double remaining = -fv / (d != 0 ? 1 + rate : 1);  // what the last payment leaves, before its interest
        EXPECT_NEAR(pv + principal, remaining, 1e-8) << d;
    }
    EXPECT_EQ(periodPayment(0.1, 1, 2, 1000, 0, 1)->interest, 0);
    EXPECT_FALSE(periodPayment(0.1, 0, 2, 1000, 0, 0));
    EXPECT_FALSE(periodPayment(0.1, 3, 2, 1000, 0, 0));
    EXPECT_FALSE(periodPayment(0.1, -1, 2, 1000, 0, 0));
}

TEST(CashFlows, DiscountedSums)
{
    const double one[] = {110};
    EXPECT_DOUBLE_EQ(sumDiscountedValues(0.1, one, 1), 100);
    const double withZeros[] = {0, 121, 0};
    EXPECT_DOUBLE_EQ(sumDiscountedValues(0.1, withZeros, 3), 100);
    // A zero flow adds nothing even where its discount factor is infinite.
    const double zeroAtMinusOne[] = {0};
    EXPECT_EQ(sumDiscountedValues(-1, zeroAtMinusOne, 1), 0);
}

TEST(CashFlows, InternalRates)
{
    const double simple[] = {-100, 110};
    std::optional<double> r = internalRateOfReturn(simple, 2, 0);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, 0.1, 1e-6);
    const double project[] = {-70000, 12000, 15000, 18000, 21000, 26000};
    r = internalRateOfReturn(project, 6, 0.1);
    ASSERT_TRUE(r);
    EXPECT_NEAR(sumDiscountedValues(*r, project, 6), 0, 1e-5);
    const double allPositive[] = {100, 110};
    EXPECT_EQ(internalRateOfReturn(allPositive, 2, 0), 0.0);
    const double allNegative[] = {-100, -110};
    EXPECT_EQ(internalRateOfReturn(allNegative, 2, 0), 0.0);
    // -u (100 - 300 u + 250 u^2) with u = 1 / (1 + rate) is 0 for no rate.
    const double noRoot[] = {-100, 300, -250};
    EXPECT_FALSE(internalRateOfReturn(noRoot, 3, 0.1));
}

TEST(CashFlows, ModifiedInternalRate)
{
    const double flows[] = {-1000, 500, 600};
    // Inflows reinvested at 10 % grow to 500 x 1.1 + 600 = 1150 after two
    // periods; the outflow is paid at the start: (1150 / 1000)^(1/2) - 1.
    EXPECT_DOUBLE_EQ(modifiedInternalRate(flows, 3, 0.05, 0.1), std::sqrt(1.15) - 1);
    const double allPositive[] = {1, 2, 3};
    EXPECT_EQ(modifiedInternalRate(allPositive, 3, 0.05, 0.1), 0);
}

TEST(Depreciation, Schedules)
{
    EXPECT_EQ(*straightLineDepreciation(1000, 100, 9), 100);
    EXPECT_FALSE(straightLineDepreciation(1000, 100, 0));
    EXPECT_EQ(*sumOfYearsDepreciation(1000, 100, 9, 1), 180);
    EXPECT_EQ(*sumOfYearsDepreciation(1000, 100, 9, 9), 20);
    EXPECT_FALSE(sumOfYearsDepreciation(1000, 100, 9, 0));
    EXPECT_FALSE(sumOfYearsDepreciation(1000, 100, 9, 10));

    struct Case {
        double cost, salvage, life, period, expected;
    } ddb[] = {
        {1000, 100, 5, 1, 400},  {1000, 100, 5, 1.5, 240}, {1000, 100, 5, 2, 240}, {1000, 100, 5, 3, 144},
        {1000, 100, 5, 4, 86.4}, {1000, 100, 5, 5, 29.6},  // down to the salvage
        {1000, 900, 5, 1, 100},  {1000, 900, 5, 2, 0},     {0, 100, 5, 9, 0},      {-5, 0, -1, -1, 0},
    };
    for (const Case& c : ddb) {
        std::optional<double> r = doubleDecliningDepreciation(c.cost, c.salvage, c.life, c.period);
        ASSERT_TRUE(r) << c.period;
        EXPECT_NEAR(*r, c.expected, 1e-9) << c.cost << " " << c.salvage << " " << c.life << " " << c.period;
    }
    EXPECT_FALSE(doubleDecliningDepreciation(1000, 100, 5, 6));
    EXPECT_FALSE(doubleDecliningDepreciation(1000, 100, -1, -2));
    EXPECT_FALSE(doubleDecliningDepreciation(1000, 100, 5, 0));
}

}  // namespace
