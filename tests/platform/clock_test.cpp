#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/windows_errors.h"

using namespace platform;

namespace {

LocalTime at(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h = 0, std::int32_t mi = 0,
             std::int32_t s = 0, std::int32_t ms = 0)
{
    return LocalTime{y, mo, d, -1, h, mi, s, ms};
}

class Clock : public ::testing::Test {
protected:
    void TearDown() override { clearClockOverride(); }
};

}  // namespace

TEST(Calendar, WeekdaysAndMonthLengths)
{
    const struct {
        std::int32_t year, month, day, weekday;
    } weekdays[] = {
        {1970, 1, 1, 4}, {2000, 1, 1, 6},   {2000, 2, 29, 2},  {2024, 2, 29, 4},
        {1601, 1, 1, 1}, {1899, 12, 30, 6}, {2099, 12, 31, 4}, {30827, 12, 31, 5},
    };
    for (const auto& c : weekdays)
        EXPECT_EQ(dayOfWeek(c.year, c.month, c.day), c.weekday) << c.year << '-' << c.month << '-' << c.day;

    const struct {
        std::int32_t year, month, days;
    } months[] = {{2023, 2, 28}, {2024, 2, 29},  {1900, 2, 28}, {2000, 2, 29},
                  {2024, 4, 30}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}};
    for (const auto& c : months) EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << '-' << c.month;
}

TEST_F(Clock, OverrideFreezesTheClockAndWorksOutTheWeekday)
{
    setClockOverride(at(2024, 2, 29, 13, 45, 30, 120));
    const LocalTime a = currentLocalTime();
    const LocalTime b = currentLocalTime();
    EXPECT_EQ(a.weekday, 4);
    EXPECT_EQ(a.millisecond, 120);
    EXPECT_EQ(b.second, a.second);
    EXPECT_EQ(b.millisecond, a.millisecond);
}

TEST_F(Clock, SettingAFrozenClockMovesIt)
{
    setClockOverride(at(2024, 2, 29, 13, 45, 30, 120));
    ASSERT_TRUE(setCurrentLocalTime(at(1999, 12, 31, 23, 59, 59, 990)));
    const LocalTime now = currentLocalTime();
    EXPECT_EQ(now.year, 1999);
    EXPECT_EQ(now.weekday, 5);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.millisecond, 990);
}

TEST_F(Clock, SettingTheRunningClockShiftsOnlyThisProcess)
{
    const time_t before = time(nullptr);
    ASSERT_TRUE(setCurrentLocalTime(at(2001, 6, 15, 12, 0, 0)));
    const LocalTime now = currentLocalTime();
    EXPECT_EQ(now.year, 2001);
    EXPECT_EQ(now.month, 6);
    EXPECT_EQ(now.day, 15);
    EXPECT_EQ(now.hour, 12);
    EXPECT_GE(time(nullptr), before);  // the system clock went on as it was

    clearClockOverride();
    struct tm parts;
    const time_t t = time(nullptr);
    localtime_r(&t, &parts);
    EXPECT_EQ(currentLocalTime().year, parts.tm_year + 1900);
}

TEST_F(Clock, InvalidTimesAreRefused)
{
    setClockOverride(at(2024, 1, 1));
    const LocalTime invalid[] = {
        at(2023, 2, 29),
        at(2024, 4, 31),
        at(2024, 13, 1),
        at(2024, 0, 1),
        at(2024, 1, 0),
        at(1600, 12, 31),
        at(30828, 1, 1),
        at(2024, 1, 1, 24),
        at(2024, 1, 1, 0, 60),
        at(2024, 1, 1, 0, 0, 60),
        at(2024, 1, 1, 0, 0, 0, 1000),
        at(2024, 1, 1, -1),
    };
    for (const LocalTime& t : invalid) {
        setLastError(ERROR_SUCCESS);
        EXPECT_FALSE(setCurrentLocalTime(t)) << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour;
        EXPECT_EQ(lastError(), ERROR_INVALID_TIME);
    }
    EXPECT_EQ(currentLocalTime().year, 2024);
    EXPECT_TRUE(setCurrentLocalTime(at(2024, 2, 29, 23, 59, 59, 999)));
}
