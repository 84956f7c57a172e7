/*
 * Feeds source strings to the lexer and checks the token numbers, operand values, line numbers and
 * error messages that come back. The tests go through scanAll, which opens the source in a fresh
 * context, scans to the end or to an abort, and copies the outcome into a ScanResult that outlives
 * the context. The exception is the memory test, which has to switch on allocation failures
 * between building the context and opening the source. Tables of cases print their source on a
 * failure, so a broken row can be found without a debugger.
 */
#include "script/compiler/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/tokens.h"

namespace compiler {
namespace {

using test::ContextFixture;

struct Scanned {
    std::uint16_t token;
    // For a string literal this holds just a constant id, which has a meaning only in the context
    // that scanned it. That is why the characters are copied to text as well.
    Operand value;
    std::uint16_t line;  // the current line when the token was returned
    std::string text;    // the text of a string literal
};

struct ScanResult {
    std::vector<Scanned> tokens;  // up to the end of the source, which is not included
    // Stays 0 when the scan reached the end of the source; otherwise it is the code the lexer
    // aborted with.
    int abortCode = 0;
    std::uint16_t lastMessage = 0;
    std::vector<test::LoggedMessage> messages;

    // Drops values and lines so that a scan can be compared with a plain list of expected token
    // numbers.
    std::vector<std::uint16_t> tokenNumbers() const
    {
        std::vector<std::uint16_t> numbers;
        for (const Scanned& s : tokens) numbers.push_back(s.token);
        return numbers;
    }
};

// Scans a whole source in its own context. An abort ends the scan but not the test: tokens
// returned before it stay in the result, next to the abort code and the logged messages. With
// firstWordAsString the lexer starts with its wordAsString flag set.
ScanResult scanAll(const std::string& source, bool firstWordAsString = false)
{
    ContextFixture f;
    CompilerContext& context = *f.context;
    ScanResult result;
    result.abortCode = test::abortCodeOf([&] {
        openSource(context, source.c_str());
        context.lexer.wordAsString = firstWordAsString;
        // Stops a lexer that never reports the end of the source. The bound allows
        // MAX_SOURCE_LENGTH + 1 calls, just enough for the longest source made of one-character
        // tokens plus the end token; a smaller bound would end the scan before that end token is
        // asked for.
        for (std::size_t guard = 0; guard <= MAX_SOURCE_LENGTH; ++guard) {
            std::uint16_t token = scanToken(context);
            if (token == TOK_END_OF_SOURCE) break;
            // The line is read after scanToken has returned, so it shows what the parser would see
            // with this token in hand, not where the token began.
            Scanned s{token, context.value, context.messages.line, {}};
            if (token == TOK_STRING) {
                // One byte more than the longest string value, for the terminator.
                char text[MAX_STRING_LENGTH + 1];
                constantText(context, context.value.value.constantId, text, sizeof text);
                s.text = text;
            }
            result.tokens.push_back(s);
        }
    });
    // Copied outside the guarded call, so the number and the log are also kept when the scan
    // aborted.
    result.lastMessage = context.messages.lastMessage;
    result.messages = f.log.messages;
    return result;
}

using Tokens = std::vector<std::uint16_t>;

struct TokenCase {
    const char* source;
    Tokens expected;
};

TEST(Lexer, TokenClasses)
{
    // Rows differing in one character mark the borders between tokens. A '!' between letters stays
    // inside the name, while '$' and '&' end it as a type character, so "a&b" gives two
    // identifiers and no operator. An exponent without digits is not part of the number: "1e+"
    // gives 1, the name e and '+'. Pairs such as "end sub" and "is not" become one token, even
    // across a continuation, but "end x" must give back both words.
    const TokenCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a!b", {TOK_IDENTIFIER}},
        {"a$b", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"a@b_1%", {TOK_IDENTIFIER}},
        {"1e", {TOK_NUMBER, TOK_IDENTIFIER}},
        {"1e+", {TOK_NUMBER, TOK_IDENTIFIER, '+'}},
        {"1.e5", {TOK_NUMBER}},
        {".5%", {TOK_NUMBER, '%'}},
        {"1.5.2", {TOK_NUMBER, TOK_NUMBER}},
        {"&H", {'&', TOK_IDENTIFIER}},
        {"&H%", {'&', TOK_IDENTIFIER}},
        {"a&b", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"x _\n y", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"x _\r\n y", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"x_\ny", {TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER}},
        {"_ x", {'_', TOK_IDENTIFIER}},
        {">= > <= <> < .", {TOK_GE, TOK_GT, TOK_LE, TOK_NE, TOK_LT, TOK_DOT}},
        {"=<>", {'=', TOK_NE}},
        {"=+-*/\\^&(),:;#!", {'=', '+', '-', '*', '/', '\\', '^', '&', '(', ')', ',', ':', ';', '#', '!'}},
        {"\x01\x7f", {1, 127}},
        {"\xe9t\xe9", {TOK_IDENTIFIER}},
        {"a\r\nb\rc\nd", {TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER}},
        {"x ' a comment \"\ny", {TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER}},
        {"x REM a comment\ny", {TOK_IDENTIFIER, TOK_REM, TOK_EOL, TOK_IDENTIFIER}},
        {"remark", {TOK_IDENTIFIER}},
        {"x /* a\n \" b */ y", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"x /* never closed\n y", {TOK_IDENTIFIER}},
        {"x ' last line", {TOK_IDENTIFIER}},
        {"x \"never closed", {TOK_IDENTIFIER}},
        {"\"a\" \"\"", {TOK_STRING, TOK_STRING}},
        {"DiM x As Integer", {TOK_DIM, TOK_IDENTIFIER, TOK_AS, TOK_INTEGER}},
        {"DATE$ date", {TOK_DATE_S, TOK_IDENTIFIER}},
        {"END SUB", {TOK_END_SUB}},
        {"End  Sub", {TOK_END_SUB}},
        {"end _\n sub", {TOK_END_SUB}},
        {"end if", {TOK_END_IF}},
        {"end function", {TOK_END_FUNCTION}},
        {"end select", {TOK_END_SELECT}},
        {"end type", {TOK_END_TYPE}},
        {"End\n", {TOK_END, TOK_EOL}},
        {"End", {TOK_END}},
        {"end x", {TOK_END, TOK_IDENTIFIER}},
        {"Is Not Nothing", {TOK_IS_NOT, TOK_NOTHING}},
        {"is x", {TOK_IS, TOK_IDENTIFIER}},
        {"not is", {TOK_NOT, TOK_IS}},
    };
    for (const TokenCase& c : cases) {
        ScanResult r = scanAll(c.source);
        EXPECT_EQ(r.abortCode, 0) << c.source;
        EXPECT_EQ(r.tokenNumbers(), c.expected) << c.source;
    }
}

struct LiteralCase {
    const char* source;
    std::uint16_t type;
    double value;  // exact for every type
};

// Widens the operand's value to double so one table can hold expectations for four types. The mask
// removes the constant flag before the type is chosen. NAN compares unequal to everything, itself
// included, so a literal of another type fails the check.
double literalValue(const Operand& value)
{
    switch (value.typeWord & TYPE_MASK) {
        case VT_INTEGER:
            return value.value.integer;
        case VT_LONG:
            return value.value.longValue;
        case VT_SINGLE:
            return value.value.single;
        case VT_DOUBLE:
            return value.value.dbl;
        default:
            return NAN;
    }
}

TEST(Lexer, NumericLiteralsConvertExactly)
{
    // Without a suffix, whole numbers take the smallest type that holds them: 32767 is Integer,
    // 32768 Long, 2147483648 Double. Fractions and exponents give Single, but 1234567.0 and 1E39
    // become Double. Hex and octal go by bit pattern: &HFFFF fills an Integer and reads as -1,
    // whereas &HFFFF& is Long 65535. Leading zeros do not widen the type, and an underflow such as
    // 1e-400 gives 0 instead of an error.
    const LiteralCase cases[] = {
        {"0", VT_INTEGER, 0},
        {"32767", VT_INTEGER, 32767},
        {"32768", VT_LONG, 32768},
        {"123456", VT_LONG, 123456},
        {"2147483647", VT_LONG, 2147483647.0},
        {"2147483648", VT_DOUBLE, 2147483648.0},
        {"12345678901", VT_DOUBLE, 12345678901.0},
        {"5%", VT_INTEGER, 5},
        {"70000&", VT_LONG, 70000},
        {"7&", VT_LONG, 7},
        {"1.5", VT_SINGLE, 1.5},
        {"0.1", VT_SINGLE, static_cast<double>(0.1f)},
        {".25", VT_SINGLE, 0.25},
        {"1.e5", VT_SINGLE, 100000},
        {"1D2", VT_SINGLE, 100},
        {"3.14159", VT_SINGLE, static_cast<double>(3.14159f)},
        {"1234567.0", VT_DOUBLE, 1234567},
        {"1E39", VT_DOUBLE, 1e39},
        {"0.1#", VT_DOUBLE, 0.1},
        {"1.5#", VT_DOUBLE, 1.5},
        {"2.5!", VT_SINGLE, 2.5},
        {"0.1!", VT_SINGLE, static_cast<double>(0.1f)},
        {"1e-400", VT_SINGLE, 0},
        {"&H8000", VT_INTEGER, -32768},
        {"&HFFFF", VT_INTEGER, -1},
        {"&hffff%", VT_INTEGER, -1},
        {"&HFFFF&", VT_LONG, 65535},
        {"&H10000", VT_LONG, 65536},
        {"&HFFFFFFFF", VT_LONG, -1},
        {"&H0000000000FF", VT_INTEGER, 255},
        {"&O17", VT_INTEGER, 15},
        {"&o7777777777", VT_LONG, 1073741823},
        {"&O177777", VT_INTEGER, -1},
    };
    for (const LiteralCase& c : cases) {
        ScanResult r = scanAll(c.source);
        ASSERT_EQ(r.abortCode, 0) << c.source;
        // Also ensures there is exactly one token before tokens[0] is read.
        ASSERT_EQ(r.tokenNumbers(), Tokens{TOK_NUMBER}) << c.source;
        const Operand& value = r.tokens[0].value;
        EXPECT_EQ(value.typeWord, TW_CONSTANT | c.type) << c.source;
        EXPECT_EQ(literalValue(value), c.value) << c.source;
    }
}

struct ErrorCase {
    const char* source;
    std::uint16_t message;
    std::uint32_t line;
    const char* text;
};

TEST(Lexer, LexicalErrorsReportNumberTextAndLine)
{
    // The name limit is 80 characters and the limit for a single run is 127, whether of letters,
    // blanks or string text. The 128-letter word breaks both and must report the line message, so
    // the run limit takes effect first.
    const std::string word81(81, 'a');
    const std::string word128(128, 'b');
    const std::string blanks128 = "x" + std::string(128, ' ') + "y";
    const std::string run128 = "\"" + std::string(128, 'c') + "\"";
    const ErrorCase cases[] = {
        {"32768%", MSG_DECIMAL_OVERFLOW, 1, "Overflow in decimal value"},
        {"x = 1.5%", MSG_DECIMAL_OVERFLOW, 1, "Overflow in decimal value"},
        {"\n1e400", MSG_DECIMAL_OVERFLOW, 2, "Overflow in decimal value"},
        {"1e39!", MSG_DECIMAL_OVERFLOW, 1, "Overflow in decimal value"},
        {"2147483648&", MSG_DECIMAL_OVERFLOW, 1, "Overflow in decimal value"},
        {"&H123456789", MSG_HEX_OVERFLOW, 1, "Overflow in hex value"},
        {"&HXYZ", MSG_HEX_OVERFLOW, 1, "Overflow in hex value"},
        {"&H1!", MSG_HEX_OVERFLOW, 1, "Overflow in hex value"},
        {"&H10000%", MSG_HEX_OVERFLOW, 1, "Overflow in hex value"},
        {"&O17777777777", MSG_OCTAL_OVERFLOW, 1, "Overflow in octal value"},
        {"&O8", MSG_OCTAL_OVERFLOW, 1, "Overflow in octal value"},
        {"&O200000%", MSG_OCTAL_OVERFLOW, 1, "Overflow in octal value"},
        {"x = \"abc\ny", MSG_NEWLINE_IN_STRING, 1, "Encountered newline in string"},
        {"a\n\nb = \"abc\r\n", MSG_NEWLINE_IN_STRING, 3, "Encountered newline in string"},
        {word81.c_str(), MSG_IDENTIFIER_TOO_LONG, 1, "Identifier too long"},
        {word128.c_str(), MSG_LINE_TOO_LONG, 1, "Maximum line length exceeded"},
        {blanks128.c_str(), MSG_LINE_TOO_LONG, 1, "Maximum line length exceeded"},
        {run128.c_str(), MSG_LINE_TOO_LONG, 1, "Maximum line length exceeded"},
    };
    for (const ErrorCase& c : cases) {
        ScanResult r = scanAll(c.source);
        EXPECT_EQ(r.abortCode, ABORT_REPORTED) << c.source;
        EXPECT_EQ(r.lastMessage, c.message) << c.source;
        // One error gives one message; the size is asserted first because the next check indexes
        // the list.
        ASSERT_EQ(r.messages.size(), 1u) << c.source;
        EXPECT_EQ(r.messages[0], (test::LoggedMessage{c.line, c.text})) << c.source;
    }
}

TEST(Lexer, TokensOfTheMaximumLengthAreAccepted)
{
    // The counterpart of the length errors above: each source sits exactly on its limit, 80 for a
    // name and 127 for a run of blanks, digits or string characters.
    const std::string sources[] = {
        std::string(80, 'w'),
        "x" + std::string(127, ' ') + "y",
        std::string(127, '7'),
        "\"" + std::string(127, 's') + "\"",
    };
    for (const std::string& source : sources) {
        ScanResult r = scanAll(source);
        EXPECT_EQ(r.abortCode, 0) << source.size();
        EXPECT_FALSE(r.tokens.empty());
    }
}

TEST(Lexer, StringLiterals)
{
    ScanResult r = scanAll("\"a\"\"b\" \"\" \"x y\"");
    ASSERT_EQ(r.tokenNumbers(), (Tokens{TOK_STRING, TOK_STRING, TOK_STRING}));
    EXPECT_EQ(r.tokens[0].text, "a\"b");
    EXPECT_EQ(r.tokens[1].text, "");
    EXPECT_EQ(r.tokens[2].text, "x y");
    for (const Scanned& s : r.tokens) EXPECT_EQ(s.value.typeWord, TW_CONSTANT | VT_STRING);
    // Different texts must not share an entry in the constant table.
    EXPECT_NE(r.tokens[0].value.value.constantId, r.tokens[1].value.value.constantId);
}

// Runs of at most 127 characters joined by doubled quotes.
std::string stringOfLength(std::size_t length)
{
    // Each round adds 100 letters and a doubled quote, which is 102 characters of source but 101
    // of value. The quotes also break the text into runs short enough for the line limit.
    std::string body;
    while (body.size() + 101 <= length) body += std::string(100, 'r') + "\"\"";
    // Tops up the value to the wanted length. Half the quote characters are added back because
    // each pair counts once. For 1023, ten rounds give 1020 source characters and a value of 1010;
    // 1023 - 1020 + 20 / 2 = 13 more letters complete it.
    body += std::string(length - body.size() + std::count(body.begin(), body.end(), '"') / 2, 'r');
    return "\"" + body + "\"";
}

TEST(Lexer, StringLengthLimit)
{
    ScanResult full = scanAll(stringOfLength(MAX_STRING_LENGTH));
    ASSERT_EQ(full.abortCode, 0);
    ASSERT_EQ(full.tokens.size(), 1u);
    EXPECT_EQ(full.tokens[0].text.size(), MAX_STRING_LENGTH);

    ScanResult over = scanAll(stringOfLength(MAX_STRING_LENGTH + 1));
    EXPECT_EQ(over.abortCode, ABORT_REPORTED);
    EXPECT_EQ(over.lastMessage, MSG_STRING_TOO_LONG);
    ASSERT_EQ(over.messages.size(), 1u);
    EXPECT_EQ(over.messages[0].text, "Maximum string length exceeded");

    // A doubled quote that would be the 1024th character is refused as well.
    std::string quoteLast = stringOfLength(MAX_STRING_LENGTH);
    // Inserted just before the closing quote, so the pair is read as part of the string.
    quoteLast.insert(quoteLast.size() - 1, "\"\"");
    ScanResult quoted = scanAll(quoteLast);
    EXPECT_EQ(quoted.lastMessage, MSG_STRING_TOO_LONG);
}

TEST(Lexer, LinesAreCountedWhenTheNextTokenIsAsked)
{
    ScanResult r = scanAll("a\nb _\n c\r\n/* one\n two */ d\n _\n _\n e\rf");
    std::vector<std::uint16_t> lines;
    for (const Scanned& s : r.tokens) lines.push_back(s.line);
    // a EOL b c EOL d EOL e EOL f: a token read in the same call as the line
    // ends before it (continuations) still carries the old line, the block
    // comment's line ends count at once, and two continuations in a row
    // count two lines.
    EXPECT_EQ(r.tokenNumbers(), (Tokens{TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_EOL,
                                        TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER, TOK_EOL, TOK_IDENTIFIER}));
    EXPECT_EQ(lines, (std::vector<std::uint16_t>{1, 1, 2, 2, 3, 5, 5, 6, 8, 9}));
}

TEST(Lexer, PushedBackLineEndCountsItsLineEarly)
{
    // The look-ahead after `end` takes the line end; when it comes back the
    // line counter has already moved on.
    ScanResult r = scanAll("End\nx");
    ASSERT_EQ(r.tokenNumbers(), (Tokens{TOK_END, TOK_EOL, TOK_IDENTIFIER}));
    EXPECT_EQ(r.tokens[0].line, 1);
    EXPECT_EQ(r.tokens[1].line, 2);
    EXPECT_EQ(r.tokens[2].line, 2);
}

TEST(Lexer, WordsCarryTheirValues)
{
    ScanResult r = scanAll("abc ABC abc% mid$ dim");
    ASSERT_EQ(r.tokenNumbers(), (Tokens{TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_MID_S, TOK_DIM}));
    // Names are matched without regard to case, so ABC gives the same key. The type character is
    // part of the key but not of the id: abc% shares the id of abc and still has a different key.
    NameKey abc = r.tokens[0].value.nameKey;
    EXPECT_GE(nameIdOf(abc), FIRST_NAME_ID);
    EXPECT_EQ(typeCharOf(abc), 0);
    EXPECT_EQ(r.tokens[1].value.nameKey, abc);
    EXPECT_EQ(r.tokens[2].value.nameKey, makeNameKey(nameIdOf(abc), '%'));
    // Keywords carry their token number and type character in the operand in place of a name key.
    EXPECT_EQ(r.tokens[3].value.token, TOK_MID_S);
    EXPECT_EQ(r.tokens[3].value.typeChar, '$');
    EXPECT_EQ(r.tokens[4].value.token, TOK_DIM);
    EXPECT_EQ(r.tokens[4].value.typeChar, 0);
}

TEST(Lexer, WordAsStringFlagTurnsOneWordIntoAString)
{
    // The flag serves one word and is then used up, so next is a keyword again. The string keeps
    // the word's case and its type character.
    ScanResult r = scanAll("Caption$ next", true);
    ASSERT_EQ(r.tokenNumbers(), (Tokens{TOK_STRING, TOK_NEXT}));
    EXPECT_EQ(r.tokens[0].text, "Caption$");
}

TEST(Lexer, SourceLengthLimit)
{
    // Every line feed is a token of its own, so the token count equals the source length and shows
    // that nothing was dropped at the limit.
    ScanResult largest = scanAll(std::string(MAX_SOURCE_LENGTH, '\n'));
    EXPECT_EQ(largest.abortCode, 0);
    EXPECT_EQ(largest.tokens.size(), MAX_SOURCE_LENGTH);

    ScanResult tooLarge = scanAll(std::string(MAX_SOURCE_LENGTH + 1, ' '));
    EXPECT_EQ(tooLarge.abortCode, ABORT_REPORTED);
    EXPECT_EQ(tooLarge.lastMessage, MSG_SCRIPT_TOO_LARGE);
    ASSERT_EQ(tooLarge.messages.size(), 1u);
    EXPECT_EQ(tooLarge.messages[0], (test::LoggedMessage{0, "Script is too large to be compiled"}));
}

TEST(Lexer, NoMemoryForTheWorkBlock)
{
    ContextFixture f;
    // Switched on after the context exists, so that building it is not what fails, and switched
    // off again before the checks run.
    testing::failAllocationsAfter(0, 1);
    int code = test::abortCodeOf([&] { openSource(*f.context, "x"); });
    testing::stopAllocationFailures();
    // The abort code differs from ABORT_REPORTED, but the message number is recorded all the same.
    EXPECT_EQ(code, ABORT_OUT_OF_MEMORY);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace compiler
