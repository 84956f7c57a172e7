// The grammar through the compile entry: the language it accepts, where it
// stops with which message, and the bound on nesting.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/compiler/message_numbers.h"
#include "script/compiler/parser.h"
#include "script/compiler/tokens.h"
#include "tests/script/compiler/compiler_test_support.h"

namespace compiler::test {
namespace {

struct Outcome {
    std::uint16_t result;
    std::uint32_t message;
    std::uint16_t line;
    std::string text;  // of the last message
};

// Compiles with a host of its own and frees the module blocks before returning. The text is copied
// into the outcome because the log goes away with the host; it stays empty if no message was sent.
Outcome compileSource(const std::string& source)
{
    Host host;
    CompileRequest request{};
    request.source = source.c_str();
    request.collection = &host.collection;
    // The braces matter: their initializers run from left to right, so the compile is finished
    // before messageNumber and messageLine are read from the request.
    Outcome o{host.rtns.cmpCompile(&request, nullptr), request.messageNumber, request.messageLine, {}};
    if (!host.log.messages.empty()) o.text = host.log.messages.back().text;
    for (QlGlobalHandle block : {request.module.codeBlock, request.module.dataArea, request.module.moduleImage})
        if (block != nullptr) {
            qlGlobalUnlock(block);
            qlGlobalFree(block);
        }
    return o;
}

TEST(Grammar, ModuleLevelDeclarationsCompile)
{
    const char* sources[] = {
        "",
        "\n\n' a comment\n\n",
        "option base 1\noption compare text\noption compare binary",
        "dim a, b as integer, c as string\nprivate p\npublic q&\nglobal g as long",
        "const a = 1, b = \"x\"\nconst c = -2 * 2 + 3 * (4 - 1)",
        "rem everything after rem is a comment: ( ] \"",
    };
    for (const char* source : sources) EXPECT_EQ(compileSource(source).result, QL_COMPILE_OK) << source;
}

TEST(Grammar, EveryDeclarationFormIsInTheLanguage)
{
    const char* sources[] = {
        "dim d(10), e(1 to 3, 4) as double",
        "type point\n  x as integer\n\n  y(3) as double\n  print as string\nend type",
        "declare sub s (byval a as integer, b() as string, c as any)\ndeclare function f% ()",
        "declare function g (x) as long",
        "defint a-c, x\ndefstr s",
    };
    // Checks the grammar alone: a source may still fail for another reason, as long as it is not a
    // syntax error.
    for (const char* source : sources) EXPECT_NE(compileSource(source).message, MSG_SYNTAX_ERROR) << source;
}

// A source that must fail. encountered is a fragment to look for in the message, not its whole
// text.
struct Refusal {
    const char* source;
    std::uint32_t message;
    std::uint16_t line;
    const char* encountered;  // in the message text; null: not a syntax error
};

TEST(Grammar, FaultsStopWithTheirMessageAndLine)
{
    const Refusal cases[] = {
        {"print 1", MSG_SYNTAX_ERROR, 1, "encountered: print"},
        {"\n\nx = 1", MSG_SYNTAX_ERROR, 3, "encountered: <identifier>"},
        {"option base 2", MSG_ZERO_OR_ONE_EXPECTED, 1, nullptr},
        {"option base 1&", MSG_ZERO_OR_ONE_EXPECTED, 1, nullptr},
        {"declare sub f lib \"k\"", MSG_SYNTAX_ERROR, 1, "encountered: lib"},
        {"sub main\n  a: b = 1\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: <identifier>"},
        {"sub main\n  do while x\n  loop until x\nend sub", MSG_SYNTAX_ERROR, 3, "encountered: until"},
        {"sub main\n  print tab(5)\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: end of line"},
        {"sub main\n  select case 1\n  end select\nend sub", MSG_SYNTAX_ERROR, 3, "encountered: end select"},
        {"sub main\n  for i = 1 to 2: next\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: ':'"},
        {"sub main\n  for i = 1 to 2\n  next i,\nend sub", MSG_SYNTAX_ERROR, 3, "encountered: next"},
        {"type t\n  a as integer\nend type\nsub main\n  dim v as t\n  v.m(1, 2)\nend sub", MSG_SYNTAX_ERROR, 6,
         "encountered: end of line"},
        {"sub main\n  x = f(1, )\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: ')'"},
        {"sub main\n  if x then\n  else if\nend sub", MSG_SYNTAX_ERROR, 3, "encountered: end of line"},
        {"type t\n  a as integer\nend sub", MSG_SYNTAX_ERROR, 3, "encountered: end sub"},
        {"sub main\n  x%% = 1\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: '%'"},
        {"sub main\n  x = 1 ?\nend sub", MSG_SYNTAX_ERROR, 2, "encountered: '?'"},
    };
    for (const Refusal& r : cases) {
        const Outcome o = compileSource(r.source);
        EXPECT_EQ(o.result, QL_COMPILE_ERROR) << r.source;
        EXPECT_EQ(o.message, r.message) << r.source;
        EXPECT_EQ(o.line, r.line) << r.source;
        if (r.encountered != nullptr) {
            EXPECT_NE(o.text.find(r.encountered), std::string::npos) << o.text;
        }
    }
}

TEST(Grammar, FixedArrayBoundsAreCheckedAtTheDeclaration)
{
    std::string sixtyOne = "dim a(";
    // Builds 61 dimensions of bound 0. The closing parenthesis is added where the source is
    // compiled.
    for (int i = 0; i < 61; ++i) sixtyOne += i == 0 ? "0" : ", 0";
    // A bound must fit an Integer, so 40000 is refused as a bound. 3000 is a valid bound, but 3000
    // by 3000 makes 9,000,000 elements; 10000 is valid too, but that many Doubles of 8 bytes take
    // about 80,000 bytes. These two fail for their total size, with another message.
    const Refusal cases[] = {
        {"dim a(5 to 1)", MSG_INTEGER_EXPECTED, 1, nullptr},
        {"dim a(40000)", MSG_INTEGER_EXPECTED, 1, nullptr},
        {"dim a(1.5)", MSG_INTEGER_EXPECTED, 1, nullptr},
        {"dim a(1 to 3000, 1 to 3000)", MSG_TOO_MANY_VARIABLES, 1, nullptr},
        {"dim a#(10000)", MSG_TOO_MANY_VARIABLES, 1, nullptr},
        {"\ndim a(3)\ndim a(4)", MSG_ALREADY_A_VARIABLE, 3, nullptr},
    };
    for (const Refusal& r : cases) {
        const Outcome o = compileSource(r.source);
        EXPECT_EQ(o.result, QL_COMPILE_ERROR) << r.source;
        EXPECT_EQ(o.message, r.message) << r.source;
        EXPECT_EQ(o.line, r.line) << r.source;
    }
    EXPECT_EQ(compileSource(sixtyOne + ")").message, MSG_EXPRESSION_TOO_COMPLEX);
    // The counterpart to the refusals: a negative lower bound and an upper bound of 0 are both
    // valid.
    EXPECT_EQ(compileSource("dim a(-5 to 5, 2), b$(0)").result, QL_COMPILE_OK);
}

TEST(Grammar, SyntaxErrorNamesTheTokensTheStateAccepts)
{
    // After the + an operand is missing, so the expected tokens are those that can begin one.
    const Outcome o = compileSource("sub main\n  x = (1 +\nend sub");
    EXPECT_EQ(o.message, MSG_SYNTAX_ERROR);
    EXPECT_NE(o.text.find("encountered: end of line"), std::string::npos) << o.text;
    for (const char* token : {"expecting: ", "<identifier>", "<number>", "not", "'('"})
        EXPECT_NE(o.text.find(token), std::string::npos) << token << " in " << o.text;
    // The word then cannot follow here. Its absence shows that the list comes from the parser's
    // state and is not simply every token.
    EXPECT_EQ(o.text.find("then"), std::string::npos) << o.text;
}

TEST(Grammar, NestingBeyondTheStackGivesMessage29)
{
    // The parentheses balance, so depth is the one thing wrong with the expression.
    const std::string deepParentheses = "sub main\n  x = " + std::string(300, '(') + "1" + std::string(300, ')');
    std::string deepIfs = "sub main\n";
    // The blocks are left open on purpose: nesting has to stop the compile before the missing ends
    // can matter.
    for (int i = 0; i < 150; ++i) deepIfs += "if x then\n";
    for (const std::string& source : {deepParentheses, deepIfs}) {
        const Outcome o = compileSource(source);
        EXPECT_EQ(o.result, QL_COMPILE_ERROR);
        // Expressions and block statements run into the same bound and give the same message.
        EXPECT_EQ(o.message, MSG_TOO_MANY_NESTED_STATEMENTS);
        EXPECT_EQ(o.text, "Too many nested statements");
    }
}

TEST(Grammar, TableSymbolsMapBackToTheirTokens)
{
    // The tables number symbols their own way; the messages name tokens.
    std::set<std::uint16_t> tokens;
    for (int symbol = 0; symbol < 512; ++symbol) {
        const std::uint16_t token = tokenOfSymbol(symbol);
        // 0 means that the symbol stands for no token; such numbers are passed over.
        if (token == 0) continue;
        // insert reports false for a token already in the set, which would mean that two symbols
        // claim the same token.
        EXPECT_TRUE(tokens.insert(token).second) << "token " << token << " twice";
        EXPECT_LE(token, TOK_LAST);
    }
    // The loop above would also pass if no symbol mapped to anything, so a sample of characters,
    // keywords and token classes must be present.
    for (std::uint16_t token :
         {std::uint16_t{'('}, std::uint16_t{'#'}, std::uint16_t{TOK_EOL}, std::uint16_t{TOK_IDENTIFIER},
          std::uint16_t{TOK_NEXT}, std::uint16_t{TOK_DOT}, std::uint16_t{TOK_MOD}, std::uint16_t{TOK_END_TYPE}})
        EXPECT_EQ(tokens.count(token), 1u) << token;
}

}  // namespace
}  // namespace compiler::test
