// The table block of compiled scripts, read back through the module
// format's reader.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/message_numbers.h"
#include "script/pcode/module_format.h"
#include "tests/script/compiler/compile_script.h"

namespace compiler::test {
namespace {

// One script holds private and public variables, a function, a Sub and an unresolved call, so a
// single compilation fills all the tables read here.
TEST(ModuleWriter, ProceduresVariablesAndLinesReadBack)
{
    const Compiled m = compileScript(
        "dim count as integer, title$\n"
        "public shared&\n"
        "function twice&(n as long)\n"
        "  twice& = n * 2\n"
        "end function\n"
        "\n"
        "sub main\n"
        "  s$ = \"x\"\n"
        "  later\n"
        "end sub\n");
    ASSERT_EQ(m.result, QL_COMPILE_OK);
    const pcode::ModuleImage& image = m.image;
    // The records are indexed below without another check, so a wrong count has to end the test
    // here.
    ASSERT_EQ(image.procedures.size(), 2u);
    const pcode::ProcedureRecord& f = image.procedures[0];
    EXPECT_EQ(f.name, "twice&");
    EXPECT_EQ(f.kind, pcode::PROC_FUNCTION);
    EXPECT_EQ(f.returnType, pcode::TYPE_LONG);
    EXPECT_LT(f.codeStart, f.codeEnd);
    const pcode::ProcedureRecord& s = image.procedures[1];
    EXPECT_EQ(s.name, "main");
    EXPECT_EQ(s.kind, pcode::PROC_SUB);
    // codeEnd is the offset of the last byte, not one past it, hence the added 1.
    EXPECT_EQ(s.codeStart, f.codeEnd + 1) << "procedures follow one another";
    bool localString = false;
    for (const pcode::VarDescriptor& v : s.vars) localString |= v.name == "s" && v.typeWord == pcode::TYPE_STRING;
    EXPECT_TRUE(localString);

    // Line entries: the first statement of each line, 0 where none begins.
    ASSERT_GE(image.lines.size(), 9u);
    // The index is the source line counted from zero: 2 is the function header, 5 the blank line
    // and 7 the assignment to s$.
    EXPECT_EQ(image.lines[2], f.codeStart);
    EXPECT_EQ(image.lines[5], 0);
    EXPECT_NE(image.lines[7], 0);

    ASSERT_EQ(image.privateVars.vars.size(), 2u);
    EXPECT_EQ(image.privateVars.vars[0].name, "count");
    EXPECT_EQ(image.privateVars.vars[1].name, "title") << "variables are named without their type character";
    // Both variables together take four bytes, so the characters of title$ cannot lie in this
    // block.
    EXPECT_EQ(image.privateVars.dataBytes, 4);
    ASSERT_EQ(image.publicVars.vars.size(), 1u);
    EXPECT_EQ(image.publicVars.vars[0].typeWord, pcode::TYPE_LONG);

    // A Sub called and never defined is the one external procedure.
    ASSERT_EQ(image.externals.size(), 1u);
    EXPECT_EQ(image.externals[0].name, "later");
    EXPECT_EQ(image.externals[0].kind, pcode::PROC_SUB);
}

TEST(ModuleWriter, ADefinitionAfterTheCallIsNoExternalProcedure)
{
    // When the call is compiled, later is still unknown; its definition must take it off the list
    // of externals.
    const Compiled m = compileScript("sub main\n  later 1\nend sub\nsub later(n as integer)\nend sub\n");
    ASSERT_EQ(m.result, QL_COMPILE_OK);
    EXPECT_TRUE(m.image.externals.empty());
    EXPECT_EQ(m.image.procedures.size(), 2u);
}

TEST(ModuleWriter, TablesThatWouldNotFitEndWithAMessage)
{
    // Two bytes a line: a statement on line 33,000 needs more than a section
    // holds.
    const Compiled lines = compileScript("sub main\n" + std::string(33000, '\n') + "  x = 1\nend sub\n");
    EXPECT_EQ(lines.result, QL_COMPILE_ERROR);
    EXPECT_EQ(lines.message, MSG_OUT_OF_MEMORY);

    std::string print = "sub main\n  print 1";
    // With the first item this makes 151 items in one statement.
    for (int i = 0; i < 150; ++i) print += "; 1";
    const Compiled items = compileScript(print + "\nend sub\n");
    EXPECT_EQ(items.result, QL_COMPILE_ERROR);
    EXPECT_EQ(items.message, MSG_TOO_MANY_NESTED_STATEMENTS) << "the items nest in the parser's stack";
}

}  // namespace
}  // namespace compiler::test
