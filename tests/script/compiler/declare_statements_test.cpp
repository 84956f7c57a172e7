// Declared procedures and calls of procedures before their definition: what
// the module records of them, and the checks that keep the calls and the
// definition in agreement.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/message_numbers.h"
#include "tests/script/compiler/compile_script.h"

namespace compiler::test {
namespace {

TEST(DeclareStatements, ADeclaredProcedureNeverDefinedIsExternalWithTheDeclaredSignature)
{
    const Compiled c = compileScript(
        "declare sub report(byval code as integer, text$)\n"
        "declare function scale#(x as double)\n"
        "declare function unused&()\n"
        "sub main\n"
        "  report 1.5, \"x\"\n"
        "  print scale#(2)\n"
        "end sub\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    // Numbered in the order of their first calls; the one never called is
    // not written.
    ASSERT_EQ(c.image.externals.size(), 2u);
    const pcode::ExternalProcRecord& sub = c.image.externals[0];
    EXPECT_EQ(sub.name, "report");
    EXPECT_EQ(sub.kind, pcode::PROC_SUB);
    ASSERT_EQ(sub.params.size(), 2u);
    // The declaration's types, not the call's Double and String constant.
    EXPECT_EQ(sub.params[0].typeWord, pcode::TYPE_INTEGER);
    EXPECT_EQ(sub.params[1].typeWord, pcode::TYPE_STRING);
    const pcode::ExternalProcRecord& function = c.image.externals[1];
    EXPECT_EQ(function.name, "scale#");
    EXPECT_EQ(function.kind, pcode::PROC_FUNCTION);
    EXPECT_EQ(function.returnType, pcode::TYPE_DOUBLE);
}

TEST(DeclareStatements, ADefinitionAfterTheDeclarationTakesItsCallsOver)
{
    const Compiled c = compileScript(
        "declare function twice%(n as integer)\n"
        "sub main\n"
        "  print twice%(2)\n"
        "end sub\n"
        "function twice%(n as integer)\n"
        "  twice% = n * 2\n"
        "end function\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    EXPECT_TRUE(c.image.externals.empty());
    EXPECT_EQ(c.image.procedures.size(), 2u);
}

TEST(DeclareStatements, ACalledFunctionNeverDefinedIsExternalWithTheTypeItsCallRead)
{
    const Compiled c = compileScript("sub main\n  total& = sum(1, 2)\nend sub\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    ASSERT_EQ(c.image.externals.size(), 1u);
    EXPECT_EQ(c.image.externals[0].name, "sum");
    EXPECT_EQ(c.image.externals[0].kind, pcode::PROC_FUNCTION);
    EXPECT_EQ(c.image.externals[0].returnType, pcode::TYPE_LONG);
    EXPECT_EQ(c.image.externals[0].params.size(), 2u);
}

struct Refusal {
    const char* source;
    std::uint32_t message;
    std::uint16_t line;
};

TEST(DeclareStatements, DisagreementsWithEarlierCallsAndDeclarationsAreReported)
{
    const Refusal cases[] = {
        {"declare function f(x as integer)", MSG_FUNCTION_NOT_TYPED, 1},
        {"declare sub s(a as integer)\nsub s(a as string)\nend sub", MSG_ARGUMENT_MISMATCH, 2},
        {"declare sub s(a as integer)\nsub s(a as integer, b as integer)\nend sub", MSG_TOO_MANY_ARGUMENTS, 2},
        {"sub s(a as integer)\nend sub\ndeclare sub s(a as long)", MSG_ARGUMENT_MISMATCH, 3},
        {"sub main\n  s 1, 2\nend sub\ndeclare sub s(a as integer)", MSG_TOO_FEW_ARGUMENTS, 4},
        // The result type that the calls read must be the one defined.
        {"declare function f(x as integer) as long\nfunction f(x as integer) as integer\nend function",
         MSG_DEFINED_AS_OTHER_TYPE, 2},
        {"sub main\n  x& = f(1)\nend sub\nfunction f(n as integer) as integer\nend function", MSG_DEFINED_AS_OTHER_TYPE,
         4},
        {"sub main\n  x& = f(1)\nend sub\ndeclare function f(n as integer) as double", MSG_DEFINED_AS_OTHER_TYPE, 4},
        // An untyped parameter takes any scalar, but not an array.
        {"sub main\n  dim a(2) as integer\n  s a()\nend sub\nsub s(v)\nend sub", MSG_ARGUMENT_MISMATCH, 5},
        {"sub main\n  s 1\nend sub\nsub s(v())\nend sub", MSG_ARGUMENT_MISMATCH, 4},
        // A call that writes another type character than the declaration.
        {"declare function f%(a as integer)\nsub main\n  print f$(1)\nend sub", MSG_TYPE_CHAR_MISMATCH_CALL, 3},
    };
    for (const Refusal& r : cases) {
        const Compiled c = compileScript(r.source);
        EXPECT_EQ(c.result, QL_COMPILE_ERROR) << r.source;
        EXPECT_EQ(c.message, r.message) << r.source;
        EXPECT_EQ(c.line, r.line) << r.source;
    }
}

TEST(DeclareStatements, ByReferenceCallsFitAByValueDefinition)
{
    // The forward call's prototype marks its variable by reference; the
    // definition takes it by value.
    const Compiled c =
        compileScript("sub main\n  n% = 1\n  keep n%\nend sub\nsub keep(byval k as integer)\n  k = 0\nend sub\n");
    EXPECT_EQ(c.result, QL_COMPILE_OK) << c.message;
}

TEST(DeclareStatements, UntypedParametersTakeWhatEarlierCallsPassed)
{
    const char* sources[] = {
        "sub main\n  later 5, \"x\"\nend sub\nsub later(n, byval m)\nend sub\n",
        "sub main\n  dim a(2) as long\n  later a()\nend sub\nsub later(v())\nend sub\n",
        "sub main\n  x% = f(1.5)\nend sub\nfunction f(v) as integer\nend function\n",
        "sub main\n  later 5\nend sub\ndeclare sub later(n)\nsub later(n)\nend sub\n",
    };
    for (const char* source : sources) {
        const Compiled c = compileScript(source);
        EXPECT_EQ(c.result, QL_COMPILE_OK) << source << c.message;
    }
}

TEST(DeclareStatements, TheParameterNamesOfADeclarationGoWithIt)
{
    // A parameter row left behind would make the module variable a second
    // declaration (message 46).
    const Compiled c = compileScript("declare sub s(n as string)\ndim n as integer\n");
    EXPECT_EQ(c.result, QL_COMPILE_OK) << c.message;
}

}  // namespace
}  // namespace compiler::test
