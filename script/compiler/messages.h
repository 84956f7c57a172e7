// Compiler messages: formatting a numbered message with its arguments, the
// builder that composes syntax-error messages out of fragments and token
// display texts, and delivery through the host's callback with the line.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "include/quilcomp.h"
#include "platform/global_block.h"

namespace compiler {

struct CompilerContext;

// The message state of one context.
struct MessageState {
    std::uint16_t lastMessage = 0;  // 0 when none; handed back in the request
    std::uint16_t line = 0;         // counted by the lexer, sent with every message

    // The message under construction: allocated on its first part, freed
    // when it is sent.
    platform::GlobalBlock text;
    std::uint16_t itemCount = 0;
    std::uint16_t column = 0;

    // Tokens the parser could have accepted at a syntax error.
    platform::GlobalBlock expected;
    std::uint16_t expectedCount = 0;

    // Copied from the collection; null in a handle's context.
    CompilerMessageCallback callback = nullptr;
    void* userData = nullptr;
};

inline constexpr std::size_t MESSAGE_BLOCK_SIZE = 1024;
inline constexpr std::size_t MAX_EXPECTED_TOKENS = 256;
// Room of the formatted text of one numbered message (255 characters).
inline constexpr std::size_t MESSAGE_TEXT_SIZE = 256;

// An argument of a message: a text or a number.
struct MessageArg {
    MessageArg(const char* s) : text(s != nullptr ? s : ""), isText(true) {}
    template <std::integral T>
    MessageArg(T n) : number(static_cast<std::int64_t>(n))
    {
    }

    const char* text = "";
    std::int64_t number = 0;
    bool isText = false;
};

// Formats printf-style with the conversions %s, %d, %i, %u, %x, %X, %c and
// %%, writing at most size - 1 characters and a NUL. Missing arguments format
// as empty texts or 0. Returns the length written.
std::size_t formatMessage(char* out, std::size_t size, const char* format, std::initializer_list<MessageArg> args);

// Records the number as the last message and sends its formatted text (or
// "Error <number>" for a number without text) through the callback. Returns
// to the caller; the compilation goes on until the caller aborts it.
void reportErrorWith(CompilerContext& context, std::uint16_t number, std::initializer_list<MessageArg> args);

template <class... Args>
void reportError(CompilerContext& context, std::uint16_t number, const Args&... args)
{
    reportErrorWith(context, number, {MessageArg(args)...});
}

// The message builder:
// - text and argument: starts a message with the text followed by the
//   "encountered" fragment formatted with the argument;
// - text alone: sends the text as a complete message;
// - argument alone: appends an item of the expecting list;
// - neither: sends the message under construction, if any.
// When no block can be had for the message, the given text (or "Out of
// memory") is still delivered and the compilation is abandoned.
void sendMessagePart(CompilerContext& context, const char* text, const char* argument);

// The display text of a token in an expecting list, cut to 31 characters.
struct TokenText {
    char text[32];
};
TokenText tokenText(std::uint16_t token);

// Starts a syntax-error message at the look-ahead token: message number 102,
// the text "Syntax error" directly followed by the "encountered" fragment.
void beginSyntaxError(CompilerContext& context, std::uint16_t lookahead);
// Adds a token to the expecting list; beyond 256 tokens, or without memory
// for the list, the token is dropped.
void collectExpectedTokens(CompilerContext& context, std::uint16_t token);
// Collapses the expecting list, appends it to the message and sends it.
void reportExpected(CompilerContext& context);

// Delivers a text through the context's callback with its current line.
void deliverMessage(CompilerContext& context, std::uint32_t line, const char* text);

// The parser's message fragments, set up by the start-up entry and cleared by
// the shut-down entry.
int loadParserMessages();
void freeParserMessages();
// A fragment's text; empty while the fragments are not loaded.
const char* fragment(std::uint16_t number);

}  // namespace compiler
