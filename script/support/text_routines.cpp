/*
 * Compares, copies, swaps and trims byte strings in storage supplied by the caller; nothing here
 * allocates. The two public comparisons share compareCounted and differ only in its case flag.
 */
#include "script/support/text_routines.h"

#include <algorithm>
#include <cstring>

namespace support {

namespace {

int compareCounted(const char* a, std::uint16_t lengthA, const char* b, std::uint16_t lengthB, bool ignoreCase)
{
    const std::uint16_t common = std::min(lengthA, lengthB);
    for (std::uint16_t i = 0; i < common; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could sort before the
        // letters.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (ignoreCase) {
            // Folding to upper case also affects order against the characters between Z and a: '_'
            // (95) sorts before 'a' (97) in compareBinary but after it in compareText, where 'a'
            // counts as 65.
            x = asciiUpper(x);
            y = asciiUpper(y);
            if (x == y) continue;
        }
        return x < y ? -1 : 1;
    }
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? -1 : 1;
}

}  // namespace

void copyBounded(char* destination, const char* source, std::size_t size)
{
    if (size == 0) return;
    // The source needs no terminator within the first size - 1 characters. With size 4, "abcdef"
    // becomes "abc".
    const std::size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

int compareBinary(const char* a, std::uint16_t lengthA, const char* b, std::uint16_t lengthB)
{
    return compareCounted(a, lengthA, b, lengthB, false);
}

int compareText(const char* a, std::uint16_t lengthA, const char* b, std::uint16_t lengthB)
{
    return compareCounted(a, lengthA, b, lengthB, true);
}

void swapBytes(void* a, void* b, std::size_t count)
{
    // memcpy does not allow overlapping ranges, so identical ones must leave here.
    if (a == b) return;
    auto* x = static_cast<unsigned char*>(a);
    auto* y = static_cast<unsigned char*>(b);
    unsigned char chunk[64];
    while (count > 0) {
        // A count of 150 goes in pieces of 64, 64 and 22.
        const std::size_t n = std::min(count, sizeof chunk);
        std::memcpy(chunk, x, n);
        std::memcpy(x, y, n);
        std::memcpy(y, chunk, n);
        x += n;
        y += n;
        count -= n;
    }
}

void appendChar(char* text, char c)
{
    const std::size_t length = std::strlen(text);
    text[length] = c;
    text[length + 1] = '\0';
}

char lastChar(const char* text)
{
    const std::size_t length = std::strlen(text);
    return length == 0 ? '\0' : text[length - 1];
}

std::size_t trimSpaces(char* text)
{
    std::size_t start = 0;
    while (text[start] == ' ') ++start;
    std::size_t length = std::strlen(text + start);
    while (length > 0 && text[start + length - 1] == ' ') --length;
    // Source and destination may overlap, hence memmove. For "  ab " start is 2 and length 2; an
    // all-blank text gives length 0.
    std::memmove(text, text + start, length);
    text[length] = '\0';
    return length;
}

}  // namespace support
