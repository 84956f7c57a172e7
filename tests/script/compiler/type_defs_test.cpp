/*
 * Builds definitions of user types, classes and dialogs and checks what can be looked up
 * afterwards. A definition is a sequence of begin, members or dialog fields, and end, and the
 * tests look the name up once the end has returned. Member offsets are the running size, which
 * ties together the layout, the walk over nested members and the size limit. The context also
 * holds the scope level, which bears on whether releaseTypeDefs discards a type, and the code into
 * which a dialog's field instructions are copied for a variable.
 */
#include "script/compiler/type_defs.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/array_bounds.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/symbol_set.h"
#include "script/pcode/module_format.h"

namespace compiler {
namespace {

using test::CodegenContext;
using namespace pcode;

struct TypeDefs : ::testing::Test {
    CodegenContext f;
    CompilerContext& c = f.ctx();

    std::uint16_t id(const char* name) { return nameIdOf(f.name(name)); }

    void begin(const char* name, std::uint16_t kind = TYPEDEF_USER) { beginTypeDef(c, kind, id(name), 0, 0); }
    std::uint16_t member(const char* name, std::uint16_t type, const char* typeName = nullptr,
                         const BoundsList* bounds = nullptr)
    {
        // Without a type name the key 0 is passed, as for the scalar types. Bounds go with a type
        // word that has TW_ARRAY.
        return addTypeMember(c, type, id(name), typeName != nullptr ? f.name(typeName) : 0, bounds);
    }
    TypeDefView type(const char* name)
    {
        TypeDefView view;
        // The result of the search can be ignored because the view itself tests false when nothing
        // was found.
        findTypeDef(c, id(name), &view);
        return view;
    }
};

TEST_F(TypeDefs, MembersFollowEachOther)
{
    begin("Rec");
    EXPECT_EQ(member("a", VT_INTEGER), 0);
    EXPECT_EQ(member("s", VT_STRING), 2);
    // Members are packed without alignment: the Integer and the string handle take 2 bytes each,
    // so the Double starts at 4 and the type ends at 12.
    EXPECT_EQ(member("d", VT_DOUBLE), 4);
    ASSERT_EQ(endTypeDef(c), 0);
    TypeDefView rec = type("Rec");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec.kind(), TYPEDEF_USER);
    EXPECT_EQ(rec.size(), 12);
    EXPECT_EQ(rec.memberCount(), 3);
    TypeMember d;
    ASSERT_TRUE(findMember(rec, id("d"), &d));
    EXPECT_EQ(d.offset, 4);
    EXPECT_EQ(d.typeWord, VT_DOUBLE);
    EXPECT_EQ(d.boundsId, NO_MEMBER_BOUNDS);
    EXPECT_TRUE(typeHasString(c, rec));
}

TEST_F(TypeDefs, ArrayMembersLieInline)
{
    BoundsList dims;
    appendBoundsDimension(c, dims, 1, 3);
    appendBoundsDimension(c, dims, 0, 2);
    begin("Grid");
    EXPECT_EQ(member("cells", VT_INTEGER | TW_ARRAY, nullptr, &dims), 0);
    // The bounds 1 to 3 and 0 to 2 give 3 * 3 = 9 Integers, which occupy 18 bytes of the value
    // itself.
    EXPECT_EQ(member("after", VT_INTEGER), 18);
    ASSERT_EQ(endTypeDef(c), 0);
    TypeMember cells;
    ASSERT_TRUE(findMember(type("Grid"), id("cells"), &cells));
    EXPECT_EQ(cells.typeWord, VT_INTEGER | TW_ARRAY);
    std::uint16_t length = 0;
    const unsigned char* bytes = findBounds(c, cells.boundsId, &length);
    ASSERT_NE(bytes, nullptr);
    platform::ByteReader in(bytes, length);
    BoundsDescriptor desc = readBoundsDescriptor(in);
    ASSERT_EQ(desc.bounds.size(), 2u);
    // The descriptor lists the dimensions last first, so index 0 holds the bounds 0 to 2 that were
    // appended second.
    EXPECT_EQ(desc.bounds[0].upper, 2);
    EXPECT_EQ(desc.bounds[0].lower, 0);
    EXPECT_EQ(desc.bounds[1].upper, 3);
    EXPECT_EQ(desc.bounds[1].lower, 1);
    EXPECT_EQ(fixedArrayOf(c, cells.boundsId).elementCount, 9u);
}

TEST_F(TypeDefs, NestedTypesAreWalkedToTheirScalars)
{
    begin("Inner");
    member("s", VT_STRING);
    member("n", VT_LONG);
    ASSERT_EQ(endTypeDef(c), 0);
    BoundsList two;
    appendBoundsDimension(c, two, 0, 1);
    begin("Outer");
    member("flag", VT_INTEGER);
    member("one", VT_USER_TYPE, "Inner");
    member("pair", VT_USER_TYPE | TW_ARRAY, "Inner", &two);
    // Gadget is not defined in this test: an object member accepts such a class name, whereas a
    // user type member needs its type to exist.
    member("obj", VT_OBJECT, "Gadget");
    ASSERT_EQ(endTypeDef(c), 0);
    // Inner is 2 + 4 = 6 bytes, pair holds two of them, and an object reference takes 4.
    EXPECT_EQ(type("Outer").size(), 2 + 6 + 12 + 4);
    EXPECT_FALSE(typeHasString(c, [&] {
        begin("Plain");
        member("x", VT_DOUBLE);
        endTypeDef(c);
        return type("Plain");
    }()));
    // Outer has no string of its own; the answer comes from going down into Inner.
    EXPECT_TRUE(typeHasString(c, type("Outer")));

    std::vector<std::pair<std::uint16_t, std::int16_t>> seen;
    // The walk adds member offsets to the starting point -100 and goes through Inner again for
    // both elements of pair, whose strings are at -92 and -86, six bytes apart.
    walkTypeMembers(
        c, type("Outer"),
        [&](CompilerContext&, std::uint16_t t, std::uint16_t, std::int16_t offset) {
            seen.push_back({t, offset});
        },
        -100);
    const std::vector<std::pair<std::uint16_t, std::int16_t>> expected = {
        {VT_INTEGER, -100}, {VT_STRING, -98}, {VT_LONG, -96}, {VT_STRING, -92},
        {VT_LONG, -90},     {VT_STRING, -86}, {VT_LONG, -84}, {VT_OBJECT, -80},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(TypeDefs, RefusedDefinitions)
{
    begin("Empty");
    EXPECT_EQ(endTypeDef(c), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_NO_MEMBERS);
    EXPECT_FALSE(type("Empty"));

    begin("Twice");
    member("a", VT_INTEGER);
    // The name alone makes a duplicate, whatever the type. The error leaves Twice unfinished, and
    // the next begin has to work all the same.
    EXPECT_EQ(f.messageOf([&] { member("a", VT_LONG); }), MSG_DUPLICATE_MEMBER);
    begin("Unknown");
    EXPECT_EQ(f.messageOf([&] { member("a", VT_USER_TYPE, "Missing"); }), MSG_UNKNOWN_TYPE);
    begin("Typed");
    member("a", VT_INTEGER);
    endTypeDef(c);
    begin("WithCharacter");
    // Typed exists by now, so it is the type character in the name that gets it refused.
    EXPECT_EQ(f.messageOf([&] { member("a", VT_USER_TYPE, "Typed$"); }), MSG_UNKNOWN_TYPE);

    // A value of a type is at most 65535 bytes.
    BoundsList big;
    // 20000 Integers are 40000 bytes, so one such array fits and a second would bring the total to
    // 80000.
    appendBoundsDimension(c, big, 1, 20000);
    begin("Huge");
    EXPECT_EQ(member("first", VT_INTEGER | TW_ARRAY, nullptr, &big), 0);
    EXPECT_EQ(f.messageOf([&] { member("second", VT_INTEGER | TW_ARRAY, nullptr, &big); }), MSG_TOO_MANY_VARIABLES);
}

TEST_F(TypeDefs, TypesOfAProcedureEndWithIt)
{
    // The level is raised before the definition begins, so that the type belongs to the procedure
    // and is released with it.
    c.variables.scopeLevel = 1;
    begin("Local");
    member("a", VT_INTEGER);
    ASSERT_EQ(endTypeDef(c), 0);
    EXPECT_TRUE(type("Local"));
    releaseTypeDefs(c);
    EXPECT_FALSE(type("Local"));
}

TEST_F(TypeDefs, ClassesAreFoundApartFromTypes)
{
    beginTypeDef(c, TYPEDEF_CLASS, id("Widget"), id("Host"), 17);
    ASSERT_EQ(endTypeDef(c), 0);
    TypeDefView cls;
    ASSERT_TRUE(isClassName(c, id("Widget"), &cls));
    EXPECT_EQ(cls.classId(), 17);
    EXPECT_EQ(cls.module(), id("Host"));
    // The search for types passes over a class even when the name matches, so a class is not taken
    // for a user type.
    EXPECT_EQ(findTypeDef(c, id("Widget")), 0);
}

// A dialog's fields are filled by a code block of its own, copied into the
// procedure with its frame operands moved to the variable.
TEST_F(TypeDefs, DialogCodeIsRelocatedToTheVariable)
{
    // One instruction is emitted ahead of the dialog so that the outer code has a known end,
    // CODE_START + 2, which the field code must not move.
    emitOp(c, OP_ZERO0);
    begin("Panel", TYPEDEF_DIALOG);
    std::uint16_t first = addDialogField(c, VT_STRING, 0);
    std::uint16_t second = addDialogField(c, VT_STRING, 0);
    // The first two bytes of a dialog value belong to no field, so the two string handles lie at 2
    // and 4 and the value ends at 6.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 4);
    EXPECT_FALSE(c.forwardReferencesAllowed);
    std::uint16_t at = emitOp(c, OP_STOREL_I, first, 0);
    // Records where the frame operand lies. It still holds the field's offset within the dialog
    // and can be moved once the variable's place is known.
    addDialogReloc(c, operandOffset(at, 0));
    at = emitOp(c, OP_STOREL_I, second, 16);
    addDialogReloc(c, operandOffset(at, 0));
    ASSERT_EQ(endTypeDef(c), 0);
    EXPECT_TRUE(c.forwardReferencesAllowed);
    // The outer code went on where it was.
    EXPECT_EQ(codeOffset(c), CODE_START + 2);
    TypeDefView panel = type("Panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel.size(), 6);
    const unsigned char* table = dataAreaBytes(c) + panel.fieldTable();
    EXPECT_EQ(platform::get16(table), 6);

    c.variables.scopeLevel = 1;
    addLocal(c, f.name("d"), VT_DOUBLE);
    addLocal(c, f.name("i"), VT_INTEGER);
    addLocal(c, f.name("j"), VT_INTEGER);
    std::uint16_t before = codeOffset(c);
    // With the variable at -20, the relocated operands become -20 + 2 = -18 and -20 + 4 = -16.
    // Register operands are not moved: the 16 emitted above still means r1. The cast reads the
    // returned offset as a signed value.
    EXPECT_EQ(static_cast<std::int16_t>(addLocalOfType(c, f.name("p"), f.name("Panel"))), -20);
    EXPECT_EQ(f.code(before),
              (std::vector<std::string>{"OP_DIALOG_INIT L-20, data:" + std::to_string(panel.fieldTable()),
                                        "OP_STOREL_I L-18, r0", "OP_STOREL_I L-16, r1"}));
    // A module-level dialog outlives the procedure.
    releaseTypeDefs(c);
    EXPECT_TRUE(type("Panel"));
}

}  // namespace
}  // namespace compiler
