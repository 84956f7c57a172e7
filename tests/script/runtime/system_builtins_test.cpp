/*
 * Runs the builtins that reach outside the program: environment, processes, error state, version
 * constants, clock and sleeping. Calls go by routine number through the fixture, and a test sets
 * up the state a routine reads, such as the context's user value or a replaced clock, before
 * calling it. Results come back in a slot or as changes to the execution state, and failures as
 * error numbers. The program started by Shell is observed through a FIFO, and Sleep is ended by a
 * break pressed from the idle callback.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "include/quil_break_key.h"
#include "platform/clock.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/trap_stack.h"
#include "system_fixture.h"
#include "tests/platform/scratch_dir.h"

namespace {

using testing_support::ScratchDir;
using testing_support::SystemFixture;

constexpr unsigned ENVIRON = 49, SHELL = 54, BEEP = 143, DATE = 123, TIME = 124, DATE_SET = 140, TIME_SET = 141,
                   TIMER = 147, ENVIRON_ENTRY = 166, NULL_TEXT = 170, ERR = 171, ERR_SET = 172, ERL = 173, ERROR = 174,
                   ERROR_TEXT = 175, SLEEP = 180, VERSION = 255, OS = 261, COMMAND = 264, FREE_MEMORY = 303,
                   PATH_SEPARATOR = 362, END_OF_LINE = 363, CAPABILITY = 364;

class SystemBuiltins : public SystemFixture {};

// ---- Environment and processes

TEST_F(SystemBuiltins, EnvironmentVariablesByNameAndByPosition)
{
    // Setting one variable and removing the other makes the outcome independent of the environment
    // the tests are started in.
    ASSERT_EQ(setenv("QUIL_TEST_VARIABLE", "some value", 1), 0);
    unsetenv("QUIL_TEST_UNSET");
    EXPECT_EQ(textOf(ENVIRON, {stringArg("QUIL_TEST_VARIABLE")}).text, "some value");
    TextOutcome unset = textOf(ENVIRON, {stringArg("QUIL_TEST_UNSET")});
    EXPECT_EQ(unset.error, 0u);
    EXPECT_EQ(unset.text, "");
    // The length 20 covers the 18 letters of the name, a zero and an X. A lookup that stopped at
    // the zero would find the variable; the whole name must match, so the result is empty.
    EXPECT_EQ(textOf(ENVIRON, {stringArg(std::string("QUIL_TEST_VARIABLE\0X", 20))}).text, "");

    bool found = false;
    std::int16_t n = 1;
    // Positions start at 1 and the first empty entry marks the end. The bound only stops a routine
    // that never returns one.
    for (; n < 10000; ++n) {
        TextOutcome entry = textOf(ENVIRON_ENTRY, {intArg(n)});
        ASSERT_EQ(entry.error, 0u);
        if (entry.text.empty()) break;
        found = found || entry.text == "QUIL_TEST_VARIABLE=some value";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(textOf(ENVIRON_ENTRY, {intArg(static_cast<std::int16_t>(n + 1))}).text, "");
    EXPECT_EQ(textOf(ENVIRON_ENTRY, {intArg(0)}).error, 5u);
    EXPECT_EQ(textOf(ENVIRON_ENTRY, {intArg(-1)}).error, 5u);
}

// Reads what a started program writes into the FIFO, up to its closing it;
// gives up after 30 s without a writer so that a broken start fails.
std::string readFifo(int fd)
{
    std::string text;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        // A timeout or a failed poll adds a marker to the text, so the caller's comparison fails
        // instead of the test hanging.
        if (poll(&p, 1, 30000) <= 0) {
            text += "<no writer>";
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes means that the writer has closed its end, which completes the text.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST_F(SystemBuiltins, ShellStartsTheProgramWithItsArguments)
{
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(SHELL, r, {stringArg("/bin/true")}), 0u);
    EXPECT_GT(longAt(r), 0);
    ASSERT_EQ(callFunction(SHELL, r, {stringArg("true"), intArg(0)}), 0u);  // found on PATH
    EXPECT_GT(longAt(r), 0);

    // Blanks and a tab after the program go; the shell sees only what the
    // program is given.
    ScratchDir dir;
    const std::string fifo = dir.path("out");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The program receives -c, the printf command, sh, one, two three and '$HOME'. Double quotes
    // group and \" stands for a quote within them, while single quotes are ordinary characters and
    // $HOME is not expanded, so both show up in the output.
    const std::string line = "/bin/sh \t  -c \"printf '[%s]' \\\"$@\\\" > " + fifo + "\" sh one \"two three\" '$HOME'";
    // Opened before the program starts, because its own open for writing waits for a reader.
    // Without O_NONBLOCK this open would in turn wait for a writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(callFunction(SHELL, r, {stringArg(line)}), 0u);
    EXPECT_GT(longAt(r), 0);
    EXPECT_EQ(readFifo(reader), "[one][two three]['$HOME']");
    close(reader);
}

TEST_F(SystemBuiltins, ShellOfAMissingProgramIsFileNotFound)
{
    std::uint16_t r = result();
    EXPECT_EQ(callFunction(SHELL, r, {stringArg("/no/such/program --flag")}), 53u);
    EXPECT_EQ(callFunction(SHELL, r, {stringArg("quil-no-such-program-anywhere")}), 53u);
    EXPECT_EQ(callFunction(SHELL, r, {stringArg("")}), 53u);
    // The length 11 takes in the zero and the x after /bin/true. Such a line is refused with 64
    // and not cut at the zero, which would have started the program.
    EXPECT_EQ(callFunction(SHELL, r, {stringArg(std::string("/bin/true\0x", 11))}), 64u);
}

TEST_F(SystemBuiltins, CommandTextIsTheContextsUserValue)
{
    EXPECT_EQ(textOf(COMMAND, {}).text, "");
    const char text[] = "-v input.txt";
    // The user value carries the address of the text, so the array has to stay alive for the call
    // that follows.
    st.context->userValue = reinterpret_cast<intptr_t>(text);
    EXPECT_EQ(textOf(COMMAND, {}).text, "-v input.txt");
}

// ---- Error values

TEST_F(SystemBuiltins, ErrorNumbersAndTheirTexts)
{
    std::uint16_t r = result();
    // callWhileError makes the call with 53 as the current error. ERROR_TEXT without an argument
    // then describes that error, and an empty text if it is 0.
    ASSERT_EQ(callWhileError(ERR, r, 53), 0u);
    EXPECT_EQ(intAt(r), 53);
    ASSERT_EQ(callWhileError(ERROR_TEXT, r, 53), 0u);
    EXPECT_EQ(stringAt(r), "File not found");
    ASSERT_EQ(callWhileError(ERROR_TEXT, r, 0), 0u);
    EXPECT_EQ(stringAt(r), "");

    // Numbers without a text of their own, negative ones included, share one general text; 0 alone
    // gives none.
    struct Case {
        std::int16_t number;
        const char* text;
    } cases[] = {{0, ""},
                 {5, "Illegal function call"},
                 {76, "Path not found"},
                 {4, "User-defined error"},
                 {2001, "User-defined error"},
                 {2017, "User-defined error"},
                 {-1, "User-defined error"}};
    for (const Case& c : cases) EXPECT_EQ(textOf(ERROR_TEXT, {intArg(c.number)}).text, c.text) << c.number;

    // The host's text replaces only the description of the current error. Asking for a number
    // explicitly, as at the end of this block, still gives the standard text.
    std::snprintf(st.context->customErrorText, sizeof st.context->customErrorText, "%s", "the host's own text");
    ASSERT_EQ(callWhileError(ERROR_TEXT, r, 53), 0u);
    EXPECT_EQ(stringAt(r), "the host's own text");
    EXPECT_EQ(textOf(ERROR_TEXT, {intArg(53)}).text, "File not found");

    ASSERT_EQ(callFunction(ERL, r, {}), 0u);
    EXPECT_EQ(intAt(r), 0);
}

TEST_F(SystemBuiltins, ErrStatementSetsTheNumberWithoutRaising)
{
    // Starts from the other kind, so the check below proves that the statement resets the kind
    // along with the number.
    st.errorKind = runtime::ERROR_UNTRAPPABLE;
    EXPECT_EQ(statement(ERR_SET, {intArg(70)}), 0u);
    EXPECT_EQ(st.errorNumber, 70);
    EXPECT_EQ(st.errorKind, runtime::ERROR_TRAPPABLE);
}

TEST_F(SystemBuiltins, ErrMinusOneEndsTheRunningHandler)
{
    ASSERT_TRUE(runtime::trapStackCreate(&st));
    ASSERT_TRUE(runtime::trapPush(&st));
    // The entry combines 0x0120 with the flag for a running handler. Setting -1 must remove the
    // flag and keep 0x0120, so the trap remains in place.
    runtime::trapSetTop(&st, 0x0120 | runtime::TRAP_HANDLER_RUNNING);
    EXPECT_EQ(statement(ERR_SET, {intArg(-1)}), 0u);
    EXPECT_EQ(runtime::trapGetTop(&st), 0x0120);
    runtime::trapStackDestroy(&st);
}

TEST_F(SystemBuiltins, ErrorRaisesItsNumber)
{
    EXPECT_EQ(statement(ERROR, {intArg(9)}), 9u);
    EXPECT_EQ(statement(ERROR, {intArg(1000)}), 1000u);
    // No error cannot be raised.
    EXPECT_EQ(statement(ERROR, {intArg(0)}), 5u);
}

// ---- Constants of the built-in object

TEST_F(SystemBuiltins, ConstantMembers)
{
    std::uint16_t object = intArg(3);
    EXPECT_EQ(textOf(VERSION, {object}).text, "2.00.1643");
    EXPECT_EQ(textOf(VERSION, {}).text, "2.00.1643");
    EXPECT_EQ(textOf(PATH_SEPARATOR, {object}).text, "/");
    EXPECT_EQ(textOf(END_OF_LINE, {object}).text, "\r\n");
    EXPECT_EQ(textOf(NULL_TEXT, {}).text, "");

    std::uint16_t r = result();
    ASSERT_EQ(callFunction(OS, r, {object}), 0u);
    EXPECT_EQ(intAt(r), 2);
    // The range runs past both ends, to catch an answer for numbers just outside 1 to 5.
    for (std::int16_t n = -1; n <= 7; ++n) {
        ASSERT_EQ(callFunction(CAPABILITY, r, {object, intArg(n)}), 0u);
        EXPECT_EQ(intAt(r), n >= 1 && n <= 5 ? -1 : 0) << n;
    }
    ASSERT_EQ(callFunction(FREE_MEMORY, r, {object}), 0u);
    EXPECT_GT(longAt(r), 0);
    EXPECT_EQ(static_cast<std::size_t>(longAt(r)), runtime::blockHeapFreeBytes(heap));
    EXPECT_EQ(statement(BEEP, {}), 0u);
}

// ---- Clock

class ClockBuiltins : public SystemFixture {
protected:
    // The last field is in thousandths: 260 is read by TIMER as 26 hundredths. Each test here
    // starts from this fixed moment.
    void SetUp() override { platform::setClockOverride({2024, 3, 7, 0, 9, 5, 4, 260}); }
    // The override outlives the test unless cleared, and later tests would then read a stopped
    // clock.
    void TearDown() override { platform::clearClockOverride(); }
};

TEST_F(ClockBuiltins, DateTimeAndTimerReadTheClock)
{
    // A first number below ten is padded with a blank, the later ones with a zero; the time
    // follows the same rule.
    EXPECT_EQ(textOf(DATE, {}).text, " 3-07-2024");
    EXPECT_EQ(textOf(TIME, {}).text, " 9:05:04");
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(TIMER, r, {}), 0u);
    // The sum is formed in double and narrowed once, 32704.26 before rounding, because the
    // comparison is exact.
    EXPECT_EQ(singleAt(r), static_cast<float>(9 * 3600 + 5 * 60 + 4 + 26 * 0.01));
    platform::setClockOverride({2024, 12, 25, 0, 23, 59, 59, 0});
    EXPECT_EQ(textOf(DATE, {}).text, "12-25-2024");
    EXPECT_EQ(textOf(TIME, {}).text, "23:59:59");
}

TEST_F(ClockBuiltins, SettingTheDate)
{
    // Blanks are skipped, slash and dash may be mixed, and the two-digit year 99 is taken as 1999.
    ASSERT_EQ(statement(DATE_SET, {stringArg(" 12 /25-99")}), 0u);
    platform::LocalTime now = platform::currentLocalTime();
    EXPECT_EQ(now.year, 1999);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 25);
    EXPECT_EQ(now.hour, 9);  // the time of day stays
    ASSERT_EQ(statement(DATE_SET, {stringArg("2-29-2000")}), 0u);
    EXPECT_EQ(textOf(DATE, {}).text, " 2-29-2000");

    // Out of range, not a date, or not numbers: 5, and the clock stays.
    for (const char* text :
         {"2-30-99", "13-1-2000", "0-1-2000", "1-32-2000", "1-1-1979", "1-1-2100", "1-1-79", "a-b-c", "1-1", ""})
        EXPECT_EQ(statement(DATE_SET, {stringArg(text)}), 5u) << text;
    EXPECT_EQ(textOf(DATE, {}).text, " 2-29-2000");
}

TEST_F(ClockBuiltins, SettingTheTime)
{
    ASSERT_EQ(statement(TIME_SET, {stringArg("13:45:30")}), 0u);
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(TIMER, r, {}), 0u);
    // The text has no fraction and the clock stood at .26 before, so the half second is put there
    // by setting the time.
    EXPECT_EQ(singleAt(r), static_cast<float>(13 * 3600 + 45 * 60 + 30 + 0.5));
    ASSERT_EQ(statement(TIME_SET, {stringArg("7:05")}), 0u);
    EXPECT_EQ(textOf(TIME, {}).text, " 7:05:00");
    EXPECT_EQ(textOf(DATE, {}).text, " 3-07-2024");

    for (const char* text : {"24:00:00", "12:60:00", "12:00:60", "-1:00:00", "12:3O:00", "noon"})
        EXPECT_EQ(statement(TIME_SET, {stringArg(text)}), 5u) << text;
    EXPECT_EQ(textOf(TIME, {}).text, " 7:05:00");
}

// Counts up from 0 for the whole process; the expected 3 relies on no other test using the
// callback.
int idleCalls = 0;
void pressBreakOnThirdPoll(ScriptContext*, intptr_t)
{
    if (++idleCalls == 3) qlPressBreakKey();
}

TEST_F(SystemBuiltins, SleepPollsAndEndsOnABreak)
{
    ScriptInstance instance{};
    instance.idleCallback = pressBreakOnThirdPoll;
    st.context->instance = &instance;
    st.context->flags = QL_CONTEXT_BREAK_CHECK | QL_CONTEXT_IDLE_POLL;
    // An arbitrary value: sleeping polls by itself and must hand the countdown back unchanged.
    st.breakCountdown = 17;
    // A day long, unless the break ends it.
    EXPECT_EQ(statement(SLEEP, {longArg(86400000)}), 0u);
    EXPECT_EQ(idleCalls, 3);
    EXPECT_EQ(st.request, runtime::REQUEST_BREAK);
    EXPECT_EQ(st.breakCountdown, 17);

    // A pending request is not waited through; nothing to wait for neither.
    EXPECT_EQ(statement(SLEEP, {longArg(86400000)}), 0u);
    // Clearing the request makes the next two calls return because of their length, 0 and
    // negative, and not because of the pending break.
    st.request = 0;
    EXPECT_EQ(statement(SLEEP, {longArg(0)}), 0u);
    EXPECT_EQ(statement(SLEEP, {longArg(-5)}), 0u);
    EXPECT_EQ(idleCalls, 3);
    // The instance is local to this test, so the context must not keep pointing at it when the
    // fixture is torn down.
    st.context->instance = nullptr;
}

}  // namespace
