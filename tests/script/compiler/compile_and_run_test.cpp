// Code emitted by the code generator, run by the interpreter: a procedure
// compiled through the generator's own interfaces is loaded into the
// runtime, and what it leaves in the module's variables is compared with
// what constant folding computes. This catches disagreements between the
// compiler's and the interpreter's reading of the instruction set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "../runtime/test_host.h"
#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/arguments.h"
#include "script/compiler/call_check.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/operands.h"
#include "script/compiler/operators.h"
#include "script/compiler/stores.h"
#include "script/compiler/tokens.h"
#include "script/pcode/module_format.h"

namespace compiler {
namespace {

using test::CodegenContext;

// Enough for the largest layout used here: two Integers at 0 and 2 and a Double at 8 to 15. Module
// variable 0x8000 + n is found at byte n of this data.
constexpr std::uint16_t RESULT_BYTES = 16;

// The three blocks of a module compiled here; freed when it goes.
struct CompiledBlocks {
    // Holds the blocks after the compiler context has released them, so they are freed even when
    // runModule returns early.
    CompiledModule module{};
    ~CompiledBlocks() { testing_support::freeCompiledModule(module); }
};

// A module that fails to load also leaves error 0 and zeroed data. That failure is reported by the
// expectation in runModule, not by this result.
struct RunResult {
    std::uint32_t error = 0;
    unsigned char data[RESULT_BYTES] = {};
};

// Lays the compiled code out as a module with the given procedures and
// RESULT_BYTES of private module data, loads it and runs Main.
RunResult runModule(CodegenContext& f, const std::vector<pcode::ProcedureRecord>& procedures)
{
    CompilerContext& c = f.ctx();
    // Calls and exits still refer to labels at this point. They must be patched before the code
    // block is finished and given away.
    resolveLabels(c, {});
    // Each register that a procedure body takes for an intermediate result must have been given
    // back by the stores and operators that used it.
    EXPECT_EQ(tempMask(c), 0) << "registers left in use";

    pcode::ModuleImage image;
    image.procedures = procedures;
    image.lines = {CODE_START};
    image.privateVars.dataBytes = RESULT_BYTES;
    std::vector<unsigned char> table = pcode::writeModuleImage(image);

    // Both areas are finished before their sizes are read, and the sizes are read before release()
    // gives the blocks up.
    finishCodeBlock(c);
    finishDataArea(c);
    CompiledBlocks blocks;
    blocks.module.format = QL_COMPILED_MODULE_FORMAT;
    blocks.module.codeSize = static_cast<std::uint32_t>(c.module.code.size());
    blocks.module.dataSize = static_cast<std::uint32_t>(c.module.data.size());
    blocks.module.codeBlock = c.module.code.release();
    blocks.module.dataArea = c.module.data.release();
    // The image is written into a vector, which frees its own memory. The module needs a block
    // that freeCompiledModule can free, hence the copy.
    platform::GlobalBlock tableBlock = newBlock(table.size());
    std::memcpy(tableBlock.data(), table.data(), table.size());
    blocks.module.imageSize = static_cast<std::uint32_t>(table.size());
    blocks.module.moduleImage = tableBlock.release();

    RunResult result;
    // Declared after blocks and therefore destroyed before it, so the module's memory outlives the
    // host that loaded it.
    testing_support::TestHost host;
    int loaded = -1;
    ScriptModule* m = host.load(blocks.module, &loaded);
    EXPECT_EQ(loaded, 0) << "the module was refused";
    if (m == nullptr) return result;
    result.error = host.runOnce(m, "Main").error;
    // Copied while the host is alive, and also after a runtime error; callers look at error before
    // they trust the data.
    std::memcpy(result.data, m->data, RESULT_BYTES);
    return result;
}

// A procedure: entry with its frame size, the body, the exit and return.
pcode::ProcedureRecord compileProcedure(CodegenContext& f, const char* name,
                                        const std::function<void(CodegenContext&)>& body)
{
    CompilerContext& c = f.ctx();
    c.variables.scopeLevel = 1;
    pcode::ProcedureRecord record;
    record.codeStart = codeOffset(c);
    record.name = name;
    std::uint16_t exit = newLabel(c);
    // Neither operand is known yet. The frame size depends on the locals and temporaries that the
    // body adds, and the exit address on the length of its code. The first is patched below; the
    // second goes through the exit label.
    std::uint16_t enter = emitOp(c, pcode::OP_ENTER, 0, 0);
    addLabelRef(c, operandOffset(enter, 1), exit);
    body(f);
    defineLabel(c, codeOffset(c), exit);
    emitOp(c, pcode::OP_RETURN);
    // The frame size goes both into the instruction and into the procedure record, and the two
    // must agree. Both are taken before releaseLocals, while the procedure's locals still exist.
    patchWord(c, operandOffset(enter, 0), frameSize(c));
    record.frameBytes = frameSize(c);
    // The end is inclusive: it is the offset of the last byte of the procedure, one less than
    // where the next one would start.
    record.codeEnd = static_cast<std::uint16_t>(codeOffset(c) - 1);
    releaseLocals(c);
    return record;
}

// Compiles a Sub Main whose body `body` emits and runs it.
RunResult compileAndRun(const std::function<void(CodegenContext&)>& body)
{
    // Each run gets a fresh context, since runModule takes the code and data out of it. The body
    // runs during this call, so it may safely fill variables that its caller captured by
    // reference.
    CodegenContext f;
    pcode::ProcedureRecord main = compileProcedure(f, "Main", body);
    return runModule(f, {main});
}

// Widens the stored bytes to double, which is exact for Integer, Long and Single, so results can
// be compared with ==. The casts restore the sign: the bytes FF FF read as 65535 unsigned and
// become -1. A type not listed is read as Double.
double readAs(std::uint16_t type, const unsigned char* bytes)
{
    switch (type) {
        case VT_INTEGER:
            return static_cast<std::int16_t>(platform::get16(bytes));
        case VT_LONG:
            return static_cast<std::int32_t>(platform::get32(bytes));
        case VT_SINGLE:
            return platform::getFloat(bytes);
        default:
            return platform::getDouble(bytes);
    }
}

// The counterpart of readAs for a folded constant. Both sides widen the same way, so a Single such
// as 0.1 compares equal without a tolerance.
double constantValue(const Operand& o)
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

// The text serves just to name the case when a check fails; op and the operands are what is
// compiled.
struct Case {
    const char* text;
    Operand a;
    OperatorToken op;
    Operand b;
};

// These four short helpers fix the operand type of a case, which decides the arithmetic that is
// tested: I(5) is an Integer, L(5) a Long.
Operand I(std::int16_t v)
{
    return integerConstant(v);
}
Operand L(std::int32_t v)
{
    return longConstant(v);
}
Operand S(float v)
{
    return singleConstant(v);
}
Operand D(double v)
{
    return doubleConstant(v);
}

// The runtime error that matches a folding message.
std::uint32_t runtimeErrorOf(std::uint16_t message)
{
    // The runtime numbers are Basic's 11 for division by zero and 6 for overflow. Another message
    // maps to 0, so such a case would expect the run to succeed.
    return message == MSG_DIVISION_BY_ZERO ? 11u : message == MSG_EXPRESSION_OVERFLOW ? 6u : 0u;
}

// Each operation folded, and computed at run time on variables holding the
// same values: the same result, or the same failure.
TEST(CompileAndRun, FoldedAndComputedResultsAgree)
{
    const std::int32_t minLong = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {"7 \\ 2", I(7), '\\', I(2)},
        {"-7 \\ 2", I(-7), '\\', I(2)},
        {"-7 Mod 2", I(-7), TOK_MOD, I(2)},
        {"7 Mod -3", I(7), TOK_MOD, I(-3)},
        {"1 \\ 0", I(1), '\\', I(0)},
        {"1 Mod 0", I(1), TOK_MOD, I(0)},
        {"120 * 200", I(120), '*', I(200)},
        {"-300 + 45", I(-300), '+', I(45)},
        {"12 And 10", I(12), TOK_AND, I(10)},
        {"12 Or 3", I(12), TOK_OR, I(3)},
        {"12 Xor 10", I(12), TOK_XOR, I(10)},
        {"5 > 3", I(5), TOK_GT, I(3)},
        {"5 <= 3", I(5), TOK_LE, I(3)},
        {"3 <> 3", I(3), TOK_NE, I(3)},
        {"2147483647 + 1", L(2147483647), '+', L(1)},
        {"65536 * 65536", L(65536), '*', L(65536)},
        {"min \\ -1", L(minLong), '\\', L(-1)},
        {"min Mod -1", L(minLong), TOK_MOD, L(-1)},
        {"100000 \\ 7", L(100000), '\\', L(7)},
        {"-100000 Mod 7", L(-100000), TOK_MOD, L(7)},
        {"70000 < 80000", L(70000), TOK_LT, L(80000)},
        {"1 / 4", I(1), '/', I(4)},
        {"1 / 0", I(1), '/', I(0)},
        {"1.5! + 2.25!", S(1.5f), '+', S(2.25f)},
        {"3E38! * 10!", S(3e38f), '*', S(10)},
        {"0.1! * 3!", S(0.1f), '*', S(3)},
        {"1E308 * 10", D(1e308), '*', D(10)},
        {"2.5 - 0.1", D(2.5), '-', D(0.1)},
        {"2.5 = 2.5", D(2.5), '=', D(2.5)},
        {"2.5 And 1.5", D(2.5), TOK_AND, D(1.5)},
        {"7 Mod 2.5", I(7), TOK_MOD, D(2.5)},
    };
    for (const Case& t : cases) {
        // Folded.
        CodegenContext folding;
        Operand folded;
        // Both operands are constants, so the operator is worked out here and no code is run. The
        // separate context keeps its message apart from the run below.
        int foldResult = compileBinaryOperator(folding.ctx(), t.op, folded, t.a, t.b);
        std::uint16_t message = folding.ctx().messages.lastMessage;

        // Computed: both operands in locals of their type first.
        std::uint16_t resultType = 0;
        // An ASSERT inside this lambda leaves just the lambda, not the test; the module is still
        // finished and run after it.
        RunResult run = compileAndRun([&](CodegenContext& f) {
            CompilerContext& c = f.ctx();
            const std::uint16_t ta = valueTypeOf(t.a.typeWord), tb = valueTypeOf(t.b.typeWord);
            // The operands go through variables so that the compiler cannot fold them and has to
            // emit the instruction under test.
            Operand x = localVariable(ta, static_cast<std::int16_t>(addTempLocal(c, ta)));
            Operand y = localVariable(tb, static_cast<std::int16_t>(addTempLocal(c, tb)));
            ASSERT_EQ(compileAssignment(c, x, t.a), 0);
            ASSERT_EQ(compileAssignment(c, y, t.b), 0);
            Operand result;
            ASSERT_EQ(compileBinaryOperator(c, t.op, result, x, y), 0) << t.text;
            // The result type is known once the operator is compiled. It selects the type of the
            // module variable, so storeValue has nothing to convert, and tells readAs afterwards
            // how to read the bytes.
            resultType = valueTypeOf(result.typeWord);
            storeValue(c, moduleVariable(resultType, 0x8000), result);
        });
        // A case that fails in folding must compile without complaint on variables and then fail
        // when run, with the matching error. There is no value to compare, so the loop goes on.
        if (foldResult != 0) {
            EXPECT_EQ(run.error, runtimeErrorOf(message)) << t.text;
            continue;
        }
        ASSERT_EQ(run.error, 0u) << t.text;
        // Compared separately because the next check would miss a difference: an Integer 5 and a
        // Long 5 both read as 5.0.
        EXPECT_EQ(valueTypeOf(folded.typeWord), resultType) << t.text;
        EXPECT_EQ(readAs(resultType, run.data), constantValue(folded)) << t.text;
    }
}

// Conversions of stored values agree with those of constants.
TEST(CompileAndRun, ConversionsAgree)
{
    // 2.5 and 3.5 lie halfway between integers: rounding to even gives 2 and 4, rounding away from
    // zero 3 and 4, so 2.5 exposes differing rules. 16777217 is 2^24 + 1, which a Single cannot
    // hold exactly. 1E10 and 40000 exceed an Integer, and 1E300 exceeds a Single.
    const struct {
        Operand from;
        std::uint16_t to;
    } cases[] = {
        {D(2.5), VT_INTEGER},     {D(3.5), VT_INTEGER},   {D(-2.5), VT_LONG},    {S(0.1f), VT_DOUBLE},
        {L(16777217), VT_SINGLE}, {I(-5), VT_DOUBLE},     {D(1e10), VT_INTEGER}, {L(40000), VT_INTEGER},
        {D(1e300), VT_SINGLE},    {S(-1.5f), VT_INTEGER},
    };
    for (const auto& t : cases) {
        // A copy, because convertConstant changes its operand in place and the run still needs the
        // original value and type.
        Operand folded = t.from;
        int converts = convertConstant(folded, t.to);
        RunResult run = compileAndRun([&](CodegenContext& f) {
            CompilerContext& c = f.ctx();
            const std::uint16_t from = valueTypeOf(t.from.typeWord);
            Operand x = localVariable(from, static_cast<std::int16_t>(addTempLocal(c, from)));
            ASSERT_EQ(compileAssignment(c, x, t.from), 0);
            // The conversion under test happens in this assignment: x has the source type and the
            // module variable the target type.
            ASSERT_EQ(compileAssignment(c, moduleVariable(t.to, 0x8000), x), 0);
        });
        if (converts != 0) {
            // A failed conversion in this table is a value out of range, so the run must stop with
            // overflow, error 6.
            EXPECT_EQ(run.error, 6u) << constantValue(t.from) << " to " << t.to;
            continue;
        }
        ASSERT_EQ(run.error, 0u);
        EXPECT_EQ(readAs(t.to, run.data), constantValue(folded)) << constantValue(t.from) << " to " << t.to;
    }
}

TEST(CompileAndRun, StringsAreJoinedComparedAndOwned)
{
    RunResult run = compileAndRun([&](CodegenContext& f) {
        CompilerContext& c = f.ctx();
        Operand s = localVariable(VT_STRING, static_cast<std::int16_t>(addLocal(c, f.name("s$"), 0)));
        Operand t = localVariable(VT_STRING, static_cast<std::int16_t>(addLocal(c, f.name("t$"), 0)));
        ASSERT_EQ(compileAssignment(c, s, stringConstant(addStringConstant(c, 0, "ab"))), 0);
        // s$ = s$ & "c", then t$ = s$ (a copy), then s$ = s$ (itself).
        Operand joined;
        // Builds "abc" as an intermediate result. The assignment after it stores that in s$, whose
        // old value "ab" was an operand of the join.
        ASSERT_EQ(compileBinaryOperator(c, '&', joined, s, stringConstant(addStringConstant(c, 0, "c"))), 0);
        ASSERT_EQ(compileAssignment(c, s, joined), 0);
        ASSERT_EQ(compileAssignment(c, t, s), 0);
        ASSERT_EQ(compileAssignment(c, s, s), 0);
        Operand equal;
        ASSERT_EQ(compileBinaryOperator(c, '=', equal, t, stringConstant(addStringConstant(c, 0, "abc"))), 0);
        ASSERT_EQ(compileAssignment(c, moduleVariable(VT_INTEGER, 0x8000), equal), 0);
        // Checks s$ after it was assigned to itself. Had that assignment freed the old string
        // before copying it, s$ would no longer equal t$.
        Operand same;
        ASSERT_EQ(compileBinaryOperator(c, '=', same, s, t), 0);
        ASSERT_EQ(compileAssignment(c, moduleVariable(VT_INTEGER, 0x8002), same), 0);
        // The strings the procedure holds are freed at its end.
        emitOp(c, pcode::OP_FREE_STR_L, s.value.words[0]);
        emitOp(c, pcode::OP_FREE_STR_L, t.value.words[0]);
    });
    ASSERT_EQ(run.error, 0u);
    // A true comparison is -1 in Basic, not 1.
    EXPECT_EQ(readAs(VT_INTEGER, run.data), -1);
    EXPECT_EQ(readAs(VT_INTEGER, run.data + 2), -1);
}

TEST(CompileAndRun, UnaryOperatorsAgree)
{
    // 70000 does not fit an Integer, so those rows exercise the Long forms. Not flips the bits, so
    // Not 5 is -6. The fractional operands of Not also test that both sides round alike before
    // they do so.
    const struct {
        OperatorToken op;
        Operand value;
    } cases[] = {
        {'-', I(5)},    {TOK_NOT, I(5)}, {'-', L(70000)},   {TOK_NOT, L(70000)},
        {'-', S(2.5f)}, {'-', D(2.5)},   {TOK_NOT, D(2.7)}, {TOK_NOT, S(-1.5f)},
    };
    for (const auto& t : cases) {
        CodegenContext folding;
        Operand folded;
        ASSERT_EQ(compileUnaryOperator(folding.ctx(), t.op, folded, t.value), 0);
        std::uint16_t resultType = 0;
        RunResult run = compileAndRun([&](CodegenContext& f) {
            CompilerContext& c = f.ctx();
            const std::uint16_t type = valueTypeOf(t.value.typeWord);
            Operand x = localVariable(type, static_cast<std::int16_t>(addTempLocal(c, type)));
            ASSERT_EQ(compileAssignment(c, x, t.value), 0);
            Operand result;
            ASSERT_EQ(compileUnaryOperator(c, t.op, result, x), 0);
            // Taken from the result and not from the operand, since an operator may deliver
            // another type than it was given.
            resultType = valueTypeOf(result.typeWord);
            storeValue(c, moduleVariable(resultType, 0x8000), result);
        });
        ASSERT_EQ(run.error, 0u);
        EXPECT_EQ(valueTypeOf(folded.typeWord), resultType);
        EXPECT_EQ(readAs(resultType, run.data), constantValue(folded)) << constantValue(t.value);
    }
}

// A call of a script procedure: the arguments stored and pushed as argument
// passing does, read in the callee through its parameters.
TEST(CompileAndRun, ArgumentsReachTheCalledProcedure)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // Stands for the entry of "later", which is compiled after Main. The call refers to it now,
    // and runModule resolves it.
    std::uint16_t entry = newLabel(c);
    pcode::ProcedureRecord main = compileProcedure(f, "Main", [&](CodegenContext&) {
        Operand d = localVariable(VT_DOUBLE, static_cast<std::int16_t>(addLocal(c, f.name("d#"), 0)));
        ASSERT_EQ(compileAssignment(c, d, doubleConstant(1.25)), 0);
        // later "hi", 7, d#  (a procedure not yet defined takes every
        // argument by reference)
        ASSERT_NE(beginCallCheck(c, PROTO_FORWARD_SUB, f.name("later"), entry, false), nullptr);
        pushConstruct(c, CONSTRUCT_CALL);
        // The node collects what passArgument finds out: the bytes needed and the strings copied.
        // It belongs to the construct, so it must not be used after popConstruct.
        CallNode& node = *topConstruct(c)->call;
        node.calleeKind = PROTO_FORWARD_SUB;
        // The size of the argument area is not known until the arguments have been passed; it is
        // patched in from the node after the call is emitted.
        std::uint16_t begin = emitOp(c, pcode::OP_BEGIN_ARGS, 0);
        std::vector<Operand> args = {stringConstant(addStringConstant(c, 0, "hi")), integerConstant(7), d};
        for (Operand& a : args) ASSERT_EQ(passArgument(c, a), 0);
        // passArgument has updated each operand to where its value now stands. The addresses are
        // pushed last to first, so the first argument ends up lowest: the callee finds "hi" at 10,
        // 7 at 12 and d# at 14.
        for (auto a = args.rbegin(); a != args.rend(); ++a) pushArgumentAddress(c, *a);
        std::uint16_t call = emitOp(c, pcode::OP_CALL, 0);
        addLabelRef(c, operandOffset(call, 0), entry);
        patchWord(c, operandOffset(begin, 0), node.argumentBytes);
        // The copies must live until the callee has returned, and they are freed before
        // OP_END_ARGS ends the argument area that holds their slots.
        for (std::uint16_t slot : node.stringCopies) emitOp(c, pcode::OP_FREE_STR_P, slot);
        emitOp(c, pcode::OP_END_ARGS);
        popConstruct(c);
        endCallCheck(c, 0, 0);
        // The callee doubled d# through its reference.
        ASSERT_EQ(compileAssignment(c, moduleVariable(VT_DOUBLE, 0x8008), d), 0);
    });
    // Main is complete, so the current offset is exactly where compileProcedure starts "later".
    // Emitting anything in between would send the call to the wrong place.
    defineLabel(c, codeOffset(c), entry);
    pcode::ProcedureRecord later = compileProcedure(f, "later", [&](CodegenContext&) {
        // Each of these frame positions holds the address of an argument, not its value, so reads
        // and writes go through to the caller's variable.
        Operand s = indirectVariable(VT_STRING, 10);
        Operand n = indirectVariable(VT_INTEGER, 12);
        Operand d = indirectVariable(VT_DOUBLE, 14);
        Operand same;
        ASSERT_EQ(compileBinaryOperator(c, '=', same, s, stringConstant(addStringConstant(c, 0, "hi"))), 0);
        ASSERT_EQ(compileAssignment(c, moduleVariable(VT_INTEGER, 0x8000), same), 0);
        ASSERT_EQ(compileAssignment(c, moduleVariable(VT_INTEGER, 0x8002), n), 0);
        Operand twice;
        ASSERT_EQ(compileBinaryOperator(c, '*', twice, d, integerConstant(2)), 0);
        // Writes 1.25 * 2 back through the reference. Main then copies its own d# to byte 8, so
        // 2.5 there shows that the caller's variable itself was changed.
        ASSERT_EQ(compileAssignment(c, d, twice), 0);
    });
    RunResult run = runModule(f, {main, later});
    ASSERT_EQ(run.error, 0u);
    EXPECT_EQ(readAs(VT_INTEGER, run.data), -1);
    EXPECT_EQ(readAs(VT_INTEGER, run.data + 2), 7);
    EXPECT_EQ(readAs(VT_DOUBLE, run.data + 8), 2.5);
}

}  // namespace
}  // namespace compiler
