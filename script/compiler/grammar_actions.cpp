#include "script/compiler/grammar_actions.h"

#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/messages.h"
#include "script/compiler/tokens.h"

namespace compiler {

int optionBase(CompilerContext& context, const Operand& number)
{
    const bool integerLiteral = valueTypeOf(number.typeWord) == VT_INTEGER;
    if (!integerLiteral || (number.value.integer != 0 && number.value.integer != 1)) {
        reportError(context, MSG_ZERO_OR_ONE_EXPECTED);
        return 1;
    }
    context.optionBase = number.value.integer;
    return 0;
}

void rejectLibraryClause(CompilerContext& context)
{
    // The syntax-error text with `lib` as the encountered token and no
    // expecting list.
    beginSyntaxError(context, TOK_LIB);
    reportExpected(context);
}

int pendingCodeGeneration(CompilerContext& context)
{
    reportError(context, MSG_INTERNAL_ERROR_1);
    return 1;
}

}  // namespace compiler
