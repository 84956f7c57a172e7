// The debugger's query exports on a script compiled from source and stopped
// inside a Sub: procedures, variables, user types, the call stack, and
// variables read and written by their text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled_scripts.h"
#include "platform/byte_codec.h"
#include "programs.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/string_values.h"

namespace testing_support {
namespace {

// Compiles one script, stops it inside show and questions it through the debugger exports. The
// fixture loads the script and makes a context for main; stopInShow runs it to a breakpoint, the
// tests then query or change variables through the context or its module, and runToEnd resumes it.
// Procedure variables need the stopped frame, while module variables can be read after the run as
// well. The expected values all follow from the script text, so a change there has to be carried
// into the tests.
constexpr const char* SCRIPT = R"(type pt
  x as integer
  y as long
  tag as string
  v(1 to 3) as integer
end type
dim total as integer
dim label as string
dim a(-2 to 2) as integer
dim p as pt
dim x as integer

sub show(s as string, k as integer)
  dim x as integer
  x = k * 10
  label = s & "!"
end sub

sub main
  for i% = -2 to 2
    a(i%) = i% * 3
  next i%
  p.y = 70000
  p.tag = "tagged"
  ' p.v stays as the declaration made it
  x = 5
  msg$ = lcase$("HI")
  show msg$, 4
  total = a(0) + x
end sub
)";
constexpr int SHOW_FIRST = 13;
constexpr int SHOW_LABEL = 16;
constexpr int SHOW_LAST = 17;
constexpr int CALL_SHOW = 28;

class DebuggerQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = h.load(SCRIPT);
        ctx = h.host.context(module, "main");
        ASSERT_NE(ctx, nullptr);
    }
    // Runs to the line that assigns label, inside show.
    void stopInShow()
    {
        ASSERT_EQ(qlSetBreakPoint(ctx, SHOW_LABEL), 1);
        RunOutcome o = h.host.run(ctx);
        ASSERT_EQ(o.state, static_cast<std::uint32_t>(QL_STATE_SUSPENDED));
        ASSERT_EQ(o.line, static_cast<std::uint32_t>(SHOW_LABEL));
    }
    // Resumes a suspended context, or runs a new one from its entry. Ending idle without an error
    // also shows that the queries made during the stop did no harm to the run.
    void runToEnd()
    {
        RunOutcome o = h.host.run(ctx);
        ASSERT_EQ(o.state, static_cast<std::uint32_t>(QL_STATE_IDLE));
        ASSERT_EQ(o.error, 0u);
    }

    // The value of a variable text read as a 32-bit integer of its width.
    struct Read {
        int result;
        std::uint16_t typeWord;
        std::int32_t value;
    };
    // The low four bits of the type word choose the width: code 2 is read as 32 bits, everything
    // else as a signed 16-bit value. The buffer starts zeroed, so a user type, of which nothing is
    // copied, reads as 0.
    Read read(void* object, std::int32_t scope, const char* text)
    {
        unsigned char bytes[16] = {};
        Read r{};
        std::uint16_t index = 0;
        r.result = qlGetVarValue(object, scope, text, bytes, &r.typeWord, &index);
        std::uint16_t code = r.typeWord & 0x000F;
        r.value = code == 2 ? static_cast<std::int32_t>(platform::get32(bytes))
                            : static_cast<std::int16_t>(platform::get16(bytes));
        return r;
    }
    // An odd handle is a heap block that must be locked while it is read; an even one is an offset
    // into this module's data area. Both lead to a 16-bit length followed by the characters, and
    // the text is copied before the unlock.
    std::string stringText(std::uint16_t handle)
    {
        if (runtime::isEmptyHandle(handle)) return "";
        const unsigned char* p = handle & 1 ? runtime::blockHeapLock(h.host.instance->heap, handle)
                                            : static_cast<const unsigned char*>(module->compiled.dataArea) + handle;
        std::string text(reinterpret_cast<const char*>(p + 2), platform::get16(p));
        if (handle & 1) runtime::blockHeapUnlock(h.host.instance->heap, handle);
        return text;
    }
    // Asks through the module, not the context, so it also works once the run is over.
    std::int16_t moduleInt(const char* name)
    {
        Read r = read(module, QL_SCOPE_MODULE, name);
        EXPECT_EQ(r.result, 0) << name;
        return static_cast<std::int16_t>(r.value);
    }

    // Owns the instance whose heap holds the script's strings; module and ctx are plain pointers
    // obtained from it in SetUp.
    ScriptHost h;
    ScriptModule* module = nullptr;
    ScriptContext* ctx = nullptr;
};

TEST_F(DebuggerQueryTest, ProceduresAreListedInOrderAndFoundByName)
{
    std::vector<std::string> names;
    ProcInfo info{};
    QlEnumCursor* c = qlGetFirstProc(module, &info);
    ASSERT_NE(c, nullptr);
    // The first call has already filled info, hence the test at the bottom of the loop.
    do names.push_back(info.name);
    while (qlGetNextProc(c, &info));
    qlEnumClose(c);
    EXPECT_EQ(names, (std::vector<std::string>{"show", "main"}));

    ASSERT_EQ(qlGetProcInfo(ctx, "SHOW", &info), 1) << "names compare ignoring case";
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.firstLine, SHOW_FIRST);
    EXPECT_EQ(info.lastLine, SHOW_LAST);
    EXPECT_EQ(info.module, module);
    EXPECT_LT(info.entry & 0xFFFF, info.entry >> 16);
    // A name has to match in full; a prefix finds nothing.
    EXPECT_EQ(qlGetProcInfo(module, "sho", &info), 0);
    EXPECT_EQ(qlGetFirstProc(h.host.instance.get(), &info), nullptr) << "an instance has no image";
    // Closing a null cursor is allowed.
    qlEnumClose(nullptr);
}

TEST_F(DebuggerQueryTest, VariablesOfTheModuleAndOfAProcedure)
{
    struct Expected {
        std::string name;
        std::uint16_t typeWord;
    };
    // The reference v is bound before the body runs, so it shows the first entry that
    // qlGetFirstVar wrote while the arguments were evaluated. A null cursor gives an empty list,
    // which the size checks then catch.
    auto list = [](QlEnumCursor* c, VarInfo& v) {
        std::vector<Expected> seen;
        if (!c) return seen;
        do seen.push_back({v.name, v.typeWord});
        while (qlGetNextVar(c, &v));
        qlEnumClose(c);
        return seen;
    };
    VarInfo v{};
    std::vector<Expected> moduleVars = list(qlGetFirstVar(module, QL_SCOPE_MODULE, &v), v);
    ASSERT_EQ(moduleVars.size(), 5u);
    // Type words: 1 is an integer, 3 a string and 7 a user type; 0x4000 marks an array, so 0x4001
    // is an array of integers.
    const Expected wanted[] = {{"total", 1}, {"label", 3}, {"a", 0x4001}, {"p", 7}, {"x", 1}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(moduleVars[i].name, wanted[i].name);
        EXPECT_EQ(moduleVars[i].typeWord, wanted[i].typeWord) << wanted[i].name;
    }

    ProcInfo show{};
    ASSERT_EQ(qlGetProcInfo(module, "show", &show), 1);
    // A procedure's entry value serves as the scope that selects its variables. Parameters come
    // first, then locals.
    std::vector<Expected> showVars = list(qlGetFirstVar(module, static_cast<std::int32_t>(show.entry), &v), v);
    ASSERT_EQ(showVars.size(), 3u);
    EXPECT_EQ(showVars[0].name, "s");
    EXPECT_EQ(showVars[0].typeWord, 3) << "the passing flags are not shown";
    EXPECT_EQ(showVars[1].name, "k");
    EXPECT_EQ(showVars[2].name, "x");

    // Offsets are signed 16-bit values whose sign tells a parameter from a local, so the cast is
    // needed before comparing with 0.
    ASSERT_EQ(qlGetVarInfo(module, "K", static_cast<std::int32_t>(show.entry), &v), 1);
    EXPECT_GT(static_cast<std::int16_t>(v.offset), 0) << "a parameter";
    ASSERT_EQ(qlGetVarInfo(module, "x", static_cast<std::int32_t>(show.entry), &v), 1);
    EXPECT_LT(static_cast<std::int16_t>(v.offset), 0) << "a local";
    ASSERT_EQ(qlGetVarInfo(ctx, "p", QL_SCOPE_MODULE, &v), 1);
    EXPECT_EQ(v.typeWord, 7);
    EXPECT_EQ(v.typeIndex, 0);
    // k exists only inside show, and a lookup in module scope does not search procedures.
    EXPECT_EQ(qlGetVarInfo(module, "k", QL_SCOPE_MODULE, &v), 0);
    EXPECT_EQ(qlGetVarInfo(module, "x", 12345, &v), 0) << "no procedure has that entry";
    EXPECT_EQ(qlGetFirstVar(h.host.instance.get(), QL_SCOPE_PUBLIC, &v), nullptr) << "no public variables";
}

TEST_F(DebuggerQueryTest, MembersOfAUserType)
{
    TypeInfo t{};
    ASSERT_EQ(qlGetStructInfo(module, 0, &t), 1);
    EXPECT_EQ(t.typeCode, 7);
    EXPECT_STREQ(t.name, "pt");
    EXPECT_EQ(qlGetStructInfo(module, 1, &t), 0);
    EXPECT_EQ(qlGetStructInfo(module, 0x8000, &t), 0) << "no engine-wide types";
    EXPECT_EQ(qlGetObjectInfo(module, 0, &t), 0) << "the script has no class";

    VarInfo m{};
    std::vector<std::string> names;
    QlEnumCursor* c = qlGetFirstMember(module, 0, &m);
    ASSERT_NE(c, nullptr);
    do names.push_back(m.name);
    while (qlGetNextMember(c, &m));
    qlEnumClose(c);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "tag", "v"}));

    ASSERT_EQ(qlGetMemberInfo(module, 0, "Y", &m), 1);
    EXPECT_EQ(m.typeWord, 2);
    // Members are packed: the integer x takes two bytes and the long y follows at once, with no
    // padding to a multiple of four.
    EXPECT_EQ(m.offset, 2);
    EXPECT_EQ(m.arrayTemplate, nullptr);
    ASSERT_EQ(qlGetMemberInfo(module, 0, "v", &m), 1);
    ASSERT_NE(m.arrayTemplate, nullptr);
    unsigned char header[64] = {};
    // The size is 8 fixed bytes plus 4 for the one dimension. Byte 7 holds the number of
    // dimensions, and the bounds follow from byte 8, upper before lower.
    ASSERT_EQ(qlGetMemberArrayHeader(module, &m, header), 12) << "one dimension";
    EXPECT_EQ(header[7], 1);
    EXPECT_EQ(static_cast<std::int16_t>(platform::get16(header + 8)), 3) << "upper bound";
    EXPECT_EQ(static_cast<std::int16_t>(platform::get16(header + 10)), 1) << "lower bound";
    EXPECT_EQ(qlGetMemberInfo(module, 0, "q", &m), 0);
}

TEST(DebuggerQueryClasses, ClassesByIndex)
{
    // Classes come from the builder: the compiler here declares none.
    ModuleBuilder b;
    // Classes and user types are numbered separately: index 0 finds this class below, yet finds no
    // user type in the same module.
    b.objectClass({pcode::NO_EXTENSION, pcode::GENERIC_CLASS_ID, "object"});
    procedure(b, "main", 0, {1, 2}, [](Label) {});
    TestHost host;
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    TypeInfo t{};
    ASSERT_EQ(qlGetObjectInfo(module, 0, &t), 1);
    EXPECT_EQ(t.typeCode, 8);
    EXPECT_EQ(t.index, 0);
    EXPECT_STREQ(t.name, "object");
    EXPECT_EQ(qlGetObjectInfo(module, 1, &t), 0);
    EXPECT_EQ(qlGetObjectInfo(module, 0x8000, &t), 0) << "no engine-wide classes";
    EXPECT_EQ(qlGetStructInfo(module, 0, &t), 0) << "no user type";
}

TEST_F(DebuggerQueryTest, TheCallStackGoesFromTheStopToTheEntry)
{
    stopInShow();
    ProcInfo info{};
    std::uint16_t line = 0;
    // The cursor starts at the running procedure with the line of the stop; the next step gives
    // its caller with the line of the call, 28.
    QlEnumCursor* c = qlGetFirstCall(ctx, &info, &line);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(info.name, "show");
    EXPECT_EQ(line, SHOW_LABEL);
    ASSERT_EQ(qlGetNextCall(c, &info, &line), 1);
    EXPECT_STREQ(info.name, "main");
    EXPECT_EQ(line, CALL_SHOW) << "the line of the call";
    // The line pointer may be null.
    EXPECT_EQ(qlGetNextCall(c, &info, nullptr), 0) << "main was entered by the host";
    qlEnumClose(c);

    DebugInfo d{};
    qlDebugInfo(ctx, &d);
    EXPECT_EQ(d.currentLine, SHOW_LABEL);
    EXPECT_EQ(d.firstLine, SHOW_FIRST);
    EXPECT_EQ(d.lastLine, SHOW_LAST);
    ASSERT_EQ(qlGetProcInfo(module, "show", &info), 1);
    EXPECT_EQ(d.entry, info.entry);
    runToEnd();
}

TEST_F(DebuggerQueryTest, ReadingVariablesByText)
{
    stopInShow();
    struct Case {
        std::int32_t scope;
        const char* text;
        std::uint16_t typeWord;
        std::int32_t value;
    };
    // Expected values come from the script: a(i%) = i% * 3 gives a(-1) = -3 and a(2) = 6. The
    // value 70000 does not fit 16 bits, so P.Y also checks that a long is read in full width.
    const Case cases[] = {
        {QL_SCOPE_SEARCH, "x", 1, 40},  // the local hides the module's x
        {QL_SCOPE_PROCEDURE, "x", 1, 40},   {QL_SCOPE_MODULE, "x", 1, 5},
        {QL_SCOPE_SEARCH, "k", 1, 4},       // a parameter, through its argument
        {QL_SCOPE_SEARCH, "a(-1)", 1, -3},  // the second element of -2 To 2
        {QL_SCOPE_SEARCH, " a( 2 )", 1, 6}, {QL_SCOPE_SEARCH, "P.Y", 2, 70000},
        {QL_SCOPE_SEARCH, "p.v(2)", 1, 0},  // inside the user-type value
        {QL_SCOPE_SEARCH, "p", 7, 0},       // nothing is copied of a user type
    };
    for (const Case& c : cases) {
        Read r = read(ctx, c.scope, c.text);
        EXPECT_EQ(r.result, 0) << c.text;
        EXPECT_EQ(r.typeWord, c.typeWord) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }

    unsigned char handle[2] = {};
    std::uint16_t typeWord = 0;
    // A string variable gives its two-byte handle, not its text; the trailing pointers for type
    // and index may be null.
    ASSERT_EQ(qlGetVarValue(ctx, QL_SCOPE_SEARCH, "s", handle, &typeWord, nullptr), 0);
    EXPECT_EQ(typeWord, 3);
    EXPECT_EQ(stringText(platform::get16(handle)), "hi");
    ASSERT_EQ(qlGetVarValue(ctx, QL_SCOPE_SEARCH, "p.tag", handle, nullptr, nullptr), 0);
    EXPECT_EQ(stringText(platform::get16(handle)), "tagged");
    // A bare array name gives the handle of the array, with no element read.
    ASSERT_EQ(qlGetVarValue(ctx, QL_SCOPE_SEARCH, "a", handle, &typeWord, nullptr), 0);
    EXPECT_EQ(typeWord, 0x4001);
    EXPECT_NE(platform::get16(handle), 0) << "the array's handle";
    runToEnd();
}

TEST_F(DebuggerQueryTest, VariableTextErrors)
{
    stopInShow();
    struct Case {
        void* object;
        std::int32_t scope;
        const char* text;
        int result;
    };
    ScriptInstance* instance = h.host.instance.get();
    // The results separate the stages: text that does not parse, a name not found, a scope the
    // object lacks, a subscript or member on the wrong kind of variable, a wrong number of
    // subscripts, and a subscript beyond the bounds. Subscripts must be literal numbers, so a(x)
    // is a syntax error. So is a(99999), whose number exceeds 16 bits, whereas a(3) parses and
    // misses the bound of 2.
    const Case cases[] = {
        {ctx, QL_SCOPE_SEARCH, "", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, " \t", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "(1)", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "a(", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "a(x)", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "a(1,)", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "a(99999)", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "a(1)x", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "p.", QL_VAR_SYNTAX},
        {ctx, QL_SCOPE_SEARCH, "nosuch", QL_VAR_NOT_FOUND},
        {ctx, QL_SCOPE_SEARCH, "p.q", QL_VAR_NOT_FOUND},
        {ctx, QL_SCOPE_PROCEDURE, "total", QL_VAR_NOT_FOUND},
        {module, QL_SCOPE_PROCEDURE, "x", QL_VAR_NO_SCOPE},
        {instance, QL_SCOPE_MODULE, "x", QL_VAR_NO_SCOPE},
        {ctx, QL_SCOPE_SEARCH, "x.m", QL_VAR_WRONG_TYPE},
        {ctx, QL_SCOPE_SEARCH, "x(1)", QL_VAR_WRONG_TYPE},
        {ctx, QL_SCOPE_SEARCH, "a(1,1)", QL_VAR_DIMENSIONS},
        {ctx, QL_SCOPE_SEARCH, "a(3)", QL_VAR_OUT_OF_RANGE},
        {ctx, QL_SCOPE_SEARCH, "a(-3)", QL_VAR_OUT_OF_RANGE},
        {ctx, QL_SCOPE_SEARCH, "p.v(0)", QL_VAR_OUT_OF_RANGE},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.object, c.scope, c.text).result, c.result) << c.text;

    // main's frame is not the running one.
    ProcInfo mainProc{};
    ASSERT_EQ(qlGetProcInfo(module, "main", &mainProc), 1);
    // main is still on the call stack as the caller, but its variables cannot be reached while
    // show is running.
    EXPECT_EQ(read(ctx, static_cast<std::int32_t>(mainProc.entry), "i").result, QL_VAR_NO_SCOPE);
    ProcInfo showProc{};
    ASSERT_EQ(qlGetProcInfo(module, "show", &showProc), 1);
    EXPECT_EQ(read(ctx, static_cast<std::int32_t>(showProc.entry), "x").value, 40);
    runToEnd();
    EXPECT_EQ(read(ctx, QL_SCOPE_PROCEDURE, "x").result, QL_VAR_NO_SCOPE) << "an idle context has no frame";
    // With no frame left, the search goes on to the module, so the same text that gave 40 during
    // the stop now gives 5.
    EXPECT_EQ(read(ctx, QL_SCOPE_SEARCH, "x").value, 5) << "the module's x";
}

TEST_F(DebuggerQueryTest, WritingVariablesByText)
{
    stopInShow();
    // Wide enough for a long; integers and string handles use the first two bytes.
    unsigned char value[4];
    platform::put16(value, 100);
    // This value and the 7 for the module's x are used after the resume, where total = a(0) + x
    // gives 107.
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "a(0)", value), 0);
    platform::put16(value, 7);
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_MODULE, "x", value), 0);
    platform::put32(value, 123456);
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "p.y", value), 0);
    EXPECT_EQ(read(ctx, QL_SCOPE_SEARCH, "p.y").value, 123456);
    platform::put16(value, 22);
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "p.v(2)", value), 0);
    EXPECT_EQ(read(ctx, QL_SCOPE_SEARCH, "p.v(2)").value, 22);
    EXPECT_EQ(read(ctx, QL_SCOPE_SEARCH, "p.v(3)").value, 0) << "one element written";
    EXPECT_EQ(read(ctx, QL_SCOPE_SEARCH, "p.x").value, 0);

    // s is main's msg$, passed by reference.
    unsigned char old[2];
    ASSERT_EQ(qlGetVarValue(ctx, QL_SCOPE_SEARCH, "s", old, nullptr, nullptr), 0);
    const std::uint16_t oldHandle = platform::get16(old);
    // The check below that the old string was freed makes sense only for a heap string; lcase$
    // made this one.
    ASSERT_TRUE(runtime::isHeapString(oldHandle));
    const std::uint16_t fresh = runtime::newStringInHeap(h.host.instance->heap, "new");
    ASSERT_NE(fresh, 0);
    platform::put16(value, fresh);
    // The variable takes over the new handle and the string it held is freed, so the test must not
    // free fresh itself.
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "s", value), 0);
    EXPECT_FALSE(runtime::blockHeapIsLive(h.host.instance->heap, oldHandle)) << "the old string was freed";
    // Freeing the old string here would destroy the one just stored, so an equal handle has to be
    // recognised first.
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "s", value), 0) << "the same handle again changes nothing";
    EXPECT_TRUE(runtime::blockHeapIsLive(h.host.instance->heap, fresh));

    struct Refused {
        const char* text;
        int result;
    };
    // Whole arrays and whole user types cannot be assigned, though the same texts can be read.
    const Refused refused[] = {
        {"a", QL_VAR_WRONG_TYPE}, {"p", QL_VAR_WRONG_TYPE}, {"a(9)", QL_VAR_OUT_OF_RANGE},
        {"b", QL_VAR_NOT_FOUND},  {"a(", QL_VAR_SYNTAX},
    };
    for (const Refused& r : refused) EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, r.text, value), r.result) << r.text;
    platform::put16(value, 0x7FFF);
    // The handle is odd like a heap handle, yet no such string exists, so the write is refused and
    // label keeps its value.
    EXPECT_EQ(qlSetVarValue(ctx, QL_SCOPE_SEARCH, "label", value), QL_VAR_WRONG_TYPE) << "names no heap string";

    runToEnd();
    EXPECT_EQ(moduleInt("total"), 107);
    unsigned char label[2];
    ASSERT_EQ(qlGetVarValue(module, QL_SCOPE_MODULE, "label", label, nullptr, nullptr), 0);
    // show resumes at the line that builds label from s, so the string written during the stop
    // arrives with "!" added.
    EXPECT_EQ(stringText(platform::get16(label)), "new!");
}

}  // namespace
}  // namespace testing_support
