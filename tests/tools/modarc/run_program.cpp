/*
 * Forks a child that points its standard output and error at two files in a new temporary
 * directory, applies the options and executes the program, while the parent waits and then reads
 * the files back. Setup that fails in the child ends it with status 126 and a failed exec with
 * 127, so both reach the caller as ordinary exit statuses. The probe for unprivileged runs shares
 * the privilege drop and the wait.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tools_test {

namespace {

constexpr uid_t kNobody = 65534;

// Without root nothing changes and the result is true. The user id goes last, because after setuid
// the process may no longer change its groups.
bool dropPrivileges()
{
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit status 3 gives 3; a program ended by SIGKILL (9) gives 137.
int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options)
{
    std::string capture = (std::filesystem::temp_directory_path() / "quilrun-XXXXXX").string();
    if (mkdtemp(capture.data()) == nullptr) std::abort();
    std::string outPath = capture + "/out", errPath = capture + "/err";

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until execv.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // Opened before the privilege drop: mkdtemp makes a directory that its owner alone can
        // enter.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            // The limit covers the capture files too.
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (options.unprivileged && !dropPrivileges()) _exit(126);
        execv(program.c_str(), args.data());
        _exit(127);
    }
    RunResult result;
    result.status = child < 0 ? -1 : waitFor(child);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::error_code ignored;
    std::filesystem::remove_all(capture, ignored);
    return result;
}

bool canRunUnprivileged(const std::string& program)
{
    // A child does the probing because the drop cannot be undone.
    pid_t child = fork();
    if (child == 0) _exit(dropPrivileges() && access(program.c_str(), X_OK) == 0 ? 0 : 1);
    return child > 0 && waitFor(child) == 0;
}

}  // namespace tools_test
