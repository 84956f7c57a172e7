// The keyword statements through the compile entry: the routine each one
// calls, the order of its pushes, the immediates it adds and the count it
// passes, read from the compiled code; and the messages that refuse them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/compiler/message_numbers.h"
#include "tests/script/compiler/compile_script.h"

namespace compiler::test {
namespace {

// The statement compiled inside a Sub with the given declarations.
Compiled compileStatement(const std::string& statement, const std::string& locals = "")
{
    return compileScript("sub main\n" + locals + "  " + statement + "\nend sub\n");
}

// The pushes and the call of the statement's code: the layout the routine
// reads. The argument stores before them are left out.
std::vector<std::string> callOf(const Compiled& c)
{
    std::vector<std::string> lines;
    for (const std::string& line : c.code) {
        if (line.rfind("OP_PUSH", 0) == 0 || line.rfind("OP_CALL_BUILTIN", 0) == 0) lines.push_back(line);
    }
    return lines;
}

struct Layout {
    const char* statement;
    const char* locals;
    std::vector<std::string> pushes;
};

void expectLayouts(const std::vector<Layout>& cases)
{
    for (const Layout& l : cases) {
        const Compiled c = compileStatement(l.statement, l.locals);
        ASSERT_EQ(c.result, QL_COMPILE_OK) << l.statement << ": message " << c.message;
        EXPECT_EQ(callOf(c), l.pushes) << l.statement;
    }
}

constexpr const char* STRINGS = "  dim a$, b$\n";

TEST(KeywordStatements, StringStatementsPushTheirTargetsWhereTheRoutinesReadThem)
{
    expectLayouts({
        {"name \"old\" as \"new\"", "", {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#114, 2"}},
        // Passed as target, start, text, length: the length's slot follows
        // the text's although it stands before it.
        {"mid$(a$, 2, 3) = b$ & \"!\"",
         STRINGS,
         {"OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_ADDR_L L-4",
          "OP_CALL_BUILTIN builtin#194, 4"}},
        {"mid$(a$, 2) = b$",
         STRINGS,
         {"OP_PUSH_ADDR_L L-6", "OP_PUSH_ADDR_P P-2", "OP_PUSH_ADDR_L L-4", "OP_CALL_BUILTIN builtin#194, 3"}},
        // rset: the value on top, the target below it.
        {"rset a$ = \"ab\"", STRINGS, {"OP_PUSH_ADDR_L L-4", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#312, 2"}},
        // lset: each side followed by its type code.
        {"lset a$ = b$",
         STRINGS,
         {"OP_PUSH_ADDR_L L-4", "OP_PUSH_IMM 7", "OP_PUSH_ADDR_L L-6", "OP_PUSH_IMM 7",
          "OP_CALL_BUILTIN builtin#319, 2"}},
    });
}

TEST(KeywordStatements, LSetOfUserTypesPushesBothTypeIndexesFirst)
{
    const Compiled c = compileScript(
        "type alpha\n  a as integer\nend type\n"
        "type beta\n  b as long\nend type\n"
        "sub main\n  dim x as alpha, y as beta\n  lset y = x\nend sub\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    // The target's type was registered first (image index 0), the value's
    // second (1).
    EXPECT_EQ(callOf(c),
              (std::vector<std::string>{"OP_PUSH_IMM 1", "OP_PUSH_IMM 3", "OP_PUSH_ADDR_L L-8", "OP_PUSH_IMM 15",
                                        "OP_PUSH_ADDR_L L-4", "OP_PUSH_IMM 15", "OP_CALL_BUILTIN builtin#319, 2"}));
}

TEST(KeywordStatements, OpenCombinesItsClausesIntoOneImmediateOnTop)
{
    expectLayouts({
        // Without `for` the mode is random (4): (4 << 1) + 1.
        {"open \"f\" as 1",
         "",
         {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_IMM 9", "OP_CALL_BUILTIN builtin#149, 2"}},
        {"open \"f\" for input as #1",
         "",
         {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_IMM 3", "OP_CALL_BUILTIN builtin#149, 2"}},
        // Binary 0x20, read write 3, lock write 3, with a length:
        // ((3 * 16 + 3) * 256 + 0x20) * 2 + 1.
        {"open \"f\" for binary access read write lock write as 2 len = 64",
         "",
         {"OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_IMM 26177",
          "OP_CALL_BUILTIN builtin#149, 3"}},
        // Append 8 with write 2 and shared 1: ((1 * 16 + 2) * 256 + 8) * 2 + 1;
        // output 2 with lock read 2: (2 * 16 * 256 + 2) * 2 + 1.
        {"open \"f\" for append access write shared as 3",
         "",
         {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_IMM 9233", "OP_CALL_BUILTIN builtin#149, 2"}},
        {"open \"f\" for output lock read as 4",
         "",
         {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_IMM 16389", "OP_CALL_BUILTIN builtin#149, 2"}},
    });
}

TEST(KeywordStatements, ChannelStatementsPushTheFileNumberOnTop)
{
    expectLayouts({
        {"close", "", {"OP_CALL_BUILTIN builtin#151, 0"}},
        {"close #1, 2", "", {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#151, 2"}},
        {"seek #1, 10", "", {"OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#155, 2"}},
        {"width #1, 80", "", {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#304, 2"}},
        // The count tells the form of the range.
        {"lock #1", "", {"OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#305, 1"}},
        {"lock #1, 5", "", {"OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#305, 2"}},
        {"unlock #1, to 9",
         "",
         {"OP_PUSH_ADDR_P P-10", "OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#306, 3"}},
        {"lock #1, 5 to 9",
         "",
         {"OP_PUSH_ADDR_P P-10", "OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#305, 4"}},
    });
    // `to e` alone passes the start 0.
    const Compiled c = compileStatement("unlock #1, to 9");
    bool zeroStart = false;
    for (const std::string& line : c.code) zeroStart |= line == "OP_STOREPI_L P-6, 0";
    EXPECT_TRUE(zeroStart);
}

TEST(KeywordStatements, SequentialStatementsPushEachItemWithItsType)
{
    expectLayouts({
        {"write #1", "", {"OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#150, 0"}},
        // The last item's type is odd (3 * 2 + 1), the others even.
        {"write #1, 1, 2&, \"x\"",
         "",
         {"OP_PUSH_ADDR_P P-10", "OP_PUSH_IMM 7", "OP_PUSH_ADDR_P P-8", "OP_PUSH_IMM 4", "OP_PUSH_ADDR_P P-4",
          "OP_PUSH_IMM 2", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#150, 3"}},
        // Each variable is pushed as it is read: the first ends deepest.
        {"input #1, a$, n%",
         STRINGS,
         {"OP_PUSH_ADDR_L L-4", "OP_PUSH_IMM 7", "OP_PUSH_ADDR_L L-8", "OP_PUSH_IMM 3", "OP_PUSH_ADDR_P P-2",
          "OP_CALL_BUILTIN builtin#161, 2"}},
        {"line input #1, a$", STRINGS, {"OP_PUSH_ADDR_L L-4", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#162, 2"}},
        // print #: every item's value and tag, the file number on top;
        // tag (';' * 256 + 1) * 2 + 1 for the 1, 3 * 2 + 1 for the text.
        {"print #1, 1; \"a\"",
         "",
         {"OP_PUSH_ADDR_P P-6", "OP_PUSH_IMM 7", "OP_PUSH_ADDR_P P-4", "OP_PUSH_IMM 30211", "OP_PUSH_ADDR_P P-2",
          "OP_CALL_BUILTIN builtin#163, 2"}},
        {"print #1,", "", {"OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#163, 0"}},
        // input$ (count, file number): the count on top.
        {"a$ = input$(3, #1)",
         STRINGS,
         {"OP_PUSH_ADDR_P P-4", "OP_PUSH_ADDR_P P-2", "OP_PUSH_ADDR_P P-6", "OP_CALL_BUILTIN builtin#159, 2"}},
    });
}

TEST(KeywordStatements, GetAndPutPushTheTypeWordAndTheImageTypeIndex)
{
    expectLayouts({
        {"get #1, 3, n%",
         "  dim n%\n",
         {"OP_PUSH_ADDR_P P-6", "OP_PUSH_ADDR_L L-4", "OP_PUSH_IMM2 3, 1", "OP_PUSH_ADDR_P P-2",
          "OP_CALL_BUILTIN builtin#308, 3"}},
        {"put #1, , a$",
         STRINGS,
         {"OP_PUSH_ADDR_L L-4", "OP_PUSH_IMM2 7, 1", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#309, 2"}},
    });
    // A user type: type word 7, and its index in the module's type table.
    const Compiled c = compileScript(
        "type alpha\n  a as integer\nend type\n"
        "type beta\n  b as long\nend type\n"
        "sub main\n  dim x as alpha, y as beta\n  get #1, , x\n  put #1, 2, y\nend sub\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    const std::vector<std::string> pushes = callOf(c);
    ASSERT_EQ(pushes.size(), 9u);
    EXPECT_EQ(pushes[1], "OP_PUSH_IMM2 15, 1");
    EXPECT_EQ(pushes[6], "OP_PUSH_IMM2 15, 3");
}

struct Refusal {
    const char* statement;
    const char* locals;
    std::uint32_t message;
};

TEST(KeywordStatements, OperandsTheRoutinesCannotTakeAreRefused)
{
    const char* types = "  dim a$, b$, n&, d#, arr(3), p as plain, s as withtext, s2 as withtext\n";
    const Refusal cases[] = {
        {"open \"f\" for input access write as 1", types, MSG_ACCESS_MODE_MISMATCH},
        {"open \"f\" for input access read write as 1", types, MSG_ACCESS_MODE_MISMATCH},
        {"open \"f\" for output access read as 1", types, MSG_ACCESS_MODE_MISMATCH},
        {"open \"f\" for append access read write as 1", types, MSG_ACCESS_MODE_MISMATCH},
        {"open \"f\" as n&", types, MSG_INTEGER_FILE_NUMBER},
        {"close #1, d#", types, MSG_INTEGER_FILE_NUMBER},
        {"print #n&, 1", types, MSG_INTEGER_FILE_NUMBER},
        {"lock 1.5", types, MSG_INTEGER_FILE_NUMBER},
        {"write #1, 1, arr()", types, MSG_ARRAY_PARAMETER_NOT_SUPPORTED},
        {"write #1, p", types, MSG_STRUCTURE_PARAMETER_NOT_SUPPORTED},
        {"input #1, arr", types, MSG_ARRAY_PARAMETER_NOT_SUPPORTED},
        {"input #1, a$, p", types, MSG_STRUCTURE_PARAMETER_NOT_SUPPORTED},
        {"print #1, arr", types, MSG_ARRAY_PARAMETER_NOT_SUPPORTED},
        {"get #1, , arr", types, MSG_ARRAY_PARAMETER_NOT_SUPPORTED},
        {"lset n& = 1", types, MSG_STRING_OR_STRUCTURE_EXPECTED},
        {"lset a$ = 1", types, MSG_STRING_OR_STRUCTURE_EXPECTED},
        {"lset p = a$", types, MSG_ASSIGNMENT_TYPE_MISMATCH},
        {"lset s = s2", types, MSG_LSET_VARIABLE_STRING},
        {"lset p = s", types, MSG_LSET_VARIABLE_STRING},
        {"mid$(undeclared$, 1) = \"x\"", types, MSG_NAME_NOT_DEFINED},
        {"rset a$(1) = \"x\"", types, MSG_NOT_AN_ARRAY},
        {"rset p.b = \"x\"", types, MSG_INVALID_MEMBER_NAME},
    };
    for (const Refusal& r : cases) {
        const Compiled c = compileScript(
            "type plain\n  a as integer\nend type\n"
            "type withtext\n  t as string\nend type\n"
            "sub main\n" +
            std::string(r.locals) + "  " + r.statement + "\nend sub\n");
        EXPECT_EQ(c.result, QL_COMPILE_ERROR) << r.statement;
        EXPECT_EQ(c.message, r.message) << r.statement;
        EXPECT_EQ(c.line, 9) << r.statement;
    }
}

TEST(KeywordStatements, InputDeclaresItsNewVariablesAndReadsIntoElementsAndMembers)
{
    const Compiled c = compileScript(
        "type rec\n  v as double\nend type\n"
        "sub main\n  dim list%(3), r as rec\n  input #1, fresh$, list%(2), r.v\n  print fresh$\nend sub\n");
    ASSERT_EQ(c.result, QL_COMPILE_OK) << c.message;
    // New String local, element (with its copy back after the call), member.
    const std::vector<std::string> expected = {
        "OP_PUSH_ADDR_L L-14",        "OP_PUSH_IMM 7",  "OP_PUSH_ADDR_P P-8", "OP_PUSH_IMM 3",
        "OP_PUSH_ADDR_L L-12",        "OP_PUSH_IMM 11", "OP_PUSH_ADDR_P P-2", "OP_CALL_BUILTIN builtin#161, 3",
        "OP_STORE_ELEM r0, r1, r2, 2"};
    std::size_t next = 0;
    for (const std::string& line : c.code)
        if (next < expected.size() && line == expected[next]) ++next;
    EXPECT_EQ(next, expected.size()) << "missing from the code: " << expected[std::min(next, expected.size() - 1)];
}

TEST(KeywordStatements, PrintToAFileNestsItsItemsInTheParserStack)
{
    std::string print = "print #1, 1";
    for (int i = 0; i < 150; ++i) print += "; 1";
    const Compiled c = compileStatement(print);
    EXPECT_EQ(c.result, QL_COMPILE_ERROR);
    EXPECT_EQ(c.message, MSG_TOO_MANY_NESTED_STATEMENTS);
}

}  // namespace
}  // namespace compiler::test
