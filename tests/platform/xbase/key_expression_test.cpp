// Key and filter expressions: what they evaluate to and what they refuse.
#include "platform/xbase/key_expression.h"

#include <gtest/gtest.h>

using namespace platform::xbase;

namespace {

// A record of the columns table: deleted flag, TABLE C30, CREATOR C8,
// POSITION N4, NULLSOK L1, COST N6.2, BORN D8, NOTES M10.
class ExpressionTest : public ::testing::Test {
protected:
    // Builds the field list and a record that matches it byte for byte. Each field starts where
    // the one before it ends: TABLE at 1, CREATOR at 31, POSITION at 39, NULLSOK at 43, COST at
    // 44, BORN at 50 and NOTES at 58, so the record is 68 bytes long.
    ExpressionTest()
    {
        // Offset 0 belongs to the deleted flag, so the first field starts at 1.
        std::uint32_t offset = 1;
        for (auto [name, type, length, decimals] :
             std::initializer_list<std::tuple<const char*, char, std::uint32_t, std::uint32_t>>{
                 {"TABLE", 'C', 30, 0},
                 {"CREATOR", 'C', 8, 0},
                 {"POSITION", 'N', 4, 0},
                 {"NULLSOK", 'L', 1, 0},
                 {"COST", 'N', 6, 2},
                 {"BORN", 'D', 8, 0},
                 {"NOTES", 'M', 10, 0}}) {
            fields.push_back(FieldLayout{name, type, offset, length, decimals});
            offset += length;
        }
        // The leading blank marks the record as live. The parts must keep the order and widths of
        // the list above, since the fields find their text by offset alone: a part one byte too
        // short shifts every field after it.
        record = " " + pad("ORDERS", 30) + pad("PUBLIC", 8) + "  12" + "T" + " 12.50" + "20240517" + pad("", 10);
    }

    // The text must not be longer than n: the difference is unsigned and would wrap to a huge
    // count, which std::string refuses with an exception.
    static std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(record.data()); }

    std::vector<FieldLayout> fields;
    std::string record;
};

}  // namespace

TEST_F(ExpressionTest, KeysAreTheTextOfTheirParts)
{
    // STR() without a width gives ten characters and no decimals, so 12 becomes eight blanks and
    // "12". COST+POSITION inside STR() adds numbers, 12.50 + 12 = 24.50, while + between texts
    // joins them with their padding kept. A number too wide for its field becomes asterisks: 12 in
    // one column is "*".
    struct Case {
        const char* expression;
        std::string key;
    } cases[] = {
        {"TABLE", pad("ORDERS", 30)},
        {"CREATOR+TABLE", pad("PUBLIC", 8) + pad("ORDERS", 30)},
        {"creator + table", pad("PUBLIC", 8) + pad("ORDERS", 30)},
        {"(CREATOR)+(TABLE)", pad("PUBLIC", 8) + pad("ORDERS", 30)},
        {"CREATOR+TABLE+STR(POSITION)", pad("PUBLIC", 8) + pad("ORDERS", 30) + "        12"},
        {"STR(POSITION,3)", " 12"},
        {"STR(COST, 8, 1)", "    12.5"},
        {"STR(COST+POSITION,6,2)", " 24.50"},
        {"STR(POSITION, 1)", "*"},
        {"STR( 7 )", "         7"},
    };
    for (const Case& c : cases) {
        KeyExpression e;
        std::string error;
        // A failed compile leaves nothing to evaluate, so the test stops here and shows the
        // compiler's message.
        ASSERT_TRUE(KeyExpression::compile(c.expression, fields, e, error)) << c.expression << ": " << error;
        EXPECT_EQ(e.type(), ValueType::Character) << c.expression;
        // The length is known once the expression is compiled, before a record is read, and must
        // agree with the key that evaluate then builds.
        EXPECT_EQ(e.length(), c.key.size()) << c.expression;
        std::string key;
        e.evaluate(bytes(), key);
        EXPECT_EQ(key, c.key) << c.expression;
    }
}

TEST_F(ExpressionTest, FiltersTestTheDeletedFlagAndLogicalFields)
{
    // Each expression is evaluated on the same record twice, live and deleted. NULLSOK gives true
    // both times because a logical field does not depend on the flag, while a doubled .NOT.
    // cancels out and leaves plain DELETED().
    struct Case {
        const char* expression;
        bool live, deleted;
    } cases[] = {
        {".NOT. DELETED()", true, false},       {".not.deleted()", true, false}, {"DELETED()", false, true},
        {".NOT. .NOT. DELETED()", false, true}, {"NULLSOK", true, true},         {".NOT. NULLSOK", false, false},
    };
    for (const Case& c : cases) {
        KeyExpression e;
        std::string error;
        ASSERT_TRUE(KeyExpression::compile(c.expression, fields, e, error)) << c.expression << ": " << error;
        EXPECT_EQ(e.type(), ValueType::Logical) << c.expression;
        EXPECT_EQ(e.isTrue(bytes()), c.live) << c.expression;
        // The flag is changed in a copy, so the fixture's record stays live for the next case.
        std::string deleted = record;
        deleted[0] = '*';
        EXPECT_EQ(e.isTrue(reinterpret_cast<const unsigned char*>(deleted.data())), c.deleted) << c.expression;
    }
}

TEST_F(ExpressionTest, ExpressionsOutsideTheLanguageAreRefused)
{
    // An unclosed parenthesis is reported as the end of the expression, a surplus one by its own
    // text. A STR() width that is a field counts as out of range, as 0 does, and three decimals do
    // not fit a width of 4. DELETED() takes no argument, so the parser stops at the first name
    // inside it.
    struct Case {
        const char* expression;
        const char* error;
    } cases[] = {
        {"", "unexpected end of expression"},
        {"NOSUCH", "unknown field NOSUCH"},
        {"NOTES", "field NOTES of type M cannot be used in an expression"},
        {"TABLE+POSITION", "operands of + of different types"},
        {"BORN+TABLE", "operands of + of different types"},
        {".NOT. TABLE", ".NOT. of a value that is not logical"},
        {".AND. DELETED()", "unknown operator .AND."},
        {"STR(TABLE)", "STR() of a value that is not numeric"},
        {"STR(POSITION,0)", "STR() width out of range"},
        {"STR(POSITION,POSITION)", "STR() width out of range"},
        {"STR(POSITION,4,3)", "STR() decimals out of range"},
        {"UPPER(TABLE)", "unknown function UPPER"},
        {"DELETED(TABLE)", "unexpected 'TABLE'"},
        {"TABLE+", "unexpected end of expression"},
        {"(TABLE", "unexpected end of expression"},
        {"TABLE)", "unexpected ')'"},
        {"TABLE CREATOR", "unexpected 'CREATOR'"},
        {"TABLE-CREATOR", "unexpected '-'"},
    };
    for (const Case& c : cases) {
        KeyExpression e;
        std::string error;
        EXPECT_FALSE(KeyExpression::compile(c.expression, fields, e, error)) << c.expression;
        EXPECT_EQ(error, c.error) << c.expression;
    }
}

TEST(NumberText, FormatsAndParsesAsNumericFieldsHoldThem)
{
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 0.05 with one decimal gives
    // 0.1. A negative value that rounds to zero loses its sign, as -0.4 does. The sign needs a
    // column too, so -123 overflows a width of 3 although its digits fit.
    struct Format {
        double value;
        std::uint32_t width, decimals;
        const char* text;
    } formats[] = {
        {1, 10, 0, "         1"}, {-5, 4, 0, "  -5"},   {2.5, 3, 0, "  3"},  {-2.5, 3, 0, " -3"},
        {0.5, 4, 1, " 0.5"},      {0.05, 4, 1, " 0.1"}, {-0.4, 3, 0, "  0"}, {1234, 4, 0, "1234"},
        {12345, 4, 0, "****"},    {-123, 3, 0, "***"},  {7, 6, 2, "  7.00"}, {1e300, 5, 0, "*****"},
    };
    for (const Format& f : formats) EXPECT_EQ(formatNumber(f.value, f.width, f.decimals), f.text) << f.value;

    // Reading stops at the first character that cannot continue a plain number, so "1e5" is 1 and
    // "12 3" is 12. Text without digits is 0, which includes the asterisks formatNumber writes for
    // an overflow.
    struct Parse {
        const char* text;
        double value;
    } parses[] = {{"  12", 12}, {" -3.5", -3.5}, {"+7", 7}, {"", 0}, {"   ", 0}, {"***", 0}, {"1e5", 1}, {"12 3", 12}};
    for (const Parse& p : parses) EXPECT_DOUBLE_EQ(parseFieldNumber(p.text), p.value) << p.text;
}
