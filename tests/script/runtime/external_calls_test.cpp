// Calls of procedures that another script of the instance defines: the
// arguments each way, the resolution and its cache, the refusals, and the
// return into the caller's module after a normal end and after an error.
#include <gtest/gtest.h>
#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "linked_scripts.h"
#include "platform/byte_codec.h"
#include "programs.h"
#include "script/runtime/external_calls.h"

namespace {

using namespace testing_support;
using namespace pcode;

const char* const BUMP =
    "public total as long\n"
    "dim calls as integer\n"
    "sub bump(n as integer, why as string, byval unused as integer)\n"
    "  calls = calls + 1\n"
    "  total = total + n\n"
    "  n = n * 2\n"
    "  why = why & \"!\"\n"
    "end sub\n";

TEST(ExternalCalls, ArgumentsArePassedByReferenceWhereverTheyLive)
{
    LinkedScripts s;
    ScriptModule* callee = s.load(BUMP);
    ScriptModule* caller = s.load(
        "public total as long\n"
        "public pub as integer\n"
        "dim own as integer\n"
        "dim ownText as string\n"
        "sub main\n"
        "  dim local as integer\n"
        "  dim words as string\n"
        "  local = 1: own = 10: pub = 100\n"
        "  words = \"local\": ownText = \"module\"\n"
        "  bump local, words, 0\n"
        "  bump own, ownText, 0\n"
        "  bump pub, words, 0\n"
        "  bump local + 0, \"constant\", 0\n"
        "  print local; own; pub; total\n"
        "  print words; \" \"; ownText\n"
        "end sub\n");
    ASSERT_NE(callee, nullptr);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(s.run(caller, "main"), 0u);
    // An expression passes a copy; the callee's own module variable
    // counted every call.
    EXPECT_EQ(s.takeOutput(), " 2  20  200  113 \r\nlocal!! module!\r\n");
    EXPECT_EQ(platform::get16(callee->data), 4);
}

TEST(ExternalCalls, StringConstantsCrossAsHeapCopies)
{
    LinkedScripts s;
    // The callee keeps what it was given and returns its own constant; each
    // script reads the other's text in its own constant pool otherwise.
    ScriptModule* callee = s.load(
        "dim kept as string\n"
        "sub keep(t as string, back as string)\n"
        "  kept = t\n"
        "  back = \"from the callee\"\n"
        "end sub\n"
        "sub show\n  print kept\nend sub\n");
    ScriptModule* caller = s.load(
        "dim padding as string\n"
        "sub main\n"
        "  dim answer as string\n"
        "  padding = \"x\"\n"
        "  keep \"given by main\", answer\n"
        "  print answer\n"
        "end sub\n");
    ASSERT_NE(callee, nullptr);
    ASSERT_NE(caller, nullptr);
    const std::size_t freeAtStart = s.host.heapFreeBytes();
    EXPECT_EQ(s.run(caller, "main"), 0u);
    EXPECT_EQ(s.run(callee, "show"), 0u);
    EXPECT_EQ(s.takeOutput(), "from the callee\r\ngiven by main\r\n");
    s.host.unload(caller);
    s.host.unload(callee);
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart + 0) << "nothing left but what the modules freed";
}

TEST(ExternalCalls, UserTypeOfTheSameLayoutIsAccepted)
{
    LinkedScripts s;
    ScriptModule* callee = s.load(
        "type pt\n  a as integer\n  b as string\nend type\n"
        "sub grow(p as pt)\n  p.a = p.a + 1\n  p.b = p.b & \"+\"\nend sub\n");
    ScriptModule* caller = s.load(
        "type point\n  x as integer\n  label as string\nend type\n"
        "dim kept as point\n"
        "sub main\n  dim p as point\n  p.label = \"p\"\n  kept.label = \"k\"\n"
        "  grow p\n  grow kept\n  print p.x; p.label; kept.x; kept.label\nend sub\n");
    ASSERT_NE(callee, nullptr);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(s.run(caller, "main"), 0u);
    EXPECT_EQ(s.takeOutput(), " 1 p+ 1 k+\r\n");
}

struct Refusal {
    const char* what;
    const char* callee;  // null: no script defines the procedure
    std::uint32_t error;
};

// The two scripts number the type apart. The callee reads, reshapes and
// fills the array; the caller reads and erases what comes back.
TEST(ExternalCalls, ArrayOfAUserTypeKeepsItsElementTypeInTheOtherScript)
{
    const char* cases[][2] = {
        {"public", "public arr() as pt\n"},
        {"module", "dim arr() as pt\n"},
    };
    const std::string pt = "type pt\n  s as string\n  n as integer\nend type\n";
    const std::string other = "type other\n  a as long\nend type\n";
    for (const auto& c : cases) {
        LinkedScripts s;
        ScriptModule* callee =
            s.load(pt + other +
                   "public held() as pt\nsub first\n  dim os(1) as other\nend sub\n"
                   "sub takes(x() as pt)\n  print x(1).s;\n  erase x\n  redim x(3)\n  x(3).s = \"q\"\nend sub\n");
        ScriptModule* caller = s.load(
            other + pt + "dim o as other\n" + c[1] +
            "sub main\n  redim arr(2)\n  arr(1).s = \"p\"\n  takes arr()\n  print arr(3).s\n  erase arr\nend sub\n");
        ASSERT_NE(callee, nullptr) << c[0];
        ASSERT_NE(caller, nullptr) << c[0];
        const std::size_t freeAtStart = s.host.heapFreeBytes();
        EXPECT_EQ(s.run(caller, "main"), 0u) << c[0];
        EXPECT_EQ(s.takeOutput(), "pq\r\n") << c[0];
        EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart) << c[0] << ": every element string is freed";
    }
}

TEST(ExternalCalls, CallsThatCannotBeResolvedFailAtTheCall)
{
    const Refusal cases[] = {
        {"not defined", nullptr, 35},
        {"other parameter type", "sub target(a as long)\nend sub\n", 13},
        {"other parameter count", "sub target(a as integer, b as integer)\nend sub\n", 13},
        {"a Function", "function target(a as integer) as integer\nend function\n", 13},
        {"array parameter", "sub target(a() as integer)\nend sub\n", 13},
    };
    for (const Refusal& c : cases) {
        LinkedScripts s;
        if (c.callee) {
            ASSERT_NE(s.load(c.callee), nullptr) << c.what;
        }
        ScriptModule* caller = s.load(
            "dim reached as integer\n"
            "sub main\n"
            "  dim n as integer\n"
            "  target n\n"
            "  reached = 1\n"
            "end sub\n");
        ASSERT_NE(caller, nullptr) << c.what;
        RunOutcome r = s.host.runOnce(caller, "main");
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.line, 4u) << c.what;
        EXPECT_EQ(platform::get16(caller->data), 0) << c.what;
    }
}

TEST(ExternalCalls, ErrorInTheCalleeUnwindsIntoTheCallersHandler)
{
    LinkedScripts s;
    ScriptModule* callee = s.load(
        "dim theirs as integer\n"
        "sub fail(n as integer)\n"
        "  dim zero as integer\n"
        "  theirs = 5\n"
        "  n = n \\ zero\n"
        "  theirs = 6\n"
        "end sub\n");
    ScriptModule* caller = s.load(
        "dim mine as integer\n"
        "sub main\n"
        "  on error goto failed\n"
        "  mine = 3\n"
        "  fail mine\n"
        "  print \"after\"; mine\n"
        "  exit sub\n"
        "failed:\n"
        "  print \"trapped\"; mine\n"
        "  resume next\n"
        "end sub\n");
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(s.run(caller, "main"), 0u);
    // The handler and the statement after the call read the caller's own
    // module variable again.
    EXPECT_EQ(s.takeOutput(), "trapped 3 \r\nafter 3 \r\n");
    EXPECT_EQ(platform::get16(callee->data), 5);

    // Without a handler the run ends with the callee's line.
    ScriptModule* bare = s.load("sub main\n  dim m as integer\n  fail m\nend sub\n");
    RunOutcome r = s.host.runOnce(bare, "main");
    EXPECT_EQ(r.error, 11u);
    EXPECT_EQ(r.line, 5u);
    // The context is ready for another run in its own module.
    EXPECT_EQ(s.run(caller, "main"), 0u);
}

std::function<ScriptModule*(const std::string&)> resolve;
ScriptModule* QL_STDCALL resolver(ScriptContext*, const char* name)
{
    return resolve(name);
}

TEST(ExternalCalls, ResolutionIsCachedUntilTheDefiningModuleGoes)
{
    LinkedScripts s;
    ScriptModule* caller = s.load(
        "public total as long\n"
        "sub main\n  dim n as integer\n  n = 1\n  bump n, \"\", 0\nend sub\n");
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(s.run(caller, "main"), 35u) << "nothing defines it yet";

    // Loaded after the caller: the first call resolves.
    ScriptModule* callee = s.load(BUMP);
    EXPECT_EQ(s.run(caller, "main"), 0u);
    EXPECT_EQ(caller->callCache[0].module, callee);
    EXPECT_EQ(s.run(caller, "main"), 0u);
    s.host.unload(callee);
    EXPECT_EQ(caller->callCache[0].module, nullptr) << "reset by the unload";
    EXPECT_EQ(s.run(caller, "main"), 35u);

    // The host's resolver is asked when no loaded script defines it; one
    // that keeps giving a module without the procedure is not asked forever.
    std::vector<std::string> questions;
    ScriptModule* unrelated = s.load("sub unrelated\nend sub\n");
    resolve = [&](const std::string& name) {
        questions.push_back(name);
        return unrelated;
    };
    s.host.property(s.host.instance.get(), QL_INST_SWAP_RESOLVER, 0, reinterpret_cast<intptr_t>(resolver));
    EXPECT_EQ(s.run(caller, "main"), 35u);
    EXPECT_EQ(questions, (std::vector<std::string>{"bump", "bump"}));

    // A resolver that loads the defining script on demand.
    ScriptModule* loaded = nullptr;
    resolve = [&](const std::string&) { return loaded = s.load(BUMP); };
    EXPECT_EQ(s.run(caller, "main"), 0u);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(caller->callCache[0].module, loaded);
    EXPECT_EQ(platform::get32(s.publicData(caller, 0)), 3u) << "three calls reached bump";
}

// A Function of another script, called with a result slot first; the
// compiler emits only Sub calls to procedures it does not know, so the
// caller is assembled.
TEST(ExternalCalls, FunctionResultComesBackThroughItsSlot)
{
    LinkedScripts s;
    ASSERT_NE(s.load("function twice(n as integer) as integer\n  twice = n * 2\nend function\n"), nullptr);
    ModuleBuilder b;
    b.privateDataBytes(2);
    b.privateVar(0, TYPE_INTEGER, "result");
    ExternalProcRecord twice;
    twice.name = "TWICE";
    twice.kind = PROC_FUNCTION;
    twice.returnType = TYPE_INTEGER;
    twice.params = {{TYPE_INTEGER, 0}};
    twice.minArgs = 1;
    b.external(twice);
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        b.op(OP_BEGIN_ARGS, {4});
        b.op(OP_STOREPI_I, {-2, 21});
        b.op(OP_CLEARP_I, {-4});
        b.op(OP_PUSH_ADDR_P, {-2});
        b.op(OP_PUSH_ADDR_P, {-4});
        b.op(OP_CALL, {1});
        b.op(OP_LOADP_I, {R(0), -4});
        b.op(OP_END_ARGS);
        b.op(OP_STORE_MEM, {PRIVATE(0), R(0), 2});
    });
    ScriptModule* caller = s.host.load(b);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(s.host.runOnce(caller, "Main").error, 0u);
    EXPECT_EQ(moduleInt(caller, 0), 42);
}

// The check ahead of a run follows the calls into every module they reach.
TEST(ExternalCalls, LinkCheckFollowsCallsIntoTheModulesTheyReach)
{
    LinkedScripts s;
    ScriptModule* a = s.load("sub main\n  dim n as integer\n  middle n\nend sub\n");
    ScriptModule* b = s.load("sub middle(n as integer)\n  deepest n\n  again\nend sub\n");
    runtime::LinkFailure failure{};
    EXPECT_EQ(runtime::checkModuleLinks(a, &failure), 2);
    EXPECT_EQ(failure.caller, b) << "the call that no module defines is b's";
    EXPECT_EQ(failure.external, 0u);
    ProcInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(qlLink(a, &info), 2) << "the export says the same";
    EXPECT_STREQ(info.name, "deepest");
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.module, b);
    EXPECT_EQ(info.entry, 0u) << "the rest of the record is zero";
    EXPECT_EQ(info.firstLine, 0);

    ScriptModule* c = s.load("sub deepest(n as long)\nend sub\n");
    EXPECT_EQ(runtime::checkModuleLinks(a, &failure), 27);
    EXPECT_EQ(failure.caller, b);
    s.host.unload(c);
    ASSERT_NE(s.load("sub deepest(n as integer)\nend sub\nsub again\n  middle 1\nend sub\n"), nullptr);
    EXPECT_EQ(runtime::checkModuleLinks(a, &failure), 0) << "a cycle back into b ends the walk";
    EXPECT_EQ(qlLink(a, &info), 0);
    EXPECT_EQ(a->callCache[0].module, b);
}

}  // namespace
