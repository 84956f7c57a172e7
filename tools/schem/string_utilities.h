// Small text helpers of the data-dictionary tool. Characters are classified
// and case-mapped as the C locale does (plain ASCII). Helpers that build a
// new text return it; helpers that edit a text work on a std::string in
// place, so no output can be too small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace schem {

int isBlankChar(int ch);       // a space or a tab
int isIdentChar(int ch);       // a letter, a digit or '_'
int isIdentStartChar(int ch);  // a letter or '_'

// Upper-cases the first character of each space-separated word and
// lower-cases the others; 1 when the text ends inside a word.
int capitalizeWords(std::string& text);
// The digits with a ',' before every group of three from the right, never
// right after a leading sign: "1234567" gives "1,234,567".
std::string insertThousandsCommas(std::string_view digits);
std::string removeCommas(std::string_view text);

int stringsEqual(std::string_view a, std::string_view b);
std::size_t commonPrefixLength(std::string_view a, std::string_view b);
int hasPrefix(std::string_view prefix, std::string_view text);

// The first character that is neither a space nor a tab.
const char* skipSpaceTab(const char* text);
// The first character outside the C library's white-space class.
const char* skipSpaceChars(const char* text);
// The terminating NUL.
const char* stringEnd(const char* text);
// The first occurrence of the pattern, or null; the second ignores case.
const char* searchText(const char* text, const char* pattern);
const char* searchTextNoCase(const char* text, const char* pattern);

// The text of the cursor up to the first ch; the cursor moves past that ch,
// or to the end when there is none.
std::string splitAtChar(std::string_view& cursor, char ch);
// The characters from the cursor up to end; the cursor moves past end. An
// end before the cursor gives an empty text and leaves the cursor.
std::string copyRange(const char*& cursor, const char* end);
// Ends the text at the first ch and returns what followed it (empty when
// there is no ch).
std::string cutAtChar(std::string& text, char ch);

void trimTrailingBlanks(std::string& text);  // trailing spaces
void trimBlanks(std::string& text);          // spaces at both ends
void trimSpaceChars(std::string& text);      // white space at both ends
void removeWhiteSpace(std::string& text);    // every space, tab, CR and LF
// Trailing '0' characters, then a trailing '.'.
void trimTrailingZeros(std::string& text);

// Trims and lower-cases both texts; 1 when each space-separated word of
// words is a prefix of the word at the same place in text.
int matchWordPrefixes(std::string& text, std::string& words);

// out = the text with n added to its last run of digits, kept at its width
// with leading zeros. A text without digits, or a number that does not fit
// 64 bits, is copied as it stands and gives 0x8000.
std::int32_t bumpNumericSuffix(std::string& out, std::string_view text, std::int32_t n);

// Packs count characters three to a 16-bit word: ((c1 * 40) + c2) * 40 + c3
// with blank (and any character outside the set) 0, 'A'-'Z' 1-26, '$' 27,
// '.' 28, '_' 29, '0'-'9' 30-39. Characters past the text's end count as
// blanks. Returns the number of words.
std::size_t rad50Pack(std::size_t count, std::string_view text, std::vector<std::uint16_t>& words);
// The characters of (count + 2) / 3 words; codes outside the set read as
// blanks.
std::string rad50Unpack(std::size_t count, std::span<const std::uint16_t> words);

// Compares at most n characters ignoring case: 0 when equal (or both end
// first), else -1 or 1 as the lower-cased characters compare.
int compareNoCaseN(const char* a, const char* b, std::size_t n);

}  // namespace schem
