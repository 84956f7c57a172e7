// Small text and memory routines shared by the runtime's string operations,
// its file-name built-ins and the sort. Texts are NUL-terminated single-byte
// strings unless a length is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

// Copies at most size - 1 characters and terminates the destination; a size
// of 0 writes nothing at all.
void copyBounded(char* destination, const char* source, std::size_t size);

// Compare counted texts: -1, 0 or 1. Bytes compare as unsigned values; when
// one text is a prefix of the other the shorter is the smaller.
int compareBinary(const char* a, std::uint16_t lengthA, const char* b, std::uint16_t lengthB);
// As compareBinary, but letters compare regardless of case (asciiUpper).
int compareText(const char* a, std::uint16_t lengthA, const char* b, std::uint16_t lengthB);

// The case mapping of text comparisons: a-z to A-Z, every other byte as it
// is, whatever locale a host has set.
inline unsigned char asciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Exchanges two byte ranges of `count` bytes; they must not overlap unless
// they are the same range.
void swapBytes(void* a, void* b, std::size_t count);

// Appends one character; the text needs room for it and a new terminator.
void appendChar(char* text, char c);
// The last character of the text, 0 for an empty text.
char lastChar(const char* text);
// Removes leading and trailing blanks (character 32 only) in place and
// returns the new length.
std::size_t trimSpaces(char* text);

}  // namespace support
