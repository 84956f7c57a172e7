/*
 * Compiles single assignments and compares the listing of the emitted p-code with the expected
 * instructions, for numbers, strings, objects and user types held in locals, module variables,
 * references and array elements. SetUp defines the classes and the user type that operands name by
 * id. A test usually goes through assign, which expects success and returns the new code, or
 * refused, which expects failure and returns the message number. Operands that sit in registers
 * need their bits set in the temporary mask before the call, and assign checks that the mask is
 * empty afterwards. Operands give a register as sixteen times its number.
 */
#include "script/compiler/stores.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "script/compiler/arguments.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/operands.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/type_defs.h"

namespace compiler {
namespace {

using test::CodegenContext;

struct Stores : ::testing::Test {
    CodegenContext f;
    // f has to be declared before c: members are initialised in declaration order, and c is bound
    // to the context inside f.
    CompilerContext& c = f.ctx();
    std::uint16_t hostClass = 0, builtinClass = 0, otherClass = 0, pairType = 0;

    // Window and Door belong to the same module, Host, so a mismatch between them rests on the
    // class alone. Timer has no module and appears in listings as builtin#300, while Window
    // appears as 0, 42. A definition is ended before the next one begins.
    void SetUp() override
    {
        hostClass = nameIdOf(f.name("Window"));
        beginTypeDef(c, TYPEDEF_CLASS, hostClass, nameIdOf(f.name("Host")), 42);
        endTypeDef(c);
        builtinClass = nameIdOf(f.name("Timer"));
        beginTypeDef(c, TYPEDEF_CLASS, builtinClass, 0, 300);
        endTypeDef(c);
        otherClass = nameIdOf(f.name("Door"));
        beginTypeDef(c, TYPEDEF_CLASS, otherClass, nameIdOf(f.name("Host")), 43);
        endTypeDef(c);
        pairType = nameIdOf(f.name("Pair"));
        beginTypeDef(c, TYPEDEF_USER, pairType, 0, 0);
        addTypeMember(c, VT_INTEGER, nameIdOf(f.name("a")), 0);
        endTypeDef(c);
    }

    // The code offset is taken first so that the listing holds this assignment alone, even when a
    // test makes several. The empty mask afterwards shows that registers passed in through the
    // operands were given up along with those taken on the way; a leak would also shift the
    // registers of later expectations.
    std::vector<std::string> assign(Operand d, Operand v, bool set = false)
    {
        c.setStatement = set;
        std::uint16_t before = codeOffset(c);
        EXPECT_EQ(compileAssignment(c, d, v), 0) << c.messages.lastMessage;
        EXPECT_EQ(tempMask(c), 0);
        return f.code(before);
    }
    std::uint16_t refused(Operand d, Operand v, bool set = false)
    {
        c.setStatement = set;
        // A message left by an earlier refusal must not pass for the one expected now.
        c.messages.lastMessage = 0;
        EXPECT_EQ(compileAssignment(c, d, v), 1);
        return c.messages.lastMessage;
    }
    // Constants pile up in the data area, so a handle in a listing depends on the texts added
    // before it in the same test: "x" is at 18, "private" follows at 22 and "public" at 32. Adding
    // or moving a text changes the later handles.
    Operand text(const char* s) { return stringConstant(addStringConstant(c, CONSTANT_UNNAMED, s)); }
};

using Code = std::vector<std::string>;

TEST_F(Stores, NumbersIntoEveryStorageClass)
{
    // Constants are converted at compile time: 3.7 is rounded to 4 and stored as an immediate,
    // with no conversion instruction.
    EXPECT_EQ(assign(localVariable(VT_INTEGER, -4), doubleConstant(3.7)), Code{"OP_STORELI_I L-4, 4"});
    EXPECT_EQ(assign(localVariable(VT_LONG, -8), integerConstant(-1)), Code{"OP_STORELI_L L-8, -1"});
    // The immediate for a Single is its bit pattern read as a Long: 1.0 is 0x3F800000, which is
    // 1065353216.
    EXPECT_EQ(assign(localVariable(VT_SINGLE, -8), integerConstant(1)), Code{"OP_STORELI_L L-8, 1065353216"});
    EXPECT_EQ(assign(localVariable(VT_DOUBLE, -16), integerConstant(2)), Code{"OP_STOREI_FRAME_D locals, -16, 2"});
    // A variable has to be converted at run time, and an Integer reaches Double by way of Long.
    EXPECT_EQ(assign(localVariable(VT_DOUBLE, -16), localVariable(VT_INTEGER, -4)),
              (Code{"OP_LOADL0_I L-4", "OP_CVT_I_L r0", "OP_CVT_L_D r0", "OP_STORE_FRAME_D locals, -16, r0"}));
    // The top bit of a module offset selects the private area, so 0x8004 is private:4. The 0x4000
    // used further down selects the public one.
    EXPECT_EQ(assign(moduleVariable(VT_LONG, 0x8004), localVariable(VT_INTEGER, -4)),
              (Code{"OP_LOADL0_I L-4", "OP_CVT_I_L r0", "OP_STORE_MEM private:4, r0, 4"}));
    EXPECT_EQ(assign(indirectVariable(VT_INTEGER, 10), integerConstant(5)),
              (Code{"OP_LOADI0_I 5", "OP_LOADL_I r1, L+10", "OP_STOREREF_I r1, r0"}));
    // The slot at L+12 holds a reference, and the 8 is added to it in r1 before the store goes
    // through it.
    EXPECT_EQ(
        assign(indirectVariable(VT_DOUBLE, 12, 8), localVariable(VT_DOUBLE, -16)),
        (Code{"OP_LOADREF_D r0, locals, -16", "OP_LOADL_I r1, L+12", "OP_ADDI_I r1, 8", "OP_STORE_IND r1, r0, 8"}));
    // Bits 7 and 8 mark r7 and r8 as taken, matching the operands 112 = 7 * 16 and 128 = 8 * 16.
    // The value gets r0, the lowest free register.
    setTempMask(c, 0x0180);
    EXPECT_EQ(assign(arrayElement(VT_LONG, 112, 128), integerConstant(9)),
              (Code{"OP_LOADI_L r0, 9", "OP_STORE_ELEM r7, r8, r0, 4"}));
    setTempMask(c, 0x0200);
    EXPECT_EQ(assign(addressInRegister(VT_SINGLE, 144), localVariable(VT_SINGLE, -8)),
              (Code{"OP_LOADL_L r0, L-8", "OP_STORE_IND r9, r0, 4"}));
}

TEST_F(Stores, RefusedAssignments)
{
    // 40000 is above 32767, the largest Integer. For a constant this is known at compile time and
    // reported as a type mismatch.
    EXPECT_EQ(refused(localVariable(VT_INTEGER, -4), longConstant(40000)), MSG_ASSIGNMENT_TYPE_MISMATCH);
    EXPECT_EQ(refused(localVariable(VT_INTEGER, -4), text("x")), MSG_ASSIGNMENT_TYPE_MISMATCH);
    EXPECT_EQ(refused(localVariable(VT_INTEGER | TW_ARRAY, -2), localVariable(VT_INTEGER | TW_ARRAY, -4)),
              MSG_WHOLE_ARRAY_ASSIGNMENT);
    EXPECT_EQ(refused(localVariable(VT_DIALOG, -20), localVariable(VT_DIALOG, -40)), MSG_ASSIGN_TO_USER_TYPE);
    // An object variable with a class refuses a plain assignment; one without a class takes it
    // through its default member, as the last test shows.
    EXPECT_EQ(refused(localVariable(VT_OBJECT, -4, hostClass), integerConstant(5)), MSG_USE_SET_FOR_OBJECTS);
    EXPECT_EQ(refused(localVariable(VT_INTEGER, -4), integerConstant(5), true), MSG_SET_FOR_OBJECTS);
    EXPECT_EQ(refused(localVariable(VT_OBJECT, -4, hostClass), localVariable(VT_OBJECT, -8, otherClass), true),
              MSG_ASSIGNMENT_TYPE_MISMATCH);
    // Both sides have the same type, so the refusal comes from Set alone.
    EXPECT_EQ(refused(localVariable(VT_USER_TYPE, -4, pairType), localVariable(VT_USER_TYPE, -8, pairType), true),
              MSG_SET_FOR_OBJECTS);
    // Without Set the type ids are compared, and 999 is not the id of Pair.
    EXPECT_EQ(refused(localVariable(VT_USER_TYPE, -4, pairType), localVariable(VT_USER_TYPE, -8, 999)),
              MSG_ASSIGNMENT_TYPE_MISMATCH);
}

TEST_F(Stores, StringsOwnTheirValues)
{
    // A variable's string is copied before the old one is freed, so that a
    // string assigned to itself survives.
    EXPECT_EQ(assign(localVariable(VT_STRING, -2), localVariable(VT_STRING, -4)),
              (Code{"OP_LOADL0_I L-4", "OP_COPY_STR r0", "OP_FREE_STR_L L-2", "OP_STOREL_I L-2, r0"}));
    EXPECT_EQ(assign(localVariable(VT_STRING, -2), localVariable(VT_STRING, -2)),
              (Code{"OP_LOADL0_I L-2", "OP_COPY_STR r0", "OP_FREE_STR_L L-2", "OP_STOREL_I L-2, r0"}));
    // A fresh temporary is stored as it is, a constant as its data handle.
    setTempMask(c, 0x0002);
    EXPECT_EQ(assign(localVariable(VT_STRING, -2), registerValue(VT_STRING, 16)),
              (Code{"OP_FREE_STR_L L-2", "OP_STOREL_I L-2, r1"}));
    EXPECT_EQ(assign(localVariable(VT_STRING, -2), text("x")), (Code{"OP_FREE_STR_L L-2", "OP_STORELI_I L-2, 18"}));
    // For a variable in memory the old handle is loaded into r1, freed there and then overwritten.
    // A private variable keeps the constant's own handle, 22, without a copy.
    EXPECT_EQ(
        assign(moduleVariable(VT_STRING, 0x8000), text("private")),
        (Code{"OP_LOADI0_I 22", "OP_LOAD_MEM r1, private:0, 2", "OP_FREE_STR_R r1", "OP_STORE_MEM private:0, r0, 2"}));
    // Other scripts read a public variable against their own data areas.
    EXPECT_EQ(assign(moduleVariable(VT_STRING, 0x4000), text("public")),
              (Code{"OP_LOADI0_I 32", "OP_COPY_STR r0", "OP_LOAD_MEM r1, public:0, 2", "OP_FREE_STR_R r1",
                    "OP_STORE_MEM public:0, r0, 2"}));
    // A parameter may refer to a public variable: constants are copied there
    // too.
    EXPECT_EQ(assign(indirectVariable(VT_STRING, 10), text("byref")),
              (Code{"OP_LOADI0_I 42", "OP_COPY_STR r0", "OP_LOADL_I r1, L+10", "OP_LOADREF_I r2, r1",
                    "OP_FREE_STR_R r2", "OP_STOREREF_I r1, r0"}));
    // r4 holds the target's address (64 = 4 * 16) and must last until the final store, so the copy
    // goes to r0 and the old handle to r1.
    setTempMask(c, 0x0010);
    EXPECT_EQ(assign(addressInRegister(VT_STRING, 64), localVariable(VT_STRING, -4)),
              (Code{"OP_LOADL0_I L-4", "OP_COPY_STR r0", "OP_LOAD_IND r1, r4, 2", "OP_FREE_STR_R r1",
                    "OP_STORE_IND r4, r0, 2"}));
    // The element store frees the old string and copies constants itself.
    setTempMask(c, 0x0006);
    EXPECT_EQ(assign(arrayElement(VT_STRING, 16, 32), text("e")),
              (Code{"OP_LOADI0_I 50", "OP_STORE_ELEM_STR r1, r2, r0"}));
}

// Releasing first could destroy an object that is assigned to the variable already holding its
// last reference, which is why the order of the two reference operations matters in these
// listings.
TEST_F(Stores, ObjectsCountTheirReferences)
{
    // The new reference is added before the old one is released.
    EXPECT_EQ(assign(localVariable(VT_OBJECT, -4, hostClass), localVariable(VT_OBJECT, -8, hostClass), true),
              (Code{"OP_LOADL_L r0, L-8", "OP_OBJ_ADDREF_R r0, 0, 42", "OP_OBJ_RELEASE_L L-4, 0, 42",
                    "OP_STOREL_L L-4, r0"}));
    EXPECT_EQ(assign(moduleVariable(VT_OBJECT, 0x8008, builtinClass), localVariable(VT_OBJECT, -8, builtinClass), true),
              (Code{"OP_LOADL_L r0, L-8", "OP_BOBJ_ADDREF_R r0, builtin#300", "OP_LOAD_MEM r1, private:8, 4",
                    "OP_BOBJ_RELEASE_R r1, builtin#300", "OP_STORE_MEM private:8, r0, 4"}));
    // A new object in a register is not referenced twice.
    setTempMask(c, 0x0004);
    // The value is already in r2 (32 = 2 * 16), so the reference to the target goes to r0 and the
    // old object to r1. The reference that came with the register passes to the variable.
    EXPECT_EQ(assign(indirectVariable(VT_OBJECT, 10, 0, hostClass), registerValue(VT_OBJECT, 32, hostClass), true),
              (Code{"OP_LOADL0_I L+10", "OP_LOADREF_L r1, r0", "OP_OBJ_RELEASE_R r1, 0, 42", "OP_STOREREF_L r0, r2"}));
    // Objects without class have operations the interpreter skips.
    setTempMask(c, 0x0006);
    // r1 and r2 are taken by the element operand and are needed again for the store, so the value
    // uses r0 and the old reference r3.
    EXPECT_EQ(assign(arrayElement(VT_OBJECT, 16, 32), localVariable(VT_OBJECT, -8), true),
              (Code{"OP_LOADL_L r0, L-8", "OP_NOCLASS_ADDREF_R r0", "OP_LOAD_ELEM r3, r1, r2, 4",
                    "OP_NOCLASS_RELEASE_R r3", "OP_STORE_ELEM r1, r2, r0, 4"}));
    // A class without number has no reference operations.
    std::uint16_t plain = nameIdOf(f.name("Plain"));
    beginTypeDef(c, TYPEDEF_CLASS, plain, 0, NO_CLASS_NUMBER);
    endTypeDef(c);
    EXPECT_EQ(assign(localVariable(VT_OBJECT, -4, plain), localVariable(VT_OBJECT, -8, plain), true),
              (Code{"OP_LOADL_L r0, L-8", "OP_STOREL_L L-4, r0"}));
}

// Pair is listed as type#0 although SetUp defines three classes before it, so the index is not the
// position among all definitions.
TEST_F(Stores, UserTypesAreCopiedByTheirTypeIndex)
{
    EXPECT_EQ(assign(localVariable(VT_USER_TYPE, -4, pairType), localVariable(VT_USER_TYPE, -8, pairType)),
              (Code{"OP_ADDR_L r0, L-4", "OP_ADDR_L r1, L-8", "OP_COPY_UDT r0, r1, type#0"}));
    // The address of private:16 is loaded as an Integer immediate: 0x8010 read as a signed 16-bit
    // value is -32752.
    EXPECT_EQ(assign(moduleVariable(VT_USER_TYPE, 0x8010, pairType), indirectVariable(VT_USER_TYPE, 10, 0, pairType)),
              (Code{"OP_LOADI0_I -32752", "OP_LOADL_I r1, L+10", "OP_COPY_UDT r0, r1, type#0"}));
    setTempMask(c, 0x0006);
    EXPECT_EQ(assign(localVariable(VT_USER_TYPE, -4, pairType), arrayElement(VT_USER_TYPE, 16, 32, pairType)),
              (Code{"OP_ELEM_TO_L_UDT L-4, r1, r2, type#0"}));
    // Elements are not turned into addresses first. The two registers of an element go straight
    // into the instruction, so a copy between two elements needs four, and 0x001E marks r1 to r4.
    setTempMask(c, 0x001E);
    EXPECT_EQ(assign(arrayElement(VT_USER_TYPE, 16, 32, pairType), arrayElement(VT_USER_TYPE, 48, 64, pairType)),
              (Code{"OP_ELEM_TO_ELEM_UDT r1, r2, r3, r4, type#0"}));
    setTempMask(c, 0x0006);
    EXPECT_EQ(assign(arrayElement(VT_USER_TYPE, 16, 32, pairType), localVariable(VT_USER_TYPE, -8, pairType)),
              (Code{"OP_L_TO_ELEM_UDT r1, r2, L-8, type#0"}));
}

TEST_F(Stores, AnObjectWithoutClassIsAssignedThroughItsDefaultMember)
{
    std::vector<std::string> calls;
    // The two hooks record the calls and keep the construct stack balanced: this one pushes the
    // call and the end hook pops it. Returning 0 means success.
    c.memberCalls.beginMethodCall = [&](CompilerContext& context, NameKey member, bool withResult) {
        calls.push_back("begin " + std::to_string(member) + (withResult ? " with result" : ""));
        pushConstruct(context, CONSTRUCT_CALL);
        return 0;
    };
    c.memberCalls.endMethodCall = [&](CompilerContext& context, std::uint16_t count) {
        calls.push_back("end " + std::to_string(count));
        popConstruct(context);
        return 0;
    };
    Operand target = localVariable(VT_OBJECT, -4);
    // The value travels as an argument by reference: 7 is written to the slot P-2 and the address
    // of that slot is pushed.
    EXPECT_EQ(assign(target, integerConstant(7)), (Code{"OP_STOREPI_I P-2, 7", "OP_PUSH_ADDR_P P-2"}));
    // Member 0 stands for the default member, no result is asked for, and the end hook is told of
    // one argument.
    EXPECT_EQ(calls, (std::vector<std::string>{"begin 0", "end 1"}));
    EXPECT_EQ(topConstruct(c), nullptr);

    // A failure of the call is reported once.
    c.memberCalls.endMethodCall = [&](CompilerContext& context, std::uint16_t) {
        reportError(context, MSG_MEMBER_NOT_FOUND, "");
        return 1;
    };
    // lastMessage alone would not reveal a second report of the same error, so the length of the
    // log is compared too.
    std::size_t sent = f.log.messages.size();
    EXPECT_EQ(refused(target, integerConstant(7)), MSG_MEMBER_NOT_FOUND);
    EXPECT_EQ(f.log.messages.size(), sent + 1);
    // Without the member calls the assignment cannot be made.
    CodegenContext g;
    // target can be used with another context because it was built from a type and an offset
    // alone.
    EXPECT_EQ(compileAssignment(g.ctx(), target, integerConstant(1)), 1);
    EXPECT_EQ(g.ctx().messages.lastMessage, MSG_TOO_MANY_VARIABLES);
}

}  // namespace
}  // namespace compiler
