// Runs a built program in a child process and collects its exit status and
// both output streams. The child may get a file-size limit (a full disk: the
// write that passes it fails) and may run as an unprivileged user.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tools_test {

struct RunOptions {
    std::string directory;                                         // working directory, or the current one
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child only
    long long fileSizeLimit = -1;                                  // bytes, or no limit
    bool unprivileged = false;                                     // as the user "nobody" when run as root
};

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// Whether a program can be run unprivileged here (false when the tests run as
// root and cannot switch, or the program is not reachable for that user).
bool canRunUnprivileged(const std::string& program);

}  // namespace tools_test
