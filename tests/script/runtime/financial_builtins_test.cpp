/*
 * Checks that the financial routines, called by number through the script interface, read their
 * arguments in the right order and turn failures into error numbers. callBuiltin runs a routine on
 * the fixture's host and returns its error and real result, which the tests compare with figures
 * that can be worked out by hand. Plain numeric arguments come from doubles, cash flows from
 * arrayArg.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtin_call.h"

namespace {

using namespace testing_support;

// Two numbers, DDB and DDB_2, are both checked as double declining depreciation.
constexpr unsigned DDB = 302, PV = 307, SLN = 336, SYD = 337, DDB_2 = 338, NPV = 339, IRR = 340, PMT = 341, NPER = 342,
                   FV = 343, MIRR = 344, IPMT = 357, PPMT = 358, RATE = 359;

// Keeps the order of the values, so a table row reads like the argument list of the routine.
std::vector<BuiltinArg> doubles(std::initializer_list<double> values)
{
    std::vector<BuiltinArg> args;
    for (double v : values) args.push_back(doubleArg(v));
    return args;
}

class FinancialBuiltins : public ::testing::Test {
protected:
    TestHost host;
};

TEST_F(FinancialBuiltins, RoutinesReadTheirArgumentsInOrder)
{
    // The figures can be followed by hand: SYD is 900 x 9 / 45 = 180, and DDB takes 2/5 of 1000 =
    // 400. Period 1.5 counts as the second, 2/5 of the remaining 600 = 240. PV and PMT differ on a
    // due flag of 0.5: PV treats it as 0, so 110 / 1.1 = 100, while PMT treats it as set.
    struct Case {
        unsigned routine;
        std::vector<BuiltinArg> args;
        double expected;
    } cases[] = {
        {PV, doubles({0, 10, -100, 0, 0}), 1000},
        {PV, doubles({0.1, 1, -110, 0, 0.5}), 100},  // due 0.5: at the end
        {FV, doubles({0.1, 2, -100, 0, 0}), 210},
        {PMT, doubles({0, 10, 1000, 0, 0}), -100},
        {PMT, doubles({0.1, 1, 110, 0, 0.5}), -110},  // due 0.5: at the start, before any interest
        {NPER, doubles({0.1, -200, 1000, 0, 0}), std::log(2) / std::log(1.1)},
        {IPMT, doubles({0.1, 1, 2, 1000, 0, 0}), -100},
        {IPMT, doubles({0.1, 1, 2, 1000, 0, 1}), 0},
        {PPMT, doubles({0, 2, 4, 1000, 0, 0}), -250},
        {SLN, doubles({1000, 100, 9}), 100},
        {SYD, doubles({1000, 100, 9, 1}), 180},
        {DDB, doubles({1000, 100, 5, 1}), 400},
        {DDB_2, doubles({1000, 100, 5, 1.5}), 240},
    };
    for (const Case& c : cases) {
        BuiltinResult r = callBuiltin(host, c.routine, c.args);
        ASSERT_EQ(r.error, 0u) << c.routine;
        EXPECT_NEAR(r.real, c.expected, 1e-9) << c.routine;
    }
    BuiltinResult r = callBuiltin(host, RATE, doubles({10, -100, 700, 0, 0, 0.1}));
    ASSERT_EQ(r.error, 0u);
    // The rate has no simple closed form, so it is checked by putting it back into PV, which must
    // return the 700 it was solved for.
    double pv = callBuiltin(host, PV, doubles({r.real, 10, -100, 0, 0})).real;
    EXPECT_NEAR(pv, 700, 1e-4);
}

TEST_F(FinancialBuiltins, BadArgumentsAreIllegalCalls)
{
    // The rows have no periods or no life, a period outside 1 to the last, or, for NPER, a payment
    // of 100 against 200 of interest.
    const std::pair<unsigned, std::vector<BuiltinArg>> cases[] = {
        {PV, doubles({0.1, 0, -100, 0, 0})},      {FV, doubles({0.1, 0, -100, 0, 0})},
        {PMT, doubles({0.1, 0, 1000, 0, 0})},     {RATE, doubles({0, -100, 1000, 0, 0, 0.1})},
        {IPMT, doubles({0.1, 0, 2, 1000, 0, 0})}, {PPMT, doubles({0.1, 3, 2, 1000, 0, 0})},
        {SLN, doubles({1000, 100, 0})},           {SYD, doubles({1000, 100, 9, 10})},
        {DDB, doubles({1000, 100, 5, 6})},        {NPER, doubles({0.1, -100, 2000, 0, 0})},  // never paid off
    };
    for (const auto& [routine, args] : cases) EXPECT_EQ(callBuiltin(host, routine, args).error, 5u) << routine;
    // A rate of -1 leaves nothing of the future.
    EXPECT_EQ(callBuiltin(host, PV, doubles({-1, 2, 0, 100, 0})).error, 6u);
}

TEST_F(FinancialBuiltins, CashFlowArrays)
{
    BuiltinResult r = callBuiltin(host, NPV, {doubleArg(0.1), arrayArg({110})});
    ASSERT_EQ(r.error, 0u);
    EXPECT_DOUBLE_EQ(r.real, 100);
    r = callBuiltin(host, IRR, {arrayArg({-100, 110}), doubleArg(0)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_NEAR(r.real, 0.1, 1e-6);
    r = callBuiltin(host, IRR, {arrayArg({-100, 110})});
    ASSERT_EQ(r.error, 0u) << "no guess";
    EXPECT_NEAR(r.real, 0.1, 1e-6);
    // Flows that never change sign have no internal rate; the routine answers 0 without an error.
    r = callBuiltin(host, IRR, {arrayArg({100, 110}), doubleArg(0)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, 0);
    // The last argument is the reinvestment rate. With the two rates swapped the inflows would
    // grow to 1125, not 1150.
    r = callBuiltin(host, MIRR, {arrayArg({-1000, 500, 600}), doubleArg(0.05), doubleArg(0.1)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_DOUBLE_EQ(r.real, std::sqrt(1.15) - 1);

    // 29 flows are accepted and 30 give error 9. At rate 0 nothing is discounted, so the sum shows
    // that all 29 were read.
    const std::vector<double> thirty(30, 1.0), twentyNine(29, 1.0);
    EXPECT_EQ(callBuiltin(host, NPV, {doubleArg(0), arrayArg(twentyNine)}).real, 29);
    struct Bad {
        BuiltinArg values;
        std::uint32_t error;
    } bad[] = {
        {noArray(), 801},
        {arrayArg({1, 2}, 2), 801},
        {arrayArg(thirty), 9},
        {arrayArg({}), 9},
    };
    // The array is the second argument of NPV but the first of IRR and MIRR, so each bad one is
    // tried in all three.
    for (const Bad& b : bad) {
        EXPECT_EQ(callBuiltin(host, NPV, {doubleArg(0.1), b.values}).error, b.error);
        EXPECT_EQ(callBuiltin(host, IRR, {b.values, doubleArg(0.1)}).error, b.error);
        EXPECT_EQ(callBuiltin(host, MIRR, {b.values, doubleArg(0.1), doubleArg(0.1)}).error, b.error);
    }
}

}  // namespace
