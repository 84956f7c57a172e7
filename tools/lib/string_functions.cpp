/*
 * Provides two interchangeable sets of string and character-class functions and the global table
 * through which one of them is called. The plain set wraps the standard library; the multi-byte
 * set walks texts with mbCharLength, so that a later byte of a character is not taken for a
 * character of its own. installStringFunctions copies a whole set into the table. Each set's
 * strtok keeps its own position, so a text must be finished with the set that started it.
 */
#include "tools/lib/string_functions.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "tools/lib/multibyte.h"

namespace tools {

namespace {

// ASCII case mapping, as the C locale gives.
unsigned char upperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// A plain class test is the C locale's: nothing above 127 is in a class.
template <int (*test)(int)>
int plainClass(int c)
{
    // The range is tested first because the standard functions accept only EOF and unsigned char
    // values. A signed char such as -23 gives 0, and a nonzero answer becomes 1.
    return (c >= 0 && c <= 127 && test(c)) ? 1 : 0;
}

char* plainStrchr(const char* text, int code)
{
    return const_cast<char*>(std::strchr(text, code));
}
char* plainStrrchr(const char* text, int code)
{
    return const_cast<char*>(std::strrchr(text, code));
}
char* plainStrpbrk(const char* text, const char* set)
{
    return const_cast<char*>(std::strpbrk(text, set));
}
std::size_t plainStrcspn(const char* text, const char* set)
{
    return std::strcspn(text, set);
}
std::size_t plainStrspn(const char* text, const char* set)
{
    return std::strspn(text, set);
}
char* plainStrtok(char* text, const char* delimiters)
{
    return std::strtok(text, delimiters);
}

// Gives the difference of the first unequal bytes, lower-cased. The choice of case matters for
// characters between Z and a: "_" against "A" is 95 - 97 = -2 here, while mbStricmp compares 95
// with 65 and gives 1.
int plainStricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = lowerAscii(static_cast<unsigned char>(*a));
        int y = lowerAscii(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x - y;
    }
}

char* plainStrupr(char* text)
{
    for (char* p = text; *p; ++p) *p = static_cast<char>(upperAscii(static_cast<unsigned char>(*p)));
    return text;
}

char* plainStrlwr(char* text)
{
    for (char* p = text; *p; ++p) *p = static_cast<char>(lowerAscii(static_cast<unsigned char>(*p)));
    return text;
}

// A character passed as a (possibly signed) char stands for its byte.
std::uint32_t codeOf(int c)
{
    // -23 becomes 233, while 233 itself and two-byte codes such as 0x8140 pass unchanged.
    return (c < 0 && c >= -128) ? static_cast<unsigned char>(c) : static_cast<std::uint32_t>(c);
}

template <int... classes>
int inAnyClass(int c)
{
    std::uint32_t code = codeOf(c);
    return ((inCharClass(classes, code) != 0) || ...) ? 1 : 0;
}

// Filled by position, so the order must be that of StringFunctionTable; the class tests share one
// type, and the compiler would not notice two of them exchanged.
constexpr StringFunctionTable PLAIN_SET = {
    plainStrchr,
    plainStricmp,
    plainStrcspn,
    plainStrlwr,
    plainStrpbrk,
    plainStrrchr,
    plainStrspn,
    plainStrtok,
    plainStrupr,
    plainClass<std::isalnum>,
    plainClass<std::isalpha>,
    plainClass<std::iscntrl>,
    plainClass<std::isdigit>,
    plainClass<std::isgraph>,
    plainClass<std::islower>,
    plainClass<std::isprint>,
    plainClass<std::ispunct>,
    plainClass<std::isspace>,
    plainClass<std::isupper>,
    plainClass<std::isxdigit>,
};

// The class tests build on each other: alpha is the three letter classes, alnum adds digits, graph
// adds punctuation and print adds the blank. The other two space classes count for isspace but not
// for isprint.
constexpr StringFunctionTable MULTI_BYTE_SET = {
    mbStrchr,
    mbStricmp,
    mbStrcspn,
    mbStrlwr,
    mbStrpbrk,
    mbStrrchr,
    mbStrspn,
    mbStrtok,
    mbStrupr,
    inAnyClass<CLASS_LOWER, CLASS_UPPER, CLASS_OTHER_LETTER, CLASS_DIGIT>,
    inAnyClass<CLASS_LOWER, CLASS_UPPER, CLASS_OTHER_LETTER>,
    inAnyClass<CLASS_CONTROL>,
    inAnyClass<CLASS_DIGIT>,
    inAnyClass<CLASS_LOWER, CLASS_UPPER, CLASS_OTHER_LETTER, CLASS_DIGIT, CLASS_PUNCTUATION>,
    inAnyClass<CLASS_LOWER>,
    inAnyClass<CLASS_LOWER, CLASS_UPPER, CLASS_OTHER_LETTER, CLASS_DIGIT, CLASS_PUNCTUATION, CLASS_BLANK>,
    inAnyClass<CLASS_PUNCTUATION>,
    inAnyClass<CLASS_BLANK, CLASS_SPACE, CLASS_OTHER_SPACE>,
    inAnyClass<CLASS_UPPER>,
    inAnyClass<CLASS_HEX_DIGIT>,
};

// Whether the character at c (of length bytes) occurs in the set, taken
// character by character: one-byte characters match equal one-byte
// characters, longer ones a character of two or more bytes with the same
// first two bytes.
bool inSet(const char* c, int length, const char* set)
{
    for (const char* s = set; *s; s += mbCharLength(s)) {
        int setLength = mbCharLength(s);
        if (length == 1 ? (setLength == 1 && *s == *c) : (setLength >= 2 && s[0] == c[0] && s[1] == c[1])) return true;
    }
    return false;
}

// Matches a character against a code of mbStrchr.
bool matchesCode(const char* c, int length, std::uint32_t code)
{
    // 0x41 matches only the one-byte character, not a second byte of that value; 0x8140 matches a
    // character that starts with the bytes 0x81 0x40, whatever follows them.
    if (code < 256) return length == 1 && static_cast<unsigned char>(*c) == code;
    return length >= 2 && static_cast<unsigned char>(c[0]) == ((code >> 8) & 0xFF) &&
           static_cast<unsigned char>(c[1]) == (code & 0xFF);
}

// The bytes of a text with its one-byte characters upper-cased.
class UpperBytes {
public:
    explicit UpperBytes(const char* text) : p_(text) {}
    // rest_ counts the bytes still to come of a longer character; they pass unchanged, even where
    // one equals a lower-case letter. At the end of the text it returns 0 without advancing, so it
    // may be called again.
    unsigned char next()
    {
        unsigned char byte = static_cast<unsigned char>(*p_);
        if (byte == 0) return 0;
        if (rest_ == 0) {
            int length = mbCharLength(p_);
            if (length == 1)
                byte = upperAscii(byte);
            else
                rest_ = length - 1;
        } else {
            --rest_;
        }
        ++p_;
        return byte;
    }

private:
    const char* p_;
    int rest_ = 0;
};

// Points into the caller's text, which must outlive the tokenizing. All calls share this one
// position, so two texts cannot be tokenized in turn.
char* mbStrtokPosition = nullptr;

}  // namespace

StringFunctionTable stringFunctions = PLAIN_SET;

const StringFunctionTable& plainStringFunctions()
{
    return PLAIN_SET;
}
const StringFunctionTable& multiByteStringFunctions()
{
    return MULTI_BYTE_SET;
}

void installStringFunctions(int enabled)
{
    stringFunctions = enabled ? MULTI_BYTE_SET : PLAIN_SET;
}

char* mbStrchr(const char* text, int code)
{
    if (!text) return nullptr;
    std::uint32_t wanted = codeOf(code);
    // The end is tested before the match, so code 0 finds the terminating NUL.
    for (const char* p = text;; p += mbCharLength(p)) {
        if (*p == '\0') return wanted == 0 ? const_cast<char*>(p) : nullptr;
        if (matchesCode(p, mbCharLength(p), wanted)) return const_cast<char*>(p);
    }
}

// Character boundaries are known only from the start, so it scans forward and keeps the last
// match. For code 0 the loop has left p on the terminating NUL.
char* mbStrrchr(const char* text, int code)
{
    if (!text) return nullptr;
    std::uint32_t wanted = codeOf(code);
    const char* found = nullptr;
    const char* p = text;
    for (; *p; p += mbCharLength(p))
        if (matchesCode(p, mbCharLength(p), wanted)) found = p;
    return const_cast<char*>(wanted == 0 ? p : found);
}

std::size_t mbStrcspn(const char* text, const char* set)
{
    const char* p = text;
    for (; *p; p += mbCharLength(p))
        if (inSet(p, mbCharLength(p), set)) break;
    return static_cast<std::size_t>(p - text);
}

std::size_t mbStrspn(const char* text, const char* set)
{
    const char* p = text;
    for (; *p; p += mbCharLength(p))
        if (!inSet(p, mbCharLength(p), set)) break;
    return static_cast<std::size_t>(p - text);
}

char* mbStrpbrk(const char* text, const char* set)
{
    const char* at = text + mbStrcspn(text, set);
    return *at ? const_cast<char*>(at) : nullptr;
}

char* mbStrtok(char* text, const char* delimiters)
{
    if (text) mbStrtokPosition = text;
    if (!mbStrtokPosition) return nullptr;
    // With the text ",a,,b" and the delimiter "," successive calls return a, b and then null:
    // leading and repeated delimiters are skipped, so no token is empty.
    mbStrtokPosition += mbStrspn(mbStrtokPosition, delimiters);
    if (*mbStrtokPosition == '\0') return nullptr;
    char* token = mbStrtokPosition;
    if (char* end = mbStrpbrk(token, delimiters)) {
        // Measured before the NUL overwrites the first byte, from which the length could no longer
        // be told.
        int length = mbCharLength(end);
        *end = '\0';
        mbStrtokPosition = end + length;
    } else {
        mbStrtokPosition = token + std::strlen(token);
    }
    return token;
}

char* mbStrupr(char* text)
{
    // Longer characters are stepped over whole, as changing one of their bytes could make a
    // different character.
    for (char* p = text; *p; p += mbCharLength(p))
        if (mbCharLength(p) == 1) *p = static_cast<char>(upperAscii(static_cast<unsigned char>(*p)));
    return text;
}

char* mbStrlwr(char* text)
{
    for (char* p = text; *p; p += mbCharLength(p))
        if (mbCharLength(p) == 1) *p = static_cast<char>(lowerAscii(static_cast<unsigned char>(*p)));
    return text;
}

int mbStricmp(const char* a, const char* b)
{
    // The first next() reads through its pointer, so a null text has to be replaced before.
    UpperBytes x(a ? a : ""), y(b ? b : "");
    for (;;) {
        unsigned char cx = x.next(), cy = y.next();
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

}  // namespace tools
