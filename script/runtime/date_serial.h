// Date serials: a Double whose integral part counts days from December 30,
// 1899 (day 0) and whose fraction is the time of day. Conversion to and from
// calendar parts in the Gregorian calendar, and the date interval arithmetic
// behind DateAdd, DatePart and DateDiff. Nothing here raises: failures come
// back as results for the built-ins to turn into errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runtime {

struct DateTimeParts {
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::uint8_t hundredths;  // never used by the conversions; always 0
    std::uint8_t month;       // 1..12
    std::uint8_t day;
    std::uint16_t year;
    std::uint8_t weekday;  // 1 = Sunday .. 7 = Saturday
};

// Days of the first and the last date that convert to calendar parts:
// January 1, 100 and December 31, 9999.
constexpr std::int32_t FIRST_DATE_DAY = -657434;
constexpr std::int32_t LAST_DATE_DAY = 2958465;

// The Doubles nearest 1/24, 1/1440 and 1/86400.
constexpr double DAYS_PER_HOUR = 0.041666666666666664;
constexpr double DAYS_PER_MINUTE = 6.9444444444444444E-04;
constexpr double DAYS_PER_SECOND = 1.1574074074074073E-05;

bool isLeapYear(std::int32_t year);
// a / b rounded toward minus infinity; b must be positive.
std::int32_t floorDiv(std::int32_t a, std::int32_t b);
// Days in a month (1..12) of a year.
std::int32_t monthLength(std::int32_t year, std::int32_t month);

// The day number of a calendar date; a month of 0 counts as January and a
// day of 0 is the last day of the month before.
std::int32_t daySerial(std::int32_t year, std::int32_t month, std::int32_t day);
// Weekday and hundredths are ignored.
double partsToDateSerial(const DateTimeParts& parts);
// 0, or 5 when the serial's day lies outside FIRST_DATE_DAY..LAST_DATE_DAY
// or it is not a number (parts is then left as it was).
int dateSerialToParts(double serial, DateTimeParts& parts);
// 0, or 5 unless month is 1..12 and day 0..the month's length.
int checkDateParts(std::int32_t year, std::int32_t month, std::int32_t day);

// DateSerial: years 0 to 99 are taken as 1900 to 1999, months and days
// outside their ranges carry into years and months. No range is checked.
double dateSerialOf(std::int32_t year, std::int32_t month, std::int32_t day);
// TimeSerial: seconds and minutes carry upward, hours wrap into 0..23; the
// result lies in 0 <= result < 1.
double timeSerialOf(std::int32_t hour, std::int32_t minute, std::int32_t second);

enum class DateInterval {
    Year,       // yyyy
    DayOfYear,  // y
    Quarter,    // q
    Month,      // m
    Day,        // d
    Weekday,    // w
    Week,       // ww
    Hour,       // h
    Minute,     // n
    Second,     // s
};

// The interval named by the first four characters of the text, letters in
// either case; nothing for a bad interval.
std::optional<DateInterval> parseDateInterval(std::string_view text);

// DateAdd, DatePart, DateDiff: nothing when a serial whose calendar parts
// are needed lies outside the date range.
std::optional<double> addDateInterval(DateInterval interval, std::int32_t count, double serial);
std::optional<std::int16_t> getDatePart(DateInterval interval, double serial);
std::optional<double> diffDateInterval(DateInterval interval, double serial1, double serial2);

}  // namespace runtime
