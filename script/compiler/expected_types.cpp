/*
 * Keeps the current expected type apart from a fixed array of the outer ones: a push saves the
 * current type there and a pop brings it back. Pushes and pops must pair up, though a pop at depth
 * 0 changes nothing.
 */
#include "script/compiler/expected_types.h"

#include "script/compiler/call_check.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"

namespace compiler {

void pushExpectedType(CompilerContext& context, std::uint16_t typeWord)
{
    ExpectedTypes& e = context.expectedTypes;
    if (e.depth >= MAX_EXPECTED_DEPTH) {
        reportError(context, MSG_EXPRESSION_TOO_COMPLEX);
        abortCompile(context, ABORT_REPORTED);
    }
    e.saved[e.depth++] = e.current;
    std::uint16_t type = valueTypeOf(typeWord);
    e.current = (type >= VT_INTEGER && type <= VT_DOUBLE) || type == VT_OBJECT ? type : std::uint16_t{0};
}

void popExpectedType(CompilerContext& context)
{
    ExpectedTypes& e = context.expectedTypes;
    if (e.depth == 0) return;
    e.current = e.saved[--e.depth];
}

void advanceExpectedType(CompilerContext& context)
{
    // Popping first restores the enclosing construct's type, so the push saves that one and not
    // the previous parameter's, and the depth does not grow with each argument.
    popExpectedType(context);
    pushExpectedType(context, static_cast<std::uint16_t>(expectedParamType(context, false)));
}

std::uint16_t expectedType(const CompilerContext& context)
{
    return context.expectedTypes.current;
}

}  // namespace compiler
