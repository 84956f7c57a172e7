/*
 * Calls the date and time builtins by routine number through callBuiltin and checks the returned
 * error code and value, so argument conversion is tested along with the calendar arithmetic.
 * Serials and differences come back in the real field, calendar and clock parts in the integer
 * field. The fixture freezes the clock before a test and releases it afterwards, which keeps
 * results that depend on the current date stable. Error 5 marks a bad value or interval, while 13
 * marks unreadable date text in the add, part and difference routines.
 */
#include <gtest/gtest.h>

#include "builtin_call.h"
#include "platform/clock.h"
#include "script/runtime/date_serial.h"

namespace {

using namespace testing_support;
using runtime::DAYS_PER_SECOND;
using runtime::daySerial;

// These numbers select the routine in callBuiltin. HOUR to WEEKDAY must stay consecutive, because
// PartsOfASerial loops from the first to the last.
constexpr unsigned NOW = 265, DATE_SERIAL = 266, TIME_SERIAL = 267, HOUR = 268, MINUTE = 269, SECOND = 270, DAY = 271,
                   MONTH = 272, YEAR = 273, WEEKDAY = 274, DATE_VALUE = 275, TIME_VALUE = 276, DATE_ADD_TEXT = 348,
                   DATE_ADD = 349, DATE_PART = 351, DATE_PART_TEXT = 352, DATE_DIFF = 353, DATE_DIFF_TEXT_DATE = 354,
                   DATE_DIFF_DATE_TEXT = 355, DATE_DIFF_TEXT_TEXT = 356;

class DateBuiltins : public ::testing::Test {
protected:
    void SetUp() override { platform::setClockOverride({2024, 6, 15, 0, 9, 30, 15, 990}); }
    // The override is held by the platform layer, not by this object, so it would outlive the test
    // if it were not cleared here.
    void TearDown() override { platform::clearClockOverride(); }
    TestHost host;
};

TEST_F(DateBuiltins, NowReadsTheClock)
{
    BuiltinResult r = callBuiltin(host, NOW, {});
    ASSERT_EQ(r.error, 0u);
    // 9:30:15 is 34215 seconds, added to the day number as a fraction of a day. The 990 at the end
    // of the clock setting must not show up in the result.
    EXPECT_DOUBLE_EQ(r.real, daySerial(2024, 6, 15) + (9 * 3600 + 30 * 60 + 15) * DAYS_PER_SECOND);
}

TEST_F(DateBuiltins, SerialsFromParts)
{
    // Year 95 is read as 1995, whose first day is serial 34700.
    BuiltinResult r = callBuiltin(host, DATE_SERIAL, {intArg(95), intArg(1), intArg(1)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, 34700.0);
    // Day 0 of March is the last day of February, the 29th in leap year 1996.
    r = callBuiltin(host, DATE_SERIAL, {intArg(1996), intArg(3), intArg(0)});
    EXPECT_EQ(r.real, daySerial(1996, 2, 29));
    // The negative second borrows from the minutes: 5 * 60 - 60 leaves 240 seconds.
    r = callBuiltin(host, TIME_SERIAL, {intArg(0), intArg(5), intArg(-60)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, 240 * DAYS_PER_SECOND);
}

TEST_F(DateBuiltins, PartsOfASerial)
{
    // Saturday 5 August 1995 at 18:07:09. Weekdays count from Sunday as 1, so the expected weekday
    // is 7.
    const double serial = daySerial(1995, 8, 5) + (18 * 3600 + 7 * 60 + 9) * DAYS_PER_SECOND;
    struct Case {
        unsigned routine;
        int expected;
    } cases[] = {{HOUR, 18}, {MINUTE, 7}, {SECOND, 9}, {DAY, 5}, {MONTH, 8}, {YEAR, 1995}, {WEEKDAY, 7}};
    for (const Case& c : cases) {
        BuiltinResult r = callBuiltin(host, c.routine, {doubleArg(serial)});
        ASSERT_EQ(r.error, 0u) << c.routine;
        EXPECT_EQ(r.integer, c.expected) << c.routine;
    }
    // Day 0 is Saturday 30 December 1899, and the day before it must come out as a Friday, not as
    // a negative or zero weekday.
    EXPECT_EQ(callBuiltin(host, WEEKDAY, {doubleArg(0)}).integer, 7);
    EXPECT_EQ(callBuiltin(host, WEEKDAY, {doubleArg(-1)}).integer, 6);
    // The time rounds to 86400 seconds and is reported as hour 24 instead of carrying into the
    // next day.
    EXPECT_EQ(callBuiltin(host, HOUR, {doubleArg(0.999999999)}).integer, 24);
    for (unsigned routine = HOUR; routine <= WEEKDAY; ++routine) {
        // 2958465 is 31 December 9999 and -657434 is 1 January 100. One day beyond either end is
        // refused by the time routines too, although the time of day alone would be computable.
        EXPECT_EQ(callBuiltin(host, routine, {doubleArg(2958465 + 1)}).error, 5u) << routine;
        EXPECT_EQ(callBuiltin(host, routine, {doubleArg(-657434 - 1)}).error, 5u) << routine;
    }
}

TEST_F(DateBuiltins, DateValueAndTimeValue)
{
    BuiltinResult r = callBuiltin(host, DATE_VALUE, {textArg("Jan 5, 1995 10:30 PM")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, daySerial(1995, 1, 5)) << "the time is dropped";
    r = callBuiltin(host, DATE_VALUE, {textArg("5 Jan")});
    EXPECT_EQ(r.real, daySerial(2024, 1, 5)) << "the current year";
    // Day 0 is accepted in text and steps back to the last day of the previous month.
    r = callBuiltin(host, DATE_VALUE, {textArg("1/0/95")});
    EXPECT_EQ(r.real, daySerial(1994, 12, 31));
    r = callBuiltin(host, DATE_VALUE, {textArg("10:30")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, 0.0) << "a time alone is day 0";

    r = callBuiltin(host, TIME_VALUE, {textArg("1/2/95 6:00 PM")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_DOUBLE_EQ(r.real, 0.75);
    r = callBuiltin(host, TIME_VALUE, {textArg("1/2/95")});
    EXPECT_EQ(r.real, 0.0);

    // TIME_VALUE drops the date but still validates it, so 29 February 1995 fails there as well.
    // Both routines report 5 for bad text, unlike the 13 of the add, part and difference routines.
    for (unsigned routine : {DATE_VALUE, TIME_VALUE}) {
        EXPECT_EQ(callBuiltin(host, routine, {textArg("2/29/95")}).error, 5u);
        EXPECT_EQ(callBuiltin(host, routine, {textArg("")}).error, 5u);
    }
}

TEST_F(DateBuiltins, DateAddForms)
{
    const double jan31 = daySerial(1995, 1, 31);
    // February 1995 has no 31st, so the day is clamped to the 28th instead of spilling into March.
    BuiltinResult r = callBuiltin(host, DATE_ADD, {textArg("m"), intArg(1), doubleArg(jan31)});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.real, daySerial(1995, 2, 28));
    r = callBuiltin(host, DATE_ADD, {textArg("h"), intArg(36), doubleArg(0)});
    EXPECT_DOUBLE_EQ(r.real, 1.5);
    // 29 February 1996 plus a year is clamped to the 28th, and 6:00 PM stays as 18 / 24 = 0.75.
    r = callBuiltin(host, DATE_ADD_TEXT, {textArg("yyyy"), intArg(1), textArg("2/29/96 6:00 PM")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_DOUBLE_EQ(r.real, daySerial(1997, 2, 28) + 0.75) << "the text's time is kept";
    r = callBuiltin(host, DATE_ADD_TEXT, {textArg("n"), intArg(30), textArg("10:00")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_DOUBLE_EQ(r.real, 10.5 / 24) << "a time alone is a time on day 0";

    EXPECT_EQ(callBuiltin(host, DATE_ADD, {textArg("hh"), intArg(1), doubleArg(0)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_ADD, {textArg("yy"), intArg(1), doubleArg(0)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_ADD, {textArg("m"), intArg(1), doubleArg(2958466)}).error, 5u);
    // The next three calls fix the order of checks: bad text gives 13 even when the interval is
    // bad too, and a bad interval gives 5 once the text has been read.
    EXPECT_EQ(callBuiltin(host, DATE_ADD_TEXT, {textArg("d"), intArg(1), textArg("2/30/95")}).error, 13u);
    EXPECT_EQ(callBuiltin(host, DATE_ADD_TEXT, {textArg("hh"), intArg(1), textArg("2/30/95")}).error, 13u)
        << "the text is read before the interval";
    EXPECT_EQ(callBuiltin(host, DATE_ADD_TEXT, {textArg("hh"), intArg(1), textArg("2/3/95")}).error, 5u);
}

TEST_F(DateBuiltins, DatePartForms)
{
    BuiltinResult r = callBuiltin(host, DATE_PART, {textArg("y"), doubleArg(daySerial(1996, 12, 31))});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.integer, 366);
    r = callBuiltin(host, DATE_PART_TEXT, {textArg("q"), textArg("August 5, 1995")});
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.integer, 3);
    // 1e7 lies above the last valid day 2958465, so it has no calendar parts.
    EXPECT_EQ(callBuiltin(host, DATE_PART, {textArg("d"), doubleArg(1e7)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_PART, {textArg("x"), doubleArg(0)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_PART_TEXT, {textArg("x"), textArg("x")}).error, 13u);
}

TEST_F(DateBuiltins, DateDiffFormsReadTheirDatesInOrder)
{
    // The dates are one day apart but in different years. A year difference counts the boundary
    // crossed, so the expected result is 1, not 0.
    const double dec31 = daySerial(1995, 12, 31), jan1 = daySerial(1996, 1, 1);
    struct Case {
        unsigned routine;
        BuiltinArg first, second;
    } cases[] = {
        {DATE_DIFF, doubleArg(dec31), doubleArg(jan1)},
        {DATE_DIFF_TEXT_DATE, textArg("12/31/95"), doubleArg(jan1)},
        {DATE_DIFF_DATE_TEXT, doubleArg(dec31), textArg("1/1/96")},
        {DATE_DIFF_TEXT_TEXT, textArg("12/31/95"), textArg("1/1/96")},
    };
    for (const Case& c : cases) {
        BuiltinResult r = callBuiltin(host, c.routine, {textArg("yyyy"), c.first, c.second});
        ASSERT_EQ(r.error, 0u) << c.routine;
        EXPECT_EQ(r.real, 1.0) << c.routine;
    }
    // The result is second minus first, so swapping the dates turns it negative.
    BuiltinResult r = callBuiltin(host, DATE_DIFF_TEXT_TEXT, {textArg("d"), textArg("1/1/96"), textArg("12/31/95")});
    EXPECT_EQ(r.real, -1.0);
    // A month difference must split both serials into calendar parts and fails at 1e7. The day
    // difference on the next line subtracts day numbers and accepts the same value.
    EXPECT_EQ(callBuiltin(host, DATE_DIFF, {textArg("m"), doubleArg(0), doubleArg(1e7)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_DIFF, {textArg("d"), doubleArg(0), doubleArg(1e7)}).real, 1e7);
    EXPECT_EQ(callBuiltin(host, DATE_DIFF, {textArg("dd"), doubleArg(0), doubleArg(1)}).error, 5u);
    EXPECT_EQ(callBuiltin(host, DATE_DIFF_TEXT_DATE, {textArg("dd"), textArg("bad"), doubleArg(1)}).error, 13u);
    EXPECT_EQ(callBuiltin(host, DATE_DIFF_DATE_TEXT, {textArg("d"), doubleArg(1), textArg("bad")}).error, 13u);
    EXPECT_EQ(callBuiltin(host, DATE_DIFF_TEXT_TEXT, {textArg("d"), textArg("1/1/96"), textArg("bad")}).error, 13u);
}

}  // namespace
