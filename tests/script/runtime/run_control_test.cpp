/*
 * Checks how a script run stops, resumes, ends and fails under the control of its host. The tests
 * assemble small modules with ModuleBuilder, load them into a TestHost and run Main, then judge
 * the outcome by the returned state, error and line, by integer flags the script stores in module
 * data, and by the free heap. Property 11 of a context is the interrupt request, while on the
 * instance it registers the idle callback through which tests act during a run. A suspended
 * context keeps its frames until it is run again, interrupted or destroyed.
 */
#include <gtest/gtest.h>

#include "include/quil_break_key.h"
#include "programs.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

ModuleBuilder withFlags()
{
    ModuleBuilder b;
    b.privateDataBytes(16);
    // The tests name a flag by its byte offset, so moduleInt(m, 2) reads f1. Eight two-byte
    // integers fill the 16 bytes.
    for (int i = 0; i < 8; ++i) b.privateVar(static_cast<std::uint16_t>(2 * i), TYPE_INTEGER, "f" + std::to_string(i));
    return b;
}

// A heap string in the local at LOCAL0, freed by the procedure's exit code.
void heapStringLocal(ModuleBuilder& b, std::uint16_t constant)
{
    // The constant is copied before it is stored, so the local owns a heap block, and a frame that
    // skipped its exit code would show up as lost heap.
    b.op(OP_LOADI_I, {R(1), constant});
    b.op(OP_COPY_STR, {R(1)});
    b.op(OP_STOREL_I, {LOCAL0, R(1)});
}

void freeLocalString(ModuleBuilder& b)
{
    b.op(OP_FREE_STR_L, {LOCAL0});
}

using IdleHandler = std::function<void(ScriptContext*)>;
// The callback is a plain function pointer and cannot carry a capturing lambda, so the trampoline
// finds the test's handler through this pointer. It must be set before the run, and the handler
// must outlive the run.
IdleHandler* currentIdle = nullptr;
void QL_STDCALL idleTrampoline(ScriptContext* c, intptr_t)
{
    (*currentIdle)(c);
}

TEST(RunControl, StopSuspendsAndTheNextRunContinues)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 5}, [&](Label) {
        b.line(2);
        b.op(OP_STOP);
        b.line(3);
        storeInt(b, 0, 1);
        b.line(4);
        storeInt(b, 2, 1);
    });
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    RunOutcome r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_SUSPENDED);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.line, 3u) << "the line of the statement after the stop";
    EXPECT_EQ(moduleInt(m, 0), 0);
    r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(moduleInt(m, 0), 1);
    EXPECT_EQ(moduleInt(m, 2), 1);
}

// Main and Inner each hold a heap string; Inner stops. The statements after
// the stop and after the call are calls (of SetFlag, which sets flag 2), so
// that a test sees whether any of them ran.
ModuleBuilder stoppingInner(Label& inner)
{
    ModuleBuilder b = withFlags();
    std::uint16_t text = b.string("owned by a frame");
    inner = b.label();
    Label setter = b.label();
    Label main = b.label();
    // SetFlag is laid out first, so the module's first instruction jumps past it to Main.
    b.op(OP_JUMP, {main});
    b.place(setter);
    procedure(b, "SetFlag", 2, {100, 102}, [&](Label) {
        b.line(101);
        storeInt(b, 2, 1);
    });
    b.place(main);
    procedure(
        b, "Main", 4, {1, 4},
        [&](Label) {
            b.line(2);
            heapStringLocal(b, text);
            callSub(b, inner);
            b.line(3);
            callSub(b, setter);
        },
        [&] { freeLocalString(b); });
    b.place(inner);
    procedure(
        b, "Inner", 4, {10, 13},
        [&](Label) {
            b.line(11);
            heapStringLocal(b, text);
            // Stops with both strings allocated, as Main's frame is still waiting in its call.
            b.op(OP_STOP);
            b.line(12);
            callSub(b, setter);
        },
        [&] { freeLocalString(b); });
    return b;
}

TEST(RunControl, EndingASuspendedRunRunsTheExitCodeOfEveryActiveProcedure)
{
    for (bool byDestroy : {true, false}) {
        TestHost host;
        Label inner;
        ModuleBuilder b = stoppingInner(inner);
        ScriptModule* m = host.load(b);
        // Taken after the load and before the context exists, so equality at the end covers the
        // heap used by the context and its frames.
        std::size_t freeBefore = host.heapFreeBytes();
        ScriptContext* ctx = host.context(m, "Main");
        ASSERT_EQ(host.run(ctx).state, QL_STATE_SUSPENDED);
        EXPECT_LT(host.heapFreeBytes(), freeBefore);
        if (byDestroy) {
            host.destroy(ctx);
        } else {
            // Mode 0 on a suspended context ends the run: the exit code of Inner and Main runs,
            // and the context is idle again.
            EXPECT_EQ(host.property(ctx, 11, 0, 0), 0);
            EXPECT_EQ(host.property(ctx, 3), QL_STATE_IDLE);
            // Reset to its entry: the next run starts over and stops again.
            RunOutcome again = host.run(ctx);
            EXPECT_EQ(again.state, QL_STATE_SUSPENDED);
            EXPECT_EQ(again.line, 12u);
            host.destroy(ctx);
        }
        EXPECT_EQ(host.heapFreeBytes(), freeBefore) << (byDestroy ? "destroy" : "interrupt");
        EXPECT_EQ(moduleInt(m, 2), 0) << "no further call ran";
        EXPECT_TRUE(host.reports.empty());
    }
}

TEST(RunControl, DestroyingARunWithAStoredErrorEndsItWithoutReport)
{
    TestHost host;
    Label inner;
    ModuleBuilder b = stoppingInner(inner);
    ScriptModule* m = host.load(b);
    std::size_t freeBefore = host.heapFreeBytes();
    ScriptContext* ctx = host.context(m, "Main");
    ASSERT_EQ(host.run(ctx).state, QL_STATE_SUSPENDED);
    // Mode 1 stores error 6 for the next resumption. Destroying the context instead must drop it
    // without a report and still free both strings.
    host.property(ctx, 11, 1, 6);
    host.destroy(ctx);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
}

TEST(RunControl, ResumedRunRaisesTheStoredErrorAtTheSuspensionPoint)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label setter = b.label();
    Label main = b.label();
    b.op(OP_JUMP, {main});
    b.place(setter);
    procedure(b, "SetFlag", 2, {100, 102}, [&](Label) {
        b.line(101);
        storeInt(b, 0, 1);
    });
    b.place(main);
    procedure(b, "Main", 2, {1, 6}, [&](Label) {
        b.line(2);
        b.op(OP_ON_ERROR, {2});
        b.line(3);
        b.op(OP_STOP);
        b.line(4);
        callSub(b, setter);
        b.line(5);
        storeInt(b, 2, 1);
    });
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    ASSERT_EQ(host.run(ctx).state, QL_STATE_SUSPENDED);
    EXPECT_EQ(host.property(ctx, 11, 1, 6), 0);
    RunOutcome r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(r.error, 0u) << "trapped by on error resume next";
    EXPECT_EQ(moduleInt(m, 0), 0) << "the statement at the suspension point failed";
    EXPECT_EQ(moduleInt(m, 2), 1);
}

TEST(RunControl, EndRunsTheExitCodeOfEveryProcedureAndEndsTheRun)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    std::uint16_t text = b.string("owned");
    Label inner = b.label();
    procedure(
        b, "Main", 4, {1, 4},
        [&](Label) {
            b.line(2);
            heapStringLocal(b, text);
            callSub(b, inner);
            b.line(3);
            storeInt(b, 0, 1);
        },
        [&] { freeLocalString(b); });
    b.place(inner);
    procedure(
        b, "Inner", 4, {10, 13},
        [&](Label) {
            b.line(11);
            heapStringLocal(b, text);
            // The active error trap must not turn the end into something the script carries on
            // from: flag 2 stays 0.
            b.op(OP_ON_ERROR, {2});
            b.op(OP_END);
            b.line(12);
            storeInt(b, 2, 1);
        },
        [&] { freeLocalString(b); });
    ScriptModule* m = host.load(b);
    std::size_t freeBefore = host.heapFreeBytes();
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
    EXPECT_EQ(moduleInt(m, 0), 0);
    EXPECT_EQ(moduleInt(m, 2), 0);
}

// A host routine raises an error in the running script through slot 1.
TEST(RunControl, HostRaisedErrorsOfBothKinds)
{
    struct Case {
        int kind;
        const char* text;
        unsigned error;
        bool handled;
        std::string report;
    } cases[] = {
        {0, nullptr, 0, true, ""},
        {1, "host says no", 999, false, "Error 999 in line 3: host says no"},
        {1, nullptr, 5, false, "Error 5 in line 3: Illegal function call"},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.onDispatch = [&](void* object, std::uint16_t, std::uint32_t routine, std::uint32_t, QlArgument*) {
            // Kind 0 raises error 57, which the script can trap. Kind 1 ends the run despite the
            // active handler and reports the number with the given text, or with the standard
            // message when the text is null.
            if (routine == 7)
                host.rt.qlRuntimeError(static_cast<ScriptContext*>(object), c.kind,
                                       c.kind ? static_cast<int>(c.error ? c.error : 5) : 57, c.text);
        };
        ModuleBuilder b = withFlags();
        Label handler = b.label();
        procedure(b, "Main", 2, {1, 7}, [&](Label exit) {
            b.line(2);
            b.op(OP_ON_ERROR, {handler});
            b.line(3);
            b.op(OP_CALL_HOST, {0, 7, 0});
            b.line(4);
            // Keeps the normal flow out of the handler, so flag 0 is set just when the error was
            // trapped.
            b.op(OP_JUMP, {exit});
            b.place(handler);
            b.line(5);
            storeInt(b, 0, 1);
            b.op(OP_RESUME, {1});
        });
        ScriptModule* m = host.load(b);
        RunOutcome r = host.runOnce(m, "Main");
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(moduleInt(m, 0), c.handled ? 1 : 0);
        if (c.report.empty()) {
            EXPECT_TRUE(host.reports.empty());
        } else {
            ASSERT_EQ(host.reports.size(), 1u);
            EXPECT_EQ(host.reports[0].text, c.report);
        }
    }
}

TEST(RunControl, RaisingIntoAContextThatIsNotRunningDoesNothing)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 2}, [](Label) {});
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    // The context is idle here. The error is neither raised nor kept for later, so the run below
    // ends with error 0; a null context is accepted too.
    host.rt.qlRuntimeError(ctx, 0, 5, "ignored");
    host.rt.qlRuntimeError(nullptr, 0, 5, nullptr);
    EXPECT_EQ(host.run(ctx).error, 0u);
}

// Straight-line code of `count` instructions after the entry.
ModuleBuilder straightLine(int count)
{
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        for (int i = 0; i < count; ++i) b.op(OP_ZERO0);
    });
    return b;
}

TEST(RunControl, IdleCallbackAtEveryFortiethInstruction)
{
    TestHost host;
    int calls = 0;
    IdleHandler idle = [&](ScriptContext*) { ++calls; };
    currentIdle = &idle;
    host.property(host.instance.get(), 11, 0, reinterpret_cast<intptr_t>(idleTrampoline));
    ModuleBuilder b = straightLine(120);  // 122 instructions with the entry and the return
    ScriptModule* m = host.load(b);
    host.runOnce(m, "Main");
    // The 122 instructions pass the multiples 40, 80 and 120, which gives 3 calls.
    EXPECT_EQ(calls, 3);
}

TEST(RunControl, CallbacksCannotRunOrDestroyTheirOwnRunningContext)
{
    TestHost host;
    int calls = 0;
    // A nested run would execute instructions and could come back here, so a count of 1 shows that
    // rtRun did nothing; the live stack shows the same for rtDestroyContext.
    IdleHandler idle = [&](ScriptContext* c) {
        ++calls;
        host.rt.rtRun(c);
        host.rt.rtDestroyContext(c);
        EXPECT_EQ(host.property(c, 3), QL_STATE_RUNNING);
        EXPECT_NE(c->stack, nullptr);
    };
    currentIdle = &idle;
    host.property(host.instance.get(), 11, 0, reinterpret_cast<intptr_t>(idleTrampoline));
    // With the entry and the return this makes 52 instructions, enough for one idle call but not
    // two.
    ModuleBuilder b = straightLine(50);
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    RunOutcome r = host.run(ctx);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(r.error, 0u);
}

TEST(RunControl, InterruptsFromACallback)
{
    // Sent while the script runs, mode 0 suspends it without an error, and mode 1 raises the given
    // number, 5, which ends this run since no handler is set. The request returns 1 here, but 0
    // for a suspended context.
    struct Case {
        intptr_t mode;
        std::uint32_t state;
        std::uint32_t error;
    } cases[] = {{0, QL_STATE_SUSPENDED, 0}, {1, QL_STATE_IDLE, 5}};
    for (const Case& c : cases) {
        TestHost host;
        bool sent = false;
        IdleHandler idle = [&](ScriptContext* ctx) {
            // The code is long enough for a second idle call at instruction 80; sent keeps the
            // request to one.
            if (!sent) {
                EXPECT_EQ(host.property(ctx, 11, c.mode, 5), 1);
            }
            sent = true;
        };
        currentIdle = &idle;
        host.property(host.instance.get(), 11, 0, reinterpret_cast<intptr_t>(idleTrampoline));
        ModuleBuilder b = straightLine(80);
        ScriptModule* m = host.load(b);
        ScriptContext* ctx = host.context(m, "Main");
        RunOutcome r = host.run(ctx);
        EXPECT_EQ(r.state, c.state) << c.mode;
        EXPECT_EQ(r.error, c.error) << c.mode;
    }
}

TEST(RunControl, BreakKeyIsPolledOnlyWhenCheckingIsOn)
{
    for (bool checking : {true, false}) {
        TestHost host;
        // The press has to come from inside the run, because one made before it is discarded.
        host.onDispatch = [](void*, std::uint16_t, std::uint32_t, std::uint32_t, QlArgument*) { qlPressBreakKey(); };
        ModuleBuilder b = withFlags();
        procedure(b, "Main", 2, {1, 4}, [&](Label) {
            b.line(2);
            b.op(OP_CALL_HOST, {0, 1, 0});
            for (int i = 0; i < 60; ++i) b.op(OP_ZERO0);
            b.line(3);
            storeInt(b, 0, 1);
        });
        ScriptModule* m = host.load(b);
        ScriptContext* ctx = host.context(m, "Main");
        EXPECT_EQ(host.property(ctx, 10, checking ? 1 : 0), 0);
        qlPressBreakKey();  // pressed before the run: discarded
        RunOutcome r = host.run(ctx);
        EXPECT_EQ(r.state, checking ? QL_STATE_SUSPENDED : QL_STATE_IDLE);
        EXPECT_EQ(moduleInt(m, 0), checking ? 0 : 1);
        if (checking) {
            EXPECT_EQ(host.run(ctx).state, QL_STATE_IDLE) << "the press was consumed";
        }
    }
}

}  // namespace
