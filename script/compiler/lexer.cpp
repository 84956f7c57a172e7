/*
 * Splits the source text into token numbers and leaves the value of a literal in context.value.
 * openSource sets up the state and the string buffer, scanToken is then called once per token, and
 * closeSource releases the buffer. scanToken first brings the line number up to date, then returns
 * a pushed-back token if there is one, and otherwise lets a Scanner read on. What must last
 * between calls is in LexerState, including the start condition that tells whether the position is
 * in plain text, a string or a comment. Lexical errors do not return to the caller.
 */
#include "script/compiler/lexer.h"

#include <cstring>
#include <utility>

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/tokens.h"
#include "script/support/checked_arith.h"
#include "script/support/number_text.h"

namespace compiler {

namespace {

// Every byte 0x80 or above scans as a letter.
bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isWordBody(unsigned char c)
{
    // '!' and '@' count as inside a word, so "a!b" is one word. That is why word() looks for just
    // the other type characters at its end.
    return isLetter(c) || isDigit(c) || c == '_' || c == '!' || c == '@';
}
bool isOneOf(unsigned char c, std::string_view set)
{
    // peek gives '\0' at the end of the source, which must match no set.
    return c != '\0' && set.find(static_cast<char>(c)) != std::string_view::npos;
}

// Does not return, so callers need no path after it: radix, for one, can leave its digit unset on
// the branch that ends here.
[[noreturn]] void lexicalError(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    abortCompile(context, ABORT_REPORTED);
}

// Holds references and no state of its own, so a new one for each scanToken call picks up where
// the last one stopped.
class Scanner {
public:
    explicit Scanner(CompilerContext& context) : context_(context), lexer_(context.lexer) {}

    std::uint16_t next();

private:
    // Gives '\0' beyond the end, so looking ahead needs no bounds check. The source length stops
    // at the first NUL, so '\0' cannot be a character of the text.
    unsigned char peek(std::uint32_t ahead = 0) const
    {
        std::uint32_t at = lexer_.position + ahead;
        return at < lexer_.length ? static_cast<unsigned char>(lexer_.text[at]) : '\0';
    }
    bool atEnd() const { return lexer_.position >= lexer_.length; }
    // Length of a line end (CR LF, LF or CR) at the position plus `ahead`; 0 when none.
    std::uint32_t lineEnd(std::uint32_t ahead = 0) const
    {
        unsigned char c = peek(ahead);
        if (c == '\n') return 1;
        // CR LF is taken as one line end of length 2; as two it would count the line twice.
        if (c == '\r') return peek(ahead + 1) == '\n' ? 2 : 1;
        return 0;
    }
    // Call it once the position is past the token that began at `start`. A length of 127 passes
    // and 128 abandons the compilation.
    void checkLength(std::uint32_t start) const
    {
        if (lexer_.position - start > MAX_TOKEN_LENGTH) lexicalError(context_, MSG_LINE_TOO_LONG);
    }
    // A view into the source itself, not a copy.
    std::string_view textFrom(std::uint32_t start) const { return {lexer_.text + start, lexer_.position - start}; }
    // The second character of a two-character operator.
    std::uint16_t takeSecond(std::uint16_t token)
    {
        ++lexer_.position;
        return token;
    }
    void countLineNow()
    {
        // Stays at 0xFFFF instead of wrapping round to 0.
        if (context_.messages.line != 0xFFFF) ++context_.messages.line;
    }

    std::uint16_t normal();
    std::uint16_t word();
    std::uint16_t decimal(bool startsWithPoint);
    std::uint16_t radix();
    std::uint16_t stringPart();
    std::uint16_t lineComment();
    bool blockComment();

    std::uint16_t number(std::uint16_t type);
    std::uint16_t integerLiteral(std::int16_t value);
    std::uint16_t longLiteral(std::int32_t value);
    std::uint16_t decimalAction(std::string_view text);
    std::uint16_t floatingAction(std::string_view text);
    void appendToString(const char* text, std::size_t length);

    CompilerContext& context_;
    LexerState& lexer_;
};

std::uint16_t Scanner::next()
{
    // A result of 0 means that text was used up without giving a token, so the loop goes on under
    // the condition now set. At the end of the source the 0 is returned, since nothing can follow.
    for (;;) {
        switch (lexer_.condition) {
            case StartCondition::Normal:
                if (std::uint16_t token = normal(); token != 0 || atEnd()) return token;
                break;
            case StartCondition::LineComment:
                return lineComment();
            case StartCondition::BlockComment:
                if (!blockComment()) return TOK_END_OF_SOURCE;
                break;
            case StartCondition::String:
                if (std::uint16_t token = stringPart(); token != 0 || atEnd()) return token;
                break;
        }
    }
}

// A token, or 0 for text that gives none (blanks, continuations, the start
// of a comment or string).
std::uint16_t Scanner::normal()
{
    if (atEnd()) return TOK_END_OF_SOURCE;
    const unsigned char c = peek();
    if (c == '\'') {
        ++lexer_.position;
        lexer_.condition = StartCondition::LineComment;
        return 0;
    }
    if (c == '/' && peek(1) == '*') {
        lexer_.position += 2;
        lexer_.condition = StartCondition::BlockComment;
        return 0;
    }
    if (c == '"') {
        ++lexer_.position;
        lexer_.condition = StartCondition::String;
        // The buffer is shared by successive literals, so each one starts from length 0.
        lexer_.stringLength = 0;
        return 0;
    }
    if (isLetter(c)) return word();
    // A point starts a number when a digit follows, as in ".5"; otherwise it reaches the switch
    // below and becomes TOK_DOT.
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return decimal(c == '.');
    // '&' is also a token by itself, so the prefix needs a word character after it: "&H1F" is a
    // number, while "&H" before a blank gives '&' and then the word H.
    if (c == '&' && isOneOf(peek(1), "HhOo") && isWordBody(peek(2))) return radix();
    if (c == ' ' || c == '\t') {
        std::uint32_t start = lexer_.position;
        while (peek() == ' ' || peek() == '\t') ++lexer_.position;
        checkLength(start);
        return 0;
    }
    // The line end must follow the underscore directly, with no blank between. No TOK_EOL is
    // returned, so the statement carries on, but the line is still counted.
    if (c == '_' && lineEnd(1) != 0) {
        lexer_.position += 1 + lineEnd(1);
        ++lexer_.pendingLines;
        return 0;
    }
    if (std::uint32_t n = lineEnd()) {
        lexer_.position += n;
        // The count is held back so that an error raised at this token still names the line it
        // ends.
        ++lexer_.pendingLines;
        return TOK_EOL;
    }
    // The position moves past c first, so peek now shows the second character and takeSecond has
    // one step left to make.
    ++lexer_.position;
    const unsigned char second = peek();
    switch (c) {
        case '>':
            if (second == '=') return takeSecond(TOK_GE);
            return TOK_GT;
        case '<':
            if (second == '=') return takeSecond(TOK_LE);
            if (second == '>') return takeSecond(TOK_NE);
            return TOK_LT;
        case '.':
            return TOK_DOT;
        default:
            // Other characters serve as their own token number: '+' gives 43.
            return c;
    }
}

std::uint16_t Scanner::word()
{
    const std::uint32_t start = lexer_.position;
    // normal() has already found a letter here, so the first character needs no test.
    ++lexer_.position;
    while (isWordBody(peek())) ++lexer_.position;
    // At most one type character is taken and it belongs to the word: "name$" is a single word of
    // length 5.
    if (isOneOf(peek(), "$%#&")) ++lexer_.position;
    checkLength(start);
    std::string_view text = textFrom(start);
    // Between 81 and 127 characters the word is refused here; beyond that checkLength has already
    // stopped it. Both come before the copy, which keeps it within wordText.
    if (text.size() > MAX_WORD_LENGTH) lexicalError(context_, MSG_IDENTIFIER_TOO_LONG);
    std::memcpy(lexer_.wordText, text.data(), text.size());
    lexer_.wordText[text.size()] = '\0';
    lexer_.wordLength = static_cast<std::uint16_t>(text.size());

    // The request is used up by one word; blanks and other tokens leave it standing. The word
    // skips classifyWord, so even a reserved word arrives as a string.
    if (lexer_.wordAsString) {
        lexer_.wordAsString = false;
        context_.value = Operand{};
        context_.value.typeWord = TW_CONSTANT | VT_STRING;
        context_.value.value.constantId = addStringConstant(context_, CONSTANT_UNNAMED, text);
        return TOK_STRING;
    }
    // classifyWord is handed the context alone, so wordText and wordLength must be filled in
    // before this call.
    std::uint16_t token = classifyWord(context_);
    // TOK_REM itself is still returned; the next scan skips the rest of the line and gives its
    // TOK_EOL.
    if (token == TOK_REM) lexer_.condition = StartCondition::LineComment;
    return token;
}

std::uint16_t Scanner::decimal(bool startsWithPoint)
{
    const std::uint32_t start = lexer_.position;
    if (startsWithPoint) ++lexer_.position;
    while (isDigit(peek())) ++lexer_.position;
    if (!startsWithPoint && peek() == '.') {
        ++lexer_.position;
        while (isDigit(peek())) ++lexer_.position;
    }
    if (isOneOf(peek(), "EeDd")) {
        // The offset from the letter to the first exponent digit. Without a digit there the letter
        // is left for the next token: "1E5" is one number, but "2else" is 2 and then the word
        // else.
        std::uint32_t digits = (peek(1) == '+' || peek(1) == '-') ? 2 : 1;
        if (isDigit(peek(digits))) {
            lexer_.position += digits;
            while (isDigit(peek())) ++lexer_.position;
        }
    }
    // After a leading point '%' and '&' are not taken, so ".5&" gives the number .5 and then the
    // token '&'.
    if (isOneOf(peek(), startsWithPoint ? "!#" : "!#%&")) ++lexer_.position;
    checkLength(start);
    return startsWithPoint ? floatingAction(textFrom(start)) : decimalAction(textFrom(start));
}

std::uint16_t Scanner::number(std::uint16_t type)
{
    context_.value.typeWord = static_cast<std::uint16_t>(TW_CONSTANT | type);
    return TOK_NUMBER;
}

std::uint16_t Scanner::integerLiteral(std::int16_t value)
{
    // Starts from an empty operand so that nothing of the previous token remains. It must come
    // before the value is stored, or it would wipe it.
    context_.value = Operand{};
    context_.value.value.integer = value;
    return number(VT_INTEGER);
}

std::uint16_t Scanner::longLiteral(std::int32_t value)
{
    context_.value = Operand{};
    context_.value.value.longValue = value;
    return number(VT_LONG);
}

// Picks the type from the spelling: a point, an exponent or '#' or '!' makes it floating, '%' an
// Integer and '&' a Long. Without any of these the size reported by parseWholeNumber decides.
std::uint16_t Scanner::decimalAction(std::string_view text)
{
    if (text.find_first_of(".EeDd#!") != std::string_view::npos) return floatingAction(text);
    const char suffix = text.back();
    if (suffix == '%') {
        std::int16_t value;
        // An explicit suffix is binding: a number that does not fit is an error and is not widened
        // to a larger type.
        if (support::parseInteger(text.substr(0, text.size() - 1), value) != support::MATH_OK)
            lexicalError(context_, MSG_DECIMAL_OVERFLOW);
        return integerLiteral(value);
    }
    if (suffix == '&') {
        std::int32_t value;
        if (support::parseLong(text.substr(0, text.size() - 1), value) != support::MATH_OK)
            lexicalError(context_, MSG_DECIMAL_OVERFLOW);
        return longLiteral(value);
    }
    std::int32_t value;
    int size;
    // A whole number beyond 32 bits is a floating literal.
    if (support::parseWholeNumber(text, value, size) != support::MATH_OK) return floatingAction(text);
    if (size == 2) return integerLiteral(static_cast<std::int16_t>(value));
    return longLiteral(value);
}

std::uint16_t Scanner::floatingAction(std::string_view text)
{
    context_.value = Operand{};
    const char suffix = text.back();
    double d;
    if (suffix == '#') {
        if (support::textToDouble(text.substr(0, text.size() - 1), d) != support::MATH_OK)
            lexicalError(context_, MSG_DECIMAL_OVERFLOW);
        context_.value.value.dbl = d;
        return number(VT_DOUBLE);
    }
    float s;
    if (suffix == '!') {
        // Takes two steps, text to Double and Double to Single, and a failure in either is
        // reported as an overflow.
        if (support::textToDouble(text.substr(0, text.size() - 1), d) != support::MATH_OK ||
            support::doubleToSingle(d, s) != support::MATH_OK)
            lexicalError(context_, MSG_DECIMAL_OVERFLOW);
        context_.value.value.single = s;
        return number(VT_SINGLE);
    }
    // A '%' or '&' suffix stays in the text, and the conversion refuses it.
    bool needsDouble;
    if (support::parseReal(text, d, s, needsDouble) != support::MATH_OK) lexicalError(context_, MSG_DECIMAL_OVERFLOW);
    // Without a suffix parseReal decides the type: its flag selects the Double or the Single
    // result.
    if (needsDouble) {
        context_.value.value.dbl = d;
        return number(VT_DOUBLE);
    }
    context_.value.value.single = s;
    return number(VT_SINGLE);
}

std::uint16_t Scanner::radix()
{
    const std::uint32_t start = lexer_.position;
    const bool hex = peek(1) == 'H' || peek(1) == 'h';
    // The whole run of word characters is taken, so a wrong digit as in "&H1G" is an error and
    // does not split into a number and a word.
    lexer_.position += 2;
    while (isWordBody(peek())) ++lexer_.position;
    char suffix = 0;
    if (peek() == '%' || peek() == '&') {
        suffix = static_cast<char>(peek());
        ++lexer_.position;
    }
    checkLength(start);
    std::string_view digits = textFrom(start + 2);
    if (suffix != 0) digits.remove_suffix(1);

    const std::uint16_t message = hex ? MSG_HEX_OVERFLOW : MSG_OCTAL_OVERFLOW;
    // Eight hex digits fill 32 bits and ten octal digits 30, so the sum below cannot overflow.
    // Leading zeros are skipped first and do not count: "&H00000000FF" is 255. With zeros alone
    // the loop does not run and the value is 0.
    const unsigned maxPositions = hex ? 8 : 10;
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    std::uint32_t value = 0;
    for (unsigned positions = 1; i < digits.size(); ++i, ++positions) {
        if (positions > maxPositions) lexicalError(context_, message);
        char c = digits[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            lexicalError(context_, message);
        if (!hex && digit > 7) lexicalError(context_, message);
        value = value * (hex ? 16 : 8) + digit;
    }
    const bool fits16 = value <= 0xFFFF;
    // The '&' suffix is looked at before the size, so "&HFFFF&" is the Long 65535. Eight digits
    // use the sign bit too: "&HFFFFFFFF" is -1.
    if (suffix == '&') return longLiteral(static_cast<std::int32_t>(value));
    if (suffix == '%' && !fits16) lexicalError(context_, message);
    // Sixteen-bit values are Integers of their bit pattern: &HFFFF is -1.
    if (fits16) return integerLiteral(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return longLiteral(static_cast<std::int32_t>(value));
}

void Scanner::appendToString(const char* text, std::size_t length)
{
    // The limit covers the whole literal, summed over its pieces, and is checked before the copy
    // so that the buffer is not overrun.
    if (lexer_.stringLength + length > MAX_STRING_LENGTH) lexicalError(context_, MSG_STRING_TOO_LONG);
    std::memcpy(lexer_.work.data() + lexer_.stringLength, text, length);
    lexer_.stringLength = static_cast<std::uint16_t>(lexer_.stringLength + length);
}

// The string literal when it ends here, else 0.
std::uint16_t Scanner::stringPart()
{
    if (atEnd()) return TOK_END_OF_SOURCE;  // an unterminated string is dropped
    if (peek() == '"') {
        // A doubled quote stands for one and the literal goes on. "a""b" is collected as a, one
        // quote, then b, three characters in all, while "" with nothing after it is the empty
        // string.
        if (peek(1) == '"') {
            appendToString("\"", 1);
            lexer_.position += 2;
            return 0;
        }
        ++lexer_.position;
        lexer_.condition = StartCondition::Normal;
        std::string_view text(reinterpret_cast<const char*>(lexer_.work.data()), lexer_.stringLength);
        context_.value = Operand{};
        context_.value.typeWord = TW_CONSTANT | VT_STRING;
        context_.value.value.constantId = addStringConstant(context_, CONSTANT_UNNAMED, text);
        return TOK_STRING;
    }
    // A literal cannot run on to the next line.
    if (lineEnd() != 0) lexicalError(context_, MSG_NEWLINE_IN_STRING);
    const std::uint32_t start = lexer_.position;
    while (!atEnd() && peek() != '"' && peek() != '\r' && peek() != '\n') ++lexer_.position;
    // The token limit applies to each run between quotes, so 200 characters in one unbroken run
    // are refused although the buffer has room.
    checkLength(start);
    appendToString(lexer_.text + start, lexer_.position - start);
    return 0;
}

std::uint16_t Scanner::lineComment()
{
    while (!atEnd() && lineEnd() == 0) ++lexer_.position;
    // The condition is left as it is, so further calls give the end of the source again.
    if (atEnd()) return TOK_END_OF_SOURCE;
    lexer_.position += lineEnd();
    lexer_.condition = StartCondition::Normal;
    ++lexer_.pendingLines;
    // The comment uses up its line end and returns it, so a statement with a trailing comment ends
    // like any other.
    return TOK_EOL;
}

// False at the end of the source.
bool Scanner::blockComment()
{
    for (;;) {
        if (atEnd()) return false;
        if (peek() == '*' && peek(1) == '/') {
            lexer_.position += 2;
            lexer_.condition = StartCondition::Normal;
            return true;
        }
        if (std::uint32_t n = lineEnd()) {
            lexer_.position += n;
            // No token stands for this line end, so the line is counted at once instead of through
            // pendingLines.
            countLineNow();
        } else {
            ++lexer_.position;
        }
    }
}

}  // namespace

void openSource(CompilerContext& context, const char* text)
{
    LexerState& lexer = context.lexer;
    // A null text is read as an empty script.
    if (text == nullptr) text = "";
    // Reading one byte beyond the limit is enough to tell that a text is too long, without walking
    // through all of it.
    std::size_t length = strnlen(text, MAX_SOURCE_LENGTH + 1);
    if (length > MAX_SOURCE_LENGTH) lexicalError(context, MSG_SCRIPT_TOO_LARGE);
    lexer.work = newBlock(MAX_STRING_LENGTH + 1);
    if (!lexer.work) abortOutOfMemory(context);
    // The text is not copied, so the caller must keep it in place for as long as tokens are
    // scanned.
    lexer.text = text;
    lexer.length = static_cast<std::uint16_t>(length);
    lexer.position = 0;
    lexer.stringLength = 0;
    lexer.pendingLines = 0;
    lexer.pushedToken = 0;
    // Makes the first scanToken start in the Normal condition.
    lexer.firstCall = true;
    context.messages.line = 1;
}

void closeSource(CompilerContext& context)
{
    // Scanning string literals after this needs a new openSource, as they are collected in this
    // buffer.
    context.lexer.work.reset();
}

std::uint16_t scanToken(CompilerContext& context)
{
    LexerState& lexer = context.lexer;
    if (lexer.firstCall) {
        lexer.firstCall = false;
        lexer.condition = StartCondition::Normal;
    }
    // The line moves on only when the token after a line end is asked for,
    // also when that token was pushed back.
    if (lexer.pendingLines != 0) {
        // Added in 32 bits so that the cap can work: 65534 + 3 is 65537 and is held at 65535.
        std::uint32_t line = std::uint32_t{context.messages.line} + lexer.pendingLines;
        context.messages.line = static_cast<std::uint16_t>(line > 0xFFFF ? 0xFFFF : line);
        lexer.pendingLines = 0;
    }
    if (lexer.pushedToken != 0) {
        context.value = lexer.pushedValue;
        // Empties the slot in the same step, so the token is delivered once.
        return std::exchange(lexer.pushedToken, 0);
    }
    return Scanner(context).next();
}

std::uint16_t lookAheadToken(CompilerContext& context)
{
    return scanToken(context);
}

// There is a single slot, so a second push before the next scan replaces the first. Token and
// value are saved, but wordText is not and still holds the last word scanned. context.value must
// not have changed since the token was read.
void pushBackToken(CompilerContext& context, std::uint16_t token)
{
    context.lexer.pushedToken = token;
    context.lexer.pushedValue = context.value;
}

}  // namespace compiler
