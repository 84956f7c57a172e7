/*
 * Reads the wall clock from one of two sources: a frozen moment, or the system clock plus a
 * millisecond offset. Setting the time changes whichever source is in force, and clearing the
 * override drops both. The calendar arithmetic stands apart from that state; it checks dates and
 * works out weekdays for moments that do not come from localtime_r.
 */
#include "platform/clock.h"

#include <time.h>

#include "platform/windows_errors.h"

namespace platform {

namespace {

// While true, frozenTime is the whole answer and offsetMs is not read.
bool frozen = false;
LocalTime frozenTime{};
// Milliseconds added to the system clock since a time was set.
std::int64_t offsetMs = 0;

std::int64_t systemMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool isValid(const LocalTime& t)
{
    // No separate month test is needed: daysInMonth gives 0 for month 13, and no day is both at
    // least 1 and at most 0.
    return t.year >= 1601 && t.year <= 30827 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 &&
           t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 &&
           t.millisecond <= 999;
}

LocalTime withWeekday(LocalTime t)
{
    t.weekday = dayOfWeek(t.year, t.month, t.day);
    return t;
}

}  // namespace

std::int32_t daysInMonth(std::int32_t year, std::int32_t month)
{
    static const std::int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::int32_t dayOfWeek(std::int32_t year, std::int32_t month, std::int32_t day)
{
    // Days since 1970-01-01 by the civil-calendar count, which was a Thursday.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Rounds down where plain division rounds toward zero: y = -1 gives era -1 and yearOfEra 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Months count from March, which puts the leap day at the end of the year: 1 March is day 0, 1
    // April is (153 + 2) / 5 = 31.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    const std::int64_t weekday = (days + 4) % 7;
    // The remainder is negative for early dates: 1969-12-27 is day -5, so -1 becomes 6, Saturday.
    return static_cast<std::int32_t>(weekday < 0 ? weekday + 7 : weekday);
}

LocalTime currentLocalTime()
{
    if (frozen) return frozenTime;
    const std::int64_t ms = systemMilliseconds() + offsetMs;
    // Rounds down so that the millisecond part stays in 0..999: ms = -1 gives second -1 and
    // millisecond 999.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    localtime_r(&t, &parts);
    return LocalTime{
        parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
        parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<std::int32_t>(ms - seconds * 1000)};
}

bool setCurrentLocalTime(const LocalTime& time)
{
    if (!isValid(time)) {
        setLastError(ERROR_INVALID_TIME);
        return false;
    }
    if (frozen) {
        frozenTime = withWeekday(time);
        return true;
    }
    struct tm parts {};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    // Lets mktime decide whether daylight saving time applies at that moment.
    parts.tm_isdst = -1;
    parts.tm_wday = -1;  // mktime fills it only when it succeeds; -1 is also a valid time
    const time_t seconds = mktime(&parts);
    if (parts.tm_wday < 0) {
        setLastError(ERROR_GEN_FAILURE);
        return false;
    }
    // Storing the distance from the system clock, not the moment, is what keeps the set time
    // running.
    offsetMs = static_cast<std::int64_t>(seconds) * 1000 + time.millisecond - systemMilliseconds();
    return true;
}

void setClockOverride(const LocalTime& time)
{
    frozen = true;
    frozenTime = withWeekday(time);
}

void clearClockOverride()
{
    frozen = false;
    offsetMs = 0;
}

}  // namespace platform
