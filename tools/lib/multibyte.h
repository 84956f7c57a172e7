// The multi-byte text layer. Which bytes may stand at each position of a
// character, and which characters belong to the ten character classes, come
// from the run-time configuration record of the product's resource file.
// Until a record is read the layer is off: every character is one byte.
//
// A NUL byte always ends a text: it is never part of a longer character, so
// no routine reads past the end of its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tools {

// Character classes of the configuration record.
enum CharClass : int {
    CLASS_BLANK = 0,
    CLASS_SPACE = 1,
    CLASS_CONTROL = 2,
    CLASS_DIGIT = 3,
    CLASS_HEX_DIGIT = 4,
    CLASS_LOWER = 5,
    CLASS_UPPER = 6,
    CLASS_PUNCTUATION = 7,
    CLASS_OTHER_LETTER = 8,
    CLASS_OTHER_SPACE = 9,
};
inline constexpr int CHAR_CLASS_COUNT = 10;

// 0 when the tables were built, 1 when there is no configuration record or
// it cannot be used (the layer is then off). The enabled flag becomes 1 only
// when characters may be longer than one byte.
int initMultiByte(int* enabled);
// The same from the bytes of a record.
int initMultiByteFrom(std::span<const unsigned char> record, int* enabled);
void freeMultiByte();
// The number of byte positions of a character (0 while the layer is off).
int multiBytePositions();

// Character length and validity.
int isLeadByteAt(int byte, int position);
int mbCharLength(const char* text);
int isCompleteMbChar(const char* text);
int mbCharLengthChecked(const char* text, int max);
int mbCharCount(const char* text);
const char* mbAdvance(const char* text, int count);
// Reads the second byte of a character whose first byte was typed; the
// buffer receives three bytes at most.
int readMbChar(char* buffer, int byte);

// Character codes: a character's bytes, first byte most significant.
int mbCharToCode(std::uint32_t* code, const char* text, int max);
// Writes at most outSize bytes, the character and a NUL.
int codeToMbChar(char* out, std::size_t outSize, std::uint32_t code);
int mbsToCodes(std::uint32_t* codes, const char* text, int count);
int codesToMbs(char* out, const std::uint32_t* codes, int limit);
int packCharCodes(std::uint16_t* codes, int count, const char* text, int limit);
int truncateCodeString(std::span<std::uint16_t> codes);
void sjisToJis(unsigned char& lead, unsigned char& trail);
void jisToSjis(unsigned char& lead, unsigned char& trail);
// EUC conversion is switched off: both copy the text (at most limit bytes
// with its NUL).
int eucToSjis(char* out, const char* text, std::size_t limit);
int sjisToEuc(char* out, const char* text, std::size_t limit);

// Editing a text in a buffer of capacity bytes: 0, or TOOLS_FAILURE when the
// buffer has no room or an offset lies outside the text.
int mbInsertChar(char* text, std::size_t capacity, int byte, int* count, int* cursor, int flag);
int mbDeleteRange(char* text, int first, int end);

// 1 when the code is in the class.
int inCharClass(int charClass, std::uint32_t code);

// Selects the multi-byte versions of the string functions when enabled is
// non-zero, else the standard library's (string_functions.h).
void installStringFunctions(int enabled);

}  // namespace tools
