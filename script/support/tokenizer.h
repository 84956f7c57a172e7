// A one-cursor tokenizer for the parts of a date or time text (hours, minutes
// and seconds between colons, and the like). The cursor and the separator set
// are process-wide: one tokenizing pass at a time, and the text and the
// separators must stay unchanged from tokStart to the last token.
#pragma once

#include <cstddef>

namespace support {

// Room for the longest token kept (255 characters) and its terminator.
constexpr std::size_t TOKEN_BUFFER_SIZE = 256;

// Starts on `text` with the characters of `separators` between tokens and
// skips leading separators. True when nothing but separators is left.
bool tokStart(const char* text, const char* separators);
// Skips separators at the cursor. True when the end of the text is reached.
bool tokSkip();
// Copies the next token into `token` and skips the separators after it. A
// token longer than 255 characters keeps its first 255; the rest of it is
// passed over. True when the text is used up after this token.
bool tokNext(char (&token)[TOKEN_BUFFER_SIZE]);

}  // namespace support
