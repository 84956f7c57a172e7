/*
 * Binds the date arithmetic of date_serial and the text parser to the script's argument slots.
 * Arguments come in through argDouble, parseArgText or intervalArg, a date text is turned into a
 * serial by textSerial, and the shared bodies dateAdd, returnDatePart and returnDateDiff do the
 * work for the several forms of one function. Failures arrive as status codes or empty optionals
 * and become raises here.
 */
#include "script/runtime/date_builtins.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/date_serial.h"
#include "script/runtime/date_text_parser.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/system_time.h"

namespace runtime {

namespace {

// The text of a String argument, locked while the object lives, so that a
// raise releases it too.
class ArgText {
public:
    ArgText(VmState* st, int index) : index_(index)
    {
        const char* text = vmArgString(st, index);
        text_ = {text, stringLength(text)};
    }
    ~ArgText() { vmReleaseArgString(index_); }
    // A copy would release the same argument a second time when it died.
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    std::string_view view() const { return text_; }

private:
    int index_;
    // Points into the locked argument, so it must not be used once the object is gone.
    std::string_view text_;
};

const IntlSettings& intlOf(VmState* st)
{
    return st->context->instance->intlSettings;
}

double argDouble(VmState* st, int index)
{
    double value;
    vmArgDouble(st, index, &value);
    return value;
}

void returnDouble(VmState* st, double value)
{
    vmSetDouble(st, 0, &value);
}

// The parts of a date text, or the raise of `error`.
DateTimeParts parseArgText(VmState* st, int index, unsigned error)
{
    DateTimeParts parts;
    int status;
    {
        // The block releases the argument as soon as it is parsed; parts holds plain numbers and
        // needs the text no longer.
        ArgText text(st, index);
        status = parseDateText(intlOf(st), text.view(), parts);
    }
    if (status != 0) vmRaiseError(st, error);
    return parts;
}

// The serial of a date text with its time. A text with a time and no date
// stands for that time on day 0, as TimeValue gives it.
double textSerial(VmState* st, int index)
{
    DateTimeParts parts = parseArgText(st, index, ERR_TYPE_MISMATCH);
    // A month of 0 marks a text without a date. December 30, 1899 has day number 0, so only the
    // time is left: 18:00 gives 0.75.
    if (parts.month == 0) {
        parts.year = 1899;
        parts.month = 12;
        parts.day = 30;
    }
    return partsToDateSerial(parts);
}

// Raises for NaN and for days outside the date range, so Hour or Minute fail for such a serial
// even though they need only its time.
DateTimeParts partsOf(VmState* st, double serial)
{
    DateTimeParts parts;
    if (dateSerialToParts(serial, parts) != 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return parts;
}

DateInterval intervalArg(VmState* st, int index)
{
    std::optional<DateInterval> interval;
    {
        ArgText text(st, index);
        interval = parseDateInterval(text.view());
    }
    if (!interval) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return *interval;
}

// Unwraps a result of the date arithmetic; the dereference relies on the raise not returning.
template <typename T>
T orIllegal(VmState* st, std::optional<T> value)
{
    if (!value) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return *value;
}

// The date texts are parsed before the interval is examined, so a bad text
// wins over a bad interval.
double dateAdd(VmState* st, double serial)
{
    DateInterval interval = intervalArg(st, 1);
    return orIllegal(st, addDateInterval(interval, vmArgInt(st, 2), serial));
}

void returnDatePart(VmState* st, double serial)
{
    DateInterval interval = intervalArg(st, 1);
    vmSetInt(st, 0, orIllegal(st, getDatePart(interval, serial)));
}

void returnDateDiff(VmState* st, double serial1, double serial2)
{
    DateInterval interval = intervalArg(st, 1);
    returnDouble(st, orIllegal(st, diffDateInterval(interval, serial1, serial2)));
}

}  // namespace

int builtinNow(VmState* st)
{
    // A second look at the date tells whether midnight passed between the
    // readings of date and time, which would pair a date with the time of
    // the next day.
    support::CalendarDate date, check;
    support::TimeOfDay time;
    support::getDate(date);
    support::getTimeOfDay(time);
    support::getDate(check);
    if (check.day != date.day || check.month != date.month || check.year != date.year) {
        // The second date is taken and the time read again, so both belong to the new day.
        date = check;
        support::getTimeOfDay(time);
    }
    // The weekday and hundredths stay 0, as partsToDateSerial reads neither, and the clock's
    // hundredths are dropped.
    DateTimeParts parts{};
    parts.hour = static_cast<std::uint8_t>(time.hour);
    parts.minute = static_cast<std::uint8_t>(time.minute);
    parts.second = static_cast<std::uint8_t>(time.second);
    parts.month = static_cast<std::uint8_t>(date.month);
    parts.day = static_cast<std::uint8_t>(date.day);
    parts.year = static_cast<std::uint16_t>(date.year);
    returnDouble(st, partsToDateSerial(parts));
    return 0;
}

// The result may lie outside the date range, since dateSerialOf checks none; partsOf raises only
// when the serial is taken apart later.
int builtinDateSerial(VmState* st)
{
    returnDouble(st, dateSerialOf(vmArgInt(st, 1), vmArgInt(st, 2), vmArgInt(st, 3)));
    return 0;
}

int builtinTimeSerial(VmState* st)
{
    returnDouble(st, timeSerialOf(vmArgInt(st, 1), vmArgInt(st, 2), vmArgInt(st, 3)));
    return 0;
}

int builtinHour(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).hour);
    return 0;
}

int builtinMinute(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).minute);
    return 0;
}

int builtinSecond(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).second);
    return 0;
}

// The day comes from rounding the serial down, so -0.25 is 18:00 on December 29, 1899 and gives
// 29.
int builtinDay(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).day);
    return 0;
}

int builtinMonth(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).month);
    return 0;
}

int builtinYear(VmState* st)
{
    // Years end at 9999, so the narrowing loses nothing.
    vmSetInt(st, 0, static_cast<std::int16_t>(partsOf(st, argDouble(st, 1)).year));
    return 0;
}

int builtinWeekday(VmState* st)
{
    vmSetInt(st, 0, partsOf(st, argDouble(st, 1)).weekday);
    return 0;
}

int builtinDateValue(VmState* st)
{
    DateTimeParts parts = parseArgText(st, 1, ERR_ILLEGAL_CALL);
    // A time without a date is day 0.
    if (parts.month == 0) {
        returnDouble(st, 0.0);
        return 0;
    }
    // Clearing the time leaves a whole day number, whatever time the text named.
    parts.hour = parts.minute = parts.second = 0;
    returnDouble(st, partsToDateSerial(parts));
    return 0;
}

int builtinTimeValue(VmState* st)
{
    DateTimeParts parts = parseArgText(st, 1, ERR_ILLEGAL_CALL);
    // Any date in the text is overwritten with day 0, so the result is the time fraction alone.
    parts.year = 1899;
    parts.month = 12;
    parts.day = 30;
    returnDouble(st, partsToDateSerial(parts));
    return 0;
}

int builtinDateAddText(VmState* st)
{
    returnDouble(st, dateAdd(st, textSerial(st, 3)));
    return 0;
}

int builtinDateAdd(VmState* st)
{
    returnDouble(st, dateAdd(st, argDouble(st, 3)));
    return 0;
}

int builtinDatePart(VmState* st)
{
    returnDatePart(st, argDouble(st, 2));
    return 0;
}

int builtinDatePartText(VmState* st)
{
    returnDatePart(st, textSerial(st, 2));
    return 0;
}

int builtinDateDiff(VmState* st)
{
    returnDateDiff(st, argDouble(st, 2), argDouble(st, 3));
    return 0;
}

int builtinDateDiffTextDate(VmState* st)
{
    double first = textSerial(st, 2);
    returnDateDiff(st, first, argDouble(st, 3));
    return 0;
}

int builtinDateDiffDateText(VmState* st)
{
    double second = textSerial(st, 3);
    returnDateDiff(st, argDouble(st, 2), second);
    return 0;
}

int builtinDateDiffTextText(VmState* st)
{
    // Two statements fix the order, which function arguments would not: an error in the first text
    // comes before one in the second.
    double first = textSerial(st, 2);
    double second = textSerial(st, 3);
    returnDateDiff(st, first, second);
    return 0;
}

}  // namespace runtime
