/*
 * Raises run-time errors and reports those that no trap took. A raise first records number, kind
 * and line override in the state, because the exception carries no data, and then throws VmRaise.
 * The math and I/O variants first turn a status code into an error number. vmReportError later
 * reads the line and any custom text back from the state and its context.
 */
#include "script/runtime/vm_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/runtime/module_reader.h"
#include "script/runtime/runtime_strings.h"
#include "script/support/math_status.h"

namespace runtime {

namespace {

constexpr std::size_t REPORT_BUFFER = 256;

void store(VmState* st, unsigned number, unsigned kind, std::uint16_t lineOverride)
{
    st->errorNumber = static_cast<std::uint16_t>(number);
    st->errorKind = static_cast<std::uint16_t>(kind);
    st->lineOverride = lineOverride;
}

}  // namespace

void vmRaise(VmState* st, unsigned number, unsigned kind, std::uint16_t lineOverride)
{
    store(st, number, kind, lineOverride);
    // Drops the text of an earlier vmRaiseMessage, which would otherwise be reported under this
    // number.
    if (st->context) st->context->customErrorText[0] = 0;
    throw VmRaise{};
}

void vmRaiseError(VmState* st, unsigned number)
{
    vmRaise(st, number, ERROR_TRAPPABLE, NO_LINE_OVERRIDE);
}

void vmRaiseErrorAtLine(VmState* st, unsigned number, std::uint16_t line)
{
    vmRaise(st, number, ERROR_TRAPPABLE, line);
}

void vmRaiseErrorKind1(VmState* st, unsigned number)
{
    vmRaise(st, number, ERROR_UNTRAPPABLE, NO_LINE_OVERRIDE);
}

void vmRaiseMessage(VmState* st, unsigned id, ...)
{
    // Does not go through vmRaise, which would clear the custom text this function sets.
    store(st, id, ERROR_TRAPPABLE, NO_LINE_OVERRIDE);
    if (st->context) {
        char format[256];
        // Copied through "%s" so that the placeholders stay as they are until vsnprintf fills them
        // in. A format longer than 255 characters is cut.
        std::snprintf(format, sizeof format, "%s", loadStringStatic(id));
        std::va_list args;
        va_start(args, id);
        std::vsnprintf(st->context->customErrorText, sizeof st->context->customErrorText, format, args);
        va_end(args);
    }
    throw VmRaise{};
}

unsigned mathErrorNumber(int status)
{
    switch (status) {
        case support::MATH_OK:
            return 0;
        case support::MATH_OVERFLOW:
            return ERR_OVERFLOW;
        case support::MATH_DIV_ZERO:
            return ERR_DIVIDE_BY_ZERO;
        // Any status not listed above is reported as an illegal call.
        default:
            return ERR_ILLEGAL_CALL;
    }
}

unsigned ioErrorNumber(int code)
{
    // Portable system error codes 0..13 of the file and process layer.
    static constexpr std::uint16_t NUMBERS[] = {0, 71, 53, 76, 67, 70, 57, 57, 70, 70, 68, 58, 7, 57};
    // The code is the index: 2 gives 53, file not found, and 12 gives 7, out of memory. Codes
    // outside the table give 57.
    return code >= 0 && code < 14 ? NUMBERS[code] : 57;
}

void vmRaiseMathError(VmState* st, int status)
{
    vmRaiseError(st, mathErrorNumber(status));
}
void vmRaiseIoError(VmState* st, int code)
{
    vmRaiseError(st, ioErrorNumber(code));
}

void vmReportError(VmState* st, unsigned number)
{
    std::uint16_t line =
        st->lineOverride != NO_LINE_OVERRIDE ? st->lineOverride : codeToLine(st->image, st->failingOffset);
    st->reportedLine = line;

    char report[REPORT_BUFFER];
    int used =
        std::snprintf(report, sizeof report, runtimeString(STR_ERROR_PREFIX), number, static_cast<unsigned>(line));
    if (used < 0) used = 0;
    // snprintf returns the length it wanted, not what it wrote, so a cut prefix is clamped to 255
    // to keep the following offsets inside the buffer.
    if (static_cast<std::size_t>(used) >= sizeof report) used = sizeof report - 1;
    const char* text = nullptr;
    ScriptContext* ctx = st->context;
    if (ctx && ctx->customErrorText[0]) {
        // Text formatted by vmRaiseMessage wins over the standard string. A number without a
        // string of its own gets the user-defined error text.
        text = ctx->customErrorText;
    } else {
        text = runtimeString(number);
        if (!text) text = runtimeString(STR_USER_DEFINED_ERROR);
    }
    // The text is shown as it stands, never used as a format.
    std::size_t room = sizeof report - 1 - static_cast<std::size_t>(used);
    // room leaves a byte for the terminator: after a prefix of 20 characters, at most 235 of the
    // text are copied.
    std::size_t n = strnlen(text, room);
    std::memcpy(report + used, text, n);
    report[used + n] = 0;

    ScriptInstance* instance = ctx ? ctx->instance : nullptr;
    // The report is a local buffer, so the callback must copy it if it needs it after returning.
    if (instance && instance->errorCallback) instance->errorCallback(line, report, instance->errorUserData);
}

}  // namespace runtime
