#include "script/support/tokenizer.h"

#include <cstring>

#include "script/support/number_text.h"

namespace support {

namespace {

struct Tokenizer {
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
    return tokSkip();
}

// The status is ignored: parsers store 0 whenever they fail, which is the
// value a malformed part of a date or time text is meant to have.
bool tokNextInteger(std::int16_t& value)
{
    char token[TOKEN_BUFFER_SIZE];
    const bool atEnd = tokNext(token);
    (void)parseInteger(token, value);
    return atEnd;
}

bool tokNextLong(std::int32_t& value)
{
    char token[TOKEN_BUFFER_SIZE];
    const bool atEnd = tokNext(token);
    (void)parseLong(token, value);
    return atEnd;
}

}  // namespace support
