// The local date and time of day, read from and set on the process clock
// (platform/clock.h), which never changes the system clock.
#pragma once

#include <cstdint>

namespace support {

struct TimeOfDay {
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t hundredths;
};

struct CalendarDate {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t weekday;  // 0 = Sunday
};

// Results of setTimeOfDay and setDate.
constexpr std::int32_t CLOCK_SET = 0;
constexpr std::int32_t CLOCK_REFUSED = 1;
constexpr std::int32_t CLOCK_INVALID = 2;

void getTimeOfDay(TimeOfDay& time);
void getDate(CalendarDate& date);
// Replace the time of day (to the hundredth) or the date (the weekday is not
// read), keeping the rest of the clock's reading.
std::int32_t setTimeOfDay(const TimeOfDay& time);
std::int32_t setDate(const CalendarDate& date);

}  // namespace support
