/*
 * Checks the path of a compiler message from its number to the text the host callback receives, as
 * recorded in the context's log. Plain messages go through reportError in one call. Syntax errors
 * are built in steps: beginSyntaxError names the token met, collectExpectedTokens gathers the
 * alternatives, and reportExpected folds known sets, lists the rest and sends one message. Display
 * names live outside the context and depend on initKeywords and loadParserMessages, so tests that
 * print tokens call both first. The last tests take away memory or the callback and check what
 * still gets through.
 */
#include "script/compiler/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/compiler/keywords.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/tokens.h"

namespace compiler {
namespace {

using test::ContextFixture;
using test::LoggedMessage;

// A number with its expected text. Depending on the table, the number is a message, a string
// resource or a token.
struct NumberedText {
    std::uint16_t number;
    const char* text;
};

// Every message formatted with the arguments "first", "second" and 7, as the
// host receives it.
TEST(Messages, EveryMessageIsComposedAsTheHostSeesIt)
{
    const NumberedText cases[] = {
        {1, "Letter range must be in ascending order"},
        {2, "Redefinition of default type"},
        {3, "Out of memory, too many variables defined"},
        {4, "Type character doesn't match defined type"},
        {5, "Expression too complex"},
        {6, "Cannot assign whole array"},
        {7, "Assignment variable and expression are different types"},
        {8, "Identifier is not a array variable"},
        {9, "Array type mismatch in parameter"},
        {10, "Array type expected for parameter"},
        {11, "Array type unexpected for parameter"},
        {12, "Integer expression expected for an array index"},
        {13, "Integer expression expected"},
        {14, "String expression expected"},
        {15, "Long expression expected"},
        {16, "Invalid dialog element"},
        {17, "Left of '.' must be an object, structure or dialog"},
        {18, "Invalid string operator"},
        {19, "Can't apply operator to array type"},
        {20, "Operator type mismatch"},
        {21, "first"},
        {22, "first"},
        {23, "command first"},
        {24, "Out of memory"},
        {25, "first"},
        {26, "first"},
        {27, "first 7"},
        {28, "first"},
        {29, "Too many nested statements"},
        {30, "Encountered newline in string"},
        {31, "Overflow in decimal value"},
        {32, "Overflow in hex value"},
        {33, "Overflow in octal value"},
        {34, "Expression is not constant"},
        {35, "Function name not explictly typed or missing type character"},
        {36, "No type characters allowed on parameters with explicit type"},
        {37, "Missing type for variable"},
        {38, "Can't pass an array by value"},
        {39, "first"},
        {40, "Variable name used as label name"},
        {41, "Duplicate label"},
        {42, "Not inside a function"},
        {43, "Not inside a sub"},
        {44, "Long expression expected"},
        {45, "Can't assign to function"},
        {46, "Identifier is already a variable"},
        {47, "Unknown type"},
        {48, "Variable is not an array type"},
        {49, "Can't redimension an array to a different type"},
        {50, "Identifier is not a string array variable"},
        {51, "0 expected"},
        {52, "Parameter 1: string expected"},
        {53, "Parameter 2: string expected"},
        {54, "Integer expression expected for file number"},
        {55, "Unsubscripted array in expression"},
        {56, "String variable expected for parameter 1"},
        {57, "Expecting 0 or 1"},
        {58, "Boolean expression expected."},
        {59, "Numeric expression expected"},
        {60, "Numeric type FOR variable expected"},
        {61, "For...Next variable mismatch"},
        {62, "Out of string storage space"},
        {63, "Out of identifier storage space"},
        {64, "Internal error 1"},
        {65, "Maximum line length exceeded"},
        {66, "Internal error 3"},
        {67, "Division by zero"},
        {68, "Overflow in expression"},
        {69, "Floating point expression expected"},
        {70, "Floating point expression expected"},
        {71, "Invalid floating point operator"},
        {72, "Math error"},
        {73, "Single character expected"},
        {74, "Subroutine identifier can't have a type declaration character"},
        {75, "Script is too large to be compiled"},
        {76, "Variable type expected"},
        {77, "Types and dialog variables can't be passed by value"},
        {78, "Can't assign to user or dialog type variable"},
        {79, "Maximum string length exceeded"},
        {80, "Identifier name already in use as another type"},
        {81, "Left of '.' must be an object, structure or dialog"},
        {82, "Operator result on variant type is ambiguous"},
        {83, "Operator cannot be used on an object"},
        {84, "first"},
        {85, "Type character not allowed on label"},
        {86, "Destination name is already a constant"},
        {87, "first"},
        {88, "Can't assign to constant"},
        {89, "Error in format of compiler extensions"},
        {90, "Identifier too long"},
        {91, "Expecting string or structure expression"},
        {92, "Can't assign to expression"},
        {93, "Dialog and Object types are not supported in this context"},
        {94, "Array expression not supported as parameter"},
        {95, "Dialogs, objects and structures expressions are not supported as a parameter"},
        {96, "Invalid numeric operator"},
        {97, "Invalid structure element name following '.'"},
        {98, "Access value can't be used with specified mode"},
        {99, "Use the SET statement to assign objects"},
        {100, "Invalid operator for object"},
        {101, "Can't lset a type with a variable length string"},
        {102, "Syntax Error"},
        {103, "first"},
        {104, "No members defined"},
        {105, "Duplicate type member"},
        {106, "Set is for object assignments"},
        {107, "Type character mismatch on variable"},
        {108, "Identifier already defined as a different type"},
    };
    // Guards the table itself: a row lost in an edit would otherwise leave a message unchecked
    // without any test failing.
    ASSERT_EQ(std::size(cases), 108u);
    for (const NumberedText& c : cases) {
        ContextFixture f;
        // Set by hand since no source is scanned here; reportError stamps the message with the
        // context's current line.
        f.context->messages.line = 12;
        const char* text = compilerString(c.number);
        ASSERT_NE(text, nullptr) << c.number;
        // The arguments must fit the conversions in the text. "%s %s" gets a kind and a name,
        // giving "command first" for 23, and "%s %u" gets a name and a number, giving "first 7"
        // for 27. Other texts take at most the first string, and the spare argument is ignored.
        std::string format = text;
        if (format == "%s %s")
            reportError(*f.context, c.number, "command", "first");
        else if (format == "%s %u")
            reportError(*f.context, c.number, "first", 7);
        else
            reportError(*f.context, c.number, "first", "second");
        EXPECT_EQ(f.context->messages.lastMessage, c.number);
        ASSERT_EQ(f.log.messages.size(), 1u) << c.number;
        EXPECT_EQ(f.log.messages[0], (LoggedMessage{12, c.text})) << c.number;
        EXPECT_FALSE(f.context->messages.text) << "the block is freed once the message is sent";
    }
}

TEST(Messages, FragmentsAndDisplayNamesAreCompiledIn)
{
    // These strings occupy two blocks of numbers apart from the messages: 200 to 217 for the
    // pieces of composed messages and 400 to 407 for token names.
    const NumberedText cases[] = {
        {200, "expecting: "},
        {201, "Line %d"},
        {202, "encountered: %s\n"},
        {203, "[end of file]"},
        {204, "[error]"},
        {205, "token %u"},
        {206, "char %d (0x%X)"},
        {207, "<expression>"},
        {208, "<operator>"},
        {209, "<statement>"},
        {210, "Error %d"},
        {211, "Syntax error"},
        {212, "external"},
        {213, "command"},
        {214, "function"},
        {215, "method or property for object"},
        {216, "Can't compile script: %u scripts compiling"},
        {217, "object"},
        {400, "reserved name"},
        {401, "<command>"},
        {402, "<function>"},
        {403, "<string>"},
        {404, "<constant>"},
        {405, "<number>"},
        {406, "end of line"},
        {407, "<identifier>"},
    };
    for (const NumberedText& c : cases) {
        ASSERT_NE(compilerString(c.number), nullptr) << c.number;
        EXPECT_STREQ(compilerString(c.number), c.text) << c.number;
    }
    // The numbers just outside each block must give null, because reportError relies on that to
    // choose its fallback text.
    for (std::uint16_t missing : {0, 109, 199, 218, 399, 408}) EXPECT_EQ(compilerString(missing), nullptr) << missing;
}

TEST(Messages, NumberWithoutTextIsReportedAsError)
{
    ContextFixture f;
    // 150 lies in the gap between the messages and the fragments. The text then comes from the
    // "Error %d" fragment, and the number is still recorded as the last message.
    reportError(*f.context, 150);
    EXPECT_EQ(f.context->messages.lastMessage, 150);
    ASSERT_EQ(f.log.messages.size(), 1u);
    EXPECT_EQ(f.log.messages[0].text, "Error 150");
}

TEST(Messages, FormatterConversionsAndBounds)
{
    struct Case {
        const char* format;
        std::initializer_list<MessageArg> args;
        const char* expected;
    };
    // The odd rows fix the lenient behaviour: an unknown conversion and a lone percent sign at the
    // end are copied as they stand, while a missing or null string argument prints as nothing. The
    // same argument -1 reads as -1 under %d and as 4294967295 under %u.
    const Case cases[] = {
        {"%s %s", {"command", "foo"}, "command foo"},
        {"%s %u", {"p", 3}, "p 3"},
        {"char %d (0x%X)", {200, 200}, "char 200 (0xC8)"},
        {"%d %u", {-1, -1}, "-1 4294967295"},
        {"%x|%c|%i", {255, 'q', 42}, "ff|q|42"},
        {"100%% %q", {}, "100% %q"},
        {"%s and %s", {"one"}, "one and "},
        {"%s", {static_cast<const char*>(nullptr)}, ""},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases) {
        char out[64];
        std::size_t n = formatMessage(out, sizeof out, c.format, c.args);
        EXPECT_STREQ(out, c.expected) << c.format;
        // The returned length leaves out the terminator.
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    char small[8];
    // Eight bytes hold seven characters and the terminator. The result is the length written, not
    // the length the full text would have had.
    EXPECT_EQ(formatMessage(small, sizeof small, "%s", {"a long name"}), 7u);
    EXPECT_STREQ(small, "a long ");
}

TEST(Messages, LongArgumentsAreCutToTheTextBuffer)
{
    ContextFixture f;
    std::string name(400, 'n');
    reportError(*f.context, MSG_PROCEDURE_NOT_DEFINED, "function", name.c_str());
    ASSERT_EQ(f.log.messages.size(), 1u);
    // The 9 is the length of "function " and the 1 is the terminator, so the name fills exactly
    // what is left of the buffer.
    EXPECT_EQ(f.log.messages[0].text, "function " + std::string(MESSAGE_TEXT_SIZE - 1 - 9, 'n'));
}

TEST(Messages, TokenDisplayTexts)
{
    // The names must be loaded before tokenText is asked for them. They are shared by all
    // contexts, which is why no context is needed in this test.
    initKeywords();
    loadParserMessages();
    // The rows sit on the borders between the kinds of display. Printable characters, 32 to 126,
    // appear in quotes and a few control characters as escapes; other single-byte values show
    // their code, so 127 gives "char 127 (0x7F)". Above them come the names, where an empty name
    // is a valid entry and differs from having none: a token without a name falls back to its
    // number, as 378 does.
    const NumberedText cases[] = {
        {TOK_END_OF_SOURCE, "[end of file]"},
        {1, "char 1 (0x1)"},
        {6, "char 6 (0x6)"},
        {7, "'\\a'"},
        {9, "'\\t'"},
        {10, "'\\n'"},
        {13, "'\\r'"},
        {14, "char 14 (0xE)"},
        {26, "char 26 (0x1A)"},
        {32, "' '"},
        {'=', "'='"},
        {126, "'~'"},
        {127, "char 127 (0x7F)"},
        {255, "char 255 (0xFF)"},
        {TOK_ERROR, "[error]"},
        {TOK_CONSTANT, "<constant>"},
        {TOK_EOL, "end of line"},
        {TOK_RESERVED_NAME, "reserved name"},
        {TOK_THEN, "then"},
        {TOK_DATE_S, "date$"},
        {TOK_END_SUB, "end sub"},
        {TOK_END_FUNCTION, "end func"},
        {TOK_IS_NOT, "is not"},
        {TOK_NE, "<>"},
        {TOK_UNARY_MINUS, "-"},
        {TOK_DOT, "."},
        {TOK_COMMAND_FUNCTION, ""},
        {TOK_DIALOG, ""},
        {TOK_DIALOG_378, "token 378"},
        {400, "token 400"},
    };
    for (const NumberedText& c : cases) EXPECT_STREQ(tokenText(c.number).text, c.text) << c.number;
}

TEST(Messages, EveryTokenHasOneDisplayName)
{
    initKeywords();
    // Walks the whole token range, so a token added without a display name is caught here. 378 is
    // the one gap that is expected.
    for (std::uint16_t token = TOK_CONSTANT; token <= TOK_LAST; ++token) {
        if (token == TOK_DIALOG_378)
            EXPECT_EQ(tokenName(token), nullptr);
        else
            EXPECT_NE(tokenName(token), nullptr) << token;
    }
    // The error token has no entry among the names although tokenText shows it as "[error]"; that
    // text comes from a fragment.
    EXPECT_EQ(tokenName(TOK_ERROR), nullptr);
    EXPECT_EQ(tokenName(TOK_LAST + 1), nullptr);
    // Shutting down removes the loaded names but not the keyword spellings, so "then" is still
    // found. Tests that follow load the names again for themselves and do not depend on the order
    // in which they run.
    termKeywords();
    EXPECT_EQ(tokenName(TOK_IDENTIFIER), nullptr) << "loaded names go with the shut-down";
    EXPECT_STREQ(tokenName(TOK_THEN), "then");
}

// A syntax error as the parser composes it: the encountered token, then the
// tokens the parser could have taken.
std::string syntaxError(std::uint16_t lookahead, const std::vector<std::uint16_t>& expected,
                        std::uint16_t* lastMessage = nullptr)
{
    initKeywords();
    loadParserMessages();
    ContextFixture f;
    f.context->messages.line = 4;
    beginSyntaxError(*f.context, lookahead);
    for (std::uint16_t token : expected) collectExpectedTokens(*f.context, token);
    reportExpected(*f.context);
    if (lastMessage != nullptr) *lastMessage = f.context->messages.lastMessage;
    EXPECT_EQ(f.log.messages.size(), 1u);
    EXPECT_FALSE(f.context->messages.text);
    EXPECT_FALSE(f.context->messages.expected);
    // The size check above does not stop the function, so an empty log has to be handled here.
    return f.log.messages.empty() ? "" : f.log.messages[0].text;
}

// The complete set that is shown as "<operator>". It has to match the set the compiler folds token
// for token: with one missing, the operators are listed singly.
const std::vector<std::uint16_t> kOperators = {'*',    '+',     '-',     '/',      '=',     '\\',    '^',
                                               TOK_IS, TOK_EQV, TOK_IMP, TOK_LIKE, TOK_XOR, TOK_OR,  TOK_AND,
                                               TOK_NE, TOK_GT,  TOK_GE,  TOK_LT,   TOK_LE,  TOK_MOD, '&'};
// The complete set that is shown as "<expression>". It shares '-' with the operators, and the two
// sets therefore compete for it when both are expected.
const std::vector<std::uint16_t> kExpressionStart = {'(',
                                                     '-',
                                                     TOK_CONSTANT,
                                                     TOK_STRING,
                                                     TOK_NUMBER,
                                                     TOK_IDENTIFIER,
                                                     TOK_FUNCTION_NAME,
                                                     TOK_COMMAND_FUNCTION,
                                                     TOK_DATE_S,
                                                     TOK_TIME_S,
                                                     TOK_ERR,
                                                     TOK_RANDOM,
                                                     TOK_SEEK,
                                                     TOK_MID_S,
                                                     TOK_INPUT_S,
                                                     TOK_CHR_S,
                                                     TOK_LEN,
                                                     TOK_DIALOG,
                                                     TOK_NOT};

TEST(Messages, SyntaxErrorComposition)
{
    std::uint16_t lastMessage = 0;
    // The heading and the "encountered" part are joined with nothing between them; the expected
    // texts spell this out.
    EXPECT_EQ(syntaxError('=', {TOK_THEN}, &lastMessage), "Syntax errorencountered: '='\nexpecting: then");
    EXPECT_EQ(lastMessage, MSG_SYNTAX_ERROR) << "the number of every syntax error";
    EXPECT_EQ(syntaxError(TOK_END_OF_SOURCE, {TOK_EOL, ':'}),
              "Syntax errorencountered: [end of file]\nexpecting: end of line, ':'");
    EXPECT_EQ(syntaxError(TOK_IDENTIFIER, {}), "Syntax errorencountered: <identifier>\n");

    // Empty display names are skipped after the first item, and counted.
    EXPECT_EQ(syntaxError(TOK_IS, {TOK_AS, TOK_DIALOG, ','}), "Syntax errorencountered: is\nexpecting: as, ','");
    EXPECT_EQ(syntaxError(TOK_IS, {TOK_DIALOG, ','}), "Syntax errorencountered: is\nexpecting: , ','");

    // The folded name is put in front: then was collected first but is printed after "<operator>".
    std::vector<std::uint16_t> withOperators = {TOK_THEN};
    withOperators.insert(withOperators.end(), kOperators.begin(), kOperators.end());
    EXPECT_EQ(syntaxError(TOK_NUMBER, withOperators), "Syntax errorencountered: <number>\nexpecting: <operator>, then");

    // The expression set collapses first and takes the '-' with it, so the
    // operators are then listed one by one.
    std::vector<std::uint16_t> both = kOperators;
    // '-' is now in the list twice. Folding the expression set removes both, so the loop below
    // leaves it out of the operators that remain.
    both.insert(both.end(), kExpressionStart.begin(), kExpressionStart.end());
    std::string operators;
    for (std::uint16_t token : kOperators)
        if (token != '-') operators += std::string(", ") + tokenText(token).text;
    EXPECT_EQ(syntaxError(')', both), "Syntax errorencountered: ')'\nexpecting: <expression>" + operators);

    // One token short of a set: no collapse.
    std::vector<std::uint16_t> partial(kOperators.begin() + 1, kOperators.end());
    EXPECT_EQ(syntaxError(')', partial).find("<operator>"), std::string::npos);
}

TEST(Messages, FirstItemWrapsBeforeColumn78)
{
    initKeywords();
    loadParserMessages();
    struct Case {
        std::size_t encounteredLength;
        bool wraps;
    };
    // "encountered: " (13) + text + line feed sets the column; the first
    // item wraps when column + 11 + its length + 1 reaches 78.
    for (Case c : {Case{47, false}, Case{48, true}}) {
        // With 47 characters the column is 13 + 47 + 1 = 61, and 61 + 11 + 4 + 1 = 77 still fits.
        // With 48 the sum is 78 and the item goes to a new line. The 4 is the length of "then".
        ContextFixture f;
        std::string encountered(c.encounteredLength, 'e');
        // Drives the sender directly, without token lists, so that the length of the encountered
        // text can be chosen freely. A heading opens the message, a null heading adds an item, and
        // two nulls finish and send it.
        sendMessagePart(*f.context, "Syntax error", encountered.c_str());
        sendMessagePart(*f.context, nullptr, "then");
        sendMessagePart(*f.context, nullptr, nullptr);
        ASSERT_EQ(f.log.messages.size(), 1u);
        std::string expected =
            "Syntax errorencountered: " + encountered + "\n" + (c.wraps ? "\r\n" : "") + "expecting: then";
        EXPECT_EQ(f.log.messages[0].text, expected) << c.encounteredLength;
    }
}

TEST(Messages, ListsAreBoundedByTheirBlocks)
{
    initKeywords();
    loadParserMessages();
    ContextFixture f;
    beginSyntaxError(*f.context, ')');
    // 300 tokens with long texts: the list keeps 256, the message its block.
    for (int i = 0; i < 300; ++i) collectExpectedTokens(*f.context, static_cast<std::uint16_t>(128 + i % 128));
    EXPECT_EQ(f.context->messages.expectedCount, MAX_EXPECTED_TOKENS);
    reportExpected(*f.context);
    ASSERT_EQ(f.log.messages.size(), 1u);
    const std::string& text = f.log.messages[0].text;
    // The block also has to hold the terminator, hence one character less.
    EXPECT_LE(text.size(), MESSAGE_BLOCK_SIZE - 1);
    EXPECT_EQ(text.substr(text.size() - 1), ")") << "no item is cut";
}

TEST(Messages, NoMemoryForTheMessageStillDeliversIt)
{
    ContextFixture f;
    // Given without a count, so that the failures last until they are stopped, unlike the single
    // failure used for the expected list.
    testing::failAllocationsAfter(0);
    int code = test::abortCodeOf([&] { reportError(*f.context, MSG_DUPLICATE_LABEL); });
    EXPECT_EQ(code, ABORT_REPORTED);
    // The number stays that of the message being reported; the lack of memory shows only in the
    // abort code.
    EXPECT_EQ(f.context->messages.lastMessage, MSG_DUPLICATE_LABEL);
    ASSERT_EQ(f.log.messages.size(), 1u);
    EXPECT_EQ(f.log.messages[0].text, "Duplicate label");
    testing::stopAllocationFailures();

    // A new context, built while allocations work again. This time the message is a composed one:
    // its parts cannot be collected without a block, so the host gets "Out of memory" in their
    // place.
    ContextFixture g;
    testing::failAllocationsAfter(0);
    code = test::abortCodeOf([&] { sendMessagePart(*g.context, nullptr, "then"); });
    EXPECT_EQ(code, ABORT_REPORTED);
    ASSERT_EQ(g.log.messages.size(), 1u);
    EXPECT_EQ(g.log.messages[0].text, "Out of memory");
}

TEST(Messages, NoMemoryForTheExpectedListDropsTokens)
{
    initKeywords();
    loadParserMessages();
    ContextFixture f;
    beginSyntaxError(*f.context, '=');
    // Switched on only after beginSyntaxError, so the failure hits the block for the list and not
    // the one for the message text.
    testing::failAllocationsAfter(0, 1);
    collectExpectedTokens(*f.context, TOK_THEN);
    reportExpected(*f.context);
    ASSERT_EQ(f.log.messages.size(), 1u);
    // The same form as a syntax error with no expected tokens: the lost list drops the "expecting"
    // part, and the report goes out without an abort.
    EXPECT_EQ(f.log.messages[0].text, "Syntax errorencountered: '='\n");
}

TEST(Messages, WithoutCallbackNothingIsSentButTheNumberIsKept)
{
    ContextFixture f;
    // A host may leave the callback out. The last message number is then the only trace of the
    // error, so it must be set whether or not anything can be sent.
    f.context->messages.callback = nullptr;
    reportError(*f.context, MSG_OUT_OF_MEMORY);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_OUT_OF_MEMORY);
    EXPECT_TRUE(f.log.messages.empty());
}

}  // namespace
}  // namespace compiler
