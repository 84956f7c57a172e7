/*
 * Checks small routines on raw character buffers: bounded copy, counted comparison, byte swap,
 * append, last character and trimming. They work in place or on pointer and length pairs, so the
 * tests watch the edges: bytes past the limit, embedded zeros, empty text and zero sizes. No state
 * passes from one test to the next.
 */
#include "script/support/text_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace support;

TEST(CopyBounded, CopiesAtMostSizeLessOneAndNeverWritesPastSize)
{
    // The size includes the terminator: size 4 leaves room for "hel", and "hello" needs 6.
    struct Case {
        const char* source;
        std::size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", 4, "hel"},   {"hello", 1, ""},      {"hello", 5, "hell"},
        {"hello", 6, "hello"}, {"hello", 9, "hello"}, {"", 3, ""},
    };
    for (const Case& c : cases) {
        char buffer[10];
        // The filler makes a stray write visible. The largest size is 9, so at least one of the
        // ten bytes is always left to guard. Bytes between the terminator and the size aren't
        // checked.
        std::memset(buffer, 'x', sizeof buffer);
        copyBounded(buffer, c.source, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.size;
        for (std::size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << c.size << " at " << i;
    }

    char untouched = 'x';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    copyBounded(&untouched, "hello", 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(CompareCounted, BinaryAndTextOrders)
{
    struct Case {
        std::string a;
        std::string b;
        int binary;
        int text;
    };
    // Results are exactly -1, 0 or 1. Text order folds letters to upper case: '_' (95) comes
    // before 'a' (97) in binary order but after 'A' (65) once folded. Folding to lower case would
    // turn that row round.
    const Case cases[] = {
        {"ab", "abc", -1, -1},
        {"b", "abc", 1, 1},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"ABC", "abd", -1, -1},
        {"a", "B", 1, -1},
        {"_", "a", -1, 1},                                         // '_' lies between the upper- and lower-case letters
        {"\x80", "z", 1, 1},                                       // bytes above 127 come after every ASCII byte
        {"\xE9", "\xC9", 1, 1},                                    // only ASCII letters fold
        {std::string("a\0b", 3), std::string("a\0c", 3), -1, -1},  // counted, not terminated
        {"abcX", "abcY", -1, -1},
    };
    for (const Case& c : cases) {
        const auto la = static_cast<std::uint16_t>(c.a.size());
        const auto lb = static_cast<std::uint16_t>(c.b.size());
        EXPECT_EQ(compareBinary(c.a.data(), la, c.b.data(), lb), c.binary) << c.a << " / " << c.b;
        EXPECT_EQ(compareText(c.a.data(), la, c.b.data(), lb), c.text) << c.a << " / " << c.b;
        // Swapping the operands must flip the sign, or a sort built on these functions would be
        // inconsistent.
        EXPECT_EQ(compareBinary(c.b.data(), lb, c.a.data(), la), -c.binary) << c.b << " / " << c.a;
        EXPECT_EQ(compareText(c.b.data(), lb, c.a.data(), la), -c.text) << c.b << " / " << c.a;
    }
}

TEST(SwapBytes, ExchangesRangesLongerThanOneChunk)
{
    std::string a(150, 'a');
    std::string b(150, 'b');
    // The odd last byte shows whether the remainder after the full chunks is swapped too.
    a[149] = 'A';
    swapBytes(a.data(), b.data(), 150);
    EXPECT_EQ(a, std::string(150, 'b'));
    EXPECT_EQ(b, std::string(149, 'a') + "A");

    // An exclusive-or swap would zero the range here.
    swapBytes(a.data(), a.data(), 150);  // the same range: unchanged
    EXPECT_EQ(a, std::string(150, 'b'));
    swapBytes(a.data(), b.data(), 0);
    EXPECT_EQ(a, std::string(150, 'b'));
}

TEST(TextFixes, AppendCharAndLastChar)
{
    char path[8] = "dir";
    appendChar(path, '\\');
    EXPECT_STREQ(path, "dir\\");
    // appendChar gets no buffer size, so the caller must leave a spare byte: two bytes just hold
    // "x" and its terminator.
    char empty[2] = "";
    appendChar(empty, 'x');
    EXPECT_STREQ(empty, "x");

    EXPECT_EQ(lastChar("a:"), ':');
    EXPECT_EQ(lastChar("x"), 'x');
    // Empty text has no last character, so the terminator stands in for it and nothing before the
    // string is read.
    EXPECT_EQ(lastChar(""), '\0');
}

TEST(TextFixes, TrimSpacesRemovesOnlyBlanks)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // A tab is not a blank and stops the trimming: "  \tx" loses its two spaces and keeps the tab.
    const Case cases[] = {
        {"  a b  ", "a b"},   {"    ", ""},     {"", ""},    {"abc", "abc"},
        {"\tx \t", "\tx \t"}, {"  \tx", "\tx"}, {"x ", "x"}, {" x", "x"},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Trimming changes the text in place, so the literal is first copied to writable memory.
        std::strcpy(buffer, c.text);
        EXPECT_EQ(trimSpaces(buffer), std::strlen(c.expected)) << '"' << c.text << '"';
        EXPECT_STREQ(buffer, c.expected) << '"' << c.text << '"';
    }
}
