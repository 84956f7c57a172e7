/*
 * Checks the word, item, line and substring routines on literal texts, calling them directly with
 * no runtime started. Words, items and lines are numbered from 1 and asked for as a first and a
 * last number. A last number that is too high is cut to what exists, while a range that selects
 * nothing gives an empty string.
 */
#include "script/runtime/text_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "script/runtime/string_builtins.h"

namespace {

using namespace runtime;

TEST(TextLists, Words)
{
    const std::string s = "one, two  three";
    EXPECT_EQ(wordCount(s), 3);
    EXPECT_EQ(wordRange(s, 2, 2), "two");
    EXPECT_EQ(wordRange(s, 2, 3), "two  three") << "the separators between the words are kept";
    EXPECT_EQ(wordRange(s, 1, 99), s) << "a last beyond the words ends at the last word";
    EXPECT_EQ(wordRange(s, 4, 4), "");
    EXPECT_EQ(wordRange(s, 3, 2), "");
    EXPECT_EQ(wordCount(""), 0);
    EXPECT_EQ(wordCount(" ,;\t"), 0);
    EXPECT_EQ(wordRange("  ab1\tc_d ", 1, 1), "ab1") << "tabs and underscores separate words";
    EXPECT_EQ(wordCount("ab1\tc_d"), 3);
    // Windows-1252 letters are word characters: a-grave, sharp s, y-diaeresis.
    EXPECT_EQ(wordCount("\xE0\xDF\xFF x"), 2);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(wordCount("a\xD7"
                        "b"),
              2)
        << "the multiplication sign is no letter";
}

TEST(TextLists, Items)
{
    // Each character of the delimiter string delimits by itself, but CR LF counts once. So
    // "a\r\r\nb" has two delimiters and three items, and "a\n\rb", in the other order, also has
    // three with an empty one in the middle. Empty text has no items, yet "a," has two.
    const struct {
        std::string text, delimiters;
        int count;
    } counts[] = {
        {"a,b,,c", ",\r\n", 4}, {"a,", ",\r\n", 2},    {"", ",\r\n", 0},       {"abc", ",\r\n", 1},
        {"a;b", ";", 2},        {"a,b", ";", 1},       {"a\r\nb", ",\r\n", 2}, {"a\r\nb", "\r", 2},
        {"a\n\rb", "\r\n", 3},  {"a\r\r\nb", "\r", 3}, {"a,b", "", 1},
    };
    for (const auto& c : counts) EXPECT_EQ(itemCount(c.text, c.delimiters), c.count) << c.text;

    const std::string s = "a,b,,c";
    const std::string_view d = DEFAULT_ITEM_DELIMITERS;
    EXPECT_EQ(itemRange(s, 3, 3, d), "");
    EXPECT_EQ(itemRange(s, 4, 4, d), "c");
    EXPECT_EQ(itemRange(s, 1, 2, d), "a,b");
    EXPECT_EQ(itemRange(s, 2, 40, d), "b,,c");
    EXPECT_EQ(itemRange(s, 5, 5, d), "");
    // Item 0 does not exist, and a range starting there is empty instead of being moved up to item
    // 1.
    EXPECT_EQ(itemRange(s, 0, 2, d), "");
    EXPECT_EQ(itemRange(s, 2, 1, d), "");
    EXPECT_EQ(itemRange("x\r\ny", 2, 2, "\r"), "y") << "CR LF is one delimiter when CR is one";
    EXPECT_EQ(itemRange("a,", 2, 2, d), "");
}

TEST(TextLists, Lines)
{
    const std::string s = "first\r\nsecond\r\nthird";
    EXPECT_EQ(lineCount(s), 3);
    EXPECT_EQ(lineRange(s, 2, 2), "second");
    EXPECT_EQ(lineRange(s, 1, 2), "first\r\nsecond");
    EXPECT_EQ(lineRange(s, 3, 9), "third");
    EXPECT_EQ(lineRange(s, 4, 4), "");
    EXPECT_EQ(lineCount("a\rb\nc\r\n"), 4) << "a final line end begins an empty last line";
    EXPECT_EQ(lineRange("a\rb\nc", 2, 2), "b");
    EXPECT_EQ(lineCount(""), 0);
    EXPECT_EQ(lineRange("", 1, 1), "");
}

TEST(FindSubstring, PositionsAndComparisons)
{
    // The start is an offset from 0, the position counts from 1, and 0 means not found. Searching
    // "abcabc" for "bc" from offset 2 finds it at offset 4, so the result is 5. Empty sought text
    // is found just past the end, at length plus 1, unless the start lies beyond the end.
    const struct {
        std::string text, sought;
        std::size_t start;
        bool exact;
        int position;
    } cases[] = {
        {"abcabc", "bc", 0, true, 2}, {"abcabc", "bc", 2, true, 5}, {"abcabc", "bc", 5, true, 0},
        {"ABC", "b", 0, false, 2},    {"ABC", "b", 0, true, 0},     {"abc", "", 0, true, 4},
        {"", "", 0, true, 1},         {"abc", "", 3, true, 4},      {"abc", "", 4, true, 0},
        {"ab", "abc", 0, true, 0},    {"abc", "c", 9, true, 0},     {"\xE0", "\xC0", 0, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findSubstring(c.text, c.sought, c.start, c.exact), c.position)
            << c.text << " / " << c.sought << " from " << c.start;
}

}  // namespace
