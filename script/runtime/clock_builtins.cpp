/*
 * Lets scripts read the clock as text or seconds, set it, and sleep. A set statement runs its text
 * through clockParts, checks the ranges of the three numbers and hands them to the support setter,
 * whose result checkClockSet turns into a raise when it is not success. Sleep measures with
 * millisecondTicks instead of the time of day, so setting the clock neither stretches nor cuts a
 * wait.
 */
#include "script/runtime/clock_builtins.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/system_arguments.h"
#include "script/runtime/vm_errors.h"
#include "script/support/number_text.h"
#include "script/support/system_time.h"
#include "script/support/tokenizer.h"

namespace runtime {

namespace {

// The longest wait between two polls of a sleeping script.
constexpr std::uint32_t SLEEP_SLICE_MS = 10;

// The hundredths a time$ statement sets: the middle of the second.
constexpr std::int32_t SET_HUNDREDTHS = 50;

// The numbers of a date or time text between the separators; a part that
// is missing counts as 0, a part that is no whole number raises 5. Blanks
// and tabs are passed over.
std::array<std::int32_t, 3> clockParts(VmState* st, const char* separators)
{
    std::string text;
    {
        StringArg arg(st, 0);
        for (char c : arg.view())
            if (c != ' ' && c != '\t') text += c;
    }
    // The tokenizer gets a C string and would stop at an embedded NUL, leaving the rest of the
    // text unchecked.
    if (text.find('\0') != std::string::npos) vmRaiseError(st, ERR_ILLEGAL_CALL);
    std::array<std::int32_t, 3> parts{};
    support::tokStart(text.c_str(), separators);
    for (std::int32_t& part : parts) {
        char token[support::TOKEN_BUFFER_SIZE];
        support::tokNext(token);
        if (support::parseLong(token, part) != support::MATH_OK) vmRaiseError(st, ERR_ILLEGAL_CALL);
    }
    return parts;
}

// CLOCK_REFUSED is tested first because it also differs from CLOCK_SET and would otherwise raise
// the wrong error.
void checkClockSet(VmState* st, std::int32_t result)
{
    if (result == support::CLOCK_REFUSED) vmRaiseError(st, ERR_PERMISSION_DENIED);
    if (result != support::CLOCK_SET) vmRaiseError(st, ERR_ILLEGAL_CALL);
}

}  // namespace

std::uint32_t millisecondTicks()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits. Unsigned subtraction of two counts still gives the elapsed
    // time across one wrap: from 4294967290 to 4 is 10.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

int builtinDate(VmState* st)
{
    support::CalendarDate date;
    support::getDate(date);
    char text[40];
    int n = std::snprintf(text, sizeof text, "%2d-%02d-%d", static_cast<int>(date.month), static_cast<int>(date.day),
                          static_cast<int>(date.year));
    vmReturnText(st, {text, static_cast<std::size_t>(n)});
    return 0;
}

int builtinTime(VmState* st)
{
    support::TimeOfDay time;
    support::getTimeOfDay(time);
    char text[40];
    int n = std::snprintf(text, sizeof text, "%2d:%02d:%02d", static_cast<int>(time.hour),
                          static_cast<int>(time.minute), static_cast<int>(time.second));
    vmReturnText(st, {text, static_cast<std::size_t>(n)});
    return 0;
}

int builtinDateStatement(VmState* st)
{
    auto [month, day, year] = clockParts(st, "-/");
    // 85 becomes 1985, while 24 becomes 1924 and fails the range check below, as does a missing
    // year, which ends up as 1900.
    if (year < 100) year += 1900;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1980 || year > 2099)
        vmRaiseError(st, ERR_ILLEGAL_CALL);
    checkClockSet(st, support::setDate({year, month, day, 0}));
    return 0;
}

int builtinTimeStatement(VmState* st)
{
    auto [hour, minute, second] = clockParts(st, ":");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        vmRaiseError(st, ERR_ILLEGAL_CALL);
    checkClockSet(st, support::setTimeOfDay({hour, minute, second, SET_HUNDREDTHS}));
    return 0;
}

int builtinTimer(VmState* st)
{
    support::TimeOfDay time;
    support::getTimeOfDay(time);
    // Seconds since midnight: 01:02:03 and 50 hundredths give 3723.5. The float has steps of 1/128
    // late in the day, so hundredths are rounded there.
    const double seconds = time.hour * 3600 + time.minute * 60 + time.second + time.hundredths * 0.01;
    vmSetSingle(st, 0, static_cast<float>(seconds));
    return 0;
}

int builtinSleep(VmState* st)
{
    const std::int32_t milliseconds = vmArgLong(st, 0);
    if (milliseconds <= 0) return 0;
    const std::uint32_t start = millisecondTicks();
    const std::uint32_t wait = static_cast<std::uint32_t>(milliseconds);
    // The poll rearms the countdown of the run's own polls; it is kept as
    // the run had it.
    const std::uint16_t countdown = st->breakCountdown;
    // A set request ends the wait early, both before a poll and right after it.
    for (std::uint32_t waited = 0; waited < wait && !st->request; waited = millisecondTicks() - start) {
        vmPoll(st);
        if (st->request) break;
        // The last slice is cut to what is left: with 25 ms and exact wakeups the waits are 10, 10
        // and 5.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait - waited, SLEEP_SLICE_MS)));
    }
    st->breakCountdown = countdown;
    return 0;
}

}  // namespace runtime
