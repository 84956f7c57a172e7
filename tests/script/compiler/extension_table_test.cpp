/*
 * Loads extension tables into a compiler context and checks what can be looked up afterwards:
 * prototypes, constants, types and class names. A TableBuilder collects the bytes, load passes
 * them to loadExtensionTable, and the tests read the result back through prototypeOf,
 * constantOperand, findTypeDef and findClassMap. Name ids belong to the context that was loaded,
 * so expected ids are taken from that same context. In the tables written word by word, a section
 * of routines, constants or types closes with its own end word and a further one ends the table,
 * hence the paired end() calls.
 */
#include "script/compiler/extension_table.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen_test_support.h"
#include "extension_table_builder.h"
#include "script/compiler/call_check.h"
#include "script/compiler/class_map.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/type_defs.h"

namespace compiler {
namespace {

using builtins::Class;
using builtins::Constant;
using builtins::FN;
using builtins::Member;
using builtins::OVERLOAD;
using builtins::Routine;
using builtins::ST;
using test::CodegenContext;
using test::TableBuilder;

// With bounded false the loader is not told the size, so the end word alone can tell it where the
// table stops. Host is the module that the loaded routines and classes are filed under.
bool load(CodegenContext& f, const TableBuilder& t, bool bounded = true, const char* module = "Host")
{
    return loadExtensionTable(f.ctx(), module, t.data(), bounded ? t.size() : UNKNOWN_TABLE_SIZE);
}

// Finds a prototype the way a call does, by starting a call check for the kind and name, and gives
// null if there is none. An empty name becomes id 0, under which an unnamed default member is
// stored. The record's address is taken before the check is ended, because check is not to be used
// after that. With overloads it yields the one that the check tries first.
const unsigned char* prototypeOf(CodegenContext& f, std::uint16_t kind, const char* name)
{
    CallCheck* check = beginCallCheck(f.ctx(), kind, *name != '\0' ? f.name(name) : 0, 0, false);
    if (check == nullptr) return nullptr;
    const unsigned char* p = prototypeAt(f.ctx(), check->prototype);
    endCallCheck(f.ctx(), 0, 0);
    return p;
}

TEST(ExtensionTables, TheEndWordAloneAddsNothing)
{
    CodegenContext f;
    TableBuilder t;
    t.end();
    EXPECT_TRUE(load(f, t));
    // A last-record offset of 0 means that the prototype table holds no record.
    EXPECT_EQ(platform::get16(f.ctx().views.own().part[PART_PROTOTYPES] + PT_LAST_RECORD), 0);
    // Having no table at all is a refusal, unlike a table that is merely empty.
    EXPECT_FALSE(loadExtensionTable(f.ctx(), nullptr, nullptr));
}

TEST(ExtensionTables, RoutinesBecomePrototypesOfTheirModule)
{
    // The number after the flags is the routine number, followed by the result type, the minimum
    // and maximum argument counts and the parameter types. Area# appears twice, and the second row
    // carries OVERLOAD to be accepted beside the first.
    static constexpr Routine rows[] = {
        {"Beep2", ST, 0, 7, "", 0, 1, "&I"},
        {"Area#", FN, 0, 8, "D", 2, 2, "D, D"},
        {"Area#", FN, OVERLOAD, 9, "D", 1, 1, "O(Shape)"},
    };
    CodegenContext f;
    TableBuilder t;
    t.routines(rows).end();
    ASSERT_TRUE(load(f, t));
    const unsigned char* beep = prototypeOf(f, PROTO_STATEMENT, "Beep2");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(prototypeWord(beep, PR_ROUTINE), 7);
    EXPECT_EQ(prototypeWord(beep, PR_MODULE), nameIdOf(f.name("Host")));
    EXPECT_EQ(prototypeWord(beep, PR_MIN_ARGS), 0);
    EXPECT_EQ(parameterType(beep, 0), VT_INTEGER | TW_BYREF);
    const unsigned char* area = prototypeOf(f, PROTO_FUNCTION, "Area#");
    ASSERT_NE(area, nullptr);
    // The lookup meets the row loaded last: 9 and not 8, marked as overloaded.
    EXPECT_EQ(prototypeWord(area, PR_ROUTINE), 9);
    EXPECT_EQ(prototypeWord(area, PR_FLAGS), PF_OVERLOADED);
    EXPECT_EQ(parameterType(area, 0), VT_OBJECT);
    // For O(Shape) the parameter's type is Object, and the class in parentheses is kept as the
    // parameter's id.
    EXPECT_EQ(parameterId(area, 0), nameIdOf(f.name("Shape")));
    EXPECT_EQ(prototypeWord(area, PR_RETURN_TYPE), VT_DOUBLE);
    // The lexer sees a function of that name only with its type character.
    EXPECT_EQ(prototypeKind(f.ctx(), f.name("Area#")), PROTO_FUNCTION);
    EXPECT_EQ(prototypeKind(f.ctx(), f.name("Area")), PROTO_OTHER_TYPE_CHARACTER);
}

TEST(ExtensionTables, ARoutineWithoutNumberIsAnIdentifierForTheLexer)
{
    CodegenContext f;
    TableBuilder t;
    // Head 2 leaves out the routine number that follows the name under head 1. The words after the
    // name are therefore the minimum 1, the maximum 1 and one parameter type.
    t.word(1).word(2).name("Later").word(1).word(1).word(3).end().end();
    ASSERT_TRUE(load(f, t));
    // The lexer is told that there is no such routine, so the name stays an ordinary identifier,
    // while a call check for a script sub still finds the prototype.
    EXPECT_EQ(prototypeKind(f.ctx(), f.name("Later")), PROTO_NONE);
    const unsigned char* p = prototypeOf(f, PROTO_SCRIPT_SUB, "Later");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(prototypeWord(p, PR_FLAGS), PF_NO_ROUTINE_NUMBER);
}

TEST(ExtensionTables, ConstantsOfEveryType)
{
    CodegenContext f;
    TableBuilder t;
    t.word(2);
    // An Integer takes one word, so -5 is stored as 0xFFFB and has to come back with its sign.
    t.word(VT_INTEGER).name("Small").word(static_cast<std::uint16_t>(-5));
    t.word(VT_LONG).name("Big").dword(100000);
    t.word(VT_STRING).name("Greeting").name("hello");
    // The bits of the IEEE single 0.5.
    t.word(VT_SINGLE).name("Half").dword(0x3F000000);
    // The low half comes first: the two words form 0x3FD5555555555555, the double nearest to one
    // third. Swapped halves would give a quite different number.
    t.word(VT_DOUBLE).name("Third").dword(0x55555555).dword(0x3FD55555);
    // An object constant names its class before its 32-bit value; the class comes back as the
    // operand's typeId.
    t.word(VT_OBJECT).name("Screen").name("Display").dword(12);
    t.end().end();
    ASSERT_TRUE(load(f, t));
    Operand o;
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Small")), &o));
    EXPECT_EQ(o.value.integer, -5);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Big")), &o));
    EXPECT_EQ(o.value.longValue, 100000);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Greeting")), &o));
    char text[16];
    // A String operand carries the id of a stored constant and not the text, so the text is
    // fetched separately.
    constantText(f.ctx(), o.value.constantId, text, sizeof text);
    EXPECT_STREQ(text, "hello");
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Half")), &o));
    EXPECT_EQ(o.value.single, 0.5f);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Third")), &o));
    EXPECT_EQ(o.value.dbl, 1.0 / 3.0);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("Screen")), &o));
    EXPECT_EQ(o.typeWord, VT_OBJECT | TW_CONSTANT);
    EXPECT_EQ(o.value.longValue, 12);
    EXPECT_EQ(o.typeId, nameIdOf(f.name("Display")));
}

TEST(ExtensionTables, AConstantNameTwiceInOneTableIsRefused)
{
    CodegenContext f;
    TableBuilder t;
    // Both entries are well formed and differ just in value, 1 and 2. The repeated name aborts the
    // load with a message, where most malformed tables are refused quietly.
    t.word(2).word(VT_INTEGER).name("Twice").word(1).word(VT_INTEGER).name("Twice").word(2).end().end();
    EXPECT_EQ(f.messageOf([&] { load(f, t); }), MSG_NAME_IN_USE);
}

TEST(ExtensionTables, TypesAndTheirMembers)
{
    CodegenContext f;
    TableBuilder t;
    t.word(3);
    // Kind 7 is a user type: its name, the number of members, then a name and a type word for
    // each. Two Singles make Point 8 bytes long.
    t.word(7).name("Point").word(2).name("x").word(VT_SINGLE).name("y").word(VT_SINGLE);
    // A member of a user type is followed by the name of that type. Line holds two Points, so its
    // size is 16 and its second member starts at offset 8.
    t.word(7)
        .name("Line")
        .word(2)
        .name("from")
        .word(VT_USER_TYPE)
        .name("Point")
        .name("to")
        .word(VT_USER_TYPE)
        .name("Point");
    // Kind 6 has a name and no member list; it is found as a dialog type.
    t.word(6).name("Form");
    t.end().end();
    ASSERT_TRUE(load(f, t));
    TypeDefView line;
    ASSERT_EQ(findTypeDef(f.ctx(), nameIdOf(f.name("Line")), &line), TYPEDEF_USER);
    EXPECT_EQ(line.size(), 16);
    TypeMember to;
    ASSERT_TRUE(findMember(line, nameIdOf(f.name("to")), &to));
    EXPECT_EQ(to.offset, 8);
    EXPECT_EQ(to.typeId, nameIdOf(f.name("Point")));
    TypeDefView form;
    ASSERT_EQ(findTypeDef(f.ctx(), nameIdOf(f.name("Form")), &form), TYPEDEF_DIALOG);
    EXPECT_EQ(form.size(), 2);
}

TEST(ExtensionTables, ClassesWithMembersAndAnotherName)
{
    // Title$ appears once for reading and once for writing, which are separate prototype kinds
    // with routine numbers 2 and 3. The default member has no name.
    static constexpr Member members[] = {
        {"Show", MEMBER_METHOD, 1, "", 0, 1, "I"},
        {"Title$", MEMBER_PROPERTY_READ, 2, "S", 0, 0, ""},
        {"Title$", MEMBER_PROPERTY_WRITE, 3, "", 1, 1, "S"},
        {"", MEMBER_DEFAULT, 4, "L", 0, 0, ""},
    };
    static constexpr Class window{"Window", 42, "HostWindow", members};
    CodegenContext f;
    TableBuilder t;
    t.classSection(window).end();
    ASSERT_TRUE(load(f, t));
    const std::uint16_t windowId = nameIdOf(f.name("Window"));
    TypeDefView cls;
    ASSERT_TRUE(isClassName(f.ctx(), windowId, &cls));
    EXPECT_EQ(cls.classId(), 42);
    EXPECT_EQ(cls.module(), nameIdOf(f.name("Host")));
    // The map leads from the class's own name to its other one; a name without an entry gives 0.
    EXPECT_EQ(findClassMap(f.ctx(), windowId), nameIdOf(f.name("HostWindow")));
    EXPECT_EQ(findClassMap(f.ctx(), nameIdOf(f.name("Other"))), 0);

    // Minimum 0 and maximum 1 are stored as 1 and 2: the object comes first.
    const unsigned char* show = prototypeOf(f, PROTO_METHOD, "Show");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(prototypeWord(show, PR_MIN_ARGS), 1);
    EXPECT_EQ(prototypeWord(show, PR_MAX_ARGS), 2);
    EXPECT_EQ(parameterType(show, 0), VT_OBJECT);
    // The object parameter put in front is typed with the class itself.
    EXPECT_EQ(parameterId(show, 0), windowId);
    EXPECT_EQ(prototypeWord(prototypeOf(f, PROTO_PROPERTY_READ, "Title$"), PR_ROUTINE), 2);
    EXPECT_EQ(prototypeWord(prototypeOf(f, PROTO_PROPERTY_WRITE, "Title$"), PR_ROUTINE), 3);
    // The default member has a result, L for Long, so it is filed as a method with a result, while
    // Show has none and is a plain method.
    const unsigned char* fallback = prototypeOf(f, PROTO_METHOD_WITH_RESULT, "");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(prototypeWord(fallback, PR_NAME), 0);
    EXPECT_EQ(prototypeWord(fallback, PR_RETURN_TYPE), VT_LONG);
}

// Tables that are not well formed are refused, before any name is copied
// or any byte past a known end is read.
TEST(ExtensionTables, MalformedTablesAreRefused)
{
    // For routine names the limit lies between these two: 79 characters load and 80 do not.
    const std::string longName(80, 'n');
    const std::string longestName(79, 'n');
    struct Case {
        const char* what;
        TableBuilder table;
        bool bounded;
        bool loads;
    };
    std::vector<Case> cases;
    // Takes the filling function as a generic parameter, so each case can pass its own lambda; the
    // table starts empty and is filled before the case is stored.
    auto add = [&](const char* what, bool bounded, bool loads, auto build) {
        Case c{what, {}, bounded, loads};
        build(c.table);
        cases.push_back(std::move(c));
    };
    add("section kind 0", true, false, [](TableBuilder& t) { t.word(0); });
    add("section kind 5", true, false, [](TableBuilder& t) { t.word(5); });
    add("routine head 3", true, false, [](TableBuilder& t) { t.word(1).word(3); });
    add("text compare bit alone", true, false, [](TableBuilder& t) { t.word(1).word(0x0200); });
    add("a name of 80 characters", true, false,
        [&](TableBuilder& t) { t.word(1).word(1).name(longName).word(1).word(0).word(0).end().end(); });
    add("a name of 79 characters", true, true,
        [&](TableBuilder& t) { t.word(1).word(1).name(longestName).word(1).word(0).word(0).end().end(); });
    // Complete apart from its size: all 31 type words and both end words are there, so the count
    // alone gets it refused.
    add("31 parameters", true, false, [](TableBuilder& t) {
        t.word(1).word(1).name("many").word(1).word(0).word(31);
        for (int i = 0; i < 31; ++i) t.word(VT_INTEGER);
        t.end().end();
    });
    add("minimum above maximum", true, false,
        [](TableBuilder& t) { t.word(1).word(1).name("odd").word(1).word(2).word(1).word(1).end().end(); });
    add("constant type 6", true, false, [](TableBuilder& t) { t.word(2).word(6).name("c").word(0).end().end(); });
    // Constant names are not held to the routine names' limit, so the same 80 characters load
    // here.
    add("constant name of 80 characters", true, true,
        [&](TableBuilder& t) { t.word(2).word(VT_INTEGER).name(longName).word(1).end().end(); });
    const std::string longText(32768, 't');
    add("a String constant of 32768 characters", true, false,
        [&](TableBuilder& t) { t.word(2).word(VT_STRING).name("c").name(longText).end().end(); });
    // substr(1) drops one character, which leaves 32767, the longest text accepted.
    add("a String constant of 32767 characters", true, true,
        [&](TableBuilder& t) { t.word(2).word(VT_STRING).name("c").name(longText.substr(1)).end().end(); });
    add("type kind 5", true, false, [](TableBuilder& t) { t.word(3).word(5).name("T").end().end(); });
    add("type without members", true, false, [](TableBuilder& t) { t.word(3).word(7).name("T").word(0).end().end(); });
    add("array member", true, false,
        [](TableBuilder& t) { t.word(3).word(7).name("T").word(1).name("a").word(VT_INTEGER | TW_ARRAY).end().end(); });
    add("member head 7", true, false, [](TableBuilder& t) { t.word(4).name("C").word(1).name("").word(7); });
    add("member head 0xFFFF", true, false, [](TableBuilder& t) { t.word(4).name("C").word(1).name("").word(0xFFFF); });
    // Its single end word closes the routine section; the table itself is left open, and the
    // loader must stop at the known size.
    add("no end word", true, false, [](TableBuilder& t) { t.word(1).word(1).name("x").word(1).word(0).word(0).end(); });
    add("a name that runs off the end", true, false, [](TableBuilder& t) { t.word(1).word(1).word(0x4141); });
    for (Case& c : cases) {
        // A new context for each case, so that the message checked below cannot come from an
        // earlier table.
        CodegenContext f;
        // An abort leaves load without a value, so the assignment is skipped and false stands for
        // the refusal.
        bool loaded = false;
        int aborted = test::abortCodeOf([&] { loaded = load(f, c.table, c.bounded); });
        EXPECT_EQ(loaded, c.loads) << c.what;
        // Only a type without members says so; the others are refused quietly.
        if (!c.loads) {
            EXPECT_TRUE(aborted == 0 || f.ctx().messages.lastMessage == MSG_NO_MEMBERS) << c.what;
        }
    }
}

}  // namespace
}  // namespace compiler
