/*
 * Checks how a number is read from the beginning of a text, first through the parser itself and
 * then through the numbered built-in. The parser returns an error number and stores the value
 * through its second argument; the built-in raises that error instead.
 */
#include "script/runtime/val_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "system_fixture.h"

namespace {

constexpr unsigned VAL = 95;

TEST(ValText, NumbersTheTextBeginsWith)
{
    // Blanks are skipped even between digits, so " 1 2.5e1x" reads as 12.5e1, which is 125. Up to
    // four significant hex digits make a signed 16-bit number: &HFFFF is -1 but &H10000 is 65536.
    // Octal &o177777 has the same bits as &HFFFF and still gives 65535.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {"x", 0},
        {"42", 42},
        {"  \t\r\n-17.5", -17.5},
        {" 1 2.5e1x", 125},
        {"007", 7},
        {"-0.25", -0.25},
        {"1.5E+3", 1500},
        {"1e", 1},
        {"12abc34", 12},
        {"1,000", 1},
        {"+-5", 0},
        {"3D2", 3},  // only E makes an exponent here
        {"1E400", INFINITY},
        // At most 40 characters are read: the 41st digit is left out.
        {"1000000000000000000000000000000000000000"
         "9",
         1e39},
        {"&HFFFF", -1},
        {"&h7fff", 32767},
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&H0000000012", 18},  // leading zeros are not significant
        {"&H 1 F", 31},
        {"&H", 0},
        {"&HG1", 0},
        {"&O17", 15},
        {"&o177777", 65535},
        {"&O37777777777", -1},
        {"&O 0 7 7", 63},
        {"&X", 0},
        {"&", 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a parser that left the value unset would fail even where 0 is
        // expected.
        double value = -99;
        EXPECT_EQ(runtime::parseValText(c.text, value), 0) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ValText, NumbersBeyond32BitsOverflow)
{
    for (const char* text : {"&H123456789", "&HFFFFFFFFF", "&O40000000000", "&O777777777777"}) {
        double value;
        EXPECT_EQ(runtime::parseValText(text, value), 6) << text;
    }
}

class ValBuiltin : public testing_support::SystemFixture {};

TEST_F(ValBuiltin, OverflowIsRaised)
{
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(VAL, r, {stringArg("&H10000")}), 0u);
    EXPECT_EQ(doubleAt(r), 65536);
    ASSERT_EQ(callFunction(VAL, r, {handleArg(constantString(" 2.5"))}), 0u);
    EXPECT_EQ(doubleAt(r), 2.5);
    EXPECT_EQ(callFunction(VAL, r, {stringArg("&H123456789")}), 6u);
}

}  // namespace
