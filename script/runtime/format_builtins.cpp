/*
 * Renders a value by the format in argument 2. Numbers are first turned into text, so the three
 * entry points meet in returnFormatted, which expands the format under the instance's locale
 * settings and returns a new string or raises an error.
 */
#include "script/runtime/format_builtins.h"

#include <new>
#include <string>
#include <string_view>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/format_patterns.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/number_text.h"

namespace runtime {

namespace {

// The value text by the format of argument 2, returned as a new string.
int returnFormatted(VmState* st, std::string_view valueText)
{
    std::string result;
    FormatStatus status;
    try {
        StringArg format(st, 2);
        status = expandNamedFormat(st->context->instance->intlSettings, valueText, format.view(), result);
    } catch (const std::bad_alloc&) {
        vmRaiseError(st, ERR_OUT_OF_MEMORY);
    }
    if (status != FORMAT_OK) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return vmReturnText(st, result);
}

int returnFormattedNumber(VmState* st, double value, int digits, bool leadingBlank)
{
    // Sized for 15 digits, the larger of the two counts passed in.
    char text[support::formatDoubleRoom(15)];
    support::formatDouble(value, text, digits, leadingBlank);
    return returnFormatted(st, text);
}

}  // namespace

int builtinFormatSingle(VmState* st)
{
    float value;
    vmArgSingle(st, 1, &value);
    // Seven digits keep the widened float from showing its binary tail: 0.1f as a double is about
    // 0.10000000149.
    return returnFormattedNumber(st, value, 7, true);
}

int builtinFormatDouble(VmState* st)
{
    double value;
    vmArgDouble(st, 1, &value);
    return returnFormattedNumber(st, value, 15, false);
}

int builtinFormatText(VmState* st)
{
    std::string value;
    {
        // The text is copied out so that nothing depends on this StringArg after its block.
        StringArg text(st, 1);
        value = text.view();
    }
    return returnFormatted(st, value);
}

}  // namespace runtime
