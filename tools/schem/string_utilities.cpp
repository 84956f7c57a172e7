/*
 * Text helpers that share one set of ASCII character tests and case mappings, so their results do
 * not depend on the locale in force. Trimming, word matching, numeric suffixes and the rad50
 * packing are built on the private helpers at the top. The skip and search functions need
 * NUL-terminated text, because the NUL is what ends their loops; functions taking views work by
 * length. No state is kept between calls.
 */
#include "tools/schem/string_utilities.h"

#include <charconv>
#include <cstring>

namespace schem {

namespace {

bool isLetter(int ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool isDigit(int ch)
{
    return ch >= '0' && ch <= '9';
}

// The C locale's white-space class.
bool isSpaceChar(int ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

char lowerChar(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

char upperChar(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

void lowerCase(std::string& text)
{
    for (char& c : text) c = lowerChar(c);
}

// Finds both ends before cutting once; last never passes first, so a text made only of removable
// characters becomes empty.
template <typename Predicate>
void trimBoth(std::string& text, Predicate remove)
{
    std::size_t first = 0;
    while (first < text.size() && remove(static_cast<unsigned char>(text[first]))) ++first;
    std::size_t last = text.size();
    while (last > first && remove(static_cast<unsigned char>(text[last - 1]))) --last;
    text = text.substr(first, last - first);
}

// The views point into text, so the caller must keep it alive and unchanged while using them. Runs
// of spaces give no empty words.
std::vector<std::string_view> spaceSeparatedWords(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

int rad50Code(char ch)
{
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 1;
    if (ch == '$') return 27;
    if (ch == '.') return 28;
    if (ch == '_') return 29;
    if (ch >= '0' && ch <= '9') return ch - '0' + 30;
    return 0;
}

// Inverse of rad50Code for 1 to 39; 0 and anything above 39 become a blank.
char rad50Char(int code)
{
    if (code >= 1 && code <= 26) return static_cast<char>('A' + code - 1);
    if (code == 27) return '$';
    if (code == 28) return '.';
    if (code == 29) return '_';
    if (code >= 30 && code <= 39) return static_cast<char>('0' + code - 30);
    return ' ';
}

}  // namespace

int isBlankChar(int ch)
{
    return ch == ' ' || ch == '\t';
}

int isIdentChar(int ch)
{
    return isLetter(ch) || isDigit(ch) || ch == '_';
}

int isIdentStartChar(int ch)
{
    return isLetter(ch) || ch == '_';
}

int capitalizeWords(std::string& text)
{
    bool inWord = false;
    for (char& c : text) {
        if (c == ' ') {
            inWord = false;
            continue;
        }
        c = inWord ? lowerChar(c) : upperChar(c);
        inWord = true;
    }
    // Set only when the last character is not a space, so an empty text gives 0.
    return inWord ? 1 : 0;
}

std::string insertThousandsCommas(std::string_view digits)
{
    std::size_t sign = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    std::string out(digits.substr(0, sign));
    std::string_view body = digits.substr(sign);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The count of characters left decides: for "1234567" a comma goes in at i = 1, with 6
        // left, and at i = 4, with 3 left.
        if (i > 0 && (body.size() - i) % 3 == 0) out += ',';
        out += body[i];
    }
    return out;
}

std::string removeCommas(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

int stringsEqual(std::string_view a, std::string_view b)
{
    return a == b ? 1 : 0;
}

std::size_t commonPrefixLength(std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

int hasPrefix(std::string_view prefix, std::string_view text)
{
    return text.starts_with(prefix) ? 1 : 0;
}

const char* skipSpaceTab(const char* text)
{
    while (isBlankChar(static_cast<unsigned char>(*text))) ++text;
    return text;
}

const char* skipSpaceChars(const char* text)
{
    while (isSpaceChar(static_cast<unsigned char>(*text))) ++text;
    return text;
}

const char* stringEnd(const char* text)
{
    return text + std::strlen(text);
}

const char* searchText(const char* text, const char* pattern)
{
    return std::strstr(text, pattern);
}

const char* searchTextNoCase(const char* text, const char* pattern)
{
    std::size_t length = std::strlen(pattern);
    for (const char* p = text;; ++p) {
        // Comparing before the NUL test lets an empty pattern match even at the end of text.
        // compareNoCaseN stops at the NUL, so a long pattern does not read past it.
        if (compareNoCaseN(p, pattern, length) == 0) return p;
        if (*p == 0) return nullptr;
    }
}

std::string splitAtChar(std::string_view& cursor, char ch)
{
    std::size_t at = cursor.find(ch);
    std::string word(cursor.substr(0, at));
    cursor.remove_prefix(at == std::string_view::npos ? cursor.size() : at + 1);
    return word;
}

std::string copyRange(const char*& cursor, const char* end)
{
    if (end < cursor) return {};
    std::string out(cursor, end);
    // When end equals the cursor the copy is empty, but the cursor still steps past end.
    cursor = end + 1;
    return out;
}

std::string cutAtChar(std::string& text, char ch)
{
    std::size_t at = text.find(ch);
    if (at == std::string::npos) return {};
    std::string rest = text.substr(at + 1);
    text.resize(at);
    return rest;
}

void trimTrailingBlanks(std::string& text)
{
    // For a text of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
}

void trimBlanks(std::string& text)
{
    trimBoth(text, [](int c) { return c == ' '; });
}

void trimSpaceChars(std::string& text)
{
    trimBoth(text, isSpaceChar);
}

void removeWhiteSpace(std::string& text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// "10.500" becomes "10.5" and "3.00" becomes "3". The zeros go whether or not there is a point, so
// "100" becomes "1".
void trimTrailingZeros(std::string& text)
{
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
}

// Both arguments stay changed for the caller. The editing must come before the splitting, whose
// views point into the two strings. Extra words in text are ignored: "ta de" matches "TABLE DELETE
// now", and an empty words matches every text.
int matchWordPrefixes(std::string& text, std::string& words)
{
    trimBlanks(text);
    trimBlanks(words);
    lowerCase(text);
    lowerCase(words);
    std::vector<std::string_view> have = spaceSeparatedWords(text);
    std::vector<std::string_view> want = spaceSeparatedWords(words);
    if (want.size() > have.size()) return 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!have[i].starts_with(want[i])) return 0;
    return 1;
}

std::int32_t bumpNumericSuffix(std::string& out, std::string_view text, std::int32_t n)
{
    // This overwrites out before text is read again, so text must not be a view of out.
    out = std::string(text);
    std::size_t end = text.find_last_of("0123456789");
    if (end == std::string_view::npos) return 0x8000;
    ++end;
    std::size_t begin = end;
    while (begin > 0 && isDigit(static_cast<unsigned char>(text[begin - 1]))) --begin;

    std::int64_t value = 0;
    if (std::from_chars(text.data() + begin, text.data() + end, value).ec != std::errc() ||
        __builtin_add_overflow(value, n, &value))
        return 0x8000;

    // The value read has no sign, so the sum is no lower than -2^31 and negating it cannot
    // overflow.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::size_t width = end - begin;
    std::size_t signWidth = value < 0 ? 1 : 0;
    // A minus sign counts in the width: "A009" plus 1 gives "A010", and "A005" plus -7 gives
    // "A-02". A longer result widens the text, as "A99" plus 1 gives "A100".
    if (digits.size() + signWidth < width) digits.insert(0, width - signWidth - digits.size(), '0');
    if (value < 0) digits.insert(0, 1, '-');
    out = std::string(text.substr(0, begin)) + digits + std::string(text.substr(end));
    return 0;
}

// "AB1" packs to 1 * 1600 + 2 * 40 + 31 = 1711. The largest word, code 39 three times, is 63999
// and fits 16 bits. A count of 4 takes two words, the second filled up with blanks.
std::size_t rad50Pack(std::size_t count, std::string_view text, std::vector<std::uint16_t>& words)
{
    std::size_t wordCount = (count + 2) / 3;
    words.assign(wordCount, 0);
    for (std::size_t w = 0; w < wordCount; ++w) {
        int value = 0;
        for (std::size_t i = 3 * w; i < 3 * w + 3; ++i) {
            char c = i < count && i < text.size() ? text[i] : ' ';
            value = value * 40 + rad50Code(c);
        }
        words[w] = static_cast<std::uint16_t>(value);
    }
    return wordCount;
}

// Unpacks whole words, so a count of 4 yields 6 characters, padding included. Too few words end
// the text early.
std::string rad50Unpack(std::size_t count, std::span<const std::uint16_t> words)
{
    std::string out;
    for (std::size_t w = 0; w < (count + 2) / 3 && w < words.size(); ++w) {
        int value = words[w];
        out += rad50Char(value / 1600);
        out += rad50Char(value / 40 % 40);
        out += rad50Char(value % 40);
    }
    return out;
}

// Where one text ends first, its NUL compares lower than the other's character. The unsigned
// comparison puts characters above 127 after the ASCII ones.
int compareNoCaseN(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(lowerChar(a[i]));
        unsigned char cb = static_cast<unsigned char>(lowerChar(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

}  // namespace schem
