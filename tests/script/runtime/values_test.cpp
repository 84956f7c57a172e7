/*
 * Checks single pcode operations by running each in a small assembled program. A Value says what
 * to load and at which width, load() emits the matching instruction, and evaluate() builds a
 * module around the operation and runs it. The result travels from register 1 through the module's
 * private data into an Outcome, whose accessors decode it at the width the test asks for. Where an
 * error is expected, the tests compare the error number and leave the bytes alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "programs.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// A register value as a test writes it.
struct Value {
    enum Kind { I16, I32, F32, F64 } kind;
    // A double holds every 16-bit and 32-bit integer exactly, so one field serves all four kinds.
    double v;
};
Value I(int v)
{
    return {Value::I16, static_cast<double>(v)};
}
// Takes 64 bits so that a bit pattern such as 0xFFFF0000, which is above the signed 32-bit range,
// reaches the load instruction without being changed.
Value Lg(std::int64_t v)
{
    return {Value::I32, static_cast<double>(v)};
}
Value S(double v)
{
    return {Value::F32, v};
}
Value D(double v)
{
    return {Value::F64, v};
}

void load(ModuleBuilder& b, std::uint16_t r, Value v)
{
    switch (v.kind) {
        case Value::I16:
            b.op(OP_LOADI_I, {r, static_cast<int>(v.v)});
            break;
        case Value::I32:
            b.op(OP_LOADI_L, {r, static_cast<std::int64_t>(v.v)});
            break;
        case Value::F32: {
            // Rounding to Single happens here: S(0.1) loads the Single nearest to 0.1.
            float f = static_cast<float>(v.v);
            // A Single is loaded through the Long instruction by its bits. Converting the number
            // instead would put the integer 1 in the register for 1.5, where the bits 0x3FC00000
            // are wanted.
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            b.op(OP_LOADI_L, {r, static_cast<std::int64_t>(bits)});
            break;
        }
        case Value::F64:
            b.op(OP_LOADI_D, {r, v.v});
            break;
    }
}

struct Outcome {
    unsigned error;
    // Raw register bytes with no record of their type; the caller must pick the accessor that fits
    // the operation's result.
    unsigned char bytes[8];
    std::int16_t i16() const { return static_cast<std::int16_t>(platform::get16(bytes)); }
    std::int32_t i32() const { return static_cast<std::int32_t>(platform::get32(bytes)); }
    float f32() const { return platform::getFloat(bytes); }
    double f64() const { return platform::getDouble(bytes); }
};

// Runs `emit` (which leaves its result in register 1) and reads back the
// first 8 bytes of register 1.
Outcome evaluate(const std::function<void(ModuleBuilder&)>& emit)
{
    // A new host for each evaluation, so nothing carries over from one case to the next.
    TestHost host;
    ModuleBuilder b;
    b.privateDataBytes(8);
    procedure(b, "Main", 16, {1, 3}, [&](Label) {
        b.line(2);
        emit(b);
        // Stores all 8 bytes whatever the result's width, so the same program serves every kind.
        // The size must agree with the private data reserved above and with the copy below.
        b.op(OP_STORE_MEM, {PRIVATE(0), R(1), 8});
    });
    ScriptModule* m = host.load(b);
    Outcome out{};
    out.error = host.runOnce(m, "Main").error;
    // The context is already destroyed at this point, but the private data belongs to the module,
    // which lives until the host goes out of scope. The bytes must therefore be copied before
    // returning.
    std::memcpy(out.bytes, m->data, 8);
    return out;
}

// Register 1 holds the left operand and also receives the result, which is where evaluate() looks
// for it. The order matters for subtraction, division, powers and the ordered comparisons.
Outcome binary(Operation op, Value a, Value c)
{
    return evaluate([&](ModuleBuilder& b) {
        load(b, R(1), a);
        load(b, R(2), c);
        b.op(op, {R(1), R(2)});
    });
}

Outcome unary(Operation op, Value a)
{
    return evaluate([&](ModuleBuilder& b) {
        load(b, R(1), a);
        b.op(op, {R(1)});
    });
}

struct IntCase {
    Operation op;
    Value a, b;
    unsigned error;
    std::int64_t expected;
};

TEST(Arithmetic, IntegerAndLongWithTheirErrors)
{
    // Error 6 is overflow, 11 division by zero and 5 an invalid argument. Limits are approached
    // from both sides: -181 * 181 is -32761 and fits 16 bits, 200 * 200 is 40000 and does not; 3
    // to the power 19 fits a Long, the power 20 does not. Division cuts toward zero, so -7 by 2
    // gives -3, and the remainder takes the sign of the dividend.
    const IntCase cases[] = {
        {OP_ADD_I, I(100), I(23), 0, 123},
        {OP_ADD_I, I(32767), I(1), 6, 0},
        {OP_SUB_I, I(-32768), I(1), 6, 0},
        {OP_SUB_I, I(5), I(7), 0, -2},
        {OP_MUL_I, I(200), I(200), 6, 0},
        {OP_MUL_I, I(-181), I(181), 0, -32761},
        {OP_IDIV_I, I(-7), I(2), 0, -3},
        {OP_IDIV_I, I(1), I(0), 11, 0},
        {OP_IDIV_I, I(-32768), I(-1), 6, 0},
        {OP_MOD_I, I(7), I(-2), 0, 1},
        {OP_MOD_I, I(-7), I(2), 0, -1},
        {OP_MOD_I, I(3), I(0), 11, 0},
        {OP_POW_I, I(2), I(10), 0, 1024},
        {OP_POW_I, I(2), I(15), 6, 0},
        {OP_POW_I, I(0), I(-1), 5, 0},
        {OP_POW_I, I(-1), I(-3), 0, 0},
        {OP_ADD_L, Lg(2147483647), Lg(1), 6, 0},
        {OP_ADD_L, Lg(-70000), Lg(5), 0, -69995},
        {OP_SUB_L, Lg(-2147483647 - 1), Lg(1), 6, 0},
        {OP_MUL_L, Lg(65536), Lg(65536), 6, 0},
        {OP_MUL_L, Lg(-3), Lg(100000), 0, -300000},
        {OP_IDIV_L, Lg(-2147483647 - 1), Lg(-1), 6, 0},
        {OP_IDIV_L, Lg(9), Lg(0), 11, 0},
        {OP_MOD_L, Lg(-100001), Lg(10), 0, -1},
        {OP_POW_L, Lg(3), Lg(19), 0, 1162261467},
        {OP_POW_L, Lg(3), Lg(20), 6, 0},
    };
    for (const IntCase& c : cases) {
        Outcome out = binary(c.op, c.a, c.b);
        EXPECT_EQ(out.error, c.error) << OPERATIONS[c.op].name << " " << c.a.v << ", " << c.b.v;
        if (c.error == 0) {
            // These operations give a result as wide as their operands, so the left operand's kind
            // selects the accessor.
            std::int64_t got = c.a.kind == Value::I16 ? out.i16() : out.i32();
            EXPECT_EQ(got, c.expected) << OPERATIONS[c.op].name << " " << c.a.v << ", " << c.b.v;
        }
    }
}

TEST(Arithmetic, LogicOnSixteenAndThirtyTwoBits)
{
    // Truth is -1, all bits set, so the same operations serve as logic and as bit arithmetic. EQV
    // sets the bits where both operands agree: 0 and -1 agree nowhere and give 0. IMP is (NOT a)
    // OR b, so -1 with 0 gives 0, while 0 on the left gives -1 whatever is on the right.
    const IntCase cases[] = {
        {OP_AND_I, I(0x0F0F), I(0x00FF), 0, 0x000F},
        {OP_OR_I, I(0x0F00), I(0x00F0), 0, 0x0FF0},
        {OP_XOR_I, I(-1), I(1), 0, -2},
        {OP_EQV_I, I(0), I(0), 0, -1},
        {OP_IMP_I, I(-1), I(0), 0, 0},
        {OP_IMP_I, I(0), I(0), 0, -1},
        {OP_AND_L, Lg(0x12345678), Lg(0xFFFF0000), 0, 0x12340000},
        {OP_EQV_L, Lg(0), Lg(-1), 0, 0},
        {OP_IMP_L, Lg(0), Lg(5), 0, -1},
    };
    for (const IntCase& c : cases) {
        Outcome out = binary(c.op, c.a, c.b);
        std::int64_t got = c.a.kind == Value::I16 ? out.i16() : out.i32();
        EXPECT_EQ(got, c.expected) << OPERATIONS[c.op].name;
    }
    EXPECT_EQ(unary(OP_NOT_I, I(0)).i16(), -1);
    EXPECT_EQ(unary(OP_NOT_L, Lg(0x7FFFFFFF)).i32(), static_cast<std::int32_t>(0x80000000));
}

TEST(Arithmetic, SingleAndDouble)
{
    // Integer division rounds both operands to whole numbers first, halves to the even neighbour,
    // and then divides. So 7.5 by 2 becomes 8 by 2 and gives 4, while 6.5 by 2 becomes 6 by 2 and
    // gives 3. The quotient is still a Single or Double and is read back as one.
    struct Case {
        Operation op;
        Value a, b;
        unsigned error;
        double expected;
    } cases[] = {
        {OP_ADD_S, S(1.5), S(2.25), 0, 3.75},
        {OP_DIV_S, S(1), S(0), 11, 0},
        {OP_MUL_S, S(3e38), S(10), 6, 0},
        {OP_SUB_S, S(1), S(0.5), 0, 0.5},
        {OP_POW_S, S(2), S(0.5), 0, std::sqrt(2.0f)},
        {OP_IDIV_S, S(7.5), S(2), 0, 4},
        {OP_IDIV_S, S(-7.5), S(2), 0, -4},
        {OP_IDIV_S, S(5), S(0.4), 11, 0},  // 0.4 rounds to 0
        {OP_ADD_D, D(0.1), D(0.2), 0, 0.1 + 0.2},
        {OP_DIV_D, D(1), D(0), 11, 0},
        {OP_MUL_D, D(1e308), D(10), 6, 0},
        {OP_SUB_D, D(-1e308), D(1e308), 6, 0},
        {OP_POW_D, D(-8), D(1.0 / 3), 5, 0},
        {OP_POW_D, D(10), D(2), 0, 100},
        {OP_IDIV_D, D(7.5), D(2), 0, 4},
        {OP_IDIV_D, D(6.5), D(2), 0, 3},
    };
    for (const Case& c : cases) {
        Outcome out = binary(c.op, c.a, c.b);
        EXPECT_EQ(out.error, c.error) << OPERATIONS[c.op].name << " " << c.a.v << ", " << c.b.v;
        if (c.error != 0) continue;
        double got = c.a.kind == Value::F32 ? out.f32() : out.f64();
        // Singles are compared at Single precision; measured as Doubles, a correct Single result
        // could look far from the expected value.
        if (c.a.kind == Value::F32)
            EXPECT_FLOAT_EQ(static_cast<float>(got), static_cast<float>(c.expected)) << OPERATIONS[c.op].name;
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << OPERATIONS[c.op].name;
    }
    // 0/0 is no error: it gives a NaN.
    Outcome nan = binary(OP_DIV_D, D(0), D(0));
    EXPECT_EQ(nan.error, 0u);
    EXPECT_TRUE(std::isnan(nan.f64()));
}

TEST(Arithmetic, Conversions)
{
    struct Case {
        Operation op;
        Value a;
        unsigned error;
        double expected;
        // Kept apart from the operand's kind because a conversion changes the width, and this one
        // decides how the result is read.
        Value::Kind result;
    } cases[] = {
        {OP_CVT_D_I, D(2.5), 0, 2, Value::I16},          {OP_CVT_D_I, D(3.5), 0, 4, Value::I16},
        {OP_CVT_D_I, D(-2.5), 0, -2, Value::I16},        {OP_CVT_D_I, D(32767.5), 6, 0, Value::I16},
        {OP_CVT_L_I, Lg(-32768), 0, -32768, Value::I16}, {OP_CVT_L_I, Lg(40000), 6, 0, Value::I16},
        {OP_CVT_I_L, I(-5), 0, -5, Value::I32},          {OP_CVT_D_L, D(2147483647.5), 6, 0, Value::I32},
        {OP_CVT_D_L, D(-1e9), 0, -1e9, Value::I32},      {OP_CVT_S_L, S(1.5), 0, 2, Value::I32},
        {OP_CVT_S_L, S(3e9), 6, 0, Value::I32},          {OP_CVT_L_S, Lg(16777217), 0, 16777216, Value::F32},
        {OP_CVT_I_S, I(-3), 0, -3, Value::F32},          {OP_CVT_D_S, D(1e39), 6, 0, Value::F32},
        {OP_CVT_D_S, D(0.5), 0, 0.5, Value::F32},        {OP_CVT_L_D, Lg(-7), 0, -7, Value::F64},
        {OP_CVT_S_D, S(0.1), 0, 0.1, Value::F64},  // through the Single's decimal text
    };
    // Rounding goes to the even neighbour at a half, so 2.5 gives 2 and 3.5 gives 4, and the range
    // is checked after rounding: 32767.5 becomes 32768 and overflows. 16777217 is 2^24 + 1, which
    // a Single cannot hold, so it turns into 16777216 without an error.
    for (const Case& c : cases) {
        Outcome out = unary(c.op, c.a);
        EXPECT_EQ(out.error, c.error) << OPERATIONS[c.op].name << " " << c.a.v;
        if (c.error != 0) continue;
        switch (c.result) {
            case Value::I16:
                EXPECT_EQ(out.i16(), c.expected) << OPERATIONS[c.op].name;
                break;
            case Value::I32:
                EXPECT_EQ(out.i32(), c.expected) << OPERATIONS[c.op].name;
                break;
            case Value::F32:
                EXPECT_EQ(out.f32(), static_cast<float>(c.expected)) << OPERATIONS[c.op].name;
                break;
            case Value::F64:
                // An exact comparison on purpose: plain widening of the Single 0.1 would give
                // about 0.100000001 and fail here.
                EXPECT_EQ(out.f64(), c.expected) << OPERATIONS[c.op].name;
                break;
        }
    }
}

TEST(Arithmetic, ImmediateAdditions)
{
    // OP_ADDI_I wraps without a check; OP_ADDI_L is checked.
    EXPECT_EQ(evaluate([](ModuleBuilder& b) {
                  b.op(OP_LOADI_I, {R(1), 32767});
                  b.op(OP_ADDI_I, {R(1), 1});
              }).i16(),
              -32768);
    Outcome out = evaluate([](ModuleBuilder& b) {
        b.op(OP_LOADI_L, {R(1), 2147483647});
        b.op(OP_ADDI_L, {R(1), 1});
    });
    EXPECT_EQ(out.error, 6u);
}

TEST(Comparisons, TruthValuesOfEveryWidth)
{
    // A NaN is not equal even to itself, and an ordered comparison with one is false; neither
    // raises an error.
    struct Case {
        Operation op;
        Value a, b;
        bool expected;
    } cases[] = {
        {OP_EQ_I, I(3), I(3), true},           {OP_GT_I, I(-1), I(1), false},
        {OP_GE_I, I(2), I(2), true},           {OP_LT_I, I(-5), I(4), true},
        {OP_LE_I, I(5), I(4), false},          {OP_NE_I, I(1), I(1), false},
        {OP_EQ_L, Lg(70000), Lg(70000), true}, {OP_GT_L, Lg(70000), Lg(-70000), true},
        {OP_GE_L, Lg(1), Lg(2), false},        {OP_LT_L, Lg(-100000), Lg(0), true},
        {OP_LE_L, Lg(0), Lg(0), true},         {OP_NE_L, Lg(1), Lg(2), true},
        {OP_EQ_S, S(0.5), S(0.5), true},       {OP_GT_S, S(0.25), S(0.5), false},
        {OP_GE_S, S(1), S(1), true},           {OP_EQ_D, D(NAN), D(NAN), false},
        {OP_GT_D, D(2), D(1), true},           {OP_GE_D, D(NAN), D(1), false},
    };
    for (const Case& c : cases) {
        Outcome out = binary(c.op, c.a, c.b);
        EXPECT_EQ(out.error, 0u);
        // The truth value is a 16-bit integer even when the operands are Longs, Singles or
        // Doubles.
        EXPECT_EQ(out.i16(), c.expected ? -1 : 0) << OPERATIONS[c.op].name << " " << c.a.v << ", " << c.b.v;
    }
}

TEST(Comparisons, RegisterZeroAndLocalForms)
{
    // register 0 against a register, result in register 0
    auto zeroForm = [](Operation op, Value a, Value c) {
        return evaluate([&](ModuleBuilder& b) {
            load(b, R(0), a);
            load(b, R(3), c);
            b.op(op, {R(3)});
            // These forms leave their answer in register 0, but evaluate() stores register 1, so
            // it has to be moved.
            b.op(OP_MOVE_I, {R(1), R(0)});
        });
    };
    EXPECT_EQ(zeroForm(OP_LT0_I, I(-2), I(1)).i16(), -1);
    EXPECT_EQ(zeroForm(OP_NE0_I, I(7), I(7)).i16(), 0);
    EXPECT_EQ(zeroForm(OP_GE0_L, Lg(100000), Lg(99999)).i16(), -1);
    // 100000 and 34464 differ by exactly 65536, so their low 16 bits are the same and a comparison
    // of just those would call them equal.
    EXPECT_EQ(zeroForm(OP_EQ0_L, Lg(100000), Lg(34464)).i16(), 0) << "all 32 bits compare";
    // against a local
    Outcome local = evaluate([](ModuleBuilder& b) {
        b.op(OP_STORELI_L, {LOCAL0, 100000});
        b.op(OP_LOADI_L, {R(1), 99999});
        // The register is the left operand and the local the right one: 99999 <= 100000 is true.
        b.op(OP_LE_LOCAL_L, {R(1), LOCAL0});
    });
    EXPECT_EQ(local.i16(), -1);
    Outcome local0 = evaluate([](ModuleBuilder& b) {
        b.op(OP_STORELI_I, {LOCAL0, 3});
        b.op(OP_LOADI0_I, {4});
        // Compares register 0, holding 4, with the local's 3; 4 <= 3 is false, so 0 is expected.
        b.op(OP_LE0_LOCAL_I, {LOCAL0});
        b.op(OP_MOVE_I, {R(1), R(0)});
    });
    EXPECT_EQ(local0.i16(), 0);
}

// For i = 1 To 10: sum = sum + i, as the compiler lays the loop out.
TEST(ControlFlow, ForNextLoopAndItsOverflow)
{
    Outcome sum = evaluate([](ModuleBuilder& b) {
        Label test = b.label();
        Label body = b.label();
        Label done = b.label();
        b.op(OP_STORELI_I, {LOCAL0, 1});  // i
        b.op(OP_STORELI_I, {-6, 10});     // limit
        b.op(OP_LOADI_I, {R(1), 0});      // sum
        // The test comes before the first pass, so a loop whose start is already past its limit
        // would not run its body.
        b.op(OP_JUMP, {test});
        b.place(body);
        b.op(OP_LOADL_I, {R(2), LOCAL0});
        b.op(OP_ADD_I, {R(1), R(2)});
        // Adds the step 1 to the local i and continues at the test. After the tenth pass i is 11,
        // the comparison with the limit fails and the loop ends with 1 + 2 + ... + 10 = 55 in
        // register 1.
        b.op(OP_FOR_NEXTI_I, {LOCAL0, 1, test});
        b.place(test);
        b.op(OP_LOADL_I, {R(3), LOCAL0});
        b.op(OP_LE_LOCAL_I, {R(3), -6});
        b.op(OP_JUMP_TRUE, {R(3), body});
        b.place(done);
    });
    EXPECT_EQ(sum.error, 0u);
    EXPECT_EQ(sum.i16(), 55);

    // Stepping a 16-bit counter past 32767 raises overflow, where OP_ADDI_I would wrap to -32768.
    Outcome overflow = evaluate([](ModuleBuilder& b) {
        Label next = b.label();
        b.op(OP_STORELI_I, {LOCAL0, 32767});
        b.op(OP_FOR_NEXTI_I, {LOCAL0, 1, next});
        b.place(next);
    });
    EXPECT_EQ(overflow.error, 6u);
    Outcome real = evaluate([](ModuleBuilder& b) {
        Label next = b.label();
        b.op(OP_LOADI_D, {R(4), 0.5});
        // This operand takes the frame offset as an unsigned 16-bit number, so -12 is passed as
        // 65524. OP_FOR_NEXT_D below names the same local with a plain -12; all three instructions
        // must mean the same place for 1.25 + 0.5 to come back as 1.75.
        b.op(OP_STOREI_FRAME_D, {LOCALS, static_cast<int>(static_cast<std::uint16_t>(-12)), 1.25});
        b.op(OP_FOR_NEXT_D, {-12, R(4), next});
        b.place(next);
        b.op(OP_LOADREF_D, {R(1), LOCALS, static_cast<int>(static_cast<std::uint16_t>(-12))});
    });
    EXPECT_EQ(real.error, 0u);
    EXPECT_EQ(real.f64(), 1.75);
}

TEST(ControlFlow, DoubleImmediatesKeepTheirBits)
{
    // The smallest positive Double has just its lowest bit set, so flushing it to zero or passing
    // it through rounded text would show.
    const double pattern = std::numeric_limits<double>::denorm_min();
    Outcome out = evaluate([&](ModuleBuilder& b) { b.op(OP_LOADI_D, {R(1), pattern}); });
    // Compares the bytes, not the numbers, since the bit pattern is what must survive.
    EXPECT_EQ(std::memcmp(out.bytes, &pattern, 8), 0);
}

}  // namespace
