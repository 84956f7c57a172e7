// Breakpoints and stepping, through the debugger exports, on scripts
// compiled from source: where a run stops, what has run by then, and that
// the code block holds no mark once the breakpoints are gone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiled_scripts.h"
#include "platform/byte_codec.h"
#include "script/pcode/disassembler.h"

namespace testing_support {
namespace {

// Line numbers are the script's own; the comments name them.
constexpr const char* COUNTER = R"(dim total as integer
sub inc(x as integer)
  x = x + 1
end sub

function twice%(v as integer)
  twice% = v * 2
end function

sub main
  n% = 0
  for i% = 1 to 3
    inc n%
  next i%
  total = twice%(n%)
  total = total + 1
end sub
)";
// Lines count from 1 at the dim line, which follows the opening of the raw string directly. An
// added or removed script line shifts all the constants below, and also the blank and entry lines
// that tests write as plain numbers.
constexpr int INC_BODY = 3;
constexpr int INC_END = 4;
constexpr int TWICE_BODY = 7;
constexpr int MAIN_FIRST = 11;
constexpr int FOR_LINE = 12;
constexpr int CALL_INC = 13;
constexpr int NEXT_LINE = 14;
constexpr int CALL_TWICE = 15;
constexpr int AFTER_TWICE = 16;

// Each test gets a freshly loaded module and a context for main that has not run. Undisturbed, the
// loop calls inc three times, so n% is 3, twice% gives 6 and total ends at 7; a total of 7
// therefore shows that stops and resumes skipped or repeated nothing.
class BreakpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = h.load(COUNTER);
        ctx = h.host.context(module, "main");
        ASSERT_NE(ctx, nullptr);
    }

    // Runs or resumes; the line it stopped at, 0 when the run ended.
    int resume()
    {
        // Any script error fails the test here, so a return of 0 can be read as a normal end.
        RunOutcome o = h.host.run(ctx);
        EXPECT_EQ(o.error, 0u);
        return o.state == QL_STATE_SUSPENDED ? static_cast<int>(o.line) : 0;
    }
    // total is the script's only module variable and is read as the first word of the module's
    // data. It belongs to the module, so all contexts on that module share it.
    std::int16_t total() const { return static_cast<std::int16_t>(platform::get16(module->data)); }
    std::int16_t local(const char* name)
    {
        // Two bytes are enough because the locals read by these tests are Integers. Names are
        // given without the type suffix, as in "n" for n%.
        unsigned char v[2] = {};
        EXPECT_EQ(qlGetVarValue(ctx, QL_SCOPE_PROCEDURE, name, v, nullptr, nullptr), 0) << name;
        return static_cast<std::int16_t>(platform::get16(v));
    }
    std::string currentProcedure()
    {
        ProcInfo info{};
        // The first entry of the call list is the procedure running now. After the close, the
        // cursor is only tested for null, to tell whether there was an entry at all.
        QlEnumCursor* c = qlGetFirstCall(ctx, &info, nullptr);
        qlEnumClose(c);
        return c ? info.name : "";
    }

    ScriptHost h;
    ScriptModule* module = nullptr;
    ScriptContext* ctx = nullptr;
};

TEST_F(BreakpointTest, OnlyLinesWithCodeTakeBreakpoints)
{
    for (int line : {0, 1, 5, 9, 400, -3}) {
        EXPECT_EQ(qlSetBreakPoint(module, line), 0) << line;
        EXPECT_EQ(qlSetBreakPoint(ctx, line), 0) << line;
    }
    // The instance is neither a module nor a context, so a line that does have code is refused
    // too.
    EXPECT_EQ(qlSetBreakPoint(h.host.instance.get(), CALL_INC), 0);
    EXPECT_EQ(qlClearBreakPoint(module, CALL_INC), 0) << "nothing set yet";
    EXPECT_EQ(resume(), 0);
    EXPECT_EQ(total(), 7);
}

TEST_F(BreakpointTest, ABreakpointInALoopStopsOnEveryPass)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    std::vector<std::int16_t> seen;
    // Each resume must first run the statement it stopped at, or the loop would never leave the
    // first pass.
    for (int stop = resume(); stop != 0; stop = resume()) {
        EXPECT_EQ(stop, CALL_INC);
        seen.push_back(local("n"));
    }
    EXPECT_EQ(seen, (std::vector<std::int16_t>{0, 1, 2})) << "each stop comes before the statement runs";
    EXPECT_EQ(total(), 7);
}

TEST_F(BreakpointTest, RemovingTheBreakpointWhileStoppedLetsTheRunEnd)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    // The run is standing on the marked statement when the mark goes, so the resume has to execute
    // the statement as it was compiled.
    EXPECT_EQ(qlClearBreakPoint(module, CALL_INC), 1);
    EXPECT_EQ(qlClearBreakPoint(module, CALL_INC), 0) << "already gone";
    EXPECT_EQ(resume(), 0);
    EXPECT_EQ(total(), 7);
}

TEST_F(BreakpointTest, ABreakpointSetAgainAfterAStepStopsOnTheNextPass)
{
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlClearBreakPoint(ctx, CALL_INC), 1);
    // A step only arms a stop. Nothing runs until the next resume, which leaves the marked line
    // with no breakpoint on it.
    ASSERT_EQ(qlStepLine(ctx), 1);
    ASSERT_EQ(resume(), NEXT_LINE);
    // Set while the run stands on another line, so nothing allows the next pass to go by it: it
    // stops with n% at 1.
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    EXPECT_EQ(resume(), CALL_INC);
    EXPECT_EQ(local("n"), 1) << "the first pass after the step stops";
    ASSERT_EQ(qlClearBreakPoint(ctx, CALL_INC), 1);
    // Here the run stands on the very line. The new setting must not stop it again before the
    // statement has run, so the next stop is one pass later, with n% at 2.
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    EXPECT_EQ(resume(), CALL_INC) << "resuming where it stopped passes the breakpoint once";
    EXPECT_EQ(local("n"), 2);
}

// Module breakpoints are counted per statement: two settings make a count of 2, the first clear
// leaves 1 and the line still stops, and the second clear removes it.
TEST_F(BreakpointTest, AModuleBreakpointSetTwiceNeedsTwoClears)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    EXPECT_EQ(qlClearBreakPoint(module, CALL_INC), 1);
    EXPECT_EQ(resume(), CALL_INC) << "one setting is left";
    EXPECT_EQ(qlClearBreakPoint(module, CALL_INC), 1);
    EXPECT_EQ(resume(), 0);
}

TEST_F(BreakpointTest, AContextBreakpointLastsOneRun)
{
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    // Unlike a module, a context holds at most one entry for a line, so the second setting is
    // refused and not counted.
    EXPECT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 0) << "the entry exists";
    EXPECT_EQ(resume(), CALL_TWICE);
    EXPECT_EQ(resume(), 0);
    // The context starts over from main after its run ended. Its breakpoint went with the first
    // run, and total comes out as 7 again because the script assigns it anew.
    EXPECT_EQ(resume(), 0) << "the second run does not stop";
    EXPECT_EQ(total(), 7);

    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    EXPECT_EQ(qlClearBreakPoint(ctx, CALL_TWICE), 1);
    EXPECT_EQ(qlClearBreakPoint(ctx, CALL_TWICE), 0);
    EXPECT_EQ(resume(), 0);
}

TEST_F(BreakpointTest, ClearingAllBreakpointsOfAModuleOrAContext)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(module, INC_BODY), 1);
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    // The module's statements lose every mark, the context's too.
    qlClearBreakPoints(module);
    EXPECT_EQ(resume(), 0);

    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    ASSERT_EQ(resume(), CALL_INC);
    // Called while stopped on the first of the two, and it has to remove the one still ahead as
    // well.
    qlClearBreakPoints(ctx);
    EXPECT_EQ(resume(), 0);
}

TEST_F(BreakpointTest, StepOverRunsTheCalledSubWithoutStopping)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlClearBreakPoint(module, CALL_INC), 1);
    EXPECT_EQ(qlStepLine(ctx), 1);
    // The called Sub runs to its end inside this one resume, and the stop is back in main on the
    // line after the call.
    EXPECT_EQ(resume(), NEXT_LINE);
    EXPECT_EQ(local("n"), 1) << "the Sub ran";
    EXPECT_EQ(currentProcedure(), "main");
}

TEST_F(BreakpointTest, StepOverStopsAtABreakpointInsideTheSub)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlClearBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(module, INC_BODY), 1);
    ASSERT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), INC_BODY);
    EXPECT_EQ(currentProcedure(), "inc");
    // The stop gave up the step: the next stop is the breakpoint again.
    EXPECT_EQ(resume(), INC_BODY);
}

TEST_F(BreakpointTest, StepIntoASubAndBackOutToTheCaller)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlClearBreakPoint(module, CALL_INC), 1);

    // Unlike a step, a trace follows the call and stops at the start of the called procedure, on
    // its Sub line.
    EXPECT_EQ(qlTraceLine(ctx), 1);
    EXPECT_EQ(resume(), INC_BODY - 1) << "the Sub's first instruction";
    EXPECT_EQ(currentProcedure(), "inc");
    DebugInfo info{};
    qlDebugInfo(ctx, &info);
    // This value is reported while the procedure stands at its first instruction.
    EXPECT_EQ(info.entry, 0xFFFFFFFFu) << "at the procedure's first instruction";

    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), INC_BODY);
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), INC_END);
    EXPECT_EQ(local("x"), 1) << "the body ran";
    // Stepping from the end of the Sub comes out at the caller's return
    // offset, on the calling line.
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), CALL_INC);
    EXPECT_EQ(currentProcedure(), "main");
    // The call has returned but its line is not finished, so one more step is needed to reach the
    // next line.
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), NEXT_LINE);
}

TEST_F(BreakpointTest, StepIntoAndOverAFunctionInAnExpression)
{
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    ASSERT_EQ(resume(), CALL_TWICE);
    EXPECT_EQ(qlTraceLine(ctx), 1);
    EXPECT_EQ(resume(), TWICE_BODY - 1);
    EXPECT_EQ(currentProcedure(), "twice%");
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), TWICE_BODY);
    EXPECT_EQ(local("v"), 3);

    // A second context on the same module, while the first is still suspended inside twice%. Its
    // breakpoint and step must work by themselves. The helpers drive ctx, so this one is run
    // through the host directly.
    ScriptContext* other = h.host.context(module, "main");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(qlSetBreakPoint(other, CALL_TWICE), 1);
    ASSERT_EQ(h.host.run(other).line, static_cast<std::uint32_t>(CALL_TWICE));
    EXPECT_EQ(qlStepLine(other), 1);
    RunOutcome o = h.host.run(other);
    EXPECT_EQ(o.state, static_cast<std::uint32_t>(QL_STATE_SUSPENDED));
    EXPECT_EQ(o.line, static_cast<std::uint32_t>(AFTER_TWICE)) << "the Function ran without stopping";
    EXPECT_EQ(total(), 6);
}

TEST_F(BreakpointTest, SteppingOverTheLoopEndStopsAtTheLoopHead)
{
    ASSERT_EQ(qlSetBreakPoint(ctx, NEXT_LINE), 1);
    ASSERT_EQ(resume(), NEXT_LINE);
    ASSERT_EQ(qlClearBreakPoint(ctx, NEXT_LINE), 1);
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), FOR_LINE) << "the jump back to the loop's test";
    // The counter has already been raised to 2 by the time the jump lands on the loop head, before
    // its limit is tested.
    EXPECT_EQ(local("i"), 2);
    EXPECT_EQ(qlStepLine(ctx), 1);
    EXPECT_EQ(resume(), CALL_INC);
}

TEST_F(BreakpointTest, AUserBreakpointAndAStepOnOneStatementStopOnce)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(module, NEXT_LINE), 1);
    ASSERT_EQ(resume(), CALL_INC);
    // The step lands on a statement that already has a breakpoint, so two entries share one mark.
    // The run must stop there once and not twice.
    EXPECT_EQ(qlStepLine(ctx), 1) << "a step entry on the line with the breakpoint";
    EXPECT_EQ(qlStepLine(ctx), 0) << "the step entry exists";
    EXPECT_EQ(resume(), NEXT_LINE);
    // The step entry went with the stop; the breakpoints stay.
    EXPECT_EQ(resume(), CALL_INC);
    EXPECT_EQ(resume(), NEXT_LINE);
}

TEST_F(BreakpointTest, StoppingIsConfinedToOneModule)
{
    ScriptModule* other = h.load("sub helper\nend sub\n");
    // The breakpoint stays set throughout the test, and only the confinement decides whether it
    // stops the run.
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    qlConfine(ctx, other);
    EXPECT_EQ(resume(), 0) << "main's module is not the confined one";
    qlConfine(ctx, module);
    // The first run went to its end, so this starts a new one, and the breakpoint now counts
    // because it lies in the confined module.
    EXPECT_EQ(resume(), CALL_INC);
    qlConfine(ctx, nullptr);
    // Null lifts the confinement, and the run stops again on the second pass.
    EXPECT_EQ(resume(), CALL_INC);
}

TEST_F(BreakpointTest, SetNextLineMovesASuspendedRun)
{
    // The context has not started yet, so there is no position to move.
    ASSERT_EQ(qlSetNextLine(ctx, CALL_TWICE), 0) << "not suspended";
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    EXPECT_EQ(qlSetNextLine(ctx, INC_BODY), 0) << "a line of another procedure";
    EXPECT_EQ(qlSetNextLine(ctx, 9), 0) << "a line without code";
    EXPECT_EQ(qlSetNextLine(ctx, MAIN_FIRST - 1), 0) << "the procedure's entry";
    EXPECT_EQ(qlSetNextLine(ctx, CALL_TWICE), 1);
    // The reported line changes at once, before anything is resumed.
    EXPECT_EQ(h.host.property(ctx, QL_CTX_GET_LINE), CALL_TWICE);
    EXPECT_EQ(resume(), 0);
    EXPECT_EQ(total(), 1) << "the loop was left before inc ran: twice%(0) + 1";
}

TEST_F(BreakpointTest, ABreakpointLeftBySetNextLineStopsOnTheNextPass)
{
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    // The stop had given the run leave to pass this breakpoint once. Moving away without running
    // the statement must drop that leave, or the second pass would go by unseen.
    ASSERT_EQ(qlSetNextLine(ctx, NEXT_LINE), 1);
    EXPECT_EQ(resume(), CALL_INC);
    EXPECT_EQ(local("i"), 2) << "the second pass stops";
    EXPECT_EQ(local("n"), 0) << "the first pass skipped inc";
}

TEST_F(BreakpointTest, SetNextLineFromInsideAStatementSkipsItsRest)
{
    // Stepping out of twice% stops inside the assignment that called it.
    ASSERT_EQ(qlSetBreakPoint(ctx, TWICE_BODY), 1);
    ASSERT_EQ(resume(), TWICE_BODY);
    ASSERT_EQ(qlClearBreakPoint(ctx, TWICE_BODY), 1);
    ASSERT_EQ(qlStepLine(ctx), 1);
    ASSERT_EQ(resume(), TWICE_BODY + 1);
    ASSERT_EQ(qlStepLine(ctx), 1);
    ASSERT_EQ(resume(), CALL_TWICE);
    ASSERT_EQ(qlSetBreakPoint(ctx, AFTER_TWICE), 1);
    // The breakpoint is set on the target line itself, so the next resume stops there before
    // running anything, which lets the frame be inspected.
    EXPECT_EQ(qlSetNextLine(ctx, AFTER_TWICE), 1);
    // The rest of the statement is left behind with its argument area: the
    // run goes on at the new line with main's frame as it was.
    EXPECT_EQ(resume(), AFTER_TWICE);
    EXPECT_EQ(local("n"), 3);
    EXPECT_EQ(currentProcedure(), "main");
    EXPECT_EQ(resume(), 0);
}

TEST_F(BreakpointTest, SetNextLineRefusesBeforeTheFrameIsBuilt)
{
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlTraceLine(ctx), 1);
    ASSERT_EQ(resume(), INC_BODY - 1);
    // The trace stopped at the entry of inc, before its locals have a place, so even a line of the
    // same procedure is refused.
    ASSERT_EQ(qlSetNextLine(ctx, INC_BODY), 0) << "at the procedure's first line";
}

TEST_F(BreakpointTest, ClearedBreakpointsLeaveTheCodeAsCompiled)
{
    auto* code = static_cast<unsigned char*>(module->compiled.codeBlock);
    const std::size_t size = module->compiled.codeSize;
    // A copy taken before any breakpoint, because marks are written into the code block itself and
    // change its bytes.
    const std::vector<unsigned char> before(code, code + size);
    const std::string listing = pcode::disassemble(code, size, 4);

    for (int line : {INC_BODY, CALL_INC, NEXT_LINE, CALL_TWICE}) ASSERT_EQ(qlSetBreakPoint(module, line), 1);
    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    ASSERT_EQ(qlSetBreakPoint(ctx, AFTER_TWICE), 1);
    EXPECT_NE(std::vector<unsigned char>(code, code + size), before) << "the statements are marked";
    EXPECT_NE(pcode::disassemble(code, size, 4), listing);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlTraceLine(ctx), 1);
    ASSERT_EQ(resume(), INC_BODY - 1);
    ASSERT_EQ(qlStepLine(ctx), 1);
    ASSERT_EQ(resume(), INC_BODY);
    ASSERT_EQ(qlStepLine(ctx), 1);  // a step entry is left pending

    // The module goes first, so the context then clears entries whose marks are already gone. That
    // must not write to the code again.
    qlClearBreakPoints(module);
    qlClearBreakPoints(ctx);
    EXPECT_EQ(std::vector<unsigned char>(code, code + size), before);
    EXPECT_EQ(pcode::disassemble(code, size, 4), listing);
    EXPECT_EQ(resume(), 0);
    EXPECT_EQ(total(), 7);
}

TEST_F(BreakpointTest, ClearingAModuleWhileAContextHoldsStepsDoesNotDisturbNewBreakpoints)
{
    // The context holds two entries of the module's table, the first one a
    // user breakpoint.
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_INC), 1);
    ASSERT_EQ(resume(), CALL_INC);
    ASSERT_EQ(qlStepLine(ctx), 1);
    qlClearBreakPoints(module);
    // A new table whose first entry is another statement: the context's old
    // entry must not give back this one's count.
    ASSERT_EQ(qlSetBreakPoint(module, AFTER_TWICE), 1);
    qlClearBreakPoints(ctx);
    EXPECT_EQ(resume(), AFTER_TWICE);
    EXPECT_EQ(qlClearBreakPoint(module, AFTER_TWICE), 1) << "the new breakpoint kept its count";
    EXPECT_EQ(resume(), 0);
}

TEST_F(BreakpointTest, DestroyingTheContextAndUnloadingTheModuleTakeTheirMarksAway)
{
    auto* code = static_cast<unsigned char*>(module->compiled.codeBlock);
    const std::vector<unsigned char> before(code, code + module->compiled.codeSize);
    ASSERT_EQ(qlSetBreakPoint(ctx, CALL_TWICE), 1);
    // A context gives back its marks when it is destroyed, even though no run ever ended to drop
    // them.
    h.host.destroy(ctx);  // it never ran
    EXPECT_EQ(std::vector<unsigned char>(code, code + before.size()), before);

    ASSERT_EQ(qlSetBreakPoint(module, CALL_INC), 1);
    h.host.unload(module);
    // The length comes from the copy and not from module, which has been unloaded by now.
    EXPECT_EQ(std::vector<unsigned char>(code, code + before.size()), before);
}

TEST(BreakpointTables, MoreBreakpointsThanTheFirstBlockHolds)
{
    // 300 statements, one a line, after the Sub line.
    std::string source = "dim total as long\nsub main\n";
    for (int i = 0; i < 300; ++i) source += "  total = total + 1\n";
    source += "end sub\n";
    ScriptHost h;
    ScriptModule* module = h.load(source);
    auto* code = static_cast<unsigned char*>(module->compiled.codeBlock);
    const std::vector<unsigned char> before(code, code + module->compiled.codeSize);

    for (int line = 3; line < 303; ++line) ASSERT_EQ(qlSetBreakPoint(module, line), 1) << line;
    // Freed entries are taken again.
    for (int line = 3; line < 303; line += 2) ASSERT_EQ(qlClearBreakPoint(module, line), 1) << line;
    // The 150 odd lines were cleared and are set again, so entries in the middle of the table must
    // be reusable without disturbing the ones beside them.
    for (int line = 3; line < 303; line += 2) ASSERT_EQ(qlSetBreakPoint(module, line), 1) << line;

    ScriptContext* ctx = h.host.context(module, "main");
    ASSERT_NE(ctx, nullptr);
    int stops = 0;
    while (h.host.run(ctx).state == QL_STATE_SUSPENDED) ++stops;
    // Each statement stops the run once before it executes, so there are as many stops as
    // statements and total reaches 300.
    EXPECT_EQ(stops, 300);
    EXPECT_EQ(static_cast<std::int32_t>(platform::get32(module->data)), 300);

    // One clear for each line is enough, also for those set twice, because their first setting was
    // cleared in between and each count is back at 1.
    for (int line = 3; line < 303; ++line) ASSERT_EQ(qlClearBreakPoint(module, line), 1) << line;
    EXPECT_EQ(std::vector<unsigned char>(code, code + before.size()), before);
}

}  // namespace
}  // namespace testing_support
