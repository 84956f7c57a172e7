/*
 * Checks reading and setting the date and time against a clock override, so that results don't
 * depend on the machine's real time. The fixture installs a fixed leap-day afternoon before each
 * test, and the setters and getters then work on that shared clock. Zone tests also change TZ for
 * the whole process, which is why the fixture saves it first and puts it back afterwards.
 */
#include "script/support/system_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/clock.h"

using namespace support;

namespace {

class SystemTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because a later setenv may invalidate the pointer. The
        // flag keeps an unset TZ apart from an empty one.
        const char* zone = getenv("TZ");
        hadZone_ = zone != nullptr;
        if (hadZone_) zone_ = zone;
        // The last value is in milliseconds, so 120 reads back as 12 hundredths. The weekday
        // follows from the date: the fourth value is 0, yet 29 February 2024 reads as 4.
        platform::setClockOverride(platform::LocalTime{2024, 2, 29, 0, 13, 45, 30, 120});
    }
    void TearDown() override
    {
        platform::clearClockOverride();
        if (hadZone_)
            setenv("TZ", zone_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library has to reread TZ here, or later tests would go on in the last zone used.
        tzset();
    }
    static void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    bool hadZone_ = false;
    std::string zone_;
};

// Zones with and without summer time, east and west of Greenwich.
const char* const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "XST-13", "CET-1CEST,M3.5.0,M10.5.0/3"};

}  // namespace

TEST_F(SystemTime, ReadsTheClock)
{
    TimeOfDay time{};
    CalendarDate date{};
    getTimeOfDay(time);
    getDate(date);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 45);
    EXPECT_EQ(time.second, 30);
    EXPECT_EQ(time.hundredths, 12);
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);
    EXPECT_EQ(date.weekday, 4);  // a Thursday
}

TEST_F(SystemTime, SetTimeThenReadItBackInAnyZone)
{
    for (const char* zone : kZones) {
        useZone(zone);
        // Two seconds before midnight is where a zone mistake shows in the date: in EST5EDT this
        // moment is already 1 March in UTC. POSIX offsets count westward, so XST-13 is thirteen
        // hours ahead.
        ASSERT_EQ(setTimeOfDay(TimeOfDay{23, 59, 58, 99}), CLOCK_SET) << zone;
        TimeOfDay time{};
        getTimeOfDay(time);
        EXPECT_EQ(time.hour, 23) << zone;
        EXPECT_EQ(time.minute, 59) << zone;
        EXPECT_EQ(time.second, 58) << zone;
        EXPECT_EQ(time.hundredths, 99) << zone;
        CalendarDate date{};
        getDate(date);
        EXPECT_EQ(date.day, 29) << zone;  // the date stays
    }
}

TEST_F(SystemTime, SetTheRunningClockInAnyZone)
{
    // Without the fixed time the setters start from the running clock, so seconds aren't compared:
    // they may have moved on.
    platform::clearClockOverride();
    for (const char* zone : kZones) {
        useZone(zone);
        // A summer day, so that zones with summer time are in it.
        ASSERT_EQ(setDate(CalendarDate{2010, 7, 4, 0}), CLOCK_SET) << zone;
        // The date goes first so that the time is set on a day with summer time in force, where
        // CET-1CEST is two hours ahead of UTC, not one.
        ASSERT_EQ(setTimeOfDay(TimeOfDay{10, 20, 0, 0}), CLOCK_SET) << zone;
        TimeOfDay time{};
        CalendarDate date{};
        getTimeOfDay(time);
        getDate(date);
        EXPECT_EQ(date.year, 2010) << zone;
        EXPECT_EQ(date.month, 7) << zone;
        EXPECT_EQ(date.day, 4) << zone;
        EXPECT_EQ(date.weekday, 0) << zone;
        EXPECT_EQ(time.hour, 10) << zone;
        EXPECT_EQ(time.minute, 20) << zone;
        platform::clearClockOverride();
    }
}

TEST_F(SystemTime, SetDateKeepsTheTimeAndIgnoresTheWeekday)
{
    // The weekday passed in is 3, but 31 December 1999 was a Friday, so 5 must come back.
    ASSERT_EQ(setDate(CalendarDate{1999, 12, 31, 3}), CLOCK_SET);
    CalendarDate date{};
    TimeOfDay time{};
    getDate(date);
    getTimeOfDay(time);
    EXPECT_EQ(date.year, 1999);
    EXPECT_EQ(date.weekday, 5);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.hundredths, 12);
}

TEST_F(SystemTime, InvalidDatesAndTimesChangeNothing)
{
    // 1900 divides by 100 but not by 400, so it has no leap day. 1 June 1600 is a real day,
    // refused for its year.
    const CalendarDate dates[] = {{1999, 2, 30, 0}, {2023, 2, 29, 0}, {1900, 2, 29, 0}, {2024, 13, 1, 0},
                                  {2024, 4, 31, 0}, {2024, 0, 10, 0}, {1600, 6, 1, 0}};
    for (const CalendarDate& d : dates)
        EXPECT_EQ(setDate(d), CLOCK_INVALID) << d.year << '-' << d.month << '-' << d.day;
    // Each row puts a single field just outside its range, so every limit is tested on its own.
    // Second 60 is refused, which rules out leap seconds.
    const TimeOfDay times[] = {{24, 0, 0, 0},  {0, 60, 0, 0}, {0, 0, 60, 0},
                               {0, 0, 0, 100}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const TimeOfDay& t : times)
        EXPECT_EQ(setTimeOfDay(t), CLOCK_INVALID)
            << t.hour << ':' << t.minute << ':' << t.second << '.' << t.hundredths;

    EXPECT_EQ(setDate(CalendarDate{2000, 2, 29, 0}), CLOCK_SET);  // a leap day of a century
    CalendarDate date{};
    TimeOfDay time{};
    getDate(date);
    getTimeOfDay(time);
    // Minute 45 still comes from SetUp, so no refused time was stored even in part.
    EXPECT_EQ(date.year, 2000);
    EXPECT_EQ(time.minute, 45);
}
