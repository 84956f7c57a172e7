// The lexer: turns the script's source text into tokens for the parser, one
// token per call, converting literals into constant values, classifying
// words and counting lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/global_block.h"
#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// A source is at most this long; its length is a 16-bit value.
inline constexpr std::size_t MAX_SOURCE_LENGTH = 0xFFFF;
// Every token (a word, a number, a run of blanks, a run of string
// characters) is at most this long.
inline constexpr std::size_t MAX_TOKEN_LENGTH = 127;
// A word (its type character included) is at most this long.
inline constexpr std::size_t MAX_WORD_LENGTH = 80;
// A string literal has room for this many characters.
inline constexpr std::size_t MAX_STRING_LENGTH = 1023;

enum class StartCondition : std::uint8_t { Normal, BlockComment, String, LineComment };

struct LexerState {
    const char* text = nullptr;
    std::uint16_t length = 0;
    std::uint32_t position = 0;
    // The string literal under construction (MAX_STRING_LENGTH characters
    // and a NUL).
    platform::GlobalBlock work;
    std::uint16_t stringLength = 0;

    StartCondition condition = StartCondition::Normal;
    bool firstCall = false;
    // Line ends passed whose count is due when the next token is requested.
    std::uint16_t pendingLines = 0;

    // One token of push-back (0 = none) with its value.
    std::uint16_t pushedToken = 0;
    Operand pushedValue;

    // Set by the parser: the next word is delivered as a string literal.
    bool wordAsString = false;

    // The current word.
    char wordText[MAX_TOKEN_LENGTH + 1] = {};
    std::uint16_t wordLength = 0;
    std::string_view word() const { return {wordText, wordLength}; }
};

// Sets the reader up on a NUL-terminated text at line 1. A text longer than
// MAX_SOURCE_LENGTH is refused with message 75; no memory for the work
// block is message 24; either abandons the compilation.
void openSource(CompilerContext& context, const char* text);
void closeSource(CompilerContext& context);

// The next token; its semantic value is left in the context. Lexical errors
// are reported and abandon the compilation.
std::uint16_t scanToken(CompilerContext& context);
// scanToken for the keyword look-ahead, which then pushes the token back.
std::uint16_t lookAheadToken(CompilerContext& context);
// Makes the next call return the token with the context's current value.
void pushBackToken(CompilerContext& context, std::uint16_t token);

}  // namespace compiler
