#include "platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/windows_errors.h"
#include "tests/platform/scratch_dir.h"

using namespace platform;
using testing_support::ScratchDir;

TEST(SplitCommandLine, ClassicRules)
{
    using Args = std::vector<std::string>;
    const struct {
        const char* line;
        Args expected;
    } cases[] = {
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"", {}},
        {"   ", {}},
        {"\"/opt/my app/run\" x", {"/opt/my app/run", "x"}},
        {"C:\\tools\\run.exe a\\b", {"C:\\tools\\run.exe", "a\\b"}},  // backslashes before no quote are literal
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \\\"x\\\"", {"p", "\"x\""}},                // \" is a literal quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},           // \\" is a backslash, then the quote closes
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},              // \\\" is a backslash and a literal quote
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},  // "" inside quotes
        {"p \"unterminated arg", {"p", "unterminated arg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.expected) << c.line;
}

namespace {

// Reads a FIFO until its writer closes it; the text so far after 30 s
// without a writer, so that a broken start fails instead of hanging.
std::string readFifo(int fd)
{
    std::string text;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return text + "<no writer>";
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

pid_t parentOf(std::int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // pid (comm) state ppid ...; the command may hold blanks, so read after ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

}  // namespace

TEST(StartDetachedProcess, RunsDetachedWithNothingInherited)
{
    ScratchDir dir;
    const std::string out = dir.path("out");
    const std::string hold = dir.path("hold");
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    const int reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A descriptor the caller forgot to mark close-on-exec.
    const int stray = dup2(reader, 100);
    ASSERT_EQ(stray, 100);

    // The shell looks at its own descriptors before it opens any.
    const std::string script =
        "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); "
        "if [ -e /proc/$$/fd/100 ]; then stray=open; else stray=none; fi; "
        "echo \"$in $out $err $stray $2|$3\" > \"$1\"; "
        "read x < \"$4\"";
    const std::int32_t pid = startDetachedProcess({"sh", "-c", script, "sh", out, "two words", "", hold});
    close(stray);
    ASSERT_GT(pid, 0) << lastError();

    EXPECT_EQ(readFifo(reader), "/dev/null /dev/null /dev/null none two words|\n");
    close(reader);
    // While the program waits on the second FIFO: it leads a session of its
    // own and is not our child.
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_NE(parentOf(pid), getpid());
    const int release = open(hold.c_str(), O_WRONLY);
    ASSERT_GE(release, 0);
    close(release);

    // The intermediate process was reaped and the program was never ours, so
    // there is no child left to wait for, zombie or not.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetachedProcess, FailuresToStart)
{
    ScratchDir dir;
    const std::string notExecutable = dir.write("data", "#!/bin/sh\n", 0644);
    const struct {
        std::vector<std::string> args;
        WindowsError expected;
    } cases[] = {
        {{"no-such-program-anywhere"}, ERROR_FILE_NOT_FOUND},
        {{dir.path("missing")}, ERROR_FILE_NOT_FOUND},
        {{notExecutable}, ERROR_ACCESS_DENIED},
        {{""}, ERROR_FILE_NOT_FOUND},
        {{}, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        setLastError(ERROR_SUCCESS);
        EXPECT_EQ(startDetachedProcess(c.args), 0) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(lastError(), c.expected) << (c.args.empty() ? "(none)" : c.args[0]);
    }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
