/*
 * Starts real programs through startProcess and checks the process id, the error code and the
 * arguments that arrived. A started program proves itself by writing into a FIFO in a scratch
 * directory, which the test opens before the start and reads to its end afterwards. Failed starts
 * need no FIFO: they must return 0 and set the matching error.
 */
#include "script/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/platform/scratch_dir.h"

using namespace support;
using testing_support::ScratchDir;

namespace {

// Reads what a started program writes into the FIFO, up to its closing it;
// gives up after 30 s without a writer so that a broken start fails.
class Fifo {
public:
    explicit Fifo(const std::string& path) : path_(path)
    {
        mkfifo(path.c_str(), 0600);
        // Opening without blocking lets the read end exist before there is a writer, so the
        // program's own open for writing finds a reader and does not hang.
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~Fifo() { close(fd_); }
    std::string readToEnd()
    {
        std::string text;
        for (;;) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return text + "<no writer>";
            char buffer[256];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes mean the last writer has closed; an error other than an interrupted call
            // ends the text here too.
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    std::string path_;
    int fd_;
};

}  // namespace

TEST(StartProcess, ProgramThenBlankThenArguments)
{
    ScratchDir dir;
    Fifo fifo(dir.path("out"));
    // The word sh becomes $0 of the inner shell, so "$@" expands to two arguments, one and "two
    // three".
    const std::string arguments = "-c \"printf '[%s]' \\\"$@\\\" > '" + dir.path("out") + "'\" sh one \"two three\"";
    SysError error = SYS_OTHER;
    const std::int32_t pid = startProcess("/bin/sh", arguments.c_str(), 1, error);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(error, SYS_OK);
    EXPECT_EQ(fifo.readToEnd(), "[one][two three]");
}

TEST(StartProcess, WithoutArgumentsTheProgramAlone)
{
    ScratchDir dir;
    Fifo fifo(dir.path("out"));
    dir.write("report", "#!/bin/sh\nprintf '%s arguments' \"$#\" > \"$(dirname \"$0\")/out\"\n", 0755);
    // Written the old way, with a drive and backslashes.
    std::string program = "C:" + dir.path("report");
    for (char& c : program)
        if (c == '/') c = '\\';
    SysError error = SYS_OTHER;
    EXPECT_GT(startProcess(program.c_str(), nullptr, 0, error), 0);
    EXPECT_EQ(error, SYS_OK);
    EXPECT_EQ(fifo.readToEnd(), "0 arguments");
}

TEST(StartProcess, FailuresGiveNoProcess)
{
    ScratchDir dir;
    dir.write("plain", "not a program", 0644);
    const struct {
        std::string program;
        SysError expected;
    } cases[] = {
        {"no-such-program-anywhere", SYS_NOT_FOUND},
        {dir.path("absent"), SYS_NOT_FOUND},
        {dir.path("plain"), SYS_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // Starting from SYS_OK shows that the failing call itself stored the error.
        SysError error = SYS_OK;
        EXPECT_EQ(startProcess(c.program.c_str(), "arg", 1, error), 0) << c.program;
        EXPECT_EQ(error, c.expected) << c.program;
    }
}
