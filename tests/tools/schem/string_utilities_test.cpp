// The tool's small text helpers.
#include "tools/schem/string_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace schem;

namespace {

// Checks the text helpers against literal inputs and results, mostly taken from small tables.
// Helpers that edit a string in place go through one shared routine that works on a copy, and the
// rest are called directly. Where a helper returns a pointer or moves a cursor, the test compares
// positions within the original text, so the exact stopping point counts as well as the content.
struct EditCase {
    std::string in;
    std::string out;
};

void expectEdits(const char* name, void (*edit)(std::string&), const std::vector<EditCase>& cases)
{
    // The edit works on a copy because the failure message still needs the original input.
    for (const EditCase& c : cases) {
        std::string text = c.in;
        edit(text);
        EXPECT_EQ(text, c.out) << name << "(\"" << c.in << "\")";
    }
}

TEST(StringUtilities, TrimmingAndRemoving)
{
    // Only the space counts as a blank here: the tabs around "a" survive both blank trimmers,
    // whereas trimSpaceChars removes them.
    expectEdits("trimBlanks", trimBlanks, {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta\t", "\ta\t"}, {"x", "x"}});
    expectEdits("trimTrailingBlanks", trimTrailingBlanks, {{"  a  ", "  a"}, {"  ", ""}, {"a\t", "a\t"}});
    expectEdits("trimSpaceChars", trimSpaceChars, {{" \t\r\na b\n\v\f", "a b"}, {"\n", ""}});
    expectEdits("removeWhiteSpace", removeWhiteSpace, {{" a\tb\r\nc ", "abc"}, {"a\vb", "a\vb"}});
    // The decimal point goes once no digit is left behind it, so "2.000" becomes "2". No point is
    // needed for zeros to be cut: "100" becomes "1".
    expectEdits("trimTrailingZeros", trimTrailingZeros,
                {{"1.500", "1.5"}, {"2.000", "2"}, {"100", "1"}, {"0.0", "0"}, {"", ""}});
    EXPECT_EQ(removeCommas("1,234,567"), "1234567");
    EXPECT_EQ(insertThousandsCommas("1234567"), "1,234,567");
    // The sign does not count as a digit, so six digits get one comma and none directly behind the
    // minus.
    EXPECT_EQ(insertThousandsCommas("-123456"), "-123,456");
    EXPECT_EQ(insertThousandsCommas("+12"), "+12");
    EXPECT_EQ(insertThousandsCommas("1000"), "1,000");
    EXPECT_EQ(insertThousandsCommas(""), "");
}

TEST(StringUtilities, WordsAndCase)
{
    std::string text = "hELLO  wORLD";
    // The text that ends in a word gives 1 and the one that ends in a blank gives 0; both are
    // capitalized all the same.
    EXPECT_EQ(capitalizeWords(text), 1);
    EXPECT_EQ(text, "Hello  World");
    text = "one two ";
    EXPECT_EQ(capitalizeWords(text), 0);
    EXPECT_EQ(text, "One Two ");

    struct PrefixCase {
        std::string text, words;
        int result;
    } prefixes[] = {
        {"  Delete Table  ", "del t", 1},
        {"delete table", "delete", 1},
        {"delete table", "dx", 0},
        {"delete", "delete table", 0},
        {"a  b", "a b", 1},
        {"anything", "", 1},
    };
    for (const PrefixCase& c : prefixes) {
        // The function changes both arguments, so each case passes copies. Words are matched in
        // order by prefix: "del t" fits "Delete Table", while a second word with no counterpart in
        // the text gives 0.
        std::string t = c.text, w = c.words;
        EXPECT_EQ(matchWordPrefixes(t, w), c.result) << c.text << " / " << c.words;
    }
    std::string t = "  MiXed ", w = " WoRd ";
    matchWordPrefixes(t, w);
    EXPECT_EQ(t, "mixed");
    EXPECT_EQ(w, "word");

    EXPECT_EQ(compareNoCaseN("ABC", "abd", 2), 0);
    EXPECT_EQ(compareNoCaseN("ABC", "abd", 3), -1);
    EXPECT_EQ(compareNoCaseN("b", "A", 5), 1);
    EXPECT_EQ(compareNoCaseN("ab", "AB", 10), 0);  // both end
    EXPECT_EQ(compareNoCaseN("ab", "abc", 10), -1);
    const char* hay = "the Quick fox";
    // The result points into the searched text itself, here behind the four characters of "the ".
    EXPECT_EQ(searchTextNoCase(hay, "QUICK"), hay + 4);
    EXPECT_EQ(searchTextNoCase(hay, "slow"), nullptr);
    EXPECT_EQ(searchTextNoCase(hay, ""), hay);
    EXPECT_EQ(searchText(hay, "Quick"), hay + 4);
    EXPECT_EQ(searchText(hay, "quick"), nullptr);
}

TEST(StringUtilities, ClassesPrefixesAndPointers)
{
    EXPECT_TRUE(isBlankChar(' ') && isBlankChar('\t') && !isBlankChar('\n'));
    EXPECT_TRUE(isIdentChar('a') && isIdentChar('Z') && isIdentChar('7') && isIdentChar('_') && !isIdentChar('-'));
    EXPECT_TRUE(isIdentStartChar('_') && !isIdentStartChar('7') && !isIdentStartChar(0xE9));
    EXPECT_EQ(stringsEqual("abc", "abc"), 1);
    EXPECT_EQ(stringsEqual("abc", "abcd"), 0);
    EXPECT_EQ(commonPrefixLength("table", "tabs"), 3u);
    EXPECT_EQ(commonPrefixLength("", "x"), 0u);
    EXPECT_EQ(hasPrefix("ta", "table"), 1);
    EXPECT_EQ(hasPrefix("table", "ta"), 0);
    const char* text = " \t x y";
    EXPECT_EQ(skipSpaceTab(text), text + 3);
    const char* lines = "\n\v x";
    EXPECT_EQ(skipSpaceChars(lines), lines + 3);
    EXPECT_EQ(stringEnd(text), text + std::strlen(text));
}

TEST(StringUtilities, SplittingCopyingAndCutting)
{
    std::string_view cursor = "a,b,,c";
    // An empty word between two commas is kept. The loop ends when the cursor is used up, so it
    // never asks for a word from empty text.
    std::vector<std::string> words;
    while (!cursor.empty()) words.push_back(splitAtChar(cursor, ','));
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "", "c"}));

    const char* line = "key=value;rest";
    const char* cursor2 = line;
    // The cursor moves past the end character as well: three letters and the "=" bring it to
    // offset 4.
    EXPECT_EQ(copyRange(cursor2, std::strchr(line, '=')), "key");
    EXPECT_EQ(cursor2, line + 4);
    const char* before = cursor2;
    EXPECT_EQ(copyRange(cursor2, line), "");  // an end before the cursor
    EXPECT_EQ(cursor2, before);

    std::string text = "name:value:more";
    EXPECT_EQ(cutAtChar(text, ':'), "value:more");
    EXPECT_EQ(text, "name");
    EXPECT_EQ(cutAtChar(text, ':'), "");
    EXPECT_EQ(text, "name");
}

TEST(StringUtilities, BumpNumericSuffix)
{
    // The last run of digits changes and keeps its width where it can: 007 becomes 008, 9 grows to
    // 10, and 001 less 2 becomes -01. Without digits, or with a number too large, the result is
    // 0x8000 and the text is copied unchanged.
    struct Case {
        std::string text;
        std::int32_t n;
        std::int32_t result;
        std::string out;
    } cases[] = {
        {"file007.txt", 1, 0, "file008.txt"},
        {"file099", 1, 0, "file100"},
        {"v9", 1, 0, "v10"},
        {"a1b22", 5, 0, "a1b27"},
        {"x010", -3, 0, "x007"},
        {"x001", -2, 0, "x-01"},
        {"none", 1, 0x8000, "none"},
        {"", 1, 0x8000, ""},
        {"n99999999999999999999", 1, 0x8000, "n99999999999999999999"},  // more than 64 bits
    };
    for (const Case& c : cases) {
        // The old content shows whether the output is written in the failing cases too.
        std::string out = "stale";
        EXPECT_EQ(bumpNumericSuffix(out, c.text, c.n), c.result) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(StringUtilities, Rad50RoundTrip)
{
    std::vector<std::uint16_t> words;
    EXPECT_EQ(rad50Pack(6, "ABC$._", words), 2u);
    // Three characters share a word as digits in base 40, where A is 1, $ is 27, . is 28 and _ is
    // 29. "ABC" gives (1 * 40 + 2) * 40 + 3 = 1683.
    EXPECT_EQ(words, (std::vector<std::uint16_t>{(1 * 40 + 2) * 40 + 3, (27 * 40 + 28) * 40 + 29}));
    // The last word is filled with blanks; characters outside the set count
    // as blanks too.
    EXPECT_EQ(rad50Pack(4, "Z9a", words), 2u);
    EXPECT_EQ(words, (std::vector<std::uint16_t>{(26 * 40 + 39) * 40 + 0, 0}));
    // Unpacking works in whole words, so a count of 4 yields six characters.
    EXPECT_EQ(rad50Unpack(4, words), "Z9    ");

    rad50Pack(9, "FILE01.OB", words);
    EXPECT_EQ(rad50Unpack(9, words), "FILE01.OB");
    // 65535 is 40 * 1600 + 38 * 40 + 15. The leading 40 lies outside the set and reads as a blank;
    // 38 is "8" and 15 is "O".
    const std::uint16_t outside[] = {65535};
    EXPECT_EQ(rad50Unpack(3, outside), " 8O");
}

}  // namespace
