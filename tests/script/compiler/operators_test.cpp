/*
 * Checks how operators on two operands or one are compiled: folded to a constant, turned into
 * instructions or refused with a message. The folding tests expect a typed constant and, for
 * numbers, no code at all; the others compare the listing, the result type and the registers still
 * in use. An expected type pushed on the context before the call can change the type in which the
 * operator is computed. Since context state outlasts a call, the tables use a new context per
 * case, while a few tests keep one on purpose to see how a result feeds the next operator.
 */
#include "script/compiler/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codegen_test_support.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/operands.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/tokens.h"

namespace compiler {
namespace {

using test::CodegenContext;

// An expected constant result, or the message.
struct Folded {
    // Zero doubles as the marker for failure, so the loops test this field first and then look at
    // either the message or the value.
    std::uint16_t type = 0;  // 0: a message is expected
    double value = 0;
    std::uint16_t message = 0;
};
// These short makers keep the tables readable: the first four build a typed constant result, and
// the last leaves the type at 0 so that the row expects a message.
Folded I(double v)
{
    return {VT_INTEGER, v, 0};
}
Folded L(double v)
{
    return {VT_LONG, v, 0};
}
Folded F(double v)
{
    return {VT_SINGLE, v, 0};
}
Folded D(double v)
{
    return {VT_DOUBLE, v, 0};
}
Folded M(std::uint16_t message)
{
    return {0, 0, message};
}

struct FoldCase {
    const char* text;
    Operand left;
    OperatorToken op;
    Operand right;
    // Zero means that nothing is pushed and the operands alone decide the type.
    std::uint16_t expected;  // the expected type of the expression
    Folded result;
};

// Each numeric type widens to double exactly, so the tables can hold one kind of number and still
// compare with plain equality.
double numberOf(const Operand& o)
{
    switch (valueTypeOf(o.typeWord)) {
        case VT_INTEGER:
            return o.value.integer;
        case VT_LONG:
            return o.value.longValue;
        case VT_SINGLE:
            return o.value.single;
        default:
            return o.value.dbl;
    }
}

TEST(Folding, ConstantOperatorsAreComputedWithTheirStatuses)
{
    // The smallest Long has no positive counterpart: dividing it by -1 would give 2147483648, one
    // more than a Long can hold.
    const std::int32_t minLong = std::numeric_limits<std::int32_t>::min();
    // An Integer result that does not fit becomes a Long, as 100 * 400 = 40000 does, but a Long
    // that does not fit is an overflow. Mod by -1 must give 0 even for the smallest Long, where
    // the plain C++ operation is undefined. Logical operators and Mod round floating operands to
    // Long first: 2.5 And 1.5 is 2 And 2, and 7 Mod 2.5 is 7 Mod 2. A true comparison is -1, which
    // has all bits set, and negative zero counts as a zero divisor.
    const FoldCase cases[] = {
        {"100 * 400", integerConstant(100), '*', integerConstant(400), 0, L(40000)},
        {"100 * 400 as Double", integerConstant(100), '*', integerConstant(400), VT_DOUBLE, D(40000)},
        {"200 + 100", integerConstant(200), '+', integerConstant(100), 0, I(300)},
        {"-32767 - 2", integerConstant(-32767), '-', integerConstant(2), 0, L(-32769)},
        {"2147483647 + 1", longConstant(2147483647), '+', longConstant(1), 0, M(MSG_EXPRESSION_OVERFLOW)},
        {"65536 * 65536", longConstant(65536), '*', longConstant(65536), 0, M(MSG_EXPRESSION_OVERFLOW)},
        {"7 \\ 2", integerConstant(7), '\\', integerConstant(2), 0, I(3)},
        {"-7 \\ 2", integerConstant(-7), '\\', integerConstant(2), 0, I(-3)},
        {"-32768 \\ -1", integerConstant(-32768), '\\', integerConstant(-1), 0, L(32768)},
        {"min \\ -1", longConstant(minLong), '\\', longConstant(-1), 0, M(MSG_EXPRESSION_OVERFLOW)},
        {"-7 Mod 2", integerConstant(-7), TOK_MOD, integerConstant(2), 0, I(-1)},
        {"-32768 Mod -1", integerConstant(-32768), TOK_MOD, integerConstant(-1), 0, I(0)},
        {"min Mod -1", longConstant(minLong), TOK_MOD, longConstant(-1), 0, L(0)},
        {"1 \\ 0", integerConstant(1), '\\', integerConstant(0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"1 Mod 0", integerConstant(1), TOK_MOD, integerConstant(0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"1& \\ 0&", longConstant(1), '\\', longConstant(0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"1 / 0", integerConstant(1), '/', integerConstant(0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"1! / 0!", singleConstant(1), '/', singleConstant(0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"0# / -0#", doubleConstant(0), '/', doubleConstant(-0.0), 0, M(MSG_DIVISION_BY_ZERO)},
        {"1 / 4", integerConstant(1), '/', integerConstant(4), 0, D(0.25)},
        {"1E308 * 10", doubleConstant(1e308), '*', doubleConstant(10), 0, M(MSG_EXPRESSION_OVERFLOW)},
        {"3E38! * 10!", singleConstant(3e38f), '*', singleConstant(10), 0, M(MSG_EXPRESSION_OVERFLOW)},
        {"1.5! + 2.25!", singleConstant(1.5f), '+', singleConstant(2.25f), 0, F(3.75)},
        {"5 > 3", integerConstant(5), TOK_GT, integerConstant(3), 0, I(-1)},
        {"5 <= 3", integerConstant(5), TOK_LE, integerConstant(3), 0, I(0)},
        {"2.5 = 2.5", doubleConstant(2.5), '=', doubleConstant(2.5), 0, I(-1)},
        {"70000& <> 70000&", longConstant(70000), TOK_NE, longConstant(70000), 0, I(0)},
        {"1 < 1.5", integerConstant(1), TOK_LT, doubleConstant(1.5), 0, I(-1)},
        {"12 And 10", integerConstant(12), TOK_AND, integerConstant(10), 0, I(8)},
        {"12 Or 3", integerConstant(12), TOK_OR, integerConstant(3), 0, I(15)},
        {"12& Xor 10&", longConstant(12), TOK_XOR, longConstant(10), 0, L(6)},
        {"2.5 And 1.5", doubleConstant(2.5), TOK_AND, doubleConstant(1.5), 0, L(2)},
        {"7 Mod 2.5", integerConstant(7), TOK_MOD, doubleConstant(2.5), 0, L(1)},
        {"3E10 And 1", doubleConstant(3e10), TOK_AND, integerConstant(1), 0, M(MSG_OPERATOR_TYPE_MISMATCH)},
        {"1 & 2", integerConstant(1), '&', integerConstant(2), 0, M(MSG_INVALID_NUMERIC_OPERATOR)},
    };
    for (const FoldCase& t : cases) {
        CodegenContext f;
        // The expected type has to be on the context before the operator is compiled; it turns 100
        // * 400 from the Long 40000 into the Double 40000.
        if (t.expected != 0) pushExpectedType(f.ctx(), t.expected);
        Operand result;
        int r = compileBinaryOperator(f.ctx(), t.op, result, t.left, t.right);
        if (t.result.type == 0) {
            EXPECT_EQ(r, 1) << t.text;
            EXPECT_EQ(f.ctx().messages.lastMessage, t.result.message) << t.text;
            continue;
        }
        // The operand fields mean nothing after a failure, so the test stops here instead of
        // comparing them.
        ASSERT_EQ(r, 0) << t.text << " message " << f.ctx().messages.lastMessage;
        EXPECT_EQ(result.typeWord, t.result.type | TW_CONSTANT) << t.text;
        EXPECT_EQ(numberOf(result), t.result.value) << t.text;
        // Folding happens entirely at compile time, so a single emitted instruction is an error.
        EXPECT_TRUE(f.code().empty()) << t.text;
    }
}

TEST(Folding, StringConstants)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    Operand result;
    Operand ab = stringConstant(addStringConstant(c, 0, "ab"));
    Operand cd = stringConstant(addStringConstant(c, 0, "cd"));
    // Joining two constants yields another constant, whose text is then read back through its id.
    ASSERT_EQ(compileBinaryOperator(c, '&', result, ab, cd), 0);
    char text[8];
    constantText(c, result.value.constantId, text, sizeof text);
    EXPECT_STREQ(text, "abcd");
    // The operand types are matched before the operator is looked at: a String and an Integer do
    // not meet at all, while two Strings do meet and only then is the minus refused. That is why
    // the two messages differ.
    EXPECT_EQ(compileBinaryOperator(c, '*', result, stringConstant(addStringConstant(c, 0, "a")), integerConstant(2)),
              1);
    EXPECT_EQ(c.messages.lastMessage, MSG_OPERATOR_TYPE_MISMATCH);
    EXPECT_EQ(compileBinaryOperator(c, '-', result, stringConstant(addStringConstant(c, 0, "a")),
                                    stringConstant(addStringConstant(c, 0, "b"))),
              1);
    EXPECT_EQ(c.messages.lastMessage, MSG_INVALID_STRING_OPERATOR);
    // Comparisons of strings are left to run time.
    std::uint16_t before = codeOffset(c);
    // Less-than is emitted as greater-or-equal followed by Not, with the result in a third
    // register. The operands are loaded as offsets: "a" is at 18 although other constants were
    // added to the table before it, and "b" is at 22.
    ASSERT_EQ(compileBinaryOperator(c, TOK_LT, result, stringConstant(addStringConstant(c, 0, "a")),
                                    stringConstant(addStringConstant(c, 0, "b"))),
              0);
    EXPECT_EQ(f.code(before),
              (std::vector<std::string>{"OP_LOADI0_I 18", "OP_LOADI_I r1, 22", "OP_GE_STR r2, r0, r1", "OP_NOT_I r2"}));
    // There is no constant flag here, because the outcome is known only at run time.
    EXPECT_EQ(result.typeWord, VT_INTEGER);
}

TEST(Folding, UnaryConstants)
{
    // Negating -32768 gives 32768, which needs a Long, while negating the smallest Long overflows.
    // Not rounds a floating operand to Long first: 2.7 becomes 3, and Not 3 is -4. A value beyond
    // Long, such as 3E10, is reported as an overflow here, whereas And reports it as a type
    // mismatch.
    struct Case {
        const char* text;
        OperatorToken op;
        Operand operand;
        Folded result;
    } cases[] = {
        {"-5", '-', integerConstant(5), I(-5)},
        {"-(-32768)", '-', integerConstant(-32768), L(32768)},
        {"Not 5", TOK_NOT, integerConstant(5), I(-6)},
        {"-min", '-', longConstant(std::numeric_limits<std::int32_t>::min()), M(MSG_EXPRESSION_OVERFLOW)},
        {"Not 70000&", TOK_NOT, longConstant(70000), L(-70001)},
        {"-2.5!", '-', singleConstant(2.5f), F(-2.5)},
        {"-2.5#", '-', doubleConstant(2.5), D(-2.5)},
        {"Not 2.7", TOK_NOT, doubleConstant(2.7), L(-4)},
        {"Not 3E10", TOK_NOT, doubleConstant(3e10), M(MSG_EXPRESSION_OVERFLOW)},
    };
    for (const Case& t : cases) {
        CodegenContext f;
        Operand result;
        int r = compileUnaryOperator(f.ctx(), t.op, result, t.operand);
        if (t.result.type == 0) {
            EXPECT_EQ(r, 1) << t.text;
            EXPECT_EQ(f.ctx().messages.lastMessage, t.result.message) << t.text;
            continue;
        }
        ASSERT_EQ(r, 0) << t.text;
        EXPECT_EQ(result.typeWord, t.result.type | TW_CONSTANT) << t.text;
        EXPECT_EQ(numberOf(result), t.result.value) << t.text;
    }
    CodegenContext f;
    Operand result;
    // Not has no meaning for text, so a String constant is refused and not converted to a number.
    EXPECT_EQ(compileUnaryOperator(f.ctx(), TOK_NOT, result, stringConstant(addStringConstant(f.ctx(), 0, "x"))), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_INVALID_STRING_OPERATOR);
}

struct CodeCase {
    const char* text;
    Operand left;
    OperatorToken op;
    Operand right;
    std::vector<std::string> code;
    std::uint16_t resultType;
    // Copied to optionCompareText before compiling; it selects the text form of a string
    // comparison.
    bool textCompare = false;
    std::uint16_t expected = 0;
};

// Frame offsets shared by the tests below. They are spaced by the size of each variable so that
// none overlap: the Double takes the eight bytes from -26, just below the Long at -18. Several
// listings name these offsets, so moving one variable changes the expected code.
const Operand xI = localVariable(VT_INTEGER, -2 - 2);
const Operand yI = localVariable(VT_INTEGER, -6);
const Operand aF = localVariable(VT_SINGLE, -10);
const Operand bF = localVariable(VT_SINGLE, -14);
const Operand nL = localVariable(VT_LONG, -18);
const Operand dD = localVariable(VT_DOUBLE, -26);
const Operand s1 = localVariable(VT_STRING, -28);
const Operand s2 = localVariable(VT_STRING, -30);
// Both objects carry the same third argument, 500. Is accepts the pair for that reason; a later
// test uses 501 to have it refused.
const Operand o1 = localVariable(VT_OBJECT, -34, 500);
const Operand o2 = localVariable(VT_OBJECT, -38, 500);

TEST(Operators, CodeByTheCommonType)
{
    const CodeCase cases[] = {
        {"x% / y%",
         xI,
         '/',
         yI,
         {"OP_LOADL0_I L-4", "OP_CVT_I_L r0", "OP_CVT_L_D r0", "OP_LOADL_I r1, L-6", "OP_CVT_I_L r1", "OP_CVT_L_D r1",
          "OP_DIV_D r0, r1"},
         VT_DOUBLE},
        {"x% \\ y%", xI, '\\', yI, {"OP_LOADL0_I L-4", "OP_LOADL_I r1, L-6", "OP_IDIV_I r0, r1"}, VT_INTEGER},
        {"a! And b!",
         aF,
         TOK_AND,
         bF,
         {"OP_LOADL_L r0, L-10", "OP_CVT_S_L r0", "OP_LOADL_L r1, L-14", "OP_CVT_S_L r1", "OP_AND_L r0, r1"},
         VT_LONG},
        {"x% * y% where a Double is expected",
         xI,
         '*',
         yI,
         {"OP_LOADL0_I L-4", "OP_CVT_I_L r0", "OP_CVT_L_D r0", "OP_LOADL_I r1, L-6", "OP_CVT_I_L r1", "OP_CVT_L_D r1",
          "OP_MUL_D r0, r1"},
         VT_DOUBLE,
         false,
         VT_DOUBLE},
        {"n& + 5", nL, '+', integerConstant(5), {"OP_LOADL_L r0, L-18", "OP_ADDI_L r0, 5"}, VT_LONG},
        {"n& - 5", nL, '-', integerConstant(5), {"OP_LOADL_L r0, L-18", "OP_ADDI_L r0, -5"}, VT_LONG},
        {"n& - the smallest Long",
         nL,
         '-',
         longConstant(-2147483647 - 1),
         {"OP_LOADL_L r0, L-18", "OP_LOADI_L r1, -2147483648", "OP_SUB_L r0, r1"},
         VT_LONG},
        {"d# ^ 2",
         dD,
         '^',
         integerConstant(2),
         {"OP_LOADREF_D r0, locals, -26", "OP_LOADI_D r1, 2", "OP_POW_D r0, r1"},
         VT_DOUBLE},
        {"a! \\ b!", aF, '\\', bF, {"OP_LOADL_L r0, L-10", "OP_LOADL_L r1, L-14", "OP_IDIV_S r0, r1"}, VT_SINGLE},
        {"x% Eqv 3",
         xI,
         TOK_EQV,
         integerConstant(3),
         {"OP_LOADL0_I L-4", "OP_LOADI_I r1, 3", "OP_EQV_I r0, r1"},
         VT_INTEGER},
        {"a! >= b!", aF, TOK_GE, bF, {"OP_LOADL_L r0, L-10", "OP_LOADL_L r1, L-14", "OP_GE_S r0, r1"}, VT_INTEGER},
        {"d# <> 1",
         dD,
         TOK_NE,
         integerConstant(1),
         {"OP_LOADREF_D r0, locals, -26", "OP_LOADI_D r1, 1", "OP_EQ_D r0, r1", "OP_NOT_I r0"},
         VT_INTEGER},
        {"x% <= y% in register 0", xI, TOK_LE, yI, {"OP_LOADL0_I L-4", "OP_LE0_LOCAL_I L-6"}, VT_INTEGER},
        {"x% > y%", xI, TOK_GT, yI, {"OP_LOADL0_I L-4", "OP_LOADL_I r1, L-6", "OP_GT0_I r1"}, VT_INTEGER},
        {"n& = 5&", nL, '=', longConstant(5), {"OP_LOADL_L r0, L-18", "OP_LOADI_L r1, 5", "OP_EQ0_L r1"}, VT_INTEGER},
        {"s1$ <= s2$ text",
         s1,
         TOK_LE,
         s2,
         {"OP_LOADL0_I L-28", "OP_LOADL_I r1, L-30", "OP_GT_STR_TEXT r2, r0, r1", "OP_NOT_I r2"},
         VT_INTEGER,
         true},
        {"s1$ Like s2$",
         s1,
         TOK_LIKE,
         s2,
         {"OP_LOADL0_I L-28", "OP_LOADL_I r1, L-30", "OP_LIKE r2, r0, r1"},
         VT_INTEGER},
        {"s1$ & s2$", s1, '&', s2, {"OP_LOADL0_I L-28", "OP_LOADL_I r1, L-30", "OP_CONCAT r2, r0, r1"}, VT_STRING},
        {"o1 Is o2", o1, TOK_IS, o2, {"OP_LOADL_L r0, L-34", "OP_LOADL_L r1, L-38", "OP_EQ_L r0, r1"}, VT_INTEGER},
        {"o1 Is Not o2",
         o1,
         TOK_IS_NOT,
         o2,
         {"OP_LOADL_L r0, L-34", "OP_LOADL_L r1, L-38", "OP_NE_L r0, r1"},
         VT_INTEGER},
    };
    for (const CodeCase& t : cases) {
        CodegenContext f;
        // Set before the operator is compiled, since it decides which instruction is emitted: s1$
        // <= s2$ then uses OP_GT_STR_TEXT, followed by Not.
        f.ctx().optionCompareText = t.textCompare;
        if (t.expected != 0) pushExpectedType(f.ctx(), t.expected);
        Operand result;
        ASSERT_EQ(compileBinaryOperator(f.ctx(), t.op, result, t.left, t.right), 0) << t.text;
        EXPECT_EQ(f.code(), t.code) << t.text;
        // Comparisons yield an Integer whatever they compare, and the missing constant flag tells
        // that the value is in a register.
        EXPECT_EQ(result.typeWord, t.resultType) << t.text;
        // Only the result's register stays in use.
        EXPECT_EQ(tempMask(f.ctx()), 1u << (operandRegister(result) / 16)) << t.text;
    }
}

TEST(Operators, ComparisonsOutsideRegisterZeroNameBothRegisters)
{
    CodegenContext f;
    // Keeping r0 busy rules out the short comparisons that imply it, so the instructions must name
    // their left register.
    setTempMask(f.ctx(), 0x0001);
    Operand result;
    // The Integer is widened to Long in r1 before the comparison, because the local on the right
    // is a Long and is read directly from the frame.
    ASSERT_EQ(compileBinaryOperator(f.ctx(), TOK_LE, result, xI, nL), 0);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADL_I r1, L-4", "OP_CVT_I_L r1", "OP_LE_LOCAL_L r1, L-18"}));
    // The first result still holds r1 and r0 is still taken, so these operands land in r2 and r3.
    ASSERT_EQ(compileBinaryOperator(f.ctx(), TOK_LT, result, xI, yI), 0);
    EXPECT_EQ(f.code().back(), "OP_LT_I r2, r3");
    CodegenContext g;
    setTempMask(g.ctx(), 0x0001);
    ASSERT_EQ(compileBinaryOperator(g.ctx(), TOK_LE, result, xI, yI), 0);
    EXPECT_EQ(g.code(), (std::vector<std::string>{"OP_LOADL_I r1, L-4", "OP_LE_LOCAL_I r1, L-6"}));
    // The kept right register stays for the caller.
    CodegenContext h;
    setTempMask(h.ctx(), 0x0002);
    // The right operand sits in r1, so the left one is loaded into r0, which also receives the
    // sum. The final true keeps r1 in use: the mask is 0x0003, where the usual release would leave
    // 0x0001.
    ASSERT_EQ(compileBinaryOperator(h.ctx(), '+', result, xI, registerValue(VT_INTEGER, 16), true), 0);
    EXPECT_EQ(tempMask(h.ctx()), 0x0003);
}

TEST(Operators, TemporaryStringsAreFreedOnceJoined)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    Operand first;
    ASSERT_EQ(compileBinaryOperator(c, '&', first, s1, s2), 0);
    Operand joined;
    // Plus on two Strings joins them just as & does. The first result is a temporary in r2, so it
    // is freed, but only after the second join has read it. The strings of the variables s1 and s2
    // belong to those variables and are not freed.
    ASSERT_EQ(compileBinaryOperator(c, '+', joined, first, s1), 0);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADL0_I L-28", "OP_LOADL_I r1, L-30", "OP_CONCAT r2, r0, r1",
                                                  "OP_LOADL0_I L-28", "OP_CONCAT r1, r2, r0", "OP_FREE_STR_R r2"}));
    // Only r1, the joined string, is left; r2 is given back together with the temporary it held.
    EXPECT_EQ(tempMask(c), 0x0002);
}

TEST(Operators, OperandsThatCannotMeet)
{
    struct Case {
        const char* text;
        Operand left;
        OperatorToken op;
        Operand right;
        std::uint16_t message;
    } cases[] = {
        {"array + 1", localVariable(VT_INTEGER | TW_ARRAY, -2), '+', integerConstant(1), MSG_OPERATOR_ON_ARRAY},
        {"s$ * x%", s1, '*', xI, MSG_OPERATOR_TYPE_MISMATCH},
        {"x% & y%", xI, '&', yI, MSG_INVALID_NUMERIC_OPERATOR},
        {"d# & d#", dD, '&', dD, MSG_INVALID_FLOAT_OPERATOR},
        {"s$ Mod s$", s1, TOK_MOD, s2, MSG_INVALID_STRING_OPERATOR},
        {"o1 + o2", o1, '+', o2, MSG_INVALID_OBJECT_OPERATOR},
        {"objects of two classes", o1, TOK_IS, localVariable(VT_OBJECT, -42, 501), MSG_OPERATOR_TYPE_MISMATCH},
        {"two Variants", localVariable(VT_VARIANT, -60), '+', localVariable(VT_VARIANT, -76),
         MSG_VARIANT_OPERATOR_AMBIGUOUS},
        {"user types", localVariable(VT_USER_TYPE, -90, 7), '+', localVariable(VT_USER_TYPE, -100, 7),
         MSG_INVALID_NUMERIC_OPERATOR},
    };
    for (const Case& t : cases) {
        CodegenContext f;
        Operand result;
        EXPECT_EQ(compileBinaryOperator(f.ctx(), t.op, result, t.left, t.right), 1) << t.text;
        EXPECT_EQ(f.ctx().messages.lastMessage, t.message) << t.text;
    }
}

TEST(Operators, VariantsTakeTheOtherOperandsType)
{
    CodegenContext f;
    Operand result;
    // The Variant is converted to Long in r0 before the right operand is loaded, so the addition
    // itself is an ordinary Long one.
    ASSERT_EQ(compileBinaryOperator(f.ctx(), '+', result, localVariable(VT_VARIANT, -16), nL), 0);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADREF_V r0, locals, -16", "OP_VARIANT_TO r0, 2",
                                                  "OP_LOADL_L r1, L-18", "OP_ADD_L r0, r1"}));
    CodegenContext g;
    // With two Variants the pushed Double settles the type, so the pair that is ambiguous without
    // it now compiles.
    pushExpectedType(g.ctx(), VT_DOUBLE);
    ASSERT_EQ(
        compileBinaryOperator(g.ctx(), '-', result, localVariable(VT_VARIANT, -16), localVariable(VT_VARIANT, -32)), 0);
    EXPECT_EQ(result.typeWord, VT_DOUBLE);
}

TEST(Operators, UnaryCode)
{
    struct Case {
        const char* text;
        OperatorToken op;
        Operand operand;
        std::vector<std::string> code;
        std::uint16_t type;
    } cases[] = {
        {"-x%", '-', xI, {"OP_LOADL0_I L-4", "OP_LOADI_I r1, 0", "OP_SUB_I r1, r0"}, VT_INTEGER},
        {"-n&", '-', nL, {"OP_LOADL_L r0, L-18", "OP_LOADI_L r1, 0", "OP_SUB_L r1, r0"}, VT_LONG},
        {"-a!", '-', aF, {"OP_LOADL_L r0, L-10", "OP_LOADI_L r1, 0", "OP_SUB_S r1, r0"}, VT_SINGLE},
        {"-d#", '-', dD, {"OP_LOADREF_D r0, locals, -26", "OP_LOADI_D r1, 0", "OP_SUB_D r1, r0"}, VT_DOUBLE},
        {"Not x%", TOK_NOT, xI, {"OP_LOADL0_I L-4", "OP_NOT_I r0"}, VT_INTEGER},
        {"Not n&", TOK_NOT, nL, {"OP_LOADL_L r0, L-18", "OP_NOT_L r0"}, VT_LONG},
        {"Not a!", TOK_NOT, aF, {"OP_LOADL_L r0, L-10", "OP_CVT_S_L r0", "OP_NOT_L r0"}, VT_LONG},
        {"-variant", '-', localVariable(VT_VARIANT, -48), {"OP_LOADREF_V r0, locals, -48"}, VT_VARIANT},
    };
    for (const Case& t : cases) {
        CodegenContext f;
        Operand result;
        ASSERT_EQ(compileUnaryOperator(f.ctx(), t.op, result, t.operand), 0) << t.text;
        EXPECT_EQ(f.code(), t.code) << t.text;
        EXPECT_EQ(result.typeWord, t.type) << t.text;
        // For a negated number this is 0x0002, because r0 is released once it has been subtracted;
        // for Not it is 0x0001.
        EXPECT_EQ(tempMask(f.ctx()), 1u << (operandRegister(result) / 16)) << t.text;
    }
    CodegenContext f;
    Operand result;
    // The refusals can share one context, as each call overwrites the last message and it is
    // checked before the next call.
    EXPECT_EQ(compileUnaryOperator(f.ctx(), '-', result, s1), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_INVALID_STRING_OPERATOR);
    EXPECT_EQ(compileUnaryOperator(f.ctx(), '-', result, o1), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_OPERATOR_ON_OBJECT);
    EXPECT_EQ(compileUnaryOperator(f.ctx(), '-', result, localVariable(VT_LONG | TW_ARRAY, -2)), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_OPERATOR_ON_ARRAY);
}

}  // namespace
}  // namespace compiler
