/*
 * Splits a text by moving one shared cursor through the caller's memory. After tokStart or tokNext
 * the cursor rests on a token's first character or on the terminator, and the result says which.
 */
#include "script/support/tokenizer.h"

#include <cstring>

namespace support {

namespace {

struct Tokenizer {
    // Empty defaults make tokNext before any tokStart give an empty token and true.
    const char* cursor = "";
    const char* separators = "";
};

Tokenizer state;

// The terminator is never a separator, although strchr would find it.
bool isSeparator(char c)
{
    return c != '\0' && std::strchr(state.separators, c) != nullptr;
}

}  // namespace

bool tokStart(const char* text, const char* separators)
{
    state.cursor = text;
    state.separators = separators;
    return tokSkip();
}

bool tokSkip()
{
    while (isSeparator(*state.cursor)) ++state.cursor;
    return *state.cursor == '\0';
}

bool tokNext(char (&token)[TOKEN_BUFFER_SIZE])
{
    std::size_t length = 0;
    for (; *state.cursor != '\0' && !isSeparator(*state.cursor); ++state.cursor) {
        if (length < TOKEN_BUFFER_SIZE - 1) token[length++] = *state.cursor;
    }
    token[length] = '\0';
    // Runs of separators yield no empty tokens: "12::30" split at ':' gives "12" with false, then
    // "30" with true.
    return tokSkip();
}

}  // namespace support
