/*
 * Checks how the compiler's variable tables place names in memory and which declarations they
 * refuse, and also covers temporary registers and the stack of expected types. The variable tests
 * drive a compiler context directly: they set the scope level or the module data area, add
 * declarations, then look the names up again and compare address and type word. The order of
 * declarations matters throughout, because addresses are handed out one after another and depend
 * on the sizes of what came before. Refusals are recognised by their message number, in places
 * together with the return value.
 */
#include "script/compiler/variables.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/call_check.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/default_types.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/symbol_set.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/type_defs.h"
#include "script/pcode/module_format.h"

namespace compiler {
namespace {

using test::CodegenContext;

// gtest builds a new fixture for each test, so declarations do not carry over between tests. f
// must stay declared before c, because c is bound to f's context during construction.
struct Variables : ::testing::Test {
    CodegenContext f;
    CompilerContext& c = f.ctx();

    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
    // failed lookup the test carries on with whatever is in ref, so later comparisons on it may
    // fail as well.
    VariableRef find(const char* name)
    {
        VariableRef ref;
        EXPECT_EQ(findVariable(c, f.name(name), &ref), FOUND) << name;
        return ref;
    }

    // Has to run before addParameter, since the kind decides where parameters start: with kind 2
    // offset 10 holds the result and parameters follow from 12, with kind 1 the first parameter
    // itself gets 10.
    void enterProcedure(int kind)
    {
        c.variables.scopeLevel = 1;
        setParameterBase(c, kind);
    }
};

TEST_F(Variables, FunctionParametersFollowTheResultReference)
{
    enterProcedure(2);
    EXPECT_EQ(addResultVariable(c, f.name("f%"), VT_INTEGER, 0), 0);
    ASSERT_EQ(addParameter(c, f.name("a"), VT_INTEGER | TW_BYREF, 0), 0);
    ASSERT_EQ(addParameter(c, f.name("b"), VT_INTEGER | TW_BYVAL, 0), 0);
    EXPECT_EQ(find("f").address, 10);
    // The result was added as a plain VT_INTEGER; the table adds the memory and indirect marks
    // itself. The name is found without its type character.
    EXPECT_EQ(find("f").typeWord, VT_INTEGER | TW_MEMORY | TW_INDIRECT);
    EXPECT_EQ(find("a").address, 12);
    EXPECT_EQ(find("b").address, 14);
    EXPECT_EQ(find("b").typeWord, VT_INTEGER | TW_BYVAL | TW_MEMORY | TW_INDIRECT);
    // Empties the procedure table so that a and b can be declared again; a name still in it would
    // be refused as a duplicate.
    releaseLocals(c);
    enterProcedure(1);
    ASSERT_EQ(addParameter(c, f.name("a"), VT_INTEGER | TW_BYREF, 0), 0);
    ASSERT_EQ(addParameter(c, f.name("b"), VT_INTEGER | TW_BYREF, 0), 0);
    EXPECT_EQ(find("a").address, 10);
    EXPECT_EQ(find("b").address, 12);
}

TEST_F(Variables, ParametersAreCheckedAndKeepTheirMarks)
{
    enterProcedure(1);
    ASSERT_EQ(addParameter(c, f.name("untyped"), TW_BYREF, 0), 0);
    // Without As clause nor type character a parameter takes any type.
    EXPECT_EQ(find("untyped").typeWord & TYPE_MASK, VT_NONE);
    // No type is passed, so the $ alone makes this a String.
    ASSERT_EQ(addParameter(c, f.name("s$"), TW_BYVAL, 0), 0);
    EXPECT_EQ(find("s").typeWord & TYPE_MASK, VT_STRING);
    EXPECT_EQ(addParameter(c, f.name("untyped"), VT_LONG | TW_BYREF, 0), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_DUPLICATE_PARAMETER);
    EXPECT_EQ(f.lastText(), "untyped");
    // A type character and an explicit type exclude each other on a parameter, so n% with VT_LONG
    // is refused.
    EXPECT_EQ(addParameter(c, f.name("n%"), VT_LONG | TW_BYREF, 0), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_ON_TYPED_PARAMETER);
}

TEST_F(Variables, ParametersAreRecordedInTheProcedureBeingDefined)
{
    enterProcedure(1);
    // The check must be open before the parameters are added, because addParameter also writes
    // them into the procedure being defined. Their type words lie 4 bytes apart in the record,
    // with type characters already resolved: a& is stored as VT_LONG.
    ASSERT_NE(beginCallCheck(c, PROTO_SCRIPT_SUB, f.name("p"), CODE_START, true), nullptr);
    addParameter(c, f.name("a&"), TW_BYREF, 0);
    addParameter(c, f.name("b"), VT_DOUBLE | TW_BYVAL, 0);
    CallCheck* check = currentCallCheck(c);
    EXPECT_EQ(check->arguments(), 2);
    EXPECT_EQ(check->record.get(PR_PARAMETERS), VT_LONG | TW_BYREF);
    EXPECT_EQ(check->record.get(PR_PARAMETERS + 4), VT_DOUBLE | TW_BYVAL);
}

TEST_F(Variables, LocalsLieBelowTheFrameBase)
{
    enterProcedure(1);
    // Offsets are returned as unsigned words, so the cast brings the sign back. The frame starts
    // with 2 bytes in use: the Integer lands at -(2 + 2) = -4, the Double at -(4 + 8) = -12, the
    // array, which takes only 2 bytes here, at -14, and the hidden Double at -(14 + 8) = -22.
    EXPECT_EQ(static_cast<std::int16_t>(addLocal(c, f.name("i"), VT_INTEGER)), -4);
    EXPECT_EQ(static_cast<std::int16_t>(addLocal(c, f.name("d#"), 0)), -12);
    EXPECT_EQ(frameSize(c), 12);
    EXPECT_EQ(static_cast<std::int16_t>(addLocalArray(c, f.name("a"), VT_LONG, 0)), -14);
    EXPECT_EQ(find("a").typeWord, VT_LONG | TW_ARRAY | TW_MEMORY);
    std::uint16_t hidden = addTempLocal(c, VT_DOUBLE);
    EXPECT_EQ(static_cast<std::int16_t>(hidden), -22);
    EXPECT_EQ(frameSize(c), 22);
    // A temporary has no name to look up, so it is released by the offset that addTempLocal
    // returned.
    releaseLocalAt(c, hidden);
    releaseLocals(c);
    EXPECT_EQ(findVariable(c, f.name("i")), NOT_FOUND);
    EXPECT_EQ(frameSize(c), 2);
    // Released rows are taken again, lowest first.
    enterProcedure(1);
    addLocal(c, f.name("again"), VT_INTEGER);
    EXPECT_EQ(find("again").row, 0);
}

TEST_F(Variables, TypeCharactersAndDefaultTypesDecideTheType)
{
    // The type is set first and then applied to a range of letters. The range is given in capitals
    // but also covers the lower-case y below.
    setPendingDefType(c, VT_LONG);
    ASSERT_EQ(setDefType(c, 'A', 'Z'), 0);
    enterProcedure(1);
    EXPECT_EQ(addLocal(c, f.name("s$"), VT_INTEGER), NO_OFFSET);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_NOT_DEFINED_TYPE);
    addLocal(c, f.name("x"), VT_INTEGER);
    addLocal(c, f.name("y"), 0);
    addLocal(c, f.name("z!"), 0);
    EXPECT_EQ(find("x").typeWord & TYPE_MASK, VT_INTEGER);
    EXPECT_EQ(find("y").typeWord & TYPE_MASK, VT_LONG);
    EXPECT_EQ(find("z").typeWord & TYPE_MASK, VT_SINGLE);
    // A name found with another type character than the variable's.
    EXPECT_EQ(findVariable(c, f.name("y%")), FOUND_OTHER_TYPE_CHAR);
    EXPECT_EQ(findVariable(c, f.name("y&")), FOUND);
    // Looks at the name alone: f yields Integer although the default for A to Z is Long at this
    // point.
    EXPECT_EQ(typeOfNameChar(f.name("f")), VT_INTEGER);
    EXPECT_EQ(typeOfNameChar(f.name("f#")), VT_DOUBLE);
}

TEST_F(Variables, ModuleVariablesGetPrivateAndPublicAddresses)
{
    // No data area has been chosen yet, so the declaration has nowhere to go and is refused.
    EXPECT_EQ(addModuleVariable(c, f.name("nowhere"), VT_INTEGER), 1);
    c.variables.area = AREA_PRIVATE;
    ASSERT_EQ(addModuleVariable(c, f.name("i"), VT_INTEGER), 0);
    ASSERT_EQ(addModuleVariable(c, f.name("d"), VT_DOUBLE), 0);
    c.variables.area = AREA_PUBLIC;
    ASSERT_EQ(addModuleVariable(c, f.name("l"), VT_LONG), 0);
    // Each area counts from its own base, private from 0x8000 and public from 0x4000. The 2-byte i
    // puts d at 0x8002, while l starts its area at 0x4000 whatever the private area holds.
    EXPECT_EQ(find("i").address, 0x8000);
    EXPECT_EQ(find("i").typeWord, VT_INTEGER | TW_MEMORY | TW_PRIVATE);
    EXPECT_EQ(find("d").address, 0x8002);
    EXPECT_EQ(find("l").address, 0x4000);
    EXPECT_EQ(find("l").typeWord, VT_LONG | TW_MEMORY | TW_PUBLIC);
    // Locals shadow module variables of the same name.
    enterProcedure(1);
    addLocal(c, f.name("i"), VT_INTEGER);
    EXPECT_TRUE(find("i").inProcedure);
}

TEST_F(Variables, ModuleArraysGetTheirBounds)
{
    c.variables.area = AREA_PRIVATE;
    BoundsList none;
    // An empty bounds list makes the array dynamic. It still takes 2 bytes in the data area, which
    // is why the next array is expected at 0x8002.
    ASSERT_EQ(addModuleArray(c, f.name("dynamic"), VT_INTEGER, 0, none), 0);
    EXPECT_EQ(find("dynamic").boundsId, BOUNDS_DYNAMIC);
    EXPECT_EQ(find("dynamic").typeWord, VT_INTEGER | TW_ARRAY | TW_MEMORY | TW_PRIVATE);
    BoundsList two;
    // The lower bound is passed before the upper one, so this is 1 To 3, while the descriptor read
    // back below is checked by its named fields.
    appendBoundsDimension(c, two, 1, 3);
    appendBoundsDimension(c, two, 0, 5);
    ASSERT_EQ(addModuleArray(c, f.name("fixed"), VT_DOUBLE, 0, two), 0);
    EXPECT_EQ(find("fixed").address, 0x8002);
    std::uint16_t length = 0;
    // Bounds are kept as encoded bytes. Decoding them with the module format's own reader shows
    // that the compiler writes what that reader expects.
    const unsigned char* bytes = findBounds(c, find("fixed").boundsId, &length);
    ASSERT_NE(bytes, nullptr);
    platform::ByteReader in(bytes, length);
    pcode::BoundsDescriptor d = pcode::readBoundsDescriptor(in);
    EXPECT_EQ(d.elementType, VT_DOUBLE);
    EXPECT_EQ(d.elementSize, 8);
    EXPECT_EQ(d.flags, pcode::ARRAY_FIXED);
    ASSERT_EQ(d.bounds.size(), 2u);
    // The last declared dimension comes first.
    EXPECT_EQ(d.bounds[0].upper, 5);
    EXPECT_EQ(d.bounds[0].lower, 0);
    EXPECT_EQ(d.bounds[1].upper, 3);
    EXPECT_EQ(d.bounds[1].lower, 1);
}

TEST_F(Variables, SizesOutsideTheAddressableRangesAreRefused)
{
    c.variables.area = AREA_PRIVATE;
    // 2048 Doubles fill the 16384 bytes of private data exactly.
    for (int i = 0; i < 2048; ++i) {
        std::string name = "v" + std::to_string(i);
        ASSERT_EQ(addModuleVariable(c, f.name(name.c_str()), VT_DOUBLE), 0);
    }
    EXPECT_EQ(f.messageOf([&] { addModuleVariable(c, f.name("oneMore"), VT_INTEGER); }), MSG_TOO_MANY_VARIABLES);

    CodegenContext g;
    // The level is set by hand because enterProcedure works on the fixture's context, not on g.
    // The 2 initial bytes and 2047 Doubles make 16378; one more Double would need 16386 and is
    // refused, leaving the frame size as it was.
    g.ctx().variables.scopeLevel = 1;
    for (int i = 0; i < 2047; ++i) {
        std::string name = "d" + std::to_string(i);
        ASSERT_NE(addLocal(g.ctx(), g.name(name.c_str()), VT_DOUBLE), NO_OFFSET);
    }
    EXPECT_EQ(frameSize(g.ctx()), 2 + 2047 * 8);
    EXPECT_EQ(g.messageOf([&] { addLocal(g.ctx(), g.name("last"), VT_DOUBLE); }), MSG_TOO_MANY_VARIABLES);
    EXPECT_EQ(frameSize(g.ctx()), 2 + 2047 * 8);
}

TEST_F(Variables, FixedBoundsAreCheckedBeforeTheyAreKept)
{
    c.variables.area = AREA_PRIVATE;
    BoundsList reversed;
    // 5 To 1 can be appended to the list; the message is expected only when the array is declared
    // from it.
    appendBoundsDimension(c, reversed, 5, 1);
    EXPECT_EQ(f.messageOf([&] { addModuleArray(c, f.name("r"), VT_INTEGER, 0, reversed); }), MSG_INTEGER_EXPECTED);
    BoundsList huge;
    // 0 To 9999 is 10000 elements of 8 bytes, 80000 bytes in all, more than a 16-bit size could
    // express.
    appendBoundsDimension(c, huge, 0, 9999);
    EXPECT_EQ(f.messageOf([&] { addModuleArray(c, f.name("h"), VT_DOUBLE, 0, huge); }), MSG_TOO_MANY_VARIABLES);
    BoundsList many;
    // Fills the list to its limit with one-element dimensions; the refused extra one must not
    // change the count.
    for (int k = 0; k < MAX_BOUNDS_DIMENSIONS; ++k) appendBoundsDimension(c, many, 0, 0);
    EXPECT_EQ(many.count, 60);
    EXPECT_EQ(f.messageOf([&] { appendBoundsDimension(c, many, 0, 0); }), MSG_EXPRESSION_TOO_COMPLEX);
    EXPECT_EQ(many.count, 60);
}

TEST_F(Variables, ATableGrowsPastItsFirstRows)
{
    c.variables.scopeLevel = 1;
    // One local more than 1024 rows can hold, after which the capacity reads 2048. Earlier rows
    // must survive the growth for offsets to continue: the 1025th Integer lies at -2 - 2 * 1025 =
    // -2052.
    for (int i = 0; i < 1025; ++i) {
        std::string name = "x" + std::to_string(i);
        ASSERT_NE(addLocal(c, f.name(name.c_str()), VT_INTEGER), NO_OFFSET);
    }
    EXPECT_EQ(c.variables.procedureCapacity, 2048u);
    EXPECT_EQ(find("x1024").address, static_cast<std::uint16_t>(-2 - 2 * 1025));
}

TEST_F(Variables, LocalsOfNamedTypes)
{
    // Members go between beginTypeDef and endTypeDef. Pair gets 2 + 8 = 10 bytes without padding,
    // so p lies at -(2 + 10) = -12, and the object g takes 4 more for -16.
    beginTypeDef(c, TYPEDEF_USER, nameIdOf(f.name("Pair")), 0, 0);
    addTypeMember(c, VT_INTEGER, nameIdOf(f.name("a")), 0);
    addTypeMember(c, VT_DOUBLE, nameIdOf(f.name("b")), 0);
    ASSERT_EQ(endTypeDef(c), 0);
    beginTypeDef(c, TYPEDEF_CLASS, nameIdOf(f.name("Gadget")), 0, 5);
    ASSERT_EQ(endTypeDef(c), 0);
    enterProcedure(1);
    EXPECT_EQ(static_cast<std::int16_t>(addLocalOfType(c, f.name("p"), f.name("Pair"))), -12);
    EXPECT_EQ(find("p").typeWord, VT_USER_TYPE | TW_MEMORY);
    EXPECT_EQ(find("p").typeId, nameIdOf(f.name("Pair")));
    EXPECT_EQ(static_cast<std::int16_t>(addLocalOfType(c, f.name("g"), f.name("Gadget"))), -16);
    EXPECT_EQ(find("g").typeWord, VT_OBJECT | TW_MEMORY);
    EXPECT_EQ(addLocalOfType(c, f.name("q"), f.name("Nothing")), NO_OFFSET);
    EXPECT_EQ(c.messages.lastMessage, MSG_UNKNOWN_TYPE);
    EXPECT_EQ(addLocalOfType(c, f.name("q%"), f.name("Pair")), NO_OFFSET);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_NOT_DEFINED_TYPE);
    // A type name is looked up as it stands, so Pair$ does not match Pair.
    EXPECT_EQ(addLocalOfType(c, f.name("q"), f.name("Pair$")), NO_OFFSET);
    EXPECT_EQ(c.messages.lastMessage, MSG_UNKNOWN_TYPE);

    // Module declarations follow the area, not the scope level, which is still 1 here. shared
    // fills the first 10 bytes, so thing starts at 0x4000 + 10.
    c.variables.area = AREA_PUBLIC;
    ASSERT_EQ(addModuleVariableOfType(c, f.name("shared"), f.name("Pair")), 0);
    ASSERT_EQ(addModuleVariableOfType(c, f.name("thing"), f.name("Gadget")), 0);
    EXPECT_EQ(find("thing").address, 0x4000 + 10);
}

TEST_F(Variables, EveryLocalIsCleanedUpAtTheEnd)
{
    beginTypeDef(c, TYPEDEF_USER, nameIdOf(f.name("Rec")), 0, 0);
    addTypeMember(c, VT_STRING, nameIdOf(f.name("name")), 0);
    addTypeMember(c, VT_INTEGER, nameIdOf(f.name("n")), 0);
    BoundsList three;
    appendBoundsDimension(c, three, 1, 3);
    addTypeMember(c, VT_STRING | TW_ARRAY, nameIdOf(f.name("tags")), 0, &three);
    ASSERT_EQ(endTypeDef(c), 0);
    beginTypeDef(c, TYPEDEF_DIALOG, nameIdOf(f.name("Box")), 0, 0);
    ASSERT_EQ(endTypeDef(c), 0);

    enterProcedure(1);
    // Declared to show that the walk leaves parameters out: no entry for it is expected below.
    addParameter(c, f.name("param$"), TW_BYREF, 0);
    std::int16_t s = static_cast<std::int16_t>(addLocal(c, f.name("s$"), 0));
    std::int16_t r = static_cast<std::int16_t>(addLocalOfType(c, f.name("r"), f.name("Rec")));
    std::int16_t box = static_cast<std::int16_t>(addLocalOfType(c, f.name("box"), f.name("Box")));
    std::int16_t a = static_cast<std::int16_t>(addLocalArray(c, f.name("a"), VT_INTEGER, 0));

    struct Seen {
        // Needed for comparing the two vectors with EXPECT_EQ.
        std::uint16_t type;
        std::int16_t offset;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Taken before the walk, so that f.code(before) lists just the instructions emitted during it.
    std::uint16_t before = codeOffset(c);
    forEachLocal(c, [&](CompilerContext&, std::uint16_t type, std::uint16_t, std::int16_t offset) {
        seen.push_back({type, offset});
    });
    // A user type is taken apart into its members, offsets counted up from r: name at 0, n at 2,
    // and the three Strings of the fixed array tags at 4, 6 and 8. The local array a is visited
    // once as a whole, and box does not reach the callback.
    const std::vector<Seen> expected = {
        {VT_STRING, s},
        {VT_STRING, r},
        {VT_INTEGER, static_cast<std::int16_t>(r + 2)},
        {VT_STRING, static_cast<std::int16_t>(r + 4)},
        {VT_STRING, static_cast<std::int16_t>(r + 6)},
        {VT_STRING, static_cast<std::int16_t>(r + 8)},
        {VT_INTEGER | TW_ARRAY, a},
    };
    EXPECT_EQ(seen, expected);
    // The dialog is cleared by an instruction of its own.
    EXPECT_EQ(f.code(before), std::vector<std::string>{"OP_DIALOG_CLEAR L" + std::to_string(box)});
}

TEST(TempRegisters, LowestFreeRegistersAreTaken)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // Registers are numbered in steps of 16 and bit n of the mask stands for register n * 16. The
    // pair at 32 also occupies 48, so after freeing and retaking 16 the next pair starts at 64,
    // and bits 0 to 5 give 0x3F.
    EXPECT_EQ(allocTemp(c), 0);
    EXPECT_EQ(allocTemp(c), 16);
    EXPECT_EQ(allocTempPair(c), 32);
    freeTemp(c, 16);
    EXPECT_EQ(allocTemp(c), 16);
    EXPECT_EQ(allocTempPair(c), 64);
    EXPECT_EQ(tempMask(c), 0x3F);
    // Bits 2 and 8 are set, giving 2 * 16 = 32 and 8 * 16 = 128. Each call clears the bit it took
    // in the caller's mask.
    std::uint16_t mask = 0x0104;
    EXPECT_EQ(takeLowestTemp(mask), 32);
    EXPECT_EQ(takeLowestTemp(mask), 128);
    EXPECT_EQ(mask, 0);
    setTempMask(c, 0x0155);  // 0, 2, 4, 6 and 8 in use: no pair left
    EXPECT_EQ(f.messageOf([&] { allocTempPair(c); }), MSG_EXPRESSION_TOO_COMPLEX);
    // All ten registers are in use, so even a single one is refused.
    setTempMask(c, 0x03FF);
    EXPECT_EQ(f.messageOf([&] { allocTemp(c); }), MSG_EXPRESSION_TOO_COMPLEX);
}

TEST(ExpectedTypes, ThirtyLevelsNest)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // Only the type comes back, without TW_MEMORY. A user type reads as 0, yet it still occupies a
    // level, so two pops are needed to get back to the Double.
    pushExpectedType(c, VT_DOUBLE | TW_MEMORY);
    EXPECT_EQ(expectedType(c), VT_DOUBLE);
    pushExpectedType(c, VT_USER_TYPE);
    EXPECT_EQ(expectedType(c), 0);
    pushExpectedType(c, VT_OBJECT);
    EXPECT_EQ(expectedType(c), VT_OBJECT);
    popExpectedType(c);
    popExpectedType(c);
    EXPECT_EQ(expectedType(c), VT_DOUBLE);
    // Starts at 1 because the Double is still on the stack; the loop fills the remaining levels
    // and the next push is refused.
    for (int i = 1; i < MAX_EXPECTED_DEPTH; ++i) pushExpectedType(c, VT_INTEGER);
    EXPECT_EQ(f.messageOf([&] { pushExpectedType(c, VT_LONG); }), MSG_EXPRESSION_TOO_COMPLEX);
}

}  // namespace
}  // namespace compiler
