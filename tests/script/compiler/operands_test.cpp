/*
 * Checks which instructions the operand code emits, how it converts constants and which registers
 * it leaves in use. A typical test builds an operand, hands it to an emitting function with a
 * CodegenContext, then compares the context's listing, temp mask or last message with what is
 * expected. The context gathers code and register state across calls, so the table tests that emit
 * code make a new one for each case. A register has three spellings: sixteen times its number in
 * operands, one bit in the mask and a name in the listing, so 16, 0x0002 and r1 are the same
 * register.
 */
#include "script/compiler/operands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "codegen_test_support.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/temp_registers.h"

namespace compiler {
namespace {

using test::CodegenContext;

struct LoadCase {
    const char* what;
    Operand operand;
    // The whole listing in order; the comparison is exact, so an extra instruction fails the case
    // as surely as a missing one.
    std::vector<std::string> code;
};

// The instructions that bring each storage class and type into a register.
// Register 0 is taken first, so the cases also show its short forms.
TEST(Operands, LoadsByStorageClassAndType)
{
    // A Single constant travels as its bit pattern in a Long load: 1.0f is 0x3F800000, which is
    // 1065353216. A local array loads with the Integer instruction although its elements are
    // Doubles. The high bits of a module offset choose the area, so 0x8004 is private:4 and 0x4002
    // is public:2. An indirect variable first loads its address from the frame, adds the member
    // offset if there is one, and reads through it into a second register.
    const LoadCase cases[] = {
        {"Integer 0", integerConstant(0), {"OP_ZERO0"}},
        {"Integer 1", integerConstant(1), {"OP_ONE0"}},
        {"Integer 7", integerConstant(7), {"OP_LOADI0_I 7"}},
        {"Long", longConstant(-70000), {"OP_LOADI_L r0, -70000"}},
        {"Single", singleConstant(1.0f), {"OP_LOADI_L r0, 1065353216"}},
        {"Double", doubleConstant(2.5), {"OP_LOADI_D r0, 2.5"}},
        {"local Integer", localVariable(VT_INTEGER, -4), {"OP_LOADL0_I L-4"}},
        {"local Long", localVariable(VT_LONG, -8), {"OP_LOADL_L r0, L-8"}},
        {"local Double", localVariable(VT_DOUBLE, -16), {"OP_LOADREF_D r0, locals, -16"}},
        {"local Variant", localVariable(VT_VARIANT, -32), {"OP_LOADREF_V r0, locals, -32"}},
        {"local array", localVariable(VT_DOUBLE | TW_ARRAY, -6), {"OP_LOADL0_I L-6"}},
        {"module Double", moduleVariable(VT_DOUBLE, 0x8004), {"OP_LOAD_MEM r0, private:4, 8"}},
        {"public String", moduleVariable(VT_STRING, 0x4002), {"OP_LOAD_MEM r0, public:2, 2"}},
        {"parameter Integer", indirectVariable(VT_INTEGER, 10), {"OP_LOADL0_I L+10", "OP_LOADREF_I r1, r0"}},
        {"member Long",
         indirectVariable(VT_LONG, 12, 6),
         {"OP_LOADL0_I L+12", "OP_ADDI_I r0, 6", "OP_LOADREF_L r1, r0"}},
        {"parameter Double", indirectVariable(VT_DOUBLE, 10), {"OP_LOADL0_I L+10", "OP_LOADREF_D r1, r0, 0"}},
        {"element Single", arrayElement(VT_SINGLE, 32, 48), {"OP_LOAD_ELEM r0, r2, r3, 4"}},
        {"address Double", addressInRegister(VT_DOUBLE, 80), {"OP_LOAD_IND r0, r5, 8"}},
    };
    for (const LoadCase& t : cases) {
        // No register is in use in a new context, which is what lets the first load take register
        // 0.
        CodegenContext f;
        // Registers the operand holds are in use.
        if (storageOf(t.operand) == Storage::Element) setTempMask(f.ctx(), 0x000C);
        // Register value 80 is r5, hence bit 5 of the mask; the element's 32 and 48 are r2 and r3,
        // hence 0x000C.
        if (storageOf(t.operand) == Storage::RegisterAddress) setTempMask(f.ctx(), 0x0020);
        std::uint16_t r = loadOperand(f.ctx(), t.operand);
        EXPECT_EQ(f.code(), t.code) << t.what;
        // Exactly one bit may be left, so the load must give back the registers that held an
        // address or an element. For the parameter Integer the address was in r0 and the value is
        // in r1, which makes the mask 0x0002.
        EXPECT_EQ(tempMask(f.ctx()), 1u << (r / 16)) << t.what;
    }
}

TEST(Operands, AStringConstantLoadsItsDataAreaOffset)
{
    CodegenContext f;
    // With r0 marked as taken the load has to pick r1, returned as 16, and uses the long form that
    // names its register.
    setTempMask(f.ctx(), 0x0001);
    std::uint16_t id = addStringConstant(f.ctx(), CONSTANT_UNNAMED, "text");
    EXPECT_EQ(loadOperand(f.ctx(), stringConstant(id)), 16);
    EXPECT_EQ(f.code(), std::vector<std::string>{"OP_LOADI_I r1, 18"});
    // A register operand is its own register.
    EXPECT_EQ(loadOperand(f.ctx(), registerValue(VT_LONG, 16)), 16);
}

struct ConvertCase {
    Operand from;
    std::uint16_t to;
    bool converts;
    // Ignored when converts is false; the zeros in those rows only fill the field.
    double value;  // the converted value, read by type
};

// Reads the union member that the type word selects. Single and Double both widen to double
// without loss, as do the integer types, so results can be compared with exact equality.
double valueOf(const Operand& o)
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

TEST(Operands, ConstantsConvertWhereTheValueFits)
{
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Losing
    // precision is accepted, as 16777217 becoming the Single 16777216 shows, but leaving the
    // target's range is not. The Single 0.1 must become the Double nearest to 0.1, not the widened
    // 0.100000001490116.
    const ConvertCase cases[] = {
        {integerConstant(-5), VT_LONG, true, -5},
        {integerConstant(300), VT_DOUBLE, true, 300},
        {longConstant(40000), VT_INTEGER, false, 0},
        {longConstant(-32768), VT_INTEGER, true, -32768},
        {longConstant(16777217), VT_SINGLE, true, 16777216},
        {doubleConstant(2.5), VT_INTEGER, true, 2},
        {doubleConstant(3.5), VT_INTEGER, true, 4},
        {doubleConstant(1e10), VT_INTEGER, false, 0},
        {doubleConstant(1e10), VT_LONG, false, 0},
        {doubleConstant(1e300), VT_SINGLE, false, 0},
        {singleConstant(0.1f), VT_DOUBLE, true, 0.1},
        {singleConstant(40000.0f), VT_INTEGER, false, 0},
        {singleConstant(-2.5f), VT_LONG, true, -2},
        {integerConstant(1), VT_STRING, false, 0},
        {integerConstant(1), VT_OBJECT, false, 0},
    };
    for (const ConvertCase& t : cases) {
        Operand o = t.from;
        // The flag is added to see that a conversion replaces the type and keeps the other bits.
        o.typeWord |= TW_BYVAL;
        int result = convertConstant(o, t.to);
        EXPECT_EQ(result == 0, t.converts) << valueOf(t.from) << " to " << t.to;
        if (!t.converts) {
            // A refused conversion must leave the type word as it was, so the caller can still
            // report or use the operand.
            EXPECT_EQ(o.typeWord, t.from.typeWord | TW_BYVAL);
            continue;
        }
        EXPECT_EQ(o.typeWord, t.to | TW_CONSTANT | TW_BYVAL);
        EXPECT_EQ(valueOf(o), t.value) << valueOf(t.from) << " to " << t.to;
    }
}

struct ConversionCase {
    std::uint16_t from;
    std::uint16_t to;
    std::vector<std::string> code;
};

TEST(Operands, ValuesConvertWithInstructionsOnTheirRegister)
{
    // Some pairs have no single instruction and go through Long: Integer to Double takes two
    // steps, and so does Single to Integer. Double to Integer is direct. Equal types emit nothing.
    const ConversionCase cases[] = {
        {VT_INTEGER, VT_LONG, {"OP_CVT_I_L r1"}},
        {VT_INTEGER, VT_SINGLE, {"OP_CVT_I_S r1"}},
        {VT_INTEGER, VT_DOUBLE, {"OP_CVT_I_L r1", "OP_CVT_L_D r1"}},
        {VT_LONG, VT_INTEGER, {"OP_CVT_L_I r1"}},
        {VT_LONG, VT_SINGLE, {"OP_CVT_L_S r1"}},
        {VT_LONG, VT_DOUBLE, {"OP_CVT_L_D r1"}},
        {VT_SINGLE, VT_INTEGER, {"OP_CVT_S_L r1", "OP_CVT_L_I r1"}},
        {VT_SINGLE, VT_LONG, {"OP_CVT_S_L r1"}},
        {VT_SINGLE, VT_DOUBLE, {"OP_CVT_S_D r1"}},
        {VT_DOUBLE, VT_INTEGER, {"OP_CVT_D_I r1"}},
        {VT_DOUBLE, VT_LONG, {"OP_CVT_D_L r1"}},
        {VT_DOUBLE, VT_SINGLE, {"OP_CVT_D_S r1"}},
        {VT_VARIANT, VT_STRING, {"OP_VARIANT_TO r1, 3"}},
        {VT_DOUBLE, VT_DOUBLE, {}},
    };
    for (const ConversionCase& t : cases) {
        CodegenContext f;
        // The operand already lives in r1, so its bit has to be set before the conversion runs.
        setTempMask(f.ctx(), 0x0002);
        Operand o = registerValue(static_cast<std::uint16_t>(t.from | TW_BYVAL), 16);
        ASSERT_EQ(emitConversion(f.ctx(), o, t.to), 0) << t.from << " to " << t.to;
        EXPECT_EQ(f.code(), t.code) << t.from << " to " << t.to;
        EXPECT_EQ(o.typeWord, t.to | TW_BYVAL);
        // The conversion works in place: the value is still in r1, even after two steps.
        EXPECT_EQ(operandRegister(o), 16);
    }
    // The local is loaded first; pairs that do not exist emit nothing.
    CodegenContext f;
    Operand local = localVariable(VT_INTEGER, -4);
    ASSERT_EQ(emitConversion(f.ctx(), local, VT_DOUBLE), 0);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADL0_I L-4", "OP_CVT_I_L r0", "OP_CVT_L_D r0"}));
    for (std::uint16_t to : {VT_STRING, VT_OBJECT, VT_VARIANT}) {
        CodegenContext g;
        Operand o = localVariable(VT_LONG, -4);
        EXPECT_EQ(emitConversion(g.ctx(), o, to), 1);
        // An empty listing shows that the pair is refused before the local is loaded, so a failed
        // conversion leaves no stray load behind.
        EXPECT_TRUE(g.code().empty());
    }
    CodegenContext g;
    Operand text = localVariable(VT_STRING, -4);
    EXPECT_EQ(emitConversion(g.ctx(), text, VT_INTEGER), 1);
}

// A constant is converted in place, so the Double 2.0 comes back as an Integer constant. On
// failure the message follows the type that was wanted, not the type that was found.
TEST(Operands, RequiredTypesReportTheirMessages)
{
    CodegenContext f;
    Operand d = doubleConstant(2.0);
    EXPECT_EQ(requireType(f.ctx(), VT_INTEGER, d), 0);
    EXPECT_EQ(d.typeWord, VT_INTEGER | TW_CONSTANT);
    Operand s = localVariable(VT_STRING, -4);
    EXPECT_EQ(requireType(f.ctx(), VT_INTEGER, s), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_INTEGER_EXPECTED);
    Operand n = localVariable(VT_LONG, -8);
    EXPECT_EQ(requireType(f.ctx(), VT_STRING, n), 1);
    EXPECT_EQ(f.ctx().messages.lastMessage, MSG_STRING_EXPECTED);
}

// Constants and Integer locals are pushed directly, without a register. The Double has to be
// loaded and converted in r0 before its push, and the Long constant 7 is narrowed to an Integer at
// compile time.
TEST(Operands, SubscriptsArePushedAsIntegers)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    Operand three = integerConstant(3);
    Operand i = localVariable(VT_INTEGER, -4);
    Operand d = localVariable(VT_DOUBLE, -12);
    Operand l = longConstant(7);
    ASSERT_EQ(compileArrayIndex(c, three), 0);
    ASSERT_EQ(compileArrayIndex(c, i), 0);
    ASSERT_EQ(compileArrayIndex(c, d), 0);
    ASSERT_EQ(compileArrayIndex(c, l), 0);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_PUSH_IMM 3", "OP_PUSH_L L-4", "OP_LOADREF_D r0, locals, -12",
                                                  "OP_CVT_D_I r0", "OP_PUSH_R0", "OP_PUSH_IMM 7"}));
    // The push gives r0 back, so no subscript holds a register while the next one is compiled.
    EXPECT_EQ(tempMask(c), 0);
    Operand s = localVariable(VT_STRING, -14);
    EXPECT_EQ(compileArrayIndex(c, s), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_INTEGER_INDEX_EXPECTED);
    // 70000 is above 32767, the largest Integer, so the constant cannot be narrowed and the
    // subscript is refused.
    Operand big = longConstant(70000);
    EXPECT_EQ(compileArrayIndex(c, big), 1);
}

TEST(Operands, SmallFormsAndResultSlots)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // Zero in r2 still needs the general load, since OP_ZERO0 serves only register 0. The last
    // argument of the local load is added afterwards, and storing zero in a parameter has a
    // shorter instruction than storing 9.
    emitLoadIntImmediate(c, 32, 0);
    emitLoadLocalInt(c, 16, -6, 4);
    emitStoreParamInt(c, -2, 0);
    emitStoreParamInt(c, -4, 9);
    emitPushRegister(c, 48);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADI_I r2, 0", "OP_LOADL_I r1, L-6", "OP_ADDI_I r1, 4",
                                                  "OP_CLEARP_I P-2", "OP_STOREPI_I P-4, 9", "OP_PUSH_R3"}));
    struct Slot {
        std::uint16_t type;
        std::vector<std::string> code;
    } slots[] = {
        {VT_INTEGER, {"OP_CLEARP_I P-2", "OP_PUSH_ADDR_P P-2"}},
        {VT_LONG, {"OP_STOREPI_L P-4, 0", "OP_PUSH_ADDR_P P-4"}},
        {VT_DOUBLE, {"OP_STOREI_FRAME_D params, -8, 0", "OP_PUSH_ADDR_P P-8"}},
        // The whole 16 bytes of a Variant slot are cleared.
        {VT_VARIANT, {"OP_STOREI_FRAME_D params, -16, 0", "OP_STOREI_FRAME_D params, -8, 0", "OP_PUSH_ADDR_P P-16"}},
        {VT_USER_TYPE, {"OP_PUSH_ADDR_P P-6"}},
    };
    for (const Slot& s : slots) {
        CodegenContext g;
        // A slot starts its own size below the parameter base, for example -8 for a Double. The
        // user type has a fixed -6 here, and its slot is pushed without being cleared.
        std::int16_t at = s.type == VT_USER_TYPE ? -6 : -static_cast<std::int16_t>(valueSize(s.type));
        emitResultSlot(g.ctx(), at, s.type);
        EXPECT_EQ(g.code(), s.code) << s.type;
    }
}

}  // namespace
}  // namespace compiler
