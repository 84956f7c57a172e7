/*
 * Checks the table of built-in routines, constants and classes as the compiler sees it: its size,
 * its loading, and what names resolve to. The call tests open a call check for a name, feed it
 * argument types one at a time and read the routine number while the check is still open, since it
 * belongs to the current call. Those numbers are pinned because a call carries the number and not
 * the name. The remaining tests ask for the kind of a name, the value of a constant or the
 * prototype of a class member.
 */
#include "script/compiler/builtin_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "codegen_test_support.h"
#include "script/compiler/call_check.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/tokens.h"
#include "script/compiler/type_defs.h"

namespace compiler {
namespace {

using test::BuiltinSuite;
using test::CodegenContext;

TEST(BuiltinTable, ImageHasItsKnownSize)
{
    // Any entry added to or dropped from the table changes this number, so an accidental edit
    // shows here first.
    EXPECT_EQ(builtinTable().size(), 4696u);
}

TEST(BuiltinTable, ImageLoadsWithinItsLength)
{
    CodegenContext f;
    std::span<const unsigned char> image = builtinTable();
    EXPECT_TRUE(loadExtensionTable(f.ctx(), nullptr, image.data(), image.size()));
    // Without its end word the same bytes run out: malformed, not read past.
    CodegenContext g;
    // The end word is 16 bits, so two bytes less cuts it off exactly. A second context is used, so
    // the entries loaded above cannot influence the result.
    EXPECT_FALSE(loadExtensionTable(g.ctx(), nullptr, image.data(), image.size() - 2));
}

// These tests open fresh contexts and never load the table themselves; they depend on BuiltinSuite
// to make the built-in names known.
class BuiltinCalls : public BuiltinSuite {};

// An argument as the checker sees it. The class name matters for objects only; without one the
// type id is 0.
struct Argument {
    std::uint16_t type;
    const char* className = nullptr;
};

// One call and the routine number it must end at. compareText is the setting for comparing strings
// as text, which moves instr and strcomp to other routines.
struct CallCase {
    std::uint16_t kind;
    const char* name;
    bool compareText;
    std::vector<Argument> arguments;
    std::uint16_t routine;
};

constexpr std::uint16_t FN = PROTO_FUNCTION;
constexpr std::uint16_t ST = PROTO_STATEMENT;
constexpr std::uint16_t I = VT_INTEGER, L = VT_LONG, S = VT_STRING, F = VT_SINGLE, D = VT_DOUBLE;
constexpr std::uint16_t ARR = TW_ARRAY;

// The routine that a call of a built-in name gets with these arguments:
// the records are searched newest first, and each argument may move the
// call to another overload.
TEST_F(BuiltinCalls, OverloadSelectionPinsTheRoutineNumbers)
{
    // The kind of call separates routines of the same name: mid$ is 79 as a function and 194 as a
    // statement. Argument types separate overloads: format$ with a Single first goes to 320, while
    // an Integer, having no overload of its own, ends at 321 like a Double. With text comparison
    // on, instr of two strings moves from 142 to 346.
    const CallCase cases[] = {
        {FN, "mid$", false, {{S}, {I}, {I}}, 79},
        {ST, "mid$", false, {{S}, {I}, {S}}, 194},
        {FN, "DDB", false, {{D}, {D}, {D}, {D}}, 338},
        {FN, "instr", false, {{I}, {S}, {S}}, 97},
        {FN, "instr", true, {{I}, {S}, {S}}, 345},
        {FN, "instr", false, {{S}, {S}}, 142},
        {FN, "instr", true, {{S}, {S}}, 346},
        {FN, "strcomp", false, {{S}, {S}}, 278},
        {FN, "strcomp", true, {{S}, {S}}, 347},
        {FN, "str$", false, {{I}}, 252},
        {FN, "str$", false, {{L}}, 229},
        {FN, "str$", false, {{F}}, 228},
        {FN, "str$", false, {{D}}, 227},
        // An Integer fits none of abs exactly; the newest convertible stays.
        {FN, "abs", false, {{I}}, 232},
        {FN, "abs", false, {{D}}, 231},
        {FN, "format$", false, {{S}, {S}}, 322},
        {FN, "format$", false, {{D}, {S}}, 321},
        {FN, "format$", false, {{F}, {S}}, 320},
        {FN, "format$", false, {{I}, {S}}, 321},
        {ST, "ArraySort", false, {{I | ARR}}, 225},
        {ST, "ArraySort", false, {{S | ARR}}, 224},
        {ST, "ArraySort", false, {{F | ARR}}, 251},
        {ST, "kill", false, {{S}}, 98},
        {ST, "kill", false, {{VT_OBJECT, ".MacID"}}, 366},
        {FN, "shell", false, {{S}, {I}}, 54},
        {FN, "shell", false, {{VT_OBJECT, ".MacID"}, {I}}, 367},
        {FN, "dir$", false, {}, 66},
        {FN, "dir$", false, {{S}, {VT_OBJECT, ".MacID"}}, 365},
        {FN, "DateDiff", false, {{S}, {S}, {D}}, 354},
        {FN, "DateDiff", false, {{S}, {D}, {S}}, 355},
        {FN, "DatePart", false, {{S}, {S}}, 352},
        {FN, "string$", false, {{I}, {S}}, 144},
        {FN, "string$", false, {{I}, {I}}, 96},
        {FN, "seek", false, {{I}}, 154},
        {ST, "seek", false, {{I}, {L}}, 155},
        {FN, "environ$", false, {{I}}, 166},
        {FN, "environ$", false, {{S}}, 49},
        {FN, "sgn", false, {{L}}, 241},
        {FN, "hex$", false, {{L}}, 263},
    };
    for (const CallCase& c : cases) {
        CodegenContext f;
        // Set before the call begins, because the choice of routine depends on it.
        f.ctx().optionCompareText = c.compareText;
        CallCheck* check = beginCallCheck(f.ctx(), c.kind, f.name(c.name), 0, false);
        ASSERT_NE(check, nullptr) << c.name;
        for (const Argument& a : c.arguments) {
            std::uint16_t id = a.className != nullptr ? nameIdOf(f.name(a.className)) : 0;
            // The prototype is fetched again for each argument, because an earlier one may have
            // moved the check to another overload. A routine without overloads skips the
            // selection.
            if (prototypeWord(prototypeAt(f.ctx(), check->prototype), PR_FLAGS) & PF_OVERLOADED)
                selectOverload(f.ctx(), a.type, id);
            // Argument passing converts to the chosen parameter's type
            // before it records the argument.
            std::uint16_t param = static_cast<std::uint16_t>(expectedParamType(f.ctx(), false));
            // The mask keeps the base type and the array bit and drops flags such as by-value. A
            // parameter without a type of its own leaves the argument's type as it is.
            std::uint16_t recorded =
                valueTypeOf(param) != VT_NONE ? std::uint16_t(param & (TYPE_MASK | TW_ARRAY)) : a.type;
            addArgumentType(f.ctx(), recorded, id);
        }
        EXPECT_EQ(currentRoutineNumber(f.ctx()), c.routine) << c.name << " with " << c.arguments.size();
        auto ended = endCallCheck(f.ctx(), 0, 0);
        // The chosen overload must also accept the whole list, both in types and in count.
        EXPECT_EQ(checkArguments(f.ctx(), *ended), 0) << c.name;
    }
}

TEST_F(BuiltinCalls, KeywordNamedRoutinesAreFoundUnderTheirToken)
{
    CodegenContext f;
    // The lexer's key of `mid$` is the keyword token with its type character.
    NameKey midKey = makeNameKey(TOK_MID_S, '$');
    EXPECT_EQ(f.name("mid$"), midKey);
    // One key stands for two routines, so the name alone gives the combined kind, and the kind
    // passed to beginCallCheck decides between 79 and 194 before any argument is seen.
    EXPECT_EQ(prototypeKind(f.ctx(), midKey), PROTO_STATEMENT_AND_FUNCTION);
    CallCheck* fn = beginCallCheck(f.ctx(), PROTO_FUNCTION, midKey, 0, false);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(currentRoutineNumber(f.ctx()), 79);
    // The first check is ended before the second begins, so that the next routine number asked for
    // is that of the statement.
    endCallCheck(f.ctx(), 0, 0);
    CallCheck* st = beginCallCheck(f.ctx(), PROTO_STATEMENT, midKey, 0, false);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(currentRoutineNumber(f.ctx()), 194);
}

TEST_F(BuiltinCalls, NamesAreClassifiedForTheLexer)
{
    CodegenContext f;
    // A name that exists with a different type character is told apart from an unknown one: asc
    // has no `$` form and left exists only as left$, while nosuchroutine matches nothing.
    struct {
        const char* name;
        std::uint16_t kind;
    } cases[] = {
        {"beep", PROTO_STATEMENT},
        {"asc", PROTO_FUNCTION},
        {"date$", PROTO_STATEMENT_AND_FUNCTION},
        {"seek", PROTO_STATEMENT_AND_FUNCTION},
        {"asc$", PROTO_OTHER_TYPE_CHARACTER},
        {"left", PROTO_OTHER_TYPE_CHARACTER},
        {"nosuchroutine", PROTO_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(prototypeKind(f.ctx(), f.name(c.name)), c.kind) << c.name;
}

TEST_F(BuiltinCalls, ConstantsKeepTheirTypesAndValues)
{
    CodegenContext f;
    Operand o;
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("TRUE")), &o));
    EXPECT_EQ(o.typeWord, VT_INTEGER | TW_CONSTANT);
    // True is -1, an Integer with all bits set, so a bitwise NOT of it gives 0.
    EXPECT_EQ(o.value.integer, -1);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("qlCLIX")), &o));
    EXPECT_EQ(o.value.integer, 13);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("qlSystemModal")), &o));
    EXPECT_EQ(o.value.integer, 4096);
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("PI")), &o));
    EXPECT_EQ(o.typeWord, VT_DOUBLE | TW_CONSTANT);
    // The bits are compared, because the constant has 15 significant digits and is not the double
    // nearest to pi; a more exact value would fail here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(o.value.dbl), std::bit_cast<std::uint64_t>(3.14159265358979));
    ASSERT_TRUE(constantOperand(f.ctx(), nameIdOf(f.name("basic")), &o));
    EXPECT_EQ(o.typeWord, VT_OBJECT | TW_CONSTANT);
    EXPECT_EQ(o.value.longValue, 3);
    // The constant `basic` is an object whose type is the class `.basic`; the leading dot keeps
    // the two names apart.
    EXPECT_EQ(o.typeId, nameIdOf(f.name(".basic")));
}

TEST_F(BuiltinCalls, ClassMembersTakeTheObjectFirst)
{
    CodegenContext f;
    const std::uint16_t basic = nameIdOf(f.name(".basic"));
    TypeDefView cls;
    ASSERT_TRUE(isClassName(f.ctx(), basic, &cls));
    EXPECT_EQ(cls.classId(), 0xFFFF);
    EXPECT_TRUE(isClassName(f.ctx(), nameIdOf(f.name(".MacID"))));

    CallCheck* read = beginCallCheck(f.ctx(), PROTO_PROPERTY_READ, f.name("os"), 0, false);
    ASSERT_NE(read, nullptr);
    const unsigned char* p = prototypeAt(f.ctx(), read->prototype);
    EXPECT_EQ(prototypeWord(p, PR_ROUTINE), 261);
    EXPECT_EQ(prototypeWord(p, PR_RETURN_TYPE), VT_INTEGER);
    // The property is read without written arguments, yet its count is 1, because the object
    // itself is the first parameter.
    EXPECT_EQ(prototypeWord(p, PR_MIN_ARGS), 1);
    EXPECT_EQ(prototypeWord(p, PR_MAX_ARGS), 1);
    EXPECT_EQ(parameterType(p, 0), VT_OBJECT);
    EXPECT_EQ(parameterId(p, 0), basic);
    EXPECT_TRUE(prototypeWord(p, PR_FLAGS) & PF_OVERLOADED);
    endCallCheck(f.ctx(), 0, 0);

    CallCheck* method = beginCallCheck(f.ctx(), PROTO_METHOD_WITH_RESULT, f.name("capability"), 0, false);
    ASSERT_NE(method, nullptr);
    // The pointer is fetched anew, since p still refers to the prototype of the property.
    p = prototypeAt(f.ctx(), method->prototype);
    EXPECT_EQ(prototypeWord(p, PR_ROUTINE), 364);
    // Two arguments are the object and one Integer, so the written argument is parameter 1,
    // counted from 0.
    EXPECT_EQ(prototypeWord(p, PR_MIN_ARGS), 2);
    EXPECT_EQ(prototypeWord(p, PR_MAX_ARGS), 2);
    EXPECT_EQ(parameterType(p, 1), VT_INTEGER);
}

}  // namespace
}  // namespace compiler
