/*
 * Runs small hand-assembled programs to pin down what happens after a runtime error: which trap
 * receives it, where execution goes on, what still runs in the failed statement and what the host
 * is told. Each test builds a module, loads it into a TestHost and runs its outermost procedure;
 * where the path matters, the program leaves marks in module variables that the test reads next to
 * the outcome's error number and line. A line call sets the source line for the code emitted after
 * it, and skipping and resuming go by those lines, so their order and numbers matter.
 */
#include <gtest/gtest.h>

#include "programs.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// A module with a variable area of eight Integers that the programs set as
// they pass.
ModuleBuilder withFlags()
{
    // Offsets are in bytes, two for each variable, so flag i sits at offset 2 * i and the last one
    // at 14. The tests pass these offsets, not flag numbers, to storeInt and moduleInt, and count
    // on 0 as the value before a run.
    ModuleBuilder b;
    b.privateDataBytes(16);
    for (int i = 0; i < 8; ++i) b.privateVar(static_cast<std::uint16_t>(2 * i), TYPE_INTEGER, "f" + std::to_string(i));
    return b;
}

TEST(ErrorTrapping, UntrappedErrorIsReportedOnceWithNumberAndLine)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 4}, [&](Label) {
        b.line(2);
        divideByZero(b);
        b.line(3);
        storeInt(b, 0, 1);
    });
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    RunOutcome r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(r.error, 11u);
    EXPECT_EQ(r.line, 2u);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].line, 2u);
    EXPECT_EQ(host.reports[0].text, "Error 11 in line 2: Divide by zero");
    EXPECT_EQ(moduleInt(m, 0), 0);
    // The context keeps the outcome until its next run, which starts over.
    EXPECT_EQ(host.property(ctx, 2), 11);
    host.run(ctx);
    EXPECT_EQ(host.reports.size(), 2u);
}

// Sets flag 0: called where a test expects a call to be skipped.
Label flagSetter(ModuleBuilder& b)
{
    Label setter = b.label();
    b.place(setter);
    procedure(b, "SetFlag", 2, {100, 102}, [&](Label) {
        b.line(101);
        storeInt(b, 0, 1);
    });
    return setter;
}

TEST(ErrorTrapping, ResumeNextTrapContinuesAtTheNextLineThatHasCode)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label main = b.label();
    // SetFlag's code is emitted ahead of Main, so the module begins with a jump over it.
    b.op(OP_JUMP, {main});
    Label setter = flagSetter(b);
    b.place(main);
    procedure(b, "Main", 2, {1, 6}, [&](Label) {
        b.line(2);
        // The operand 2 asks for resume next without a handler; other tests pass a handler's label
        // in its place.
        b.op(OP_ON_ERROR, {2});
        b.line(3);
        divideByZero(b);
        callSub(b, setter);  // a second statement on the failing line: its call is skipped
        b.line(5);           // line 4 has no code
        storeInt(b, 2, 1);
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(moduleInt(m, 0), 0);
    EXPECT_EQ(moduleInt(m, 2), 1);
}

// Handler forms: resume next, resume to a label, resume of the failing line
// after the handler removed the cause.
TEST(ErrorTrapping, HandlerResumes)
{
    // The operand of OP_RESUME picks the form: 1 continues after the failed line, 0 runs it again,
    // and a label continues there.
    enum Form { RESUME_NEXT, RESUME_LABEL, RESUME_SAME };
    for (Form form : {RESUME_NEXT, RESUME_LABEL, RESUME_SAME}) {
        TestHost host;
        ModuleBuilder b = withFlags();
        Label handler = b.label();
        Label target = b.label();
        procedure(b, "Main", 2, {1, 12}, [&](Label exit) {
            b.line(2);
            b.op(OP_ON_ERROR, {handler});
            b.line(3);
            // Divides by the flag at offset 14, which the handler sets.
            b.op(OP_LOADI_I, {R(1), 10});
            b.op(OP_LOAD_MEM, {R(2), PRIVATE(14), 2});
            b.op(OP_IDIV_I, {R(1), R(2)});
            b.op(OP_STORE_MEM, {PRIVATE(0), R(1), 2});
            b.line(4);
            storeInt(b, 2, 1);
            // Keeps the normal path out of the label target and the handler, which follow in the
            // same procedure.
            b.op(OP_JUMP, {exit});
            b.place(target);
            b.line(5);
            storeInt(b, 4, 1);
            b.op(OP_JUMP, {exit});
            b.place(handler);
            b.line(7);
            // Must come before the resume: with a divisor of 0 the repeated line would fail again
            // and enter the handler once more.
            storeInt(b, 14, 5);
            storeInt(b, 6, 1);
            b.line(8);
            if (form == RESUME_NEXT) b.op(OP_RESUME, {1});
            if (form == RESUME_LABEL) b.op(OP_RESUME, {target});
            if (form == RESUME_SAME) b.op(OP_RESUME, {0});
        });
        ScriptModule* m = host.load(b);
        RunOutcome r = host.runOnce(m, "Main");
        EXPECT_EQ(r.error, 0u) << form;
        EXPECT_EQ(moduleInt(m, 6), 1) << "the handler ran";
        // The failed statement's store still runs while it is skipped (it
        // is no call, jump or element operation); a resumed statement
        // stores the right quotient.
        EXPECT_EQ(moduleInt(m, 0), form == RESUME_SAME ? 2 : 10) << form;
        EXPECT_EQ(moduleInt(m, 2), form == RESUME_LABEL ? 0 : 1) << form;
        EXPECT_EQ(moduleInt(m, 4), form == RESUME_LABEL ? 1 : 0) << form;
    }
}

TEST(ErrorTrapping, ErrorInACalleeUnwindsToTheCallersTrap)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label fail = b.label();
    Label handler = b.label();
    Label main = b.label();
    b.op(OP_JUMP, {main});
    Label setter = flagSetter(b);
    b.place(main);
    procedure(b, "Main", 2, {1, 8}, [&](Label exit) {
        b.line(2);
        b.op(OP_ON_ERROR, {handler});
        b.line(3);
        // The callee has no trap, so its error leaves it and counts as a failure of this statement
        // in Main. Offset 6 staying 0 shows that Fail did not go on, and offset 0 that the second
        // call was skipped.
        callSub(b, fail);
        callSub(b, setter);  // rest of the calling statement: skipped
        b.line(4);
        storeInt(b, 2, 1);  // resume next continues here
        b.op(OP_JUMP, {exit});
        b.place(handler);
        b.line(6);
        storeInt(b, 4, 1);
        b.op(OP_RESUME, {1});
    });
    b.place(fail);
    procedure(b, "Fail", 2, {10, 13}, [&](Label) {
        b.line(11);
        divideByZero(b);
        b.line(12);
        storeInt(b, 6, 1);
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(moduleInt(m, 4), 1);
    EXPECT_EQ(moduleInt(m, 6), 0);
    EXPECT_EQ(moduleInt(m, 0), 0);
    EXPECT_EQ(moduleInt(m, 2), 1);

    // Without any trap the report shows the line inside the callee.
    TestHost plain;
    ModuleBuilder c = withFlags();
    Label fail2 = c.label();
    procedure(c, "Main", 2, {1, 4}, [&](Label) {
        c.line(2);
        callSub(c, fail2);
    });
    c.place(fail2);
    procedure(c, "Fail", 2, {10, 13}, [&](Label) {
        c.line(11);
        divideByZero(c);
    });
    ScriptModule* m2 = plain.load(c);
    r = plain.runOnce(m2, "Main");
    EXPECT_EQ(r.error, 11u);
    EXPECT_EQ(r.line, 11u);
}

TEST(ErrorTrapping, ErrorInsideARunningHandlerGoesToTheCaller)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label inner = b.label();
    Label outerHandler = b.label();
    Label innerHandler = b.label();
    procedure(b, "Outer", 2, {1, 8}, [&](Label exit) {
        b.line(2);
        b.op(OP_ON_ERROR, {outerHandler});
        b.line(3);
        callSub(b, inner);
        b.line(4);
        storeInt(b, 4, 1);
        b.op(OP_JUMP, {exit});
        b.place(outerHandler);
        b.line(6);
        storeInt(b, 0, 1);
        b.op(OP_RESUME, {1});
    });
    b.place(inner);
    procedure(b, "Inner", 2, {10, 17}, [&](Label exit) {
        b.line(11);
        b.op(OP_ON_ERROR, {innerHandler});
        b.line(12);
        divideByZero(b);
        b.line(13);
        b.op(OP_JUMP, {exit});
        b.place(innerHandler);
        b.line(14);
        storeInt(b, 2, 1);
        // On error inside the handler changes the target but keeps the
        // handler running: the next error still leaves the procedure.
        b.op(OP_ON_ERROR, {innerHandler});
        b.line(15);
        divideByZero(b);
        b.line(16);
        b.op(OP_RESUME, {1});
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Outer");
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(moduleInt(m, 2), 1) << "inner handler ran once";
    EXPECT_EQ(moduleInt(m, 0), 1) << "outer handler got the handler's error";
    EXPECT_EQ(moduleInt(m, 4), 1) << "resume next in the outer handler refers to the calling statement";
}

// Errors that the trap operations themselves raise.
TEST(ErrorTrapping, NoResumeAndResumeWithoutError)
{
    struct Case {
        const char* what;
        bool handlerFallsOff;  // else: resume outside a handler
        unsigned error;
        unsigned line;
    } cases[] = {{"handler reaches the end", true, 19, 6}, {"resume without error", false, 20, 2}};
    for (const Case& c : cases) {
        TestHost host;
        ModuleBuilder b = withFlags();
        Label handler = b.label();
        procedure(b, "Main", 2, {1, 6}, [&](Label exit) {
            b.line(2);
            if (c.handlerFallsOff) {
                b.op(OP_ON_ERROR, {handler});
                b.line(3);
                divideByZero(b);
                b.line(4);
                b.op(OP_JUMP, {exit});
                b.place(handler);
                b.line(5);
                storeInt(b, 0, 1);
            } else {
                b.op(OP_RESUME, {1});
            }
        });
        ScriptModule* m = host.load(b);
        RunOutcome r = host.runOnce(m, "Main");
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

TEST(ErrorTrapping, RecursionThatExhaustsTheStackFailsInTheCallingStatement)
{
    for (bool trapped : {true, false}) {
        TestHost host;
        ModuleBuilder b = withFlags();
        Label recurse = b.label();
        procedure(b, "Main", 2, {1, 5}, [&](Label) {
            b.line(2);
            if (trapped) b.op(OP_ON_ERROR, {2});
            b.line(3);
            callSub(b, recurse);
            b.line(4);
            storeInt(b, 0, 1);
        });
        b.place(recurse);
        procedure(b, "Recurse", 2, {10, 12}, [&](Label) {
            b.line(11);
            callSub(b, recurse);
        });
        ScriptModule* m = host.load(b);
        std::size_t freeBefore = host.heapFreeBytes();
        RunOutcome r = host.runOnce(m, "Main");
        EXPECT_EQ(r.error, trapped ? 0u : 28u);
        EXPECT_EQ(moduleInt(m, 0), trapped ? 1 : 0);
        if (!trapped) {
            ASSERT_EQ(host.reports.size(), 1u);
            EXPECT_EQ(host.reports[0].text, "Error 28 in line 11: Out of stack space");
        }
        EXPECT_EQ(host.heapFreeBytes(), freeBefore);
    }
}

TEST(ErrorTrapping, GoSubReturnWithoutGoSubLeavesTheCounterUsable)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label sub = b.label();
    procedure(b, "Main", 2, {1, 9}, [&](Label exit) {
        b.line(2);
        b.op(OP_ON_ERROR, {2});
        b.line(3);
        b.op(OP_GOSUB_RETURN);  // error 3, resumed at line 4
        b.line(4);
        // A valid pair after the failed return. Its marks at offsets 0 and 2 show that the failure
        // left the count of open GoSubs intact.
        b.op(OP_GOSUB, {sub});
        b.line(5);
        storeInt(b, 2, 1);
        b.op(OP_JUMP, {exit});
        b.place(sub);
        b.line(7);
        storeInt(b, 0, 1);
        b.op(OP_GOSUB_RETURN);
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(moduleInt(m, 0), 1);
    EXPECT_EQ(moduleInt(m, 2), 1) << "the GoSub after the trapped error returned normally";
}

TEST(ErrorTrapping, ReleaseOperationsRunWhileAFailedStatementIsSkipped)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    std::uint16_t text = b.string("temporary");
    procedure(b, "Main", 2, {1, 4}, [&](Label) {
        b.line(2);
        // Copying the constant gives the failing statement a heap string of its own, which would
        // leak if skipping passed over every operation.
        b.op(OP_LOADI_I, {R(1), text});
        b.op(OP_COPY_STR, {R(1)});         // a heap temporary
        b.op(OP_LOADI_I, {R(2), 0x1235});  // a stale value in a string register
        b.op(OP_LOADI_L, {R(5), 100000});
        divideByZero(b);                      // error 11
        b.op(OP_CONCAT, {R(2), R(1), R(1)});  // skipped, its result register cleared
        b.op(OP_CALL_BUILTIN, {26, 0});       // skipped
        b.op(OP_FREE_STR_R, {R(1)});          // run: frees the temporary
        b.op(OP_FREE_STR_R, {R(2)});          // run: sees 0, not the stale value
        b.line(3);
        storeInt(b, 0, 1);
    });
    ScriptModule* m = host.load(b);
    std::size_t freeBefore = host.heapFreeBytes();
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 11u);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
    EXPECT_EQ(moduleInt(m, 0), 0);
}

TEST(ErrorTrapping, ErrorRaisedWhileSkippingReplacesTheFirst)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        // 100000 lies above 32767, the largest 16-bit Integer, so the later conversion to Integer
        // raises error 6. The outcome then shows 6 and no longer the 11 of the division.
        b.op(OP_LOADI_L, {R(5), 100000});
        divideByZero(b);
        b.op(OP_CVT_L_I, {R(5)});  // run while skipping: overflow
    });
    ScriptModule* m = host.load(b);
    EXPECT_EQ(host.runOnce(m, "Main").error, 6u);
}

TEST(ErrorTrapping, ExitInsideAHandlerClearsTheError)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    Label inner = b.label();
    procedure(b, "Main", 2, {1, 4}, [&](Label) {
        b.line(2);
        callSub(b, inner);
        b.line(3);
        storeInt(b, 0, 1);
    });
    Label h = b.label();
    b.place(inner);
    procedure(b, "Inner", 2, {10, 15}, [&](Label exit) {
        b.line(11);
        b.op(OP_ON_ERROR, {h});
        b.line(12);
        divideByZero(b);
        b.line(13);
        b.op(OP_JUMP, {exit});
        b.place(h);
        b.line(14);
        // No resume here: leaving by OP_EXIT_PROC ends the handler and the error with it. Reaching
        // the end of a handler without it raises error 19, as tested above.
        b.op(OP_EXIT_PROC);
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(moduleInt(m, 0), 1);
}

TEST(ErrorTrapping, UnpatchedPlaceholderRaisesInternalError)
{
    TestHost host;
    ModuleBuilder b = withFlags();
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        // Emitted as a raw instruction word in place of the usual op call: a placeholder left
        // unpatched must stop with an error and not run as an ordinary instruction.
        b.word(instructionWord(OP_PLACEHOLDER, 0));
    });
    ScriptModule* m = host.load(b);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 51u);
    EXPECT_EQ(r.line, 2u);
}

}  // namespace
