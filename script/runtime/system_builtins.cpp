#include "script/runtime/system_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/runtime_strings.h"
#include "script/runtime/system_arguments.h"
#include "script/runtime/trap_stack.h"
#include "script/runtime/val_text.h"
#include "script/runtime/vm_errors.h"
#include "script/support/environment.h"
#include "script/support/process.h"

namespace runtime {

namespace {

// The platform number basic.os reports: 32-bit Windows, the one this
// system was made for, and what its scripts test for.
constexpr std::int16_t OS_NUMBER = 2;
constexpr std::int16_t DEFAULT_WINDOW_STYLE = 1;
// Numbers of the error texts; the higher ones are all user-defined.
constexpr unsigned FIRST_NON_ERROR_STRING = 2000;
constexpr std::int16_t CLEAR_HANDLER = -1;
constexpr std::int16_t LAST_CAPABILITY = 5;

// The text of error `number`: empty for no error, "User-defined error" for
// a number without a text of its own.
std::string_view errorText(std::uint16_t number)
{
    if (number == 0) return {};
    const char* text = number < FIRST_NON_ERROR_STRING ? runtimeString(number) : nullptr;
    return text ? text : runtimeString(STR_USER_DEFINED_ERROR);
}

bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

int builtinEnviron(VmState* st)
{
    const std::string name = vmArgText(st, 1);
    const char* value = name.find('\0') == std::string::npos ? support::getEnv(name.c_str()) : nullptr;
    vmReturnText(st, value ? value : "");
    return 0;
}

int builtinShell(VmState* st)
{
    // The program is the text up to the first blank or tab, the arguments
    // what follows the blanks after it; no shell sees the text.
    const std::string line = pathArgument(st, 1);
    const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    const std::string program = line.substr(0, end);
    std::size_t start = end;
    while (start < line.size() && isBlankOrTab(line[start])) ++start;
    const std::string arguments = line.substr(start);
    const std::int32_t style = argumentsGiven(st, 2) ? vmArgInt(st, 2) : DEFAULT_WINDOW_STYLE;
    support::SysError error = support::SYS_OK;
    const std::int32_t pid =
        support::startProcess(program.c_str(), arguments.empty() ? nullptr : arguments.c_str(), style, error);
    checkSys(st, error);
    vmSetLong(st, 0, pid);
    return 0;
}

int builtinVal(VmState* st)
{
    double value;
    int status;
    {
        StringArg text(st, 1);
        status = parseValText(text.view(), value);
    }
    if (status != 0) vmRaiseError(st, ERR_OVERFLOW);
    vmSetDouble(st, 0, &value);
    return 0;
}

int builtinBeep(VmState*)
{
    // A library has no sound device of its own, and a terminal bell written
    // to a stream the host owns would not be ours to write.
    return 0;
}

int builtinEnvironEntry(VmState* st)
{
    const std::int16_t n = vmArgInt(st, 1);
    if (n <= 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    // Entries follow each other, each ended by a NUL; an empty one ends the
    // block.
    const char* entry = support::getEnv(nullptr);
    for (std::int16_t i = 1; entry && *entry && i < n; ++i) entry += std::strlen(entry) + 1;
    vmReturnText(st, entry ? entry : "");
    return 0;
}

int builtinNull(VmState* st)
{
    vmReturnText(st, {});
    return 0;
}

int builtinErr(VmState* st)
{
    vmSetInt(st, 0, static_cast<std::int16_t>(st->errorNumber));
    return 0;
}

int builtinErrStatement(VmState* st)
{
    const std::int16_t n = vmArgInt(st, 0);
    if (n == CLEAR_HANDLER) {
        if (st->trapStack) trapSetTop(st, static_cast<std::uint16_t>(trapGetTop(st) & ~TRAP_HANDLER_RUNNING));
        return 0;
    }
    st->errorNumber = static_cast<std::uint16_t>(n);
    st->errorKind = ERROR_TRAPPABLE;
    return 0;
}

int builtinErl(VmState* st)
{
    vmSetInt(st, 0, 0);
    return 0;
}

int builtinError(VmState* st)
{
    // Error number 0 means that no error happened, so it cannot be raised.
    const std::uint16_t n = static_cast<std::uint16_t>(vmArgInt(st, 0));
    vmRaiseError(st, n != 0 ? n : unsigned{ERR_ILLEGAL_CALL});
}

int builtinErrorText(VmState* st)
{
    if (argumentsGiven(st, 1)) {
        vmReturnText(st, errorText(static_cast<std::uint16_t>(vmArgInt(st, 1))));
        return 0;
    }
    const ScriptContext* ctx = st->context;
    if (ctx && ctx->customErrorText[0])
        vmReturnText(st, {ctx->customErrorText, strnlen(ctx->customErrorText, sizeof ctx->customErrorText)});
    else
        vmReturnText(st, errorText(st->errorNumber));
    return 0;
}

int builtinVersion(VmState* st)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s.%d", runtimeString(STR_VERSION), RUNTIME_BUILD);
    vmReturnText(st, {text, static_cast<std::size_t>(n)});
    return 0;
}

int builtinOs(VmState* st)
{
    vmSetInt(st, 0, OS_NUMBER);
    return 0;
}

int builtinCommand(VmState* st)
{
    const char* text = st->context ? reinterpret_cast<const char*>(st->context->userValue) : nullptr;
    vmReturnText(st, text ? text : "");
    return 0;
}

int builtinFreeMemory(VmState* st)
{
    const std::size_t bytes = blockHeapFreeBytes(st->heap);
    vmSetLong(st, 0, bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes));
    return 0;
}

int builtinPathSeparator(VmState* st)
{
    // The separator of the paths this system gives out.
    vmReturnText(st, "/");
    return 0;
}

int builtinEndOfLine(VmState* st)
{
    vmReturnText(st, "\r\n");
    return 0;
}

int builtinCapability(VmState* st)
{
    const std::int16_t n = vmArgInt(st, 2);
    vmSetInt(st, 0, n >= 1 && n <= LAST_CAPABILITY ? -1 : 0);
    return 0;
}

}  // namespace runtime
