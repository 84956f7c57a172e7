// The parser driver: the generated LALR(1) tables run over the lexer's
// tokens, with the stack bound that keeps nesting finite.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;
struct Operand;

// Entries of the parser's state and value stacks; deeper nesting gives
// message 29.
inline constexpr int PARSER_STACK_DEPTH = 200;

enum ParseResult : int { PARSE_ACCEPTED = 0, PARSE_ERROR = 1, PARSE_STACK_OVERFLOW = 2, PARSE_CANCELLED = 3 };

// Compiles the whole source of the context: a ParseResult. Every error has
// been reported when it returns.
int parseScript(CompilerContext& context);

// Used by the generated parser.
int parseTokens(CompilerContext& context);
int nextParserToken(CompilerContext& context, Operand& value);
void reportNestingTooDeep(CompilerContext& context);
std::uint16_t tokenOfSymbol(int symbol);

}  // namespace compiler
