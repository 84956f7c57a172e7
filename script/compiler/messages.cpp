/*
 * Turns message numbers and parser tokens into text and hands it to the host's callback. A
 * numbered message is formatted in a local buffer and sent at once. A syntax error is built in
 * steps in a block held by the context: beginSyntaxError starts it, collectExpectedTokens gathers
 * the tokens that would have been accepted, and reportExpected shortens that list, appends it and
 * sends the whole. Both ways meet in sendMessagePart, which allocates the block on first use and
 * releases it after sending. The fragments must be loaded before a syntax error is composed, or
 * its fixed words come out empty.
 */
#include "script/compiler/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/keywords.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/tokens.h"

namespace compiler {

namespace {

// Bounded text in a fixed buffer; appends stop at the buffer's end.
class TextBuffer {
public:
    // Measures the text already in the buffer, so the memory must hold a terminated string on
    // entry, even if an empty one. The buffer stays owned by the caller.
    TextBuffer(char* data, std::size_t size) : data_(data), size_(size) { length_ = std::strlen(data_); }

    std::size_t length() const { return length_; }
    // One byte is kept back for the terminator. The subtraction can't wrap as long as the size is
    // at least 1 and the text is shorter than the size.
    std::size_t room() const { return size_ - 1 - length_; }
    bool empty() const { return length_ == 0; }

    // Cuts the text to the room left and returns the number of characters really added, which can
    // be less than the length of s. Callers that must not show half an item compare with room()
    // first.
    std::size_t append(const char* s)
    {
        std::size_t n = std::min(std::strlen(s), room());
        std::memcpy(data_ + length_, s, n);
        length_ += n;
        data_[length_] = '\0';
        return n;
    }
    // Empties the buffer before it copies, so s must not point into this same buffer.
    void assign(const char* s)
    {
        length_ = 0;
        data_[0] = '\0';
        append(s);
    }

private:
    char* data_;
    std::size_t size_;
    std::size_t length_;
};

// A fresh view over the context's block, which must be allocated. The length is measured again on
// each call, and that is how text added by one call of sendMessagePart is continued by the next.
TextBuffer messageText(MessageState& state)
{
    return TextBuffer(reinterpret_cast<char*>(state.text.data()), state.text.size());
}

// Sets of tokens that an expecting list shows as one word.
// clang-format off
constexpr std::uint16_t kExpressionStart[] = {
    '(', '-', TOK_CONSTANT, TOK_STRING, TOK_NUMBER, TOK_IDENTIFIER, TOK_FUNCTION_NAME, TOK_COMMAND_FUNCTION,
    TOK_DATE_S, TOK_TIME_S, TOK_ERR, TOK_RANDOM, TOK_SEEK, TOK_MID_S, TOK_INPUT_S, TOK_CHR_S, TOK_LEN, TOK_DIALOG,
    TOK_NOT,
};
// clang-format on
constexpr std::uint16_t kOperators[] = {
    '*',     '+',    '-',     '/',    '=',    '\\',   '^',    TOK_IS, TOK_EQV, TOK_IMP, TOK_LIKE,
    TOK_XOR, TOK_OR, TOK_AND, TOK_NE, TOK_GT, TOK_GE, TOK_LT, TOK_LE, TOK_MOD, '&',
};
constexpr std::uint16_t kStatementStart[] = {
    TOK_IDENTIFIER, TOK_LET,    TOK_LSET,     TOK_RSET,          TOK_SET,
    TOK_IF,         TOK_END,    TOK_GOTO,     TOK_EXIT,          TOK_WHILE,
    TOK_FOR,        TOK_DO,     TOK_COMMAND,  TOK_FUNCTION_NAME, TOK_COMMAND_FUNCTION,
    TOK_DIM,        TOK_ON,     TOK_ERROR_KW, TOK_RESUME,        TOK_NAME,
    TOK_DATE_S,     TOK_TIME_S, TOK_ERR,      TOK_SELECT,        TOK_REM,
    TOK_CALL,       TOK_OPEN,   TOK_INPUT,    TOK_LINE,          TOK_PRINT,
    TOK_SEEK,       TOK_WIDTH,  TOK_LOCK,     TOK_UNLOCK,        TOK_GET,
    TOK_PUT,        TOK_WRITE,  TOK_CLOSE,    TOK_MID_S,         TOK_REDIM,
    TOK_STOP,       TOK_GOSUB,  TOK_RETURN,   TOK_DIALOG,        TOK_DIALOG_BLOCK,
};
// A set collapses into its word only when the parser offers the whole set. A token added here by
// mistake would keep the word from appearing, so the sizes are pinned at compile time and must be
// changed together with the lists.
static_assert(std::size(kExpressionStart) == 19);
static_assert(std::size(kOperators) == 21);
static_assert(std::size(kStatementStart) == 45);

// Pairs a token list with the number of the fragment that stands for it. The arrays are static, so
// the pointer needs no owner.
struct TokenSet {
    const std::uint16_t* tokens;
    std::size_t count;
    std::uint16_t word;
};
constexpr TokenSet kTokenSets[] = {
    {kExpressionStart, std::size(kExpressionStart), FRAG_EXPRESSION_SET},
    {kOperators, std::size(kOperators), FRAG_OPERATOR_SET},
    {kStatementStart, std::size(kStatementStart), FRAG_STATEMENT_SET},
};

// Lines are counted in 16 bits; the host reads only those.
std::uint32_t currentLine(const CompilerContext& context)
{
    return context.messages.line;
}

// The first item of an expecting list starts a new line when it would reach
// this column.
constexpr std::size_t kWrapColumn = 78;

}  // namespace

// Walks the format once and sends each character through put, which drops what doesn't fit while
// the walk goes on. With a size of 32 at most 31 characters are kept. A size of 0 writes nothing,
// not even the terminator.
std::size_t formatMessage(char* out, std::size_t size, const char* format, std::initializer_list<MessageArg> args)
{
    if (size == 0) return 0;
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    auto putText = [&](const char* s) {
        while (*s != '\0') put(*s++);
    };
    const MessageArg* next = args.begin();
    // Arguments are used up strictly in order. Once they run out, a number 0 stands in, which %s
    // turns into an empty text because it isn't marked as text.
    auto take = [&]() -> MessageArg {
        if (next == args.end()) return MessageArg(0);
        return *next++;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        char conversion = *++p;
        char digits[24];
        switch (conversion) {
            case '%':
                put('%');
                break;
            case 's': {
                MessageArg arg = take();
                // A number passed for %s shows as nothing and is not converted.
                putText(arg.isText ? arg.text : "");
                break;
            }
            case 'c':
                put(static_cast<char>(take().number));
                break;
            case 'd':
            case 'i':
                // Arguments travel as 64 bits and are narrowed to 32 here. A -1 prints as -1 with
                // %d, but as 4294967295 with %u and FFFFFFFF with %X.
                std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<std::int32_t>(take().number)));
                putText(digits);
                break;
            case 'u':
                std::snprintf(digits, sizeof digits, "%u",
                              static_cast<unsigned>(static_cast<std::uint32_t>(take().number)));
                putText(digits);
                break;
            case 'x':
            case 'X':
                std::snprintf(digits, sizeof digits, conversion == 'x' ? "%x" : "%X",
                              static_cast<unsigned>(static_cast<std::uint32_t>(take().number)));
                putText(digits);
                break;
            case '\0':
                // Steps back so that the loop's own increment lands on the terminator again.
                // Without this the walk would run past the end of the format.
                --p;  // a lone '%' at the end
                put('%');
                break;
            default:
                put('%');
                put(conversion);
                break;
        }
    }
    out[n] = '\0';
    return n;
}

// Without a callback the message is dropped silently. The text belongs to the caller, which may
// release it on return, so a host that wants to keep it must copy it during the call.
void deliverMessage(CompilerContext& context, std::uint32_t line, const char* text)
{
    const MessageState& state = context.messages;
    if (state.callback != nullptr) state.callback(line, text, state.userData);
}

void reportErrorWith(CompilerContext& context, std::uint16_t number, std::initializer_list<MessageArg> args)
{
    context.messages.lastMessage = number;
    char text[MESSAGE_TEXT_SIZE];
    const char* format = compilerString(number);
    if (format != nullptr && *format != '\0')
        formatMessage(text, sizeof text, format, args);
    else
        formatMessage(text, sizeof text, compilerString(FRAG_ERROR_NUMBER), {number});
    sendMessagePart(context, text, nullptr);
}

void sendMessagePart(CompilerContext& context, const char* text, const char* argument)
{
    MessageState& state = context.messages;
    if (!state.text) {
        // The counters are reset together with the new block, so nothing carries over from the
        // message before.
        state.text = newBlock(MESSAGE_BLOCK_SIZE);
        if (!state.text) {
            deliverMessage(context, currentLine(context), text != nullptr ? text : compilerString(MSG_OUT_OF_MEMORY));
            abortCompile(context, ABORT_REPORTED);
        }
        state.itemCount = 0;
        state.column = 0;
    }
    TextBuffer message = messageText(state);

    if (text != nullptr) {
        // Replaces whatever was under construction; a message begun but not yet sent is lost.
        message.assign(text);
        if (argument == nullptr) {
            deliverMessage(context, currentLine(context), reinterpret_cast<const char*>(state.text.data()));
            state.text.reset();
            return;
        }
        char encountered[MESSAGE_TEXT_SIZE];
        formatMessage(encountered, sizeof encountered, fragment(FRAG_ENCOUNTERED), {argument});
        state.column = static_cast<std::uint16_t>(message.append(encountered));
        return;
    }

    if (argument != nullptr) {
        std::size_t itemLength = std::strlen(argument);
        if (state.itemCount == 0) {
            const char* opening = fragment(FRAG_EXPECTING);
            // The sum foresees the line after the opening and the first item. At column 50 with an
            // item of 16 characters, 50 + 11 + 16 + 1 = 78 reaches the limit and the list moves to
            // a new line.
            if (state.column + std::strlen(opening) + itemLength + 1 >= kWrapColumn) {
                message.append("\r\n");
                state.column = 1;
            }
            // The opening and the first item go in together or not at all, so the message never
            // ends in a bare opening.
            if (std::strlen(opening) + itemLength <= message.room()) {
                std::size_t added = message.append(opening);
                added += message.append(argument);
                state.column = static_cast<std::uint16_t>(state.column + added);
            }
        } else if (itemLength != 0 && itemLength + 2 <= message.room()) {
            message.append(", ");
            message.append(argument);
            state.column = static_cast<std::uint16_t>(state.column + itemLength);
        }
        ++state.itemCount;
        return;
    }

    // An empty message is not sent, but its block is released all the same.
    if (!message.empty())
        deliverMessage(context, currentLine(context), reinterpret_cast<const char*>(state.text.data()));
    state.text.reset();
}

// Tests the token ranges from special to general, and the order counts: the escapes 7 to 13 must
// be taken out before the general character code below, which would otherwise show them as
// numbers. The result is returned by value, so no shared buffer is overwritten by the next call.
TokenText tokenText(std::uint16_t token)
{
    TokenText result{};
    const std::size_t size = sizeof result.text;
    if (token == TOK_END_OF_SOURCE) {
        formatMessage(result.text, size, fragment(FRAG_END_OF_FILE), {});
    } else if (token >= 7 && token <= 13) {
        // The letters follow the codes from 7 on: token 10 picks index 3, the n, and shows as '\n'
        // in quotes.
        const char escaped[] = {'\'', '\\', "abtnvfr"[token - 7], '\'', '\0'};
        formatMessage(result.text, size, "%s", {escaped});
    } else if (token >= 27 && token <= 126) {
        formatMessage(result.text, size, "'%c'", {token});
    } else if (token < TOK_ERROR) {
        formatMessage(result.text, size, fragment(FRAG_CHARACTER_CODE), {token, token});
    } else if (token == TOK_ERROR) {
        formatMessage(result.text, size, fragment(FRAG_ERROR_TOKEN), {});
    } else if (const char* name = tokenName(token)) {
        formatMessage(result.text, size, "%s", {name});
    } else {
        formatMessage(result.text, size, fragment(FRAG_TOKEN_NUMBER), {token});
    }
    return result;
}

void beginSyntaxError(CompilerContext& context, std::uint16_t lookahead)
{
    context.messages.lastMessage = MSG_SYNTAX_ERROR;
    // The temporary token text lives until the call returns, which is enough because
    // sendMessagePart copies it into the message.
    sendMessagePart(context, fragment(FRAG_SYNTAX_ERROR_TEXT), tokenText(lookahead).text);
}

// Stores tokens as two bytes each in a block allocated on the first token. Order and duplicates
// are kept, and reportExpected empties the list.
void collectExpectedTokens(CompilerContext& context, std::uint16_t token)
{
    MessageState& state = context.messages;
    if (!state.expected) {
        state.expected = newBlock(MAX_EXPECTED_TOKENS * 2);
        state.expectedCount = 0;
        if (!state.expected) return;
    }
    if (state.expectedCount >= MAX_EXPECTED_TOKENS) return;
    platform::put16(state.expected.data() + 2 * state.expectedCount, token);
    ++state.expectedCount;
}

void reportExpected(CompilerContext& context)
{
    MessageState& state = context.messages;
    std::uint16_t tokens[MAX_EXPECTED_TOKENS];
    std::size_t count = state.expected ? state.expectedCount : 0;
    for (std::size_t i = 0; i < count; ++i) tokens[i] = platform::get16(state.expected.data() + 2 * i);
    // The tokens are copied to the stack and the list is released before anything is sent, so the
    // next syntax error starts from an empty list even if sending abandons this compilation.
    state.expected.reset();
    state.expectedCount = 0;

    auto contains = [&](std::uint16_t token) {
        for (std::size_t i = 0; i < count; ++i)
            if (tokens[i] == token) return true;
        return false;
    };
    // Sets are tried in table order, and tokens taken by one are gone for the next. The '-'
    // belongs to both expressions and operators, so collapsing the first keeps the second from
    // matching.
    for (const TokenSet& set : kTokenSets) {
        bool all = true;
        for (std::size_t k = 0; k < set.count && all; ++k) all = contains(set.tokens[k]);
        if (!all) continue;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bool inSet = false;
            for (std::size_t k = 0; k < set.count && !inSet; ++k) inSet = set.tokens[k] == tokens[i];
            // Closes the gaps in place. The write index never passes the read index, so no unread
            // token is overwritten. With the 21 operators and one other token, the count drops
            // from 22 to 1.
            if (!inSet) tokens[kept++] = tokens[i];
        }
        count = kept;
        sendMessagePart(context, nullptr, fragment(set.word));
    }
    for (std::size_t i = 0; i < count; ++i) sendMessagePart(context, nullptr, tokenText(tokens[i]).text);
    sendMessagePart(context, nullptr, nullptr);
}

// Fills the fragment table that fragment() reads. One missing text clears the whole table again
// and returns 1, so it is never left half filled; success returns 0.
int loadParserMessages()
{
    CompilerGlobals& g = globals();
    for (int i = 0; i < FRAGMENT_COUNT; ++i) {
        const char* text = compilerString(static_cast<std::uint16_t>(FIRST_FRAGMENT + i));
        if (text == nullptr) {
            freeParserMessages();
            return 1;
        }
        g.fragments[i] = text;
    }
    return 0;
}

// Only clears the pointers: the texts are constants of the string table and are not freed.
void freeParserMessages()
{
    for (const char*& text : globals().fragments) text = nullptr;
}

// Never returns null, so callers can measure or format the result without a test.
const char* fragment(std::uint16_t number)
{
    if (number < FIRST_FRAGMENT || number > LAST_FRAGMENT) return "";
    const char* text = globals().fragments[number - FIRST_FRAGMENT];
    return text != nullptr ? text : "";
}

}  // namespace compiler
