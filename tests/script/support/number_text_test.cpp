/*
 * Checks number formatting and scanning against tables of texts and values, and against each other
 * by a round trip. Formatting of Doubles goes through a helper that also guards the bytes behind
 * the room the caller has to give. Scanning tests start the value at one their cases do not
 * expect, so a value left unwritten shows. Doubles are compared with signed zeros and NaN taken
 * into account. The whole-number parsers at the end deliver 0 on failure, while the general
 * scanner delivers what it read.
 */
#include "script/support/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace support;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b)
{
    // == holds for 0 and -0 and fails for NaN against itself; here the zeros differ and any two
    // NaNs agree, whatever their sign.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Formats into a buffer exactly as large as the room the caller is told to
// give, inside a larger one whose tail shows any write past that room.
std::string formatted(double value, int digits, bool blank)
{
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    // Gets the same digit count as formatDouble, unclamped, so its room must hold the text even
    // for a count of 0 or 100.
    const std::size_t room = formatDoubleRoom(digits);
    formatDouble(value, buffer, digits, blank);
    for (std::size_t i = room; i < sizeof buffer; ++i) {
        // The ASSERT macros need a function returning void; this one returns a string, so it
        // records the failure and goes on.
        if (buffer[i] != '#') ADD_FAILURE() << value << " wrote past its room of " << room;
    }
    return buffer;
}

}  // namespace

// ---- formatDouble ----------------------------------------------------------------------

TEST(FormatDouble, WritesBasicNumberText)
{
    struct Case {
        double value;
        int digits;
        bool blank;
        const char* text;
    };
    // Plain digits are used while the number needs no more places on either side of the point than
    // digits: 1.5e-14 takes 15 decimals and stays plain, 1.5e-15 would take 16 and gets an
    // exponent, as does 1e15 with its 16 whole digits. No zero stands before the point, the
    // exponent has at least two digits, and negative zero loses its sign. With blank set, a number
    // without a minus gets a space in its place.
    const Case cases[] = {
        {100, 15, false, "100"},
        {0.5, 15, false, ".5"},
        {123.456, 15, false, "123.456"},
        {1e15, 15, false, "1E+15"},
        {1e16, 15, false, "1E+16"},
        {123456789012345, 15, false, "123456789012345"},
        {0.001, 15, false, ".001"},
        {0.00001, 15, false, ".00001"},
        {1.5e-14, 15, false, ".000000000000015"},
        {1.5e-15, 15, false, "1.5E-15"},
        {1e100, 15, false, "1E+100"},
        {1e-100, 15, false, "1E-100"},
        {2.0 / 3.0, 15, false, ".666666666666667"},
        {-DBL_MAX, 15, false, "-1.79769313486232E+308"},
        {5e-324, 15, false, "4.94065645841247E-324"},
        {0.1f, 7, false, ".1"},
        {1.0f / 3.0f, 7, false, ".3333333"},
        {10000000, 7, false, "1E+07"},
        {1234567, 7, false, "1234567"},
        {12345678, 7, false, "1.234568E+07"},
        {9999999.6, 7, false, "1E+07"},  // the rounding carries into a new digit
        {15, 1, false, "2E+01"},         // a tie rounds to even
        {25, 1, false, "2E+01"},
        {0.5, 1, false, ".5"},
        {-123.5, 3, false, "-124"},
        {5, 15, true, " 5"},
        {-5, 15, true, "-5"},
        {-0.25, 15, true, "-.25"},
        {0, 15, true, " 0"},
        {0, 15, false, "0"},
        {-0.0, 15, false, "0"},
        {-0.0, 15, true, " 0"},
        {1e-20, 15, false, "1E-20"},
        {-1.25e-5, 15, false, "-.0000125"},
        {-1.25e-5, 3, false, "-1.25E-05"},  // too long in plain digits
        {-1.25e-5, 2, false, "-1.3E-05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatted(c.value, c.digits, c.blank), c.text) << c.value << " with " << c.digits << " digits";
    }
}

TEST(FormatDouble, NonFiniteValuesHaveShortTexts)
{
    struct Case {
        double value;
        bool blank;
        const char* text;
    };
    // The sign of a NaN is dropped. The longest text, -Inf, takes five bytes with its terminator.
    const Case cases[] = {
        {kInf, false, "Inf"}, {kInf, true, " Inf"}, {-kInf, true, "-Inf"},
        {kNaN, false, "NaN"}, {kNaN, true, " NaN"}, {-kNaN, false, "NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatted(c.value, 1, c.blank), c.text);  // the smallest room
    }
}

TEST(FormatDouble, DigitCountsOutsideTheRangeAreBroughtIntoIt)
{
    EXPECT_EQ(formatted(2.0 / 3.0, 0, false), ".7");
    // A count of 100 is brought down to 40: sixteen threes, then 24 more digits of the value the
    // Double really holds, which departs from one third there.
    EXPECT_EQ(formatted(-1.0 / 3.0, 100, false), "-." + std::string(16, '3') + "148296162562473909929395");
}

TEST(FormatDouble, SeventeenDigitsScanBackToTheSameDouble)
{
    std::mt19937_64 random(20240501);
    for (int n = 0; n < 4000; ++n) {
        const std::uint64_t bits = random();
        double value;
        // Random bits rather than random values can reach any exponent, denormals included.
        std::memcpy(&value, &bits, sizeof value);
        // textToDouble refuses Inf and NaN as text, and formatDouble drops the sign of -0, so
        // these cannot come back.
        if (!std::isfinite(value) || value == 0) continue;
        const std::string text = formatted(value, 17, true);
        double back = 0;
        ASSERT_EQ(textToDouble(text, back), MATH_OK) << text;
        ASSERT_TRUE(same(back, value)) << text;
    }
}

// ---- Integer texts ---------------------------------------------------------------------

TEST(FormatIntRadix, WritesSignedDecimalAndUnsignedPatternsInOtherRadixes)
{
    struct Case {
        std::int32_t value;
        int radix;
        const char* text;
    };
    // Only radix 10 shows a sign; elsewhere the 32-bit pattern is written as unsigned, so -1 in
    // radix 8 is 4294967295, or 37777777777. A radix outside 2 to 36 gives an empty text and
    // length 0. The longest texts are those in radix 2 with 32 digits and a terminator.
    const Case cases[] = {
        {-1, 16, "FFFFFFFF"},
        {255, 16, "FF"},
        {-123, 10, "-123"},
        {0, 2, "0"},
        {0, 10, "0"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {INT32_MIN, 2, "10000000000000000000000000000000"},
        {-1, 2, "11111111111111111111111111111111"},
        {-1, 8, "37777777777"},
        {INT32_MAX, 36, "ZIK0ZJ"},
        {35, 36, "Z"},
        {-10, 3, "102002022201221111110"},
        {1, 0, ""},
        {1, 1, ""},
        {1, 37, ""},
        {1, -16, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(formatIntRadix(c.value, buffer, c.radix), static_cast<int>(std::strlen(c.text)))
            << c.value << " in radix " << c.radix;
        EXPECT_STREQ(buffer, c.text) << c.value << " in radix " << c.radix;
        EXPECT_EQ(std::string(buffer + kIntTextRoom, 8), std::string(8, '#')) << "wrote past its room";

        char viaLong[kIntTextRoom];
        EXPECT_EQ(formatLongRadix(c.value, viaLong, c.radix), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(viaLong, c.text);
    }
    char buffer[kIntTextRoom];
    EXPECT_EQ(formatInt(-32768, buffer), 6);
    EXPECT_STREQ(buffer, "-32768");
    EXPECT_EQ(formatLong(INT32_MIN, buffer), 11);
    EXPECT_STREQ(buffer, "-2147483648");
}

// ---- Scanning ----------------------------------------------------------------------------

TEST(TextToDouble, ReadsDecimalNumbersOnly)
{
    struct Case {
        const char* text;
        MathStatus status;
        double value;
    };
    // Blanks may lead but not follow. What is read before an unwanted character is still
    // delivered, so 7x gives 7 and 0x1A the 0 before the x. Overflow outranks a bad character, as
    // 1E400x shows, and gives a signed infinity, while a number too small becomes a signed zero
    // with MATH_OK. An empty text is 0, but blanks alone are an error. 2.4e-324 is less than half
    // the least denormal and rounds to 0.
    const Case cases[] = {
        {"", MATH_OK, 0},
        {"0.1", MATH_OK, 0.1},
        {"  7", MATH_OK, 7},
        {"\t\r\n\v\f 3", MATH_OK, 3},
        {"7x", MATH_BAD_CHAR, 7},
        {"12 ", MATH_BAD_CHAR, 12},
        {"  ", MATH_BAD_CHAR, 0},
        {"+.5", MATH_OK, 0.5},
        {"-.25", MATH_OK, -0.25},
        {"5.", MATH_OK, 5},
        {"00012", MATH_OK, 12},
        {"-0", MATH_OK, -0.0},
        {"1.5E3", MATH_OK, 1500},
        {"1.5e+3", MATH_OK, 1500},
        {"1.5D3", MATH_OK, 1500},
        {"1.5d-3", MATH_OK, 0.0015},
        {"2e", MATH_BAD_CHAR, 2},
        {"2e+", MATH_BAD_CHAR, 2},
        {"2D-x", MATH_BAD_CHAR, 2},
        {"1.2.3", MATH_BAD_CHAR, 1.2},
        {"1,5", MATH_BAD_CHAR, 1},  // a comma is never a decimal point
        {".", MATH_BAD_CHAR, 0},
        {"-", MATH_BAD_CHAR, 0},
        {"+-1", MATH_BAD_CHAR, 0},
        {"0x1A", MATH_BAD_CHAR, 0},
        {"0x1p3", MATH_BAD_CHAR, 0},
        {"inf", MATH_BAD_CHAR, 0},
        {"-Infinity", MATH_BAD_CHAR, 0},
        {"nan", MATH_BAD_CHAR, 0},
        {"NaN(1)", MATH_BAD_CHAR, 0},
        {"1E400", MATH_OVERFLOW, kInf},
        {"-1E400", MATH_OVERFLOW, -kInf},
        {"1E400x", MATH_OVERFLOW, kInf},
        {"1.7976931348623157e308", MATH_OK, DBL_MAX},
        {"1.7976931348623159e308", MATH_OVERFLOW, kInf},
        {"1E-400", MATH_OK, 0},
        {"-1E-400", MATH_OK, -0.0},
        {"4.9e-324", MATH_OK, 5e-324},  // a denormal is a number, not a range error
        {"2.4e-324", MATH_OK, 0},
        {"1e99999999999999999999999", MATH_OVERFLOW, kInf},
        {"1e-99999999999999999999999", MATH_OK, 0},
        {"0e99999999999999999999999", MATH_OK, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(textToDouble(c.text, value), c.status) << '"' << c.text << '"';
        EXPECT_TRUE(same(value, c.value)) << '"' << c.text << "\" gave " << value;
    }
}

TEST(TextToDouble, RoundsLongTextsCorrectly)
{
    struct Case {
        std::string text;
        double value;
    };
    // Digits and exponent have to be weighed together: a 1 with 400 zeros exceeds a Double by
    // itself, yet e-400 brings it back to 1. In the third text 917 digits scaled by e-901 leave 16
    // before the point, so it too lies just above the tie.
    const Case cases[] = {
        // 2^53 + 1 lies halfway between two Doubles: the tie goes to the even one
        {"9007199254740993", 9007199254740992.0},
        // ... and the least excess, far beyond the kept digits, decides the other way
        {"9007199254740993." + std::string(2000, '0') + "1", 9007199254740994.0},
        {"9007199254740993" + std::string(900, '0') + "1e-901", 9007199254740994.0},
        {std::string(1000, '1') + "e-1000", 1.0 / 9.0},
        {"." + std::string(2000, '0') + "1e2001", 1.0},
        {std::string(2000, '0') + "1", 1.0},
        {"1" + std::string(400, '0') + "e-400", 1.0},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(textToDouble(c.text, value), MATH_OK) << c.text.substr(0, 40);
        EXPECT_TRUE(same(value, c.value)) << c.text.substr(0, 40) << " gave " << value;
    }
}

TEST(ScanDouble, TellsWhereTheNumberEnds)
{
    struct Case {
        const char* text;
        std::size_t length;
        double value;
    };
    // The length counts leading blanks, so two blanks and 12 give 4, and it is 0 when no digit is
    // found. An exponent letter belongs to the number only with digits after it: 1e ends after the
    // 1, 3.d after the point. What follows is left to the caller, hence MATH_OK for texts that
    // textToDouble refuses.
    const Case cases[] = {
        {"  12abc", 4, 12}, {"1e", 1, 1}, {"1e+5x", 4, 1e5}, {"3.d", 2, 3},  {"1D2,", 3, 100},
        {"-", 0, 0},        {"x1", 0, 0}, {" .5 ", 3, 0.5},  {"-.e1", 0, 0}, {"7E-2 ", 4, 0.07},
    };
    for (const Case& c : cases) {
        double value = -1;
        std::size_t length = 99;
        EXPECT_EQ(scanDouble(c.text, value, length), MATH_OK) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_TRUE(same(value, c.value)) << c.text << " gave " << value;
    }
}

TEST(SingleToDouble, GivesTheDoubleOfTheSevenDigitText)
{
    struct Case {
        float single;
        double value;
    };
    // The result is that of printing with seven digits and reading back: 0.1f holds about
    // 0.100000001, prints as .1 and becomes 0.1. Infinities and NaN keep their value, although
    // their texts could not be scanned.
    const Case cases[] = {
        {0.1f, 0.1},
        {1.0f / 3.0f, 0.3333333},
        {2.5f, 2.5},
        {1234567.0f, 1234567.0},
        {-9999999.0f, -9999999.0},
        {16777216.0f, 16777220.0},  // eight digits print as seven
        {3.14159274f, 3.141593},
        {-0.0f, 0.0},  // prints as 0
        {1e-45f, 1.401298e-45},
        {FLT_MAX, 3.402823e38},
        {std::numeric_limits<float>::infinity(), kInf},
        {-std::numeric_limits<float>::infinity(), -kInf},
        {std::numeric_limits<float>::quiet_NaN(), kNaN},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same(singleToDouble(c.single), c.value)) << c.single << " gave " << singleToDouble(c.single);
    }
}

// ---- Numeric literals -------------------------------------------------------------------

TEST(ParseReal, TellsWhetherTheLiteralNeedsADouble)
{
    struct Case {
        const char* text;
        MathStatus status;
        double value;
        bool needsDouble;
    };
    // A Single suffices for up to six significant digits if it also gives the number back: 1000.5
    // passes, 1234567 has too many digits, 1E39 is out of range, and 1.1E-45 would come back as
    // 1.401298E-45.
    const Case cases[] = {
        {"0.1", MATH_OK, 0.1, false},          {"3.14159", MATH_OK, 3.14159, false},
        {"123456", MATH_OK, 123456, false},    {"100.0", MATH_OK, 100, false},
        {"1000.5", MATH_OK, 1000.5, false},    {"0.000001", MATH_OK, 1e-6, false},
        {"-2.5E-3", MATH_OK, -0.0025, false},  {"1.5D3", MATH_OK, 1500, false},
        {"1234567", MATH_OK, 1234567, true},  // seven significant digits
        {"123456.7", MATH_OK, 123456.7, true}, {"1234567E-20", MATH_OK, 1234567e-20, true},
        {"16777217", MATH_OK, 16777217, true}, {"1E39", MATH_OK, 1e39, true},  // beyond the Single range
        {"1.1E-45", MATH_OK, 1.1e-45, true},  // a Single denormal prints as another number
        {"1E400", MATH_OVERFLOW, kInf, false}, {"12x", MATH_BAD_CHAR, 12, false},
    };
    for (const Case& c : cases) {
        double value = -1;
        float single = -1;
        bool needsDouble = c.status == MATH_OK ? !c.needsDouble : false;  // must be written on success
        EXPECT_EQ(parseReal(c.text, value, single, needsDouble), c.status) << c.text;
        EXPECT_TRUE(same(value, c.value)) << c.text << " gave " << value;
        if (c.status != MATH_OK) continue;
        EXPECT_EQ(needsDouble, c.needsDouble) << c.text;
        if (!needsDouble) {
            EXPECT_EQ(single, static_cast<float>(c.value)) << c.text;
        }
    }
}

TEST(ParseInteger, AcceptsOnlyAMinusSignAndDigitsWithinRange)
{
    struct Case {
        const char* text;
        MathStatus status;
        std::int16_t value;
    };
    // The range is symmetric, so -32768 overflows although the type could hold it. A sum wrapped
    // to 16 bits would pass 65536 as 0 and 81919 as 16383. Whether overflow or the bad character
    // is reported depends on which is met first: 99999x overflows while digits are read, 40000x
    // reaches the letter.
    const Case cases[] = {
        {"32767", MATH_OK, 32767},
        {"-32767", MATH_OK, -32767},
        {"0", MATH_OK, 0},
        {"007", MATH_OK, 7},
        {"", MATH_OK, 0},
        {"-", MATH_OK, 0},
        {"32768", MATH_OVERFLOW, 0},
        {"65536", MATH_OVERFLOW, 0},
        {"81919", MATH_OVERFLOW, 0},
        {"-32768", MATH_OVERFLOW, 0},
        {"99999x", MATH_OVERFLOW, 0},
        {"99999999999999999999", MATH_OVERFLOW, 0},
        {"+5", MATH_BAD_CHAR, 0},
        {"12a", MATH_BAD_CHAR, 0},
        {"40000x", MATH_BAD_CHAR, 0},
        {" 1", MATH_BAD_CHAR, 0},
        {"--1", MATH_BAD_CHAR, 0},
        {"1.0", MATH_BAD_CHAR, 0},
    };
    for (const Case& c : cases) {
        std::int16_t value = 77;
        EXPECT_EQ(parseInteger(c.text, value), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseLong, AccumulatesWideEnoughForTheLastDigit)
{
    struct Case {
        const char* text;
        MathStatus status;
        std::int32_t value;
    };
    // 5368709119 is 536870911 * 10 + 9. Cut to 32 bits it would be 1073741823 and look valid, as
    // would 4294967296, which would become 0.
    const Case cases[] = {
        {"2147483647", MATH_OK, INT32_MAX}, {"-2147483647", MATH_OK, -INT32_MAX},
        {"536870911", MATH_OK, 536870911},  {"-", MATH_OK, 0},
        {"2147483648", MATH_OVERFLOW, 0},   {"4294967296", MATH_OVERFLOW, 0},
        {"5368709119", MATH_OVERFLOW, 0},   {"-2147483648", MATH_OVERFLOW, 0},
        {"5368709120", MATH_OVERFLOW, 0},   {"99999999999999999999999", MATH_OVERFLOW, 0},
        {"536870911x", MATH_BAD_CHAR, 0},   {"+1", MATH_BAD_CHAR, 0},
    };
    for (const Case& c : cases) {
        std::int32_t value = 77;
        EXPECT_EQ(parseLong(c.text, value), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseWholeNumber, SizesTheLiteralByItsMagnitude)
{
    struct Case {
        const char* text;
        MathStatus status;
        std::int32_t value;
        int size;
    };
    // The size is 2 up to a magnitude of 32767 and 4 beyond, so -32768 takes 4 although two bytes
    // could hold it.
    const Case cases[] = {
        {"32767", MATH_OK, 32767, 2},          {"-32767", MATH_OK, -32767, 2},         {"32768", MATH_OK, 32768, 4},
        {"-32768", MATH_OK, -32768, 4},        {"2147483647", MATH_OK, INT32_MAX, 4},  {"", MATH_OK, 0, 2},
        {"2147483648", MATH_OVERFLOW, 0, -1},  {"21474836470x", MATH_OVERFLOW, 0, -1},  // overflows at its last digit,
                                                                                        // before the letter
        {"-2147483648", MATH_OVERFLOW, 0, -1}, {"12x", MATH_BAD_CHAR, 0, -1},
    };
    for (const Case& c : cases) {
        std::int32_t value = 77;
        // Starts at what the failing cases expect, so the parser may leave it alone on failure.
        int size = -1;
        EXPECT_EQ(parseWholeNumber(c.text, value, size), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
    }
}
