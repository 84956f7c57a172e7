// print #, write #, input #, line input # and input$.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fixture.h"

namespace {

using namespace testing_support;

// Type codes as the slots carry them. The enum is unscoped so that codes can be multiplied,
// combined with a separator and passed as integers without casts.
enum Type : std::uint16_t { INTEGER = 1, LONG = 2, STRING = 3, SINGLE = 4, DOUBLE = 5 };

class SequentialFiles : public ChannelFixture {
protected:
    // A file holding `bytes`, open for input as channel 1.
    void inputFile(const std::string& bytes)
    {
        writeFile("in", bytes);
        ASSERT_EQ(open("in", INPUT, 1), 0u);
    }
    // input # into variables of the given types, in the statement's order:
    // the first variable goes into the deepest pair of slots.
    unsigned input(const std::vector<std::pair<Type, std::uint16_t>>& variables)
    {
        // For an INTEGER i and a STRING s the slots become channel, STRING, s, INTEGER, i: the
        // channel first, then the pairs from last to first.
        std::vector<std::uint16_t> slots{intArg(1)};
        for (auto it = variables.rbegin(); it != variables.rend(); ++it) {
            slots.push_back(immediate(it->first));
            slots.push_back(it->second);
        }
        return callSlots(R_INPUT, slots, static_cast<int>(variables.size()));
    }
    std::string inputString()
    {
        std::uint16_t v = handleArg(0);
        // An error comes back as text, so a test compares one string in both cases. On success the
        // string is copied out and its handle freed, which leaves the caller nothing to release.
        if (unsigned e = input({{STRING, v}})) return "<error " + std::to_string(e) + ">";
        std::string s = stringAt(v);
        freeStringAt(v);
        return s;
    }
    double inputDouble()
    {
        // An untouched variable shows as -1, and an error as 100000 plus its number, well away
        // from the values the tests expect.
        std::uint16_t v = doubleArg(-1);
        if (unsigned e = input({{DOUBLE, v}})) return 100000 + e;
        return doubleAt(v);
    }
};

TEST_F(SequentialFiles, WriteQuotesStringsAndSeparatesItemsWithCommas)
{
    ASSERT_EQ(open("out", OUTPUT, 1), 0u);
    // The compiler marks the last item's tag as an immediate.
    ASSERT_EQ(call(R_WRITE,
                   {intArg(1), INTEGER * 2, intArg(-5), STRING * 2, stringArg("ab"), DOUBLE * 2, doubleArg(0.5),
                    SINGLE * 2, singleArg(-1.25f), immediate(LONG), longArg(70000)},
                   5),
              0u);
    ASSERT_EQ(call(R_WRITE, {intArg(1)}, 0), 0u);
    ASSERT_EQ(call(R_WRITE, {intArg(1), immediate(STRING), stringArg("say \"hi\"")}, 1), 0u);
    EXPECT_EQ(call(R_WRITE, {intArg(1), immediate(7), intArg(0)}, 1), 5u);
    ASSERT_EQ(close({1}), 0u);
    // Inner quotes are written as they are, not doubled, and 0.5 comes out with a leading blank
    // and no zero. The refused type code 7 left no trace, and the write without items gave the
    // empty line.
    EXPECT_EQ(readFile("out"), "-5,\"ab\", .5,-1.25,70000\r\n\r\n\"say \"hi\"\"\r\n");
}

TEST_F(SequentialFiles, TransferStatementsNeedTheirMode)
{
    writeFile("in", "1\r\n");
    ASSERT_EQ(open("in", INPUT, 1), 0u);
    ASSERT_EQ(open("out", OUTPUT, 2), 0u);
    ASSERT_EQ(open("bin", BINARY, 3, WRITE), 0u);
    EXPECT_EQ(printText(1, {"x"}), 54u);
    EXPECT_EQ(call(R_WRITE, {intArg(1)}, 0), 54u);
    EXPECT_EQ(lineInput(2), "<error 54>");
    // inputText takes the count first and the channel second. Channel 2 has the wrong mode (54);
    // channel 3 is binary, which could be read, but was opened for writing alone (75).
    EXPECT_EQ(inputText(1, 2), "<error 54>");
    EXPECT_EQ(inputText(1, 3), "<error 75>");
    EXPECT_EQ(printText(4, {"x"}), 52u);
}

TEST_F(SequentialFiles, PrintWrapsAtTheChannelWidth)
{
    ASSERT_EQ(open("out", OUTPUT, 1), 0u);
    ASSERT_EQ(call(R_WIDTH, {intArg(1), intArg(10)}, 2), 0u);
    // The semicolon leaves the line open at column 8 of 10; the six characters of the number would
    // reach 14, so they move to a new line.
    ASSERT_EQ(printText(1, {"12345678"}, ';'), 0u);
    ASSERT_EQ(call(R_PRINT, {intArg(1), immediate(INTEGER), intArg(1234)}, 1), 0u);  // " 1234 " does not fit
    // The count is taken modulo the width: 12 mod 10 = 2. As the last item, spc leaves the line
    // open, so the bar follows on it.
    ASSERT_EQ(call(R_PRINT, {intArg(1), immediate(0x21), intArg(12)}, 1), 0u);       // spc(12): 2 blanks
    ASSERT_EQ(printText(1, {"|"}), 0u);
    ASSERT_EQ(close({1}), 0u);
    EXPECT_EQ(readFile("out"), "12345678\r\n 1234 \r\n  |\r\n");
}

TEST_F(SequentialFiles, PrintZonesAndColumnBelongToTheChannel)
{
    ASSERT_EQ(open("a", OUTPUT, 1), 0u);
    ASSERT_EQ(open("b", OUTPUT, 2), 0u);
    // The comma moves to the next print zone, 14 columns on. Printing on channel 2 in between must
    // not move channel 1's column.
    ASSERT_EQ(printText(1, {"a"}, ','), 0u);
    ASSERT_EQ(printText(2, {"b"}), 0u);
    ASSERT_EQ(printText(1, {"c"}), 0u);
    ASSERT_EQ(call(R_PRINT, {intArg(2), immediate(DOUBLE), doubleArg(-2.5)}, 1), 0u);
    ASSERT_EQ(call(R_RESET, {}, 0), 0u);
    EXPECT_EQ(readFile("a"), "a             c\r\n");
    EXPECT_EQ(readFile("b"), "b\r\n-2.5 \r\n");
}

TEST_F(SequentialFiles, InputReadsNumbersAndQuotedOrPlainStrings)
{
    // The comma inside the quotes belongs to the string, blanks before a field are skipped, and
    // the tab after -7 ends the number as a comma would.
    inputFile("12, \"a,b\", 3.5E2\r\n-7\tplain text,\"last\"");
    std::uint16_t i = intArg(0), s = handleArg(0), d = doubleArg(0), l = longArg(0), p = handleArg(0);
    ASSERT_EQ(input({{INTEGER, i}, {STRING, s}, {DOUBLE, d}}), 0u);
    EXPECT_EQ(intAt(i), 12);
    EXPECT_EQ(stringAt(s), "a,b");
    EXPECT_EQ(doubleAt(d), 350.0);
    ASSERT_EQ(input({{LONG, l}, {STRING, p}}), 0u);
    EXPECT_EQ(longAt(l), -7);
    EXPECT_EQ(stringAt(p), "plain text");
    EXPECT_EQ(inputString(), "last");  // a quoted string at the very end raises nothing
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    EXPECT_EQ(inputString(), "<error 62>");
    freeStringAt(s);
    freeStringAt(p);
}

TEST_F(SequentialFiles, InputNumberFields)
{
    struct Case {
        const char* file;
        double first;
        double second;
    } cases[] = {
        {"1.2.3,4", 1.2, 4},  // the number ends at the second point; the rest of the field is skipped
        {"  +.5e-1\n-2", 0.05, -2},
        {"abc,7", 0, 7},    // no number: 0
        {",9", 0, 9},       // an empty field
        {"1e\r\n8", 0, 8},  // text the conversion rejects: 0
        {"3\r4", 3, 4},     // a lone CR ends the field
        {"5 6", 5, 6},
    };
    for (const Case& c : cases) {
        // Channel 1 is still open from the previous case; close without numbers closes it, and
        // also succeeds when nothing is open.
        ASSERT_EQ(close({}), 0u);
        inputFile(c.file);
        EXPECT_EQ(inputDouble(), c.first) << c.file;
        EXPECT_EQ(inputDouble(), c.second) << c.file;
        EXPECT_EQ(intOf(R_EOF, 1), -1) << c.file;
    }
}

TEST_F(SequentialFiles, NumbersPrintWroteReadBackLineByLine)
{
    ASSERT_EQ(open("out", OUTPUT, 2), 0u);
    // The high byte of the tag is the separator after the item, the low byte its type.
    ASSERT_EQ(call(R_PRINT, {intArg(2), immediate(';' << 8 | INTEGER), intArg(1), immediate(LONG), longArg(-2)}, 2),
              0u);
    ASSERT_EQ(call(R_PRINT, {intArg(2), immediate(DOUBLE), doubleArg(3.5)}, 1), 0u);
    ASSERT_EQ(close({2}), 0u);
    ASSERT_EQ(readFile("out"), " 1 -2 \r\n 3.5 \r\n");
    ASSERT_EQ(open("out", INPUT, 1), 0u);
    // The blank before a line end is skipped together with the line end; otherwise an extra empty
    // field would read as 0.
    for (double expected : {1.0, -2.0, 3.5}) EXPECT_EQ(inputDouble(), expected);
    EXPECT_EQ(intOf(R_EOF, 1), -1);
}

TEST_F(SequentialFiles, InputOfANumberTheVariableCannotHoldRaisesOverflow)
{
    inputFile("40000,1e40,2");
    std::uint16_t i = intArg(5), f = singleArg(5);
    // 40000 is above 32767. The field is consumed although the store fails, so the next input
    // starts at 1e40.
    EXPECT_EQ(input({{INTEGER, i}}), 6u);
    EXPECT_EQ(intAt(i), 5);
    EXPECT_EQ(input({{SINGLE, f}}), 6u);
    EXPECT_EQ(input({{SINGLE, f}}), 0u);
    EXPECT_EQ(singleAt(f), 2.0f);
}

TEST_F(SequentialFiles, InputStringFieldEnds)
{
    // Blanks before a plain field are dropped and those after it kept. In the last case the second
    // field starts without a quote, so the quote at its end is an ordinary character.
    struct Case {
        const char* file;
        const char* first;
        const char* second;
    } cases[] = {
        {"\"q\"\r\nnext", "q", "next"},        {"\"q\"x,y", "q", "x"},  // the character after the quote is given back
        {"one\r\ntwo", "one", "two"},          {"one\rtwo", "one", "two"},   {"one\ntwo", "one", "two"},
        {"  lead,trail  ", "lead", "trail  "}, {"\"a\r\nb\",c", "a", "b\""},  // a line end ends a quoted field too
    };
    for (const Case& c : cases) {
        ASSERT_EQ(close({}), 0u);
        inputFile(c.file);
        EXPECT_EQ(inputString(), c.first) << c.file;
        EXPECT_EQ(inputString(), c.second) << c.file;
    }
}

TEST_F(SequentialFiles, WrittenFieldsReadBack)
{
    ASSERT_EQ(open("data", OUTPUT, 2), 0u);
    ASSERT_EQ(call(R_WRITE,
                   {intArg(2), INTEGER * 2, intArg(-32768), STRING * 2, stringArg("x, y"), immediate(DOUBLE),
                    doubleArg(1.0 / 3)},
                   3),
              0u);
    ASSERT_EQ(close({2}), 0u);
    ASSERT_EQ(open("data", INPUT, 1), 0u);
    std::uint16_t i = intArg(0), s = handleArg(0), d = doubleArg(0);
    ASSERT_EQ(input({{INTEGER, i}, {STRING, s}, {DOUBLE, d}}), 0u);
    EXPECT_EQ(intAt(i), -32768);
    EXPECT_EQ(stringAt(s), "x, y");
    // The file holds 15 significant digits, so the value read back is not exactly 1.0 / 3.
    EXPECT_EQ(doubleAt(d), 0.333333333333333);
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    freeStringAt(s);
}

TEST_F(SequentialFiles, LineInputTakesEveryLineEnd)
{
    inputFile("one\r\ntwo\nthree\rfour\r\n\r\nlast");
    // CR LF counts as one line end, so the two pairs after "four" give a single empty line. The
    // last line needs no line end.
    for (const char* line : {"one", "two", "three", "four", "", "last"}) EXPECT_EQ(lineInput(1), line);
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    EXPECT_EQ(lineInput(1), "<error 62>");
}

TEST_F(SequentialFiles, LineInputAcrossBufferRefills)
{
    std::string a(200, 'a'), b(300, 'b');
    inputFile(a + "\r\n" + b);
    EXPECT_EQ(lineInput(1), a);
    EXPECT_EQ(lineInput(1), b);
    EXPECT_EQ(intOf(R_EOF, 1), -1);
}

TEST_F(SequentialFiles, InputTextGivesWhatIsLeft)
{
    inputFile("abcdef");
    EXPECT_EQ(inputText(3, 1), "abc");
    EXPECT_EQ(inputText(5, 1), "def");
    // At the end of the file this gives an empty string, where line input raises error 62.
    EXPECT_EQ(inputText(5, 1), "");
    EXPECT_EQ(inputText(-1, 1), "<error 5>");

    writeFile("bin", "0123456789");
    ASSERT_EQ(open("bin", BINARY, 2), 0u);
    EXPECT_EQ(inputText(4, 2), "0123");
    EXPECT_EQ(longOf(R_LOC, 2), 4);
    ASSERT_EQ(call(R_SEEK, {intArg(2), longArg(8)}, 2), 0u);
    // Positions count from 1, so byte 8 is the character 7, and 3 of the 5 bytes asked for are
    // left.
    EXPECT_EQ(inputText(5, 2), "789");
    EXPECT_EQ(intOf(R_EOF, 2), -1);
}

}  // namespace
