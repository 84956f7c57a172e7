/*
 * Drives the print engine directly with hand-made items and records what it sends to a sink. Each
 * statement gets a fresh PrintStatement, while the column and the pending separator live outside
 * it and carry over to the next one. An item first performs the separator left by the item before
 * it, then writes itself. Columns count from 1 and comma zones are 14 wide, so they start at 1,
 * 15, 29 and so on. Further tests cover tag decoding, number formatting and wrapping at a channel
 * width.
 */
#include "script/runtime/print_engine.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

using namespace runtime;

namespace {

// Records what print wrote: blanks as blanks, a negative blank count as
// "<-n>", and the number of writes.
struct RecordingSink final : PrintSink {
    std::string out;
    int writes = 0;
    void writeText(const char* text, std::int32_t count) override
    {
        out.append(text, static_cast<std::size_t>(count));
        ++writes;
    }
    void writeBlanks(std::int32_t count) override
    {
        // A negative count cannot be appended as blanks, so it is recorded in a visible form that
        // the expected strings can name.
        if (count < 0)
            out += "<" + std::to_string(count) + ">";
        else
            out.append(static_cast<std::size_t>(count), ' ');
        ++writes;
    }
};

PrintItem whole(std::int32_t v, char sep = 0)
{
    PrintItem i;
    i.kind = PrintKind::Integer;
    i.whole = v;
    i.separator = sep;
    return i;
}
PrintItem longValue(std::int32_t v, char sep = 0)
{
    // Long shares the whole field with Integer, so only the kind differs.
    PrintItem i = whole(v, sep);
    i.kind = PrintKind::Long;
    return i;
}
PrintItem text(std::string_view t, char sep = 0)
{
    PrintItem i;
    i.kind = PrintKind::String;
    i.text = t;
    i.separator = sep;
    return i;
}
PrintItem single(float v, char sep = 0)
{
    PrintItem i;
    i.kind = PrintKind::Single;
    i.single = v;
    i.separator = sep;
    return i;
}
PrintItem real(double v, char sep = 0)
{
    PrintItem i;
    i.kind = PrintKind::Double;
    i.real = v;
    i.separator = sep;
    return i;
}
PrintItem separator(char sep)
{
    // The kind is left at the PrintItem default, which has to be the separator-only kind for this
    // helper to work.
    PrintItem i;
    i.separator = sep;
    return i;
}
PrintItem tab(std::int32_t n)
{
    PrintItem i;
    i.kind = PrintKind::Tab;
    // Tab and Spc carry their count in whole, the field that also holds Integer and Long values.
    i.whole = n;
    return i;
}
PrintItem spc(std::int32_t n)
{
    PrintItem i;
    i.kind = PrintKind::Spc;
    i.whole = n;
    return i;
}

using Statement = std::vector<PrintItem>;

struct Printed {
    std::string out;
    std::int32_t column;
};

// Runs the statements one after another as one output stream and returns the text with the final
// column. A width of 0 means that lines are not wrapped.
Printed printAll(const std::vector<Statement>& statements, std::int32_t width = 0)
{
    std::int32_t column = 1;
    // A pending ';' moves nothing, so the first item starts at column 1.
    char pending = ';';
    RecordingSink sink;
    for (const Statement& items : statements) {
        PrintStatement print(column, pending, sink, width);
        for (const PrintItem& item : items) EXPECT_TRUE(print.item(item));
        // end() finishes the line unless the statement left it open, for example with a trailing
        // ';' or a lone tab.
        print.end();
    }
    return {sink.out, column};
}

const std::string kCrLf = "\r\n";

}  // namespace

TEST(PrintEngine, ItemsSeparatorsAndNumberForms)
{
    // A comma moves to the start of the next zone: after "ab" the column is 3, so 12 blanks lead
    // to 15. At a zone start it moves 14. For tab(2) after "abc" the column is already 4, so a
    // line end comes first and then one blank. spc(-2) takes column 4 back to 2, and the "x" after
    // it leaves 3.
    struct Case {
        const char* name;
        std::vector<Statement> statements;
        std::string expected;
        std::int32_t column;
    } cases[] = {
        {"no items", {{}}, kCrLf, 1},
        {"Integer", {{whole(5)}}, " 5 " + kCrLf, 1},
        {"negative Integer", {{whole(-5)}}, "-5 " + kCrLf, 1},
        {"Long", {{longValue(-70000, ';'), longValue(2147483647)}}, "-70000  2147483647 " + kCrLf, 1},
        {"Double, line left open", {{real(1.5, ';')}}, " 1.5 ", 6},
        {"Single widened to seven digits", {{single(0.1f, ';'), single(-1.0f / 3)}}, " .1 -.3333333 " + kCrLf, 1},
        {"Double with fifteen digits", {{real(1.0 / 3)}}, " .333333333333333 " + kCrLf, 1},
        {"comma to the next zone", {{text("ab", ','), text("c")}}, "ab" + std::string(12, ' ') + "c" + kCrLf, 1},
        {"comma at a zone start moves a whole zone",
         {{separator(','), text("x")}},
         std::string(14, ' ') + "x" + kCrLf,
         1},
        {"text exactly a zone wide",
         {{text("abcdefghijklmn", ','), text("x")}},
         "abcdefghijklmn" + std::string(14, ' ') + "x" + kCrLf,
         1},
        {"semicolon keeps the line open across statements", {{text("a", ';')}, {text("b")}}, "ab" + kCrLf, 1},
        {"tab behind the column starts a new line",
         {{text("abc", ';'), tab(2), separator(';'), text("x")}},
         "abc" + kCrLf + " x" + kCrLf,
         1},
        {"tab ahead of the column", {{text("ab", ';'), tab(6), separator(';'), text("x")}}, "ab   x" + kCrLf, 1},
        {"a lone tab leaves the line open", {{tab(5)}}, "    ", 5},
        {"tab(0) and tab(1) at column 1", {{tab(0), tab(1)}}, kCrLf, 1},
        {"spc", {{text("a", ';'), spc(3), separator(';'), text("b")}}, "a   b" + kCrLf, 1},
        {"spc after a comma pads first",
         {{text("a", ','), spc(1), separator(';'), text("b")}},
         "a" + std::string(13, ' ') + " b" + kCrLf,
         1},
        {"negative spc reaches the sink and moves the column back",
         {{text("abc", ';'), spc(-2), separator(';'), text("x", ';')}},
         "abc<-2>x",
         3},
        {"a separator-only item after tab without a separator counts as ';'",
         {{tab(3), separator(0), text("x")}},
         "  x" + kCrLf,
         1},
    };
    for (const Case& c : cases) {
        Printed run = printAll(c.statements);
        EXPECT_EQ(run.out, c.expected) << c.name;
        EXPECT_EQ(run.column, c.column) << c.name;
    }
}

// A statement that ends with a comma pads to the next zone and leaves the line
// open; the next statement continues in that zone rather than padding to the
// one after it.
TEST(PrintEngine, TrailingCommaMovesOneZoneOnly)
{
    // " 1 " ends at column 4, so 11 blanks lead to column 15. Padding again at the start of the
    // second statement would move on to 29.
    Printed run = printAll({{whole(1, ',')}, {whole(2)}});
    EXPECT_EQ(run.out, " 1 " + std::string(11, ' ') + " 2 " + kCrLf);

    // An empty statement after the open line adds just the line end.
    run = printAll({{text("a", ',')}, {}});
    EXPECT_EQ(run.out, "a" + std::string(13, ' ') + kCrLf);
}

TEST(PrintEngine, FloatingValuesAreWrittenAsNumberThenBlank)
{
    std::int32_t column = 1;
    char pending = ';';
    RecordingSink sink;
    PrintStatement print(column, pending, sink);
    print.item(real(2.5, ';'));
    // The number and its trailing blank arrive as two writes, whereas the Integer below arrives as
    // one write with the blank included. The ';' between them writes nothing.
    EXPECT_EQ(sink.writes, 2);
    print.item(whole(7, ';'));
    EXPECT_EQ(sink.writes, 3);
    EXPECT_EQ(sink.out, " 2.5  7 ");
}

TEST(PrintEngine, AnInvalidKindIsRefusedAfterThePendingSeparator)
{
    std::int32_t column = 1;
    char pending = ';';
    RecordingSink sink;
    PrintStatement print(column, pending, sink);
    EXPECT_TRUE(print.item(text("a", ',')));
    PrintItem bad = decodePrintTag(0x0009);
    // A refused item returns false, yet the comma before it has already taken effect: "a" leaves
    // column 2 and 13 blanks lead to 15.
    EXPECT_FALSE(print.item(bad));
    EXPECT_EQ(sink.out, "a" + std::string(13, ' '));
    EXPECT_EQ(column, 15);
}

TEST(PrintEngine, TagsDecodeWithTabAndSpcBitsFirst)
{
    // The high byte is the separator character and the low byte the kind, so 0x2C01 is an Integer
    // followed by ','. Bit 0x10 means Tab and is tested before 0x20, so 0x31 is a Tab. 0x2C21
    // shows that Spc drops its separator, while 0x3B0F shows that an invalid kind keeps it.
    struct Case {
        std::uint16_t tag;
        PrintKind kind;
        char separator;
    } cases[] = {
        {0x0000, PrintKind::Separator, 0}, {0x2C00, PrintKind::Separator, ','}, {0x2C01, PrintKind::Integer, ','},
        {0x3B02, PrintKind::Long, ';'},    {0x0003, PrintKind::String, 0},      {0x3B04, PrintKind::Single, ';'},
        {0x2C05, PrintKind::Double, ','},  {0x0011, PrintKind::Tab, 0},         {0x2C21, PrintKind::Spc, 0},
        {0x0031, PrintKind::Tab, 0},       {0x0006, PrintKind::Invalid, 0},     {0x3B0F, PrintKind::Invalid, ';'},
    };
    for (const Case& c : cases) {
        PrintItem item = decodePrintTag(c.tag);
        EXPECT_EQ(item.kind, c.kind) << std::hex << c.tag;
        EXPECT_EQ(item.separator, c.separator) << std::hex << c.tag;
    }
}

TEST(PrintEngine, NumberFormsFitTheirRoom)
{
    char buffer[PRINT_NUMBER_ROOM];
    // Whole numbers are formatted with their trailing blank, and a blank stands in the sign
    // position when the value is not negative. The lowest value is written as a subtraction
    // because 2147483648 does not fit a 32-bit int.
    struct Whole {
        std::int32_t value;
        const char* text;
    } wholes[] = {{0, " 0 "}, {-32768, "-32768 "}, {2147483647, " 2147483647 "}, {-2147483647 - 1, "-2147483648 "}};
    for (const Whole& w : wholes) {
        EXPECT_EQ(formatPrintWhole(w.value, buffer), std::strlen(w.text));
        EXPECT_STREQ(buffer, w.text);
    }
    // The length is 22: the sign, 16 characters for the fifteen digits and the point, and five for
    // the exponent. The blank after a floating value is not part of the buffer.
    EXPECT_EQ(formatPrintDouble(-1.234567890123456e-300, buffer), 22u);
    EXPECT_STREQ(buffer, "-1.23456789012346E-300");
    // The stored Single is slightly below 3.4028235e38, so seven digits give 3.402823 and not
    // 3.402824.
    formatPrintSingle(3.4028235e38f, buffer);
    EXPECT_STREQ(buffer, " 3.402823E+38");
    formatPrintDouble(0.0, buffer);
    EXPECT_STREQ(buffer, " 0");
}

// print # to a channel with a line width of 10.
TEST(PrintEngine, ChannelWidthWrapsItemsTabsSpcAndZones)
{
    // An item stays if it exactly fills the width: "abcde" and " 123 " make 10. " 1.5" after
    // "abcdef" would also make 10, but its blank makes 11, so it wraps. spc(4) after eight
    // characters uses the two columns left and puts the other two blanks on the new line. After
    // "abcd" the next zone starts at 15, past the width, so the comma ends the line.
    struct Case {
        const char* name;
        Statement items;
        std::string expected;
    } cases[] = {
        {"an item that would pass the width starts a new line",
         {text("abcdefgh", ';'), whole(123)},
         "abcdefgh" + kCrLf + " 123 " + kCrLf},
        {"an item whose trailing blank reaches the width stays",
         {text("abcde", ';'), whole(123)},
         "abcde 123 " + kCrLf},
        {"a floating value is measured with the blank after it", {text("abcde", ';'), real(1.5)}, "abcde 1.5 " + kCrLf},
        {"a floating value whose blank would pass the width wraps",
         {text("abcdef", ';'), real(1.5)},
         "abcdef" + kCrLf + " 1.5 " + kCrLf},
        {"an item longer than the width on an empty line is not wrapped",
         {text("abcdefghijkl")},
         "abcdefghijkl" + kCrLf},
        {"spc is taken modulo the width", {spc(12), separator(';'), text("x")}, "  x" + kCrLf},
        {"spc past the width continues on a new line",
         {text("abcdefgh", ';'), spc(4), separator(';'), text("x")},
         "abcdefgh" + kCrLf + "  x" + kCrLf},
        {"tab is taken modulo the width", {tab(13), separator(';'), text("x")}, "  x" + kCrLf},
        {"a zone past the width becomes a line end", {text("abcd", ','), text("x")}, "abcd" + kCrLf + "x" + kCrLf},
    };
    for (const Case& c : cases) EXPECT_EQ(printAll({c.items}, 10).out, c.expected) << c.name;
}
