/*
 * Checks the date arithmetic directly, without the builtin layer: serials to parts and back,
 * carrying of months, days and seconds, and the interval functions that add, extract and subtract.
 * A serial counts days from 30 December 1899, with the time of day as a fraction measured forward
 * from midnight even when the serial is negative. Functions that split a serial into calendar
 * parts need it between FIRST_DATE_DAY and LAST_DATE_DAY, while plain day arithmetic does not.
 * Most tests run a table of cases, and failures are reported either as code 5 or as an empty
 * optional.
 */
#include "script/runtime/date_serial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace runtime;

double date(int y, int m, int d)
{
    return daySerial(y, m, d);
}

TEST(DateSerial, CalendarRoundTripOverTheWholeRange)
{
    // Every day of the range converts to parts and back, and consecutive
    // days have consecutive weekdays.
    DateTimeParts p{};
    // Weekdays run from 1 to 7, so 0 can mean that no day has been seen yet.
    int previousWeekday = 0;
    // The loop covers about 3.6 million days, so ASSERT is used to stop at the first wrong one
    // instead of printing a failure for each day after it.
    for (std::int32_t d = FIRST_DATE_DAY; d <= LAST_DATE_DAY; ++d) {
        ASSERT_EQ(dateSerialToParts(d, p), 0) << d;
        ASSERT_EQ(daySerial(p.year, p.month, p.day), d) << d;
        if (previousWeekday) {
            // Saturday wraps to Sunday: 7 % 7 + 1 is 1.
            ASSERT_EQ(p.weekday, previousWeekday % 7 + 1) << d;
        }
        previousWeekday = p.weekday;
    }
}

TEST(DateSerial, KnownDaysAndWeekdays)
{
    // The day is the floor of the serial, not its truncation: -1.25 belongs to day -2, which is
    // Thursday 28 December 1899. The -7 case guards the weekday remainder, which C++ would make
    // negative or zero for days before the epoch.
    struct Case {
        double serial;
        int year, month, day, weekday;
    } cases[] = {
        {0, 1899, 12, 30, 7},    {1, 1899, 12, 31, 1},           {-1, 1899, 12, 29, 6},
        {34700, 1995, 1, 1, 1},  {FIRST_DATE_DAY, 100, 1, 1, 6}, {LAST_DATE_DAY, 9999, 12, 31, 6},
        {36585, 2000, 2, 29, 3}, {-7, 1899, 12, 23, 7},          {-1.25, 1899, 12, 28, 5},
    };
    for (const Case& c : cases) {
        DateTimeParts p{};
        ASSERT_EQ(dateSerialToParts(c.serial, p), 0) << c.serial;
        EXPECT_EQ(p.year, c.year) << c.serial;
        EXPECT_EQ(p.month, c.month) << c.serial;
        EXPECT_EQ(p.day, c.day) << c.serial;
        EXPECT_EQ(p.weekday, c.weekday) << c.serial;
        EXPECT_EQ(p.hundredths, 0);
    }
}

TEST(DateSerial, TimeOfDayOfASerial)
{
    // Seconds are rounded before they are split, so 59.6 seconds become 0:01:00 and never show as
    // second 60. Just before midnight the rounding gives hour 24 while the day stays the 30th. For
    // -1.25 the floor is -2 and the remaining 0.75 is 18:00.
    struct Case {
        double serial;
        int hour, minute, second, day;
    } cases[] = {
        {0.5, 12, 0, 0, 30},
        {-1.25, 18, 0, 0, 28},  // a negative serial counts its time from its own midnight
        {0.999999999, 24, 0, 0, 30},
        {34700 + 45296 / 86400.0, 12, 34, 56, 1},
        {DAYS_PER_SECOND * 59.6, 0, 1, 0, 30},  // to the nearest second
        {DAYS_PER_SECOND * 58.4, 0, 0, 58, 30},
    };
    for (const Case& c : cases) {
        DateTimeParts p{};
        ASSERT_EQ(dateSerialToParts(c.serial, p), 0);
        EXPECT_EQ(p.hour, c.hour) << c.serial;
        EXPECT_EQ(p.minute, c.minute) << c.serial;
        EXPECT_EQ(p.second, c.second) << c.serial;
        EXPECT_EQ(p.day, c.day) << c.serial;
    }
}

TEST(DateSerial, SerialsOutsideTheRangeHaveNoParts)
{
    // The range applies to the whole day a serial falls in. FIRST_DATE_DAY - 0.5 is noon of the
    // day before the range and fails, whereas LAST_DATE_DAY + 0.5, tested below, is still inside.
    // NaN and the infinities must be refused as well.
    const double bad[] = {FIRST_DATE_DAY - 1,
                          FIRST_DATE_DAY - 0.5,
                          LAST_DATE_DAY + 1,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double serial : bad) {
        DateTimeParts p{};
        // A marker value that shows whether a failed conversion wrote to the output.
        p.year = 1234;
        EXPECT_EQ(dateSerialToParts(serial, p), 5) << serial;
        EXPECT_EQ(p.year, 1234) << "left as it was";
    }
    DateTimeParts p{};
    EXPECT_EQ(dateSerialToParts(LAST_DATE_DAY + 0.5, p), 0) << "noon of the last day";
}

TEST(DateSerial, PartsToSerial)
{
    // 1 January 1995 is 34700, so the 5th is 34704 and 18:00 adds 0.75.
    DateTimeParts p{};
    p.year = 1995;
    p.month = 1;
    p.day = 5;
    p.hour = 18;
    p.weekday = 3;  // ignored
    EXPECT_DOUBLE_EQ(partsToDateSerial(p), 34704.75);
    p = {};
    p.year = 1899;
    p.month = 12;
    p.day = 30;
    EXPECT_EQ(partsToDateSerial(p), 0.0);
}

TEST(DateSerial, LeapYearsAndFloorDivision)
{
    EXPECT_TRUE(isLeapYear(1996));
    EXPECT_TRUE(isLeapYear(2000));
    // Divisible by 100 but not by 400, unlike 2000, so not a leap year.
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(1995));
    EXPECT_EQ(floorDiv(7, 2), 3);
    // The / operator of C++ rounds toward zero and would give -3 here and 0 for -1 / 12. Rounding
    // down puts a month before January into the previous year.
    EXPECT_EQ(floorDiv(-7, 2), -4);
    EXPECT_EQ(floorDiv(-8, 2), -4);
    EXPECT_EQ(floorDiv(0, 12), 0);
    EXPECT_EQ(floorDiv(-1, 12), -1);
}

TEST(DateSerial, CheckDateParts)
{
    // Success is 0 and failure is error code 5. Day 0 passes as the day before the first of the
    // month, but -1 does not, and the upper limit depends on the month and on leap years.
    struct Case {
        int year, month, day, result;
    } cases[] = {
        {1996, 2, 29, 0}, {1995, 2, 29, 5}, {1995, 1, 0, 0},   {1995, 1, -1, 5}, {1995, 0, 1, 5},
        {1995, 13, 1, 5}, {1995, 4, 31, 5}, {1995, 12, 31, 0}, {30000, 1, 1, 0},  // the year is not checked
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkDateParts(c.year, c.month, c.day), c.result) << c.year << "-" << c.month << "-" << c.day;
}

TEST(DateSerial, DateSerialCarriesMonthsAndDays)
{
    // Years below 100 get their century before months are carried: year 99 with month 13 is
    // January 2000, while year 100 is taken literally. Month 0 is December of the year before, and
    // -12 is December one year earlier still. Day 0 of January 1995 is 31 December 1994, so day
    // -31 is 30 November.
    struct Case {
        int year, month, day;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0},
        {95, 1, 1, 34700},
        {1995, 13, 1, date(1996, 1, 1)},
        {1995, 24, 10, date(1996, 12, 10)},
        {1995, 0, 1, date(1994, 12, 1)},
        {1995, -12, 1, date(1993, 12, 1)},
        {1996, 3, 0, date(1996, 2, 29)},
        {1996, 1, 0, date(1995, 12, 31)},
        {1995, 2, 29, date(1995, 3, 1)},
        {1995, 1, 365, date(1995, 12, 31)},
        {1995, 1, -31, date(1994, 11, 30)},
        {99, 13, 1, date(2000, 1, 1)},
        {100, 1, 1, FIRST_DATE_DAY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateSerialOf(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
}

TEST(DateSerial, NegativeYearsDoNotWrapIntoFarFutureYears)
{
    // A negative year has to give a serial below the range, so that a later conversion to parts
    // rejects it with 5.
    double serial = dateSerialOf(-1, 1, 1);
    EXPECT_LT(serial, FIRST_DATE_DAY);
    DateTimeParts p{};
    EXPECT_EQ(dateSerialToParts(serial, p), 5);
}

TEST(DateSerial, TimeSerialCarriesAndWraps)
{
    // The three parts are summed in seconds and reduced to one day, with a negative sum wrapped
    // upward: minute -1 is -60 + 86400 = 86340. 23:59:60 is a full 86400 seconds and wraps to 0.
    struct Case {
        int hour, minute, second, seconds;
    } cases[] = {
        {0, 5, -60, 4 * 60}, {25, 0, 0, 3600},  {-24, 0, 0, 0},      {0, 0, 90, 90},
        {23, 59, 60, 0},     {0, -1, 0, 86340}, {12, 30, 15, 45015},
    };
    for (const Case& c : cases) {
        double t = timeSerialOf(c.hour, c.minute, c.second);
        EXPECT_EQ(t, c.seconds * DAYS_PER_SECOND) << c.hour << ":" << c.minute << ":" << c.second;
        // The result stays below one whole day, so adding it to a date serial cannot change the
        // date.
        EXPECT_GE(t, 0);
        EXPECT_LT(t, 1);
    }
}

TEST(DateInterval, IntervalTexts)
{
    // Case does not matter, but length does: a single y means day of year, two or three are
    // refused, and four or five mean year. The interval in the invalid rows is a filler that is
    // not compared.
    struct Case {
        const char* text;
        bool valid;
        DateInterval interval;
    } cases[] = {
        {"yyyy", true, DateInterval::Year},
        {"YYYY", true, DateInterval::Year},
        {"yyyyy", true, DateInterval::Year},
        {"y", true, DateInterval::DayOfYear},
        {"w", true, DateInterval::Weekday},
        {"WW", true, DateInterval::Week},
        {"q", true, DateInterval::Quarter},
        {"M", true, DateInterval::Month},
        {"d", true, DateInterval::Day},
        {"h", true, DateInterval::Hour},
        {"n", true, DateInterval::Minute},
        {"s", true, DateInterval::Second},
        {"yy", false, {}},
        {"yyy", false, {}},
        {"hh", false, {}},
        {"www", false, {}},
        {"", false, {}},
        {"x", false, {}},
        {"yyyx", false, {}},
        {"yYyY", true, DateInterval::Year},
        {"mm", false, {}},
    };
    for (const Case& c : cases) {
        std::optional<DateInterval> interval = parseDateInterval(c.text);
        EXPECT_EQ(interval.has_value(), c.valid) << c.text;
        // Testing the optional again keeps a wrongly rejected text from being dereferenced after
        // the non-fatal check above.
        if (c.valid && interval) {
            EXPECT_EQ(*interval, c.interval) << c.text;
        }
    }
}

TEST(DateInterval, AddKeepsTheTimeAndClampsTheDay)
{
    const double jan31 = date(1995, 1, 31);
    // Months are walked one at a time and a clamped day is not restored: 31 January plus 3 passes
    // 28 February and ends on 28 April. Years are not chained that way, since 29 February 1996
    // plus 4 is 29 February 2000, whereas stopping in 1997 would have left the 28th. Day of year
    // and weekday simply add days, and the time of day survives each calendar step.
    struct Case {
        DateInterval interval;
        int count;
        double serial, expected;
    } cases[] = {
        {DateInterval::Month, 1, jan31, date(1995, 2, 28)},
        {DateInterval::Month, 3, jan31, date(1995, 4, 28)},
        {DateInterval::Month, 1, date(1996, 1, 31), date(1996, 2, 29)},
        {DateInterval::Month, 13, jan31, date(1996, 2, 28)},  // each step starts from the day reached
        {DateInterval::Month, 0, jan31 + 0.25, jan31 + 0.25},
        {DateInterval::Month, -1, date(1995, 3, 31), date(1995, 2, 28)},
        {DateInterval::Month, -3, date(1995, 3, 31), date(1994, 12, 28)},  // clamped in February
        {DateInterval::Month, -14, date(1995, 3, 15) + 0.5, date(1994, 1, 15) + 0.5},
        {DateInterval::Month, -2, date(1995, 5, 31), date(1995, 3, 30)},  // through April's 30 days
        {DateInterval::Quarter, 1, date(1995, 11, 30), date(1996, 2, 29)},
        {DateInterval::Quarter, -4, date(1996, 2, 29), date(1995, 2, 28)},
        {DateInterval::Year, 1, date(1996, 2, 29), date(1997, 2, 28)},
        {DateInterval::Year, 4, date(1996, 2, 29), date(2000, 2, 29)},
        {DateInterval::Year, 1, date(1995, 1, 15), date(1996, 1, 15)},
        {DateInterval::Year, -1, date(1996, 2, 29) + 0.75, date(1995, 2, 28) + 0.75},
        {DateInterval::Week, -1, 1000.5, 993.5},
        {DateInterval::Day, 10, 1000.5, 1010.5},
        {DateInterval::DayOfYear, -1, 0, -1},
        {DateInterval::Weekday, 2, 0, 2},
        {DateInterval::Hour, 36, 0, 1.5},
        {DateInterval::Minute, 90, 0, 90 * DAYS_PER_MINUTE},
        {DateInterval::Second, 30, 0, 30 * DAYS_PER_SECOND},
    };
    for (const Case& c : cases) {
        std::optional<double> r = addDateInterval(c.interval, c.count, c.serial);
        ASSERT_TRUE(r.has_value()) << c.serial;
        EXPECT_DOUBLE_EQ(*r, c.expected) << static_cast<int>(c.interval) << " " << c.count << " " << c.serial;
    }
}

TEST(DateInterval, CalendarIntervalsNeedADateInTheRange)
{
    // These intervals split the starting date into year, month and day, so it must be in the
    // range. Adding days needs no split and works past the last day, as the end of this test
    // shows.
    for (DateInterval i : {DateInterval::Year, DateInterval::Quarter, DateInterval::Month})
        EXPECT_FALSE(addDateInterval(i, 1, LAST_DATE_DAY + 1).has_value());
    // The result itself is not checked.
    std::optional<double> past = addDateInterval(DateInterval::Year, 1, LAST_DATE_DAY);
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(*past, LAST_DATE_DAY + 366);  // 10000 is a leap year
    EXPECT_TRUE(addDateInterval(DateInterval::Day, 1, LAST_DATE_DAY + 1).has_value());
}

TEST(DateInterval, Parts)
{
    // 18:00 plus 61 seconds is 18:01:01, which makes both the minute and the second 1.
    const double aug5 = date(1995, 8, 5) + 0.75 + 61 * DAYS_PER_SECOND;
    // Weeks start on Sunday and week 1 is the one holding 1 January, however short. 1 January 1994
    // is a Saturday, so the 2nd already opens week 2. 1995 starts on a Sunday, so its day 365
    // falls in week 364 / 7 + 1 = 53.
    struct Case {
        DateInterval interval;
        double serial;
        int expected;
    } cases[] = {
        {DateInterval::Week, date(1995, 1, 1), 1},
        {DateInterval::Week, date(1994, 1, 1), 1},
        {DateInterval::Week, date(1994, 1, 2), 2},
        {DateInterval::Week, date(1995, 12, 31), 53},
        {DateInterval::DayOfYear, date(1996, 12, 31), 366},
        {DateInterval::DayOfYear, date(1995, 1, 1) + 0.9, 1},
        {DateInterval::Quarter, aug5, 3},
        {DateInterval::Year, aug5, 1995},
        {DateInterval::Month, aug5, 8},
        {DateInterval::Day, aug5, 5},
        {DateInterval::Weekday, aug5, 7},
        {DateInterval::Hour, aug5, 18},
        {DateInterval::Minute, aug5, 1},
        {DateInterval::Second, aug5, 1},
    };
    for (const Case& c : cases) {
        std::optional<std::int16_t> r = getDatePart(c.interval, c.serial);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected) << static_cast<int>(c.interval) << " " << c.serial;
    }
    EXPECT_FALSE(getDatePart(DateInterval::Day, FIRST_DATE_DAY - 1).has_value());
}

TEST(DateInterval, DifferencesCountBoundaries)
{
    const double sat = date(1995, 1, 7), sun = date(1995, 1, 8);
    // Most intervals count unit boundaries crossed, not elapsed time: 0.99 to 1.01 is under half
    // an hour but passes from hour 23 to hour 24. Days compare floors, so -0.5 to 0.5 goes from
    // day -1 to day 0. Week counts the Sundays passed, while weekday counts whole spans of seven
    // days, rounding toward zero: 13 days give 1 and -13 give -1.
    struct Case {
        DateInterval interval;
        double first, second, expected;
    } cases[] = {
        {DateInterval::Year, date(1995, 12, 31), date(1996, 1, 1), 1},
        {DateInterval::Year, date(1996, 1, 1), date(1995, 12, 31), -1},
        {DateInterval::Quarter, date(1995, 3, 31), date(1996, 4, 1), 5},
        {DateInterval::Month, date(1995, 1, 31), date(1995, 2, 1), 1},
        {DateInterval::Day, 1.9, 2.1, 1},
        {DateInterval::DayOfYear, 2.1, 1.9, -1},
        {DateInterval::Day, -0.5, 0.5, 1},
        {DateInterval::Weekday, 0, 13, 1},
        {DateInterval::Weekday, 0, -13, -1},
        {DateInterval::Week, sat, sun, 1},
        {DateInterval::Week, sun, sun + 6, 0},
        {DateInterval::Week, sun + 6, sun, 0},
        {DateInterval::Week, sun, sat, -1},
        {DateInterval::Week, sat, sat + 15, 3},
        {DateInterval::Week, -6.5, 1, 2},  // Sundays at days -6 and 1
        {DateInterval::Hour, 0.99, 1.01, 1},
        {DateInterval::Hour, 1.5, 0.25, -30},
        {DateInterval::Minute, 0, DAYS_PER_MINUTE * 59.9, 59},
        {DateInterval::Second, 1, 0, -86400},
    };
    for (const Case& c : cases) {
        std::optional<double> r = diffDateInterval(c.interval, c.first, c.second);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected) << static_cast<int>(c.interval) << " " << c.first << " " << c.second;
    }
}

TEST(DateInterval, DifferencesOfCalendarPartsNeedDatesInTheRange)
{
    // Week, hour, minute and second also need valid dates here, although adding those units is not
    // a calendar step. The range is enforced on both arguments, so each position is tried.
    const double out = LAST_DATE_DAY + 10;
    for (DateInterval i : {DateInterval::Year, DateInterval::Quarter, DateInterval::Month, DateInterval::Week,
                           DateInterval::Hour, DateInterval::Minute, DateInterval::Second}) {
        EXPECT_FALSE(diffDateInterval(i, 0, out).has_value()) << static_cast<int>(i);
        EXPECT_FALSE(diffDateInterval(i, out, 0).has_value()) << static_cast<int>(i);
    }
    // These three work on day numbers alone and need no calendar parts.
    for (DateInterval i : {DateInterval::Day, DateInterval::DayOfYear, DateInterval::Weekday})
        EXPECT_TRUE(diffDateInterval(i, 0, out).has_value()) << static_cast<int>(i);
}

}  // namespace
