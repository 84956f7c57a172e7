// The local date and time of day, through one injectable clock.
//
// By default the clock is the system clock in the local time zone. Tests
// freeze it at a chosen moment with setClockOverride. Setting the time moves
// this process's clock only: the system clock, which belongs to the machine
// and to every other program on it, is never changed.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
    std::int32_t year;
    std::int32_t month;    // 1..12
    std::int32_t day;      // 1..31
    std::int32_t weekday;  // 0 = Sunday
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t millisecond;
};

LocalTime currentLocalTime();

// From now on the clock reads `time` (the weekday is worked out from the
// date), and keeps running from it unless it is frozen. False with the last
// error ERROR_INVALID_TIME when `time` is no valid date and time in the years
// 1601 to 30827.
bool setCurrentLocalTime(const LocalTime& time);

// Freezes the clock at `time` (the weekday is worked out from the date).
void setClockOverride(const LocalTime& time);
// Back to the system clock, with any time set since forgotten.
void clearClockOverride();

// Days in the month, 0 for a month outside 1..12.
std::int32_t daysInMonth(std::int32_t year, std::int32_t month);
// 0 = Sunday, for any date of the proleptic Gregorian calendar.
std::int32_t dayOfWeek(std::int32_t year, std::int32_t month, std::int32_t day);

}  // namespace platform
