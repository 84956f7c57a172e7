/*
 * Reads and sets the local clock through small portable structures. Both setters start from the
 * current reading, replace their own fields and hand the whole time to setClock, which maps the
 * outcome to a CLOCK_ result.
 */
#include "script/support/system_time.h"

#include "platform/clock.h"
#include "platform/windows_errors.h"

namespace support {

namespace {

std::int32_t setClock(const platform::LocalTime& time)
{
    if (platform::setCurrentLocalTime(time)) return CLOCK_SET;
    // The last error is read straight after the failure, before another call can replace it.
    return platform::lastError() == platform::ERROR_INVALID_TIME ? CLOCK_INVALID : CLOCK_REFUSED;
}

}  // namespace

void getTimeOfDay(TimeOfDay& time)
{
    const platform::LocalTime now = platform::currentLocalTime();
    // The division truncates: 987 milliseconds read as 98 hundredths.
    time = TimeOfDay{now.hour, now.minute, now.second, now.millisecond / 10};
}

void getDate(CalendarDate& date)
{
    const platform::LocalTime now = platform::currentLocalTime();
    date = CalendarDate{now.year, now.month, now.day, now.weekday};
}

std::int32_t setTimeOfDay(const TimeOfDay& time)
{
    platform::LocalTime t = platform::currentLocalTime();
    t.hour = time.hour;
    t.minute = time.minute;
    t.second = time.second;
    // Out-of-range hundredths must not pass as a valid millisecond count.
    t.millisecond = (time.hundredths >= 0 && time.hundredths <= 99) ? time.hundredths * 10 : -1;
    return setClock(t);
}

std::int32_t setDate(const CalendarDate& date)
{
    platform::LocalTime t = platform::currentLocalTime();
    t.year = date.year;
    t.month = date.month;
    t.day = date.day;
    return setClock(t);
}

}  // namespace support
