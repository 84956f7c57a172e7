/*
 * Checks the code generated for passing an argument in a call, by comparing the listed
 * instructions and the slots noted in the call node with expected ones. SetUp loads a small table
 * of routines and a class and defines two script procedures, so that calls meet known parameter
 * types. A test opens a call with begin, hands operands to pass or refused, and must pop the
 * construct and end the call check before it begins another call. Argument slots are taken
 * downwards from P-2, and the node records them as 16-bit words, so P-2 appears as 0xFFFE and P-4
 * as 0xFFFC.
 */
#include "script/compiler/arguments.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "extension_table_builder.h"
#include "script/compiler/array_bounds.h"
#include "script/compiler/call_check.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/operands.h"
#include "script/compiler/symbol_set.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/type_defs.h"

namespace compiler {
namespace {

using builtins::Class;
using builtins::Member;
using builtins::Routine;
using builtins::ST;
using test::CodegenContext;
using test::TableBuilder;
using Code = std::vector<std::string>;

struct Arguments : ::testing::Test {
    CodegenContext f;
    // Refers into f, so it has to stay declared after it: members are initialised in order of
    // declaration.
    CompilerContext& c = f.ctx();
    std::uint16_t window = 0;

    void SetUp() override
    {
        // The two numbers before the parameter list are the least and the greatest argument count.
        // Part accepts two or three, which the test of missing arguments depends on.
        static constexpr Routine rows[] = {
            {"TakeDouble", ST, 0, 1, "", 1, 1, "D"},     {"TakeInts", ST, 0, 2, "", 1, 1, "I()"},
            {"TakeInt", ST, 0, 3, "", 1, 1, "I"},        {"Show", ST, 0, 4, "", 1, 1, "O(Window)"},
            {"Part", ST, 0, 5, "", 2, 3, "S, I, I"},     {"Arrays", ST, 0, 9, "", 1, 2, "I(), I"},
            {"TakeAnyArray", ST, 0, 6, "", 1, 1, "V()"},
        };
        static constexpr Member members[] = {{"Move", MEMBER_METHOD, 1, "", 1, 1, "O(Window)"}};
        TableBuilder t;
        t.routines(rows).classSection(Class{"Window", 7, "", members});
        // A routine with a parameter of the `any` keyword.
        t.word(1).word(1).name("Examine").word(8).word(1).word(1).word(VT_ANY).end();
        t.end();
        ASSERT_TRUE(loadExtensionTable(c, "Host", t.data(), t.size()));
        // This is the id of the class's name, which operands carry as their type. It differs from
        // the class number 7 of the table, which is what the generated object instructions
        // contain.
        window = nameIdOf(f.name("Window"));
        // Script procedures: p(ByVal s As String) and q(s As String).
        define("p", VT_STRING | TW_BYVAL);
        define("q", VT_STRING | TW_BYREF);
    }

    // Defines a script procedure with one parameter. It runs a call check as a definition, the
    // last argument being true, and keeps the resulting prototype, so later calls are checked
    // against it.
    void define(const char* name, std::uint16_t param)
    {
        beginCallCheck(c, PROTO_SCRIPT_SUB, f.name(name), CODE_START, true);
        addArgumentType(c, param, 0);
        keepCallPrototype(c, *endCallCheck(c, 0, 0));
    }

    CallNode& begin(std::uint16_t kind, const char* name)
    {
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a reference.
        EXPECT_NE(beginCallCheck(c, kind, f.name(name), 0, false), nullptr);
        pushConstruct(c, CONSTRUCT_CALL);
        // The node belongs to the construct just pushed, so the returned reference must not be
        // used after popConstruct.
        CallNode& node = *topConstruct(c)->call;
        node.calleeKind = kind;
        return node;
    }

    // Passes the argument and pushes its address: the code of both.
    Code pass(Operand a, int* pushed = nullptr)
    {
        // Remembers where the code stood, so that the listing covers this argument alone and not
        // the ones before it.
        std::uint16_t before = codeOffset(c);
        EXPECT_EQ(passArgument(c, a), 0) << c.messages.lastMessage;
        // The same operand goes through both steps, because the push has to address the place
        // where passArgument left the value: a slot such as P-2, or the variable itself.
        int words = pushArgumentAddress(c, a);
        if (pushed != nullptr) *pushed = words;
        return f.code(before);
    }
    std::uint16_t refused(Operand a)
    {
        EXPECT_EQ(passArgument(c, a), 1);
        return c.messages.lastMessage;
    }
};

TEST_F(Arguments, ByValueStringsAreCopiedByReferenceOnesAreNot)
{
    // p takes its string by value: the variable's handle is loaded, the string copied, and the
    // copy put in slot P-2, whose address is pushed. The node lists the slot in stringCopies, and
    // the one slot accounts for its 2 argument bytes.
    CallNode& node = begin(PROTO_SCRIPT_SUB, "p");
    EXPECT_EQ(pass(localVariable(VT_STRING, -4)),
              (Code{"OP_LOADL0_I L-4", "OP_COPY_STR r0", "OP_STOREP_I P-2, r0", "OP_PUSH_ADDR_P P-2"}));
    EXPECT_EQ(node.stringCopies, std::vector<std::uint16_t>{0xFFFE});
    EXPECT_EQ(node.argumentBytes, 2);
    EXPECT_EQ(currentCallCheck(c)->record.get(PR_PARAMETERS), VT_STRING | TW_BYVAL);

    popConstruct(c);
    endCallCheck(c, 0, 0);
    // q takes its string by reference, so the variable's own address is pushed; there is no slot,
    // no copy and no register left in use.
    CallNode& byRef = begin(PROTO_SCRIPT_SUB, "q");
    EXPECT_EQ(pass(localVariable(VT_STRING, -4)), Code{"OP_PUSH_ADDR_L L-4"});
    EXPECT_EQ(byRef.argumentBytes, 0);
    EXPECT_TRUE(byRef.stringCopies.empty());
    EXPECT_EQ(tempMask(c), 0);
}

TEST_F(Arguments, StringsForScriptProceduresAreFreedAfterTheCall)
{
    CallNode& node = begin(PROTO_FORWARD_SUB, "later");
    std::uint16_t literal = addStringConstant(c, CONSTANT_UNNAMED, "abc");
    EXPECT_EQ(pass(stringConstant(literal)), (Code{"OP_STOREPI_I P-2, 18", "OP_PUSH_ADDR_P P-2"}));
    // Bit n of the mask marks register n as taken, and a register operand is numbered in steps of
    // 16. 0x0002 and 16 both mean r1, and 0x0004 and 32 below mean r2.
    setTempMask(c, 0x0002);
    EXPECT_EQ(pass(registerValue(VT_STRING, 16)), (Code{"OP_STOREP_I P-4, r1", "OP_PUSH_ADDR_P P-4"}));
    setTempMask(c, 0x0004);
    EXPECT_EQ(pass(registerValue(VT_STRING | TW_ARRAY, 32)), (Code{"OP_STOREP_I P-6, r2", "OP_PUSH_ADDR_P P-6"}));
    // Only the two strings are listed; the string array in P-6 is left out, although it has a slot
    // as well.
    EXPECT_EQ(node.stringCopies, (std::vector<std::uint16_t>{0xFFFE, 0xFFFC}));
    // Every argument of a procedure not yet defined is passed by reference.
    EXPECT_EQ(currentCallCheck(c)->record.get(PR_PARAMETERS), VT_STRING | TW_BYREF);
}

TEST_F(Arguments, ValuesAreConvertedToTheParameterType)
{
    begin(PROTO_STATEMENT, "TakeDouble");
    // The constant is converted while compiling, so a single instruction stores 5 as a Double. It
    // takes eight bytes, hence slot P-8.
    EXPECT_EQ(pass(integerConstant(5)), (Code{"OP_STOREI_FRAME_D params, -8, 5", "OP_PUSH_ADDR_P P-8"}));
    // The check records the parameter's type, not the Integer that was written in the call.
    EXPECT_EQ(currentCallCheck(c)->record.get(PR_PARAMETERS), VT_DOUBLE);
    popConstruct(c);
    endCallCheck(c, 0, 0);
    begin(PROTO_STATEMENT, "TakeInt");
    // A variable of another type is converted and passed as a value.
    EXPECT_EQ(pass(localVariable(VT_LONG, -8)),
              (Code{"OP_LOADL_L r0, L-8", "OP_CVT_L_I r0", "OP_STOREP_I P-2, r0", "OP_PUSH_ADDR_P P-2"}));
}

TEST_F(Arguments, ElementsPassedByReferenceAreCopiedBack)
{
    CallNode& node = begin(PROTO_FORWARD_SUB, "later");
    // 0x0006 marks r1 and r2 as taken; they hold the array handle and the element offset.
    setTempMask(c, 0x0006);
    // Handle and offset are saved in P-2 and P-4 before the element is loaded, because copying the
    // value back after the call needs them and the registers do not last that long. The callee
    // gets the address of the value in P-6, not of the element.
    EXPECT_EQ(pass(arrayElement(VT_INTEGER, 16, 32)),
              (Code{"OP_STOREP_I P-2, r1", "OP_STOREP_I P-4, r2", "OP_LOAD_ELEM r0, r1, r2, 2", "OP_STOREP_I P-6, r0",
                    "OP_PUSH_ADDR_P P-6"}));
    ASSERT_EQ(node.writeBacks.size(), 1u);
    const ElementWriteBack& w = node.writeBacks[0];
    EXPECT_EQ(w.handleSlot, 0xFFFE);
    EXPECT_EQ(w.offsetSlot, 0xFFFC);
    EXPECT_EQ(w.valueSlot, 0xFFFA);
    EXPECT_EQ(w.type, VT_INTEGER);
    // Both registers have been given up once their contents are in slots.
    EXPECT_EQ(tempMask(c), 0);
    // By value an element is only loaded.
    popConstruct(c);
    endCallCheck(c, 0, 0);
    // Here no handle or offset is saved, so the first slot goes to the value itself: eight bytes
    // at P-8.
    CallNode& plain = begin(PROTO_STATEMENT, "TakeDouble");
    setTempMask(c, 0x0006);
    EXPECT_EQ(pass(arrayElement(VT_DOUBLE, 16, 32)),
              (Code{"OP_LOAD_ELEM r0, r1, r2, 8", "OP_STORE_FRAME_D params, -8, r0", "OP_PUSH_ADDR_P P-8"}));
    EXPECT_TRUE(plain.writeBacks.empty());
}

TEST_F(Arguments, ArraysMustMeetArrayParameters)
{
    begin(PROTO_STATEMENT, "TakeInts");
    // A refused argument does not count as passed. TakeInts has one parameter, yet after two
    // refusals the third operand is still checked against it and accepted.
    EXPECT_EQ(refused(localVariable(VT_LONG | TW_ARRAY, -2)), MSG_ARRAY_PARAMETER_MISMATCH);
    EXPECT_EQ(refused(localVariable(VT_INTEGER, -4)), MSG_ARRAY_PARAMETER_EXPECTED);
    EXPECT_EQ(pass(localVariable(VT_INTEGER | TW_ARRAY, -2)), Code{"OP_PUSH_ADDR_L L-2"});
    popConstruct(c);
    endCallCheck(c, 0, 0);
    begin(PROTO_STATEMENT, "TakeInt");
    EXPECT_EQ(refused(localVariable(VT_INTEGER | TW_ARRAY, -2)), MSG_ARRAY_PARAMETER_UNEXPECTED);
    popConstruct(c);
    endCallCheck(c, 0, 0);
    begin(PROTO_STATEMENT, "TakeAnyArray");
    // V() takes an array of any element type, so a string array passes here, while I() above
    // refuses one of Long.
    EXPECT_EQ(pass(localVariable(VT_STRING | TW_ARRAY, -2)), Code{"OP_PUSH_ADDR_L L-2"});
    popConstruct(c);
    endCallCheck(c, 0, 0);
    begin(PROTO_STATEMENT, "TakeInt");
    EXPECT_EQ(refused(localVariable(VT_STRING, -2)), MSG_ARGUMENT_MISMATCH);
    // The message names the routine and the position of the argument, counted from 1.
    EXPECT_EQ(f.lastText(), "TakeInt 1");
}

TEST_F(Arguments, ObjectsGetAReferenceForTheCallOutsideMemberCalls)
{
    CallNode& node = begin(PROTO_STATEMENT, "Show");
    // The reference is taken on a copy of the object in P-4, and that slot is listed in
    // objectCopies. The call itself still gets the address of the variable, L-4.
    EXPECT_EQ(pass(localVariable(VT_OBJECT, -4, window)),
              (Code{"OP_LOADL_L r0, L-4", "OP_STOREP_L P-4, r0", "OP_OBJ_ADDREF_R r0, 0, 7", "OP_PUSH_ADDR_L L-4"}));
    ASSERT_EQ(node.objectCopies.size(), 1u);
    EXPECT_EQ(node.objectCopies[0].slot, 0xFFFC);
    EXPECT_EQ(node.objectCopies[0].classId, window);
    popConstruct(c);
    endCallCheck(c, 0, 0);
    // The object of a member call is its first argument; the arguments after
    // it get no second reference.
    CallNode& member = begin(PROTO_METHOD, "Move");
    pass(localVariable(VT_OBJECT, -8, window));
    // The count is taken after the object of the call has been passed, so the comparison below
    // covers only the argument that follows it.
    std::size_t copies = member.objectCopies.size();
    EXPECT_EQ(pass(localVariable(VT_OBJECT, -4, window)), Code{"OP_PUSH_ADDR_L L-4"});
    EXPECT_EQ(member.objectCopies.size(), copies);
}

TEST_F(Arguments, MissingArgumentsAreZerosOfTheirType)
{
    begin(PROTO_STATEMENT, "Part");
    Operand missing;
    // Position 1 lies below the minimum count of 2, so it has to be given.
    EXPECT_EQ(passMissingArgument(c, missing), MISSING_NOT_OPTIONAL);
    pass(localVariable(VT_STRING, -4));
    // Positions count from 1: the one of the minimum count may be skipped,
    // as in mid$(s$, , 3).
    std::uint16_t before = codeOffset(c);
    // Position 2 equals the minimum count and may be left out: an Integer zero is made up in P-2,
    // and the operand then stands for that slot and is pushed like any other.
    ASSERT_EQ(passMissingArgument(c, missing), MISSING_PASSED);
    pushArgumentAddress(c, missing);
    EXPECT_EQ(f.code(before), (Code{"OP_CLEARP_I P-2", "OP_PUSH_ADDR_P P-2"}));
    // Position 3 is past the minimum count and is refused, although the routine can be called
    // without it.
    EXPECT_EQ(passMissingArgument(c, missing), MISSING_NOT_OPTIONAL);
    popConstruct(c);
    endCallCheck(c, 0, 0);
    // An array cannot be made up.
    begin(PROTO_STATEMENT, "Arrays");
    // Position 1 equals the minimum count of this routine, so only the array type of the parameter
    // stands against leaving it out.
    EXPECT_EQ(passMissingArgument(c, missing), MISSING_NOT_OPTIONAL);
}

TEST_F(Arguments, TypeDescriptorsForAnyParametersAndLateCalls)
{
    begin(PROTO_STATEMENT, "Examine");
    int pushed = 0;
    EXPECT_EQ(pass(localVariable(VT_OBJECT, -4, window), &pushed),
              (Code{"OP_LOADL_L r0, L-4", "OP_STOREP_L P-4, r0", "OP_OBJ_ADDREF_R r0, 0, 7", "OP_PUSH_ADDR_L L-4",
                    "OP_PUSH_IMM2 17, 1"}));
    // Three words: the address and the two descriptor words an object needs. A Long below needs
    // one descriptor word, which makes two.
    EXPECT_EQ(pushed, 3);
    popConstruct(c);
    endCallCheck(c, 0, 0);
    CallNode& late = begin(PROTO_FORWARD_SUB, "dynamic");
    // Marks a call whose parameter types are unknown, so a type descriptor is pushed with each
    // argument, as for an `any` parameter.
    late.generic = true;
    EXPECT_EQ(pass(longConstant(3), &pushed), (Code{"OP_STOREPI_L P-4, 3", "OP_PUSH_ADDR_P P-4",
                                                    "OP_PUSH_IMM " + std::to_string(typeDescriptor(VT_LONG))}));
    EXPECT_EQ(pushed, 2);
    // A descriptor is a reduced type word, doubled, plus one: 0x4101 gives 0x8203.
    EXPECT_EQ(typeDescriptor(VT_INTEGER | TW_ARRAY | TW_BYVAL | TW_MEMORY), (0x4101 * 2 + 1));
}

TEST_F(Arguments, FixedArraysArePassedAsRunTimeDescriptors)
{
    BoundsList bounds;
    appendBoundsDimension(c, bounds, 1, 4);
    std::uint16_t boundsId = addArrayBounds(c, VT_INTEGER, 0, 2, bounds).boundsId;
    Operand fixed = localVariable(VT_INTEGER | TW_ARRAY | TW_FIXED_ARRAY, -10);
    // The operand finds its bounds through this word, so the bounds have to be added before the
    // operand can be passed.
    fixed.value.words[2] = boundsId;
    CallNode& node = begin(PROTO_STATEMENT, "TakeInts");
    Code code = pass(fixed);
    // Stops the test when the count is wrong, because the lines below index the list directly.
    ASSERT_EQ(code.size(), 3u);
    // Only the start of the line is compared, since the number after "template:" is not fixed by
    // this test. rfind with position 0 matches at the beginning or not at all.
    EXPECT_EQ(code[0].rfind("OP_ARRAY_DESC_L r0, L-10, template:", 0), 0u) << code[0];
    EXPECT_EQ(code[1], "OP_STOREP_I P-2, r0");
    EXPECT_EQ(code[2], "OP_PUSH_ADDR_P P-2");
    EXPECT_EQ(node.arrayCopies, std::vector<std::uint16_t>{0xFFFE});
}

}  // namespace
}  // namespace compiler
