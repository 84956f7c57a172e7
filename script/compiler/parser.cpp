/*
 * Runs the generated parser over a context's source and turns its plain success or failure into a
 * ParseResult; a flag set while parsing tells a stack overflow from other errors.
 */
#include "script/compiler/parser.h"

#include "script/compiler/compiler_context.h"
#include "script/compiler/lexer.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/tokens.h"

namespace compiler {

int nextParserToken(CompilerContext& context, Operand& value)
{
    const std::uint16_t token = scanToken(context);
    value = context.value;
    context.lastParserToken = token;
    return token;
}

void reportNestingTooDeep(CompilerContext& context)
{
    context.parserStackOverflow = true;
    reportError(context, MSG_TOO_MANY_NESTED_STATEMENTS);
}

int parseScript(CompilerContext& context)
{
    // The overflow flag is cleared on each run, since one left from an earlier run would turn a
    // plain error into PARSE_STACK_OVERFLOW.
    context.parserNotStarted = false;
    context.parserStackOverflow = false;
    const int result = parseTokens(context);
    if (result == 0) return PARSE_ACCEPTED;
    return context.parserStackOverflow ? PARSE_STACK_OVERFLOW : PARSE_ERROR;
}

}  // namespace compiler
