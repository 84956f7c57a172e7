/*
 * Converts between date serials and calendar parts and does the interval arithmetic on top.
 * daySerial and calendarDay are inverses over the date range: one sums the days of full years and
 * months, the other peels off blocks of 400, 100, 4 and 1 years. dayInRange guards the way from
 * serial to calendar. Adding days or shorter units works on the serial itself, while months,
 * quarters and years go through the calendar and back.
 */
#include "script/runtime/date_serial.h"

#include <cmath>
#include <cstdint>

#include "script/support/checked_arith.h"

namespace runtime {

namespace {

constexpr std::int32_t MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::int32_t DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Day 0 counted from January 1 of the year 1.
constexpr std::int32_t DAY_OF_YEAR_ONE = -693593;

constexpr std::int32_t DAYS_PER_400_YEARS = 146097;
constexpr std::int32_t DAYS_PER_100_YEARS = 36524;
constexpr std::int32_t DAYS_PER_4_YEARS = 1461;

struct CalendarDay {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
};

// The calendar date of a day inside the date range (so counted from the
// year 1 it is never negative).
CalendarDay calendarDay(std::int32_t day)
{
    std::int32_t n = day - DAY_OF_YEAR_ONE;
    std::int32_t cycles400 = n / DAYS_PER_400_YEARS;
    n %= DAYS_PER_400_YEARS;
    // The last day of a 400-year cycle ends a fourth, long century.
    std::int32_t centuries = n / DAYS_PER_100_YEARS < 3 ? n / DAYS_PER_100_YEARS : 3;
    n -= centuries * DAYS_PER_100_YEARS;
    std::int32_t cycles4 = n / DAYS_PER_4_YEARS;
    n %= DAYS_PER_4_YEARS;
    // On the last day of a four-year cycle n is 1460, and 1460 / 365 would give a fifth year; held
    // at 3, it leaves n at 365, December 31 of the leap year.
    std::int32_t years = n / 365 < 3 ? n / 365 : 3;
    n -= years * 365;

    // The blocks count completed years, so the 1 leads to the current one. Day -657434 starts with
    // n = 36159: 24 four-year cycles and 3 years, hence year 96 + 3 + 1 = 100, with n down to 0
    // for January 1.
    CalendarDay date{400 * cycles400 + 100 * centuries + 4 * cycles4 + years + 1, 12, 0};
    for (std::int32_t month = 1; month <= 12; ++month) {
        std::int32_t length = monthLength(date.year, month);
        if (n < length) {
            date.month = month;
            break;
        }
        n -= length;
    }
    date.day = n + 1;
    return date;
}

bool dayInRange(double serial, std::int32_t& day)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(serial)) return false;
    double d = std::floor(serial);
    if (d < FIRST_DATE_DAY || d > LAST_DATE_DAY) return false;
    day = static_cast<std::int32_t>(d);
    return true;
}

// The time of day of a serial as a fraction of a day (also for negative
// serials, which count their time forward from their own day's midnight).
double timeFraction(double serial)
{
    return serial - std::floor(serial);
}

// One month forward (+1) or back (-1), the day clamped to the length of the
// month reached.
void stepMonth(CalendarDay& date, int direction)
{
    date.month += direction;
    if (date.month > 12) {
        date.month = 1;
        ++date.year;
    } else if (date.month < 1) {
        date.month = 12;
        --date.year;
    }
    std::int32_t length = monthLength(date.year, date.month);
    if (date.day > length) date.day = length;
}

// `count` month steps. Each step clamps the day to the month it reaches and
// the next starts from there; a day of 28 or less is never clamped again, so
// the remaining steps move whole years and months at once.
CalendarDay addMonths(CalendarDay date, std::int64_t count)
{
    int direction = count < 0 ? -1 : 1;
    std::int64_t steps = count < 0 ? -count : count;
    // From January 31 in a common year, two steps give February 28 and then March 28, not March
    // 31.
    while (steps > 0 && date.day > 28) {
        stepMonth(date, direction);
        --steps;
    }
    std::int64_t months = static_cast<std::int64_t>(date.year) * 12 + (date.month - 1) + direction * steps;
    std::int64_t years = months >= 0 ? months / 12 : -((-months + 11) / 12);
    date.year = static_cast<std::int32_t>(years);
    date.month = static_cast<std::int32_t>(months - years * 12) + 1;
    return date;
}

std::int32_t quarterOf(std::int32_t month)
{
    return (month - 1) / 3 + 1;
}

}  // namespace

bool isLeapYear(std::int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Division in C++ truncates toward zero, so a negative quotient with a remainder goes one lower:
// -1 / 12 gives -1 instead of 0.
std::int32_t floorDiv(std::int32_t a, std::int32_t b)
{
    std::int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The month indexes the table unchecked, so callers must keep it within 1..12.
std::int32_t monthLength(std::int32_t year, std::int32_t month)
{
    if (month == 2 && isLeapYear(year)) return 29;
    return MONTH_LENGTHS[month - 1];
}

std::int32_t daySerial(std::int32_t year, std::int32_t month, std::int32_t day)
{
    std::int32_t y = year - 1;
    std::int32_t index = month > 0 ? month - 1 : 0;
    // The full years before this one bring a leap day every fourth year, less the centuries, plus
    // every 400th. December 30, 1899 sums to 692770 + 474 - 18 + 4 + 334 = 693564, and the day and
    // offset below bring it to 0.
    std::int32_t days = 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) + DAYS_BEFORE_MONTH[index];
    if (month > 2 && isLeapYear(year)) ++days;
    return days + day + DAY_OF_YEAR_ONE - 1;
}

double partsToDateSerial(const DateTimeParts& parts)
{
    std::int32_t seconds = 3600 * parts.hour + 60 * parts.minute + parts.second;
    // The time is added even for days before day 0: 18:00 on day -1 is -1 + 0.75 = -0.25, which
    // dateSerialToParts splits the same way.
    return seconds * DAYS_PER_SECOND + daySerial(parts.year, parts.month, parts.day);
}

int dateSerialToParts(double serial, DateTimeParts& parts)
{
    std::int32_t d;
    if (!dayInRange(serial, d)) return 5;
    std::int32_t seconds = static_cast<std::int32_t>(support::doubleToIntegral((serial - d) * 86400));
    CalendarDay date = calendarDay(d);
    parts.hour = static_cast<std::uint8_t>(seconds / 3600);
    parts.minute = static_cast<std::uint8_t>(seconds % 3600 / 60);
    parts.second = static_cast<std::uint8_t>(seconds % 60);
    parts.hundredths = 0;
    parts.month = static_cast<std::uint8_t>(date.month);
    parts.day = static_cast<std::uint8_t>(date.day);
    parts.year = static_cast<std::uint16_t>(date.year);
    // Day 0 is a Saturday, 7, and day 1 a Sunday, 1. Negative days need their own formula because
    // % keeps the sign: day -1 gives 7 - 1 = 6, Friday.
    parts.weekday = static_cast<std::uint8_t>(d < 0 ? 7 - (-d) % 7 : (d + 6) % 7 + 1);
    return 0;
}

int checkDateParts(std::int32_t year, std::int32_t month, std::int32_t day)
{
    if (month < 1 || month > 12) return 5;
    if (day < 0 || day > monthLength(year, month)) return 5;
    return 0;
}

double dateSerialOf(std::int32_t year, std::int32_t month, std::int32_t day)
{
    if (year >= 0 && year <= 99) year += 1900;
    // Months are shifted to start at 0 for the carry: month 14 of 2024 becomes February 2025,
    // month 0 December of the year before.
    year += floorDiv(month - 1, 12);
    month = (month - 1) - 12 * floorDiv(month - 1, 12) + 1;
    // A day below 1 borrows the length of the month before: March 0, 2024 becomes February 29.
    while (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += monthLength(year, month);
    }
    while (day > monthLength(year, month)) {
        day -= monthLength(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return daySerial(year, month, day);
}

double timeSerialOf(std::int32_t hour, std::int32_t minute, std::int32_t second)
{
    // Each carry uses floorDiv, so negative parts borrow from the next larger one: a second of -1
    // alone ends as 23:59:59.
    minute += floorDiv(second, 60);
    second -= 60 * floorDiv(second, 60);
    hour += floorDiv(minute, 60);
    minute -= 60 * floorDiv(minute, 60);
    hour -= 24 * floorDiv(hour, 24);
    return (3600 * hour + 60 * minute + second) * DAYS_PER_SECOND;
}

std::optional<DateInterval> parseDateInterval(std::string_view text)
{
    if (text.size() > 4) text = text.substr(0, 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    char first = text.empty() ? 0 : lower(text[0]);
    // A name is one letter repeated, so this test and the length decide. "yyyy" and "yyyymm" are
    // both Year, while "yyy" and an empty text give nothing.
    for (char c : text)
        if (lower(c) != first) return std::nullopt;
    switch (first) {
        case 'y':
            if (text.size() == 1) return DateInterval::DayOfYear;
            if (text.size() == 4) return DateInterval::Year;
            return std::nullopt;
        case 'w':
            if (text.size() == 1) return DateInterval::Weekday;
            if (text.size() == 2) return DateInterval::Week;
            return std::nullopt;
        default:
            break;
    }
    if (text.size() != 1) return std::nullopt;
    switch (first) {
        case 'q':
            return DateInterval::Quarter;
        case 'm':
            return DateInterval::Month;
        case 'd':
            return DateInterval::Day;
        case 'h':
            return DateInterval::Hour;
        case 'n':
            return DateInterval::Minute;
        case 's':
            return DateInterval::Second;
        default:
            return std::nullopt;
    }
}

std::optional<double> addDateInterval(DateInterval interval, std::int32_t count, double serial)
{
    // Units of fixed length are added directly, without a range check; Weekday adds single days
    // just as Day does.
    switch (interval) {
        case DateInterval::DayOfYear:
        case DateInterval::Day:
        case DateInterval::Weekday:
            return serial + count;
        case DateInterval::Week:
            return serial + 7.0 * count;
        case DateInterval::Hour:
            return serial + count * DAYS_PER_HOUR;
        case DateInterval::Minute:
            return serial + count * DAYS_PER_MINUTE;
        case DateInterval::Second:
            return serial + count * DAYS_PER_SECOND;
        case DateInterval::Year:
        case DateInterval::Quarter:
        case DateInterval::Month:
            break;
    }
    std::int32_t d;
    if (!dayInRange(serial, d)) return std::nullopt;
    CalendarDay date = calendarDay(d);
    if (interval == DateInterval::Year) {
        date.year += count;
        if (date.month == 2 && date.day == 29 && !isLeapYear(date.year)) date.day = 28;
    } else {
        // Widened before the product, as three times a large count may not fit in 32 bits.
        date = addMonths(date, interval == DateInterval::Quarter ? 3 * std::int64_t{count} : count);
    }
    // The calendar step works on whole days only; the time of day is put back unchanged.
    return daySerial(date.year, date.month, date.day) + timeFraction(serial);
}

std::optional<std::int16_t> getDatePart(DateInterval interval, double serial)
{
    DateTimeParts p;
    if (dateSerialToParts(serial, p) != 0) return std::nullopt;
    auto dayOfYear = [&] { return static_cast<std::int32_t>(std::floor(serial)) - daySerial(p.year, 1, 1) + 1; };
    std::int32_t value = 0;
    switch (interval) {
        case DateInterval::Year:
            value = p.year;
            break;
        case DateInterval::DayOfYear:
            value = dayOfYear();
            break;
        case DateInterval::Quarter:
            value = quarterOf(p.month);
            break;
        case DateInterval::Month:
            value = p.month;
            break;
        case DateInterval::Day:
            value = p.day;
            break;
        case DateInterval::Weekday:
            value = p.weekday;
            break;
        case DateInterval::Week:
            // Weeks start on Sunday and January 1 is in week 1. If it is a Saturday, (1 - 7 + 6) /
            // 7 + 1 = 1, and the Sunday after it gives (2 - 1 + 6) / 7 + 1 = 2.
            value = (dayOfYear() - p.weekday + 6) / 7 + 1;
            break;
        case DateInterval::Hour:
            value = p.hour;
            break;
        case DateInterval::Minute:
            value = p.minute;
            break;
        case DateInterval::Second:
            value = p.second;
            break;
    }
    return static_cast<std::int16_t>(value);
}

std::optional<double> diffDateInterval(DateInterval interval, double serial1, double serial2)
{
    // Days count by midnights passed, so 23:00 to 01:00 the next day is 1.
    double days = std::floor(serial2) - std::floor(serial1);
    switch (interval) {
        case DateInterval::DayOfYear:
        case DateInterval::Day:
            return days;
        case DateInterval::Weekday:
            // Full weeks between the two days, cut toward zero: 13 days give 1 and -13 give -1.
            return std::trunc(days / 7);
        default:
            break;
    }
    DateTimeParts a, b;
    if (dateSerialToParts(serial1, a) != 0 || dateSerialToParts(serial2, b) != 0) return std::nullopt;
    std::int64_t whole = static_cast<std::int64_t>(days);
    switch (interval) {
        case DateInterval::Year:
            // Years, quarters and months count boundaries crossed: December 31 to January 1 gives
            // 1 for each.
            return b.year - a.year;
        case DateInterval::Quarter:
            return 4 * (b.year - a.year) + quarterOf(b.month) - quarterOf(a.month);
        case DateInterval::Month:
            return 12 * (b.year - a.year) + b.month - a.month;
        case DateInterval::Week: {
            // Sundays are the days d with d = 1 modulo 7.
            std::int32_t first = static_cast<std::int32_t>(std::floor(serial1));
            std::int32_t second = static_cast<std::int32_t>(std::floor(serial2));
            std::int32_t low = first < second ? first : second;
            std::int32_t high = first < second ? second : first;
            // Counts the Sundays after the earlier day up to and including the later one: from day
            // 1 to day 8 it is 1 - 0 = 1.
            std::int32_t sundays = floorDiv(high - 1, 7) - floorDiv(low - 1, 7);
            return second < first ? -sundays : sundays;
        }
        case DateInterval::Hour:
            // Counts changes of the hour, not full hours: 10:59 to 11:00 gives 1. Minutes and
            // seconds below work alike.
            return static_cast<double>(24 * whole + b.hour - a.hour);
        case DateInterval::Minute:
            return static_cast<double>(1440 * whole + (60 * b.hour + b.minute) - (60 * a.hour + a.minute));
        case DateInterval::Second:
            return static_cast<double>(86400 * whole + (3600 * b.hour + 60 * b.minute + b.second) -
                                       (3600 * a.hour + 60 * a.minute + a.second));
        default:
            return std::nullopt;
    }
}

}  // namespace runtime
