// Starting programs, detached from this process and never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line into the program and its arguments by the rules
// programs have always parsed their command line with: blanks and tabs
// separate arguments; double quotes group blanks into one argument; 2n
// backslashes before a quote stand for n backslashes and the quote groups,
// 2n+1 stand for n backslashes and a literal quote; other backslashes are
// literal; "" inside quotes is a literal quote. The program (the first item)
// is read more simply: quotes group, backslashes are literal.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Starts `args[0]` (searched on PATH when it holds no '/') with `args` as its
// argument vector, the caller's environment and current directory, in a
// session of its own, with standard input and output on /dev/null, no other
// open descriptor, the default signal dispositions and an empty signal mask.
// The call does not wait for the program, and no zombie is left behind: the
// program is started by a short-lived intermediate process that is reaped at
// once, so the program is not this process's child. Returns the program's
// process id, or 0 with the last error set (ERROR_FILE_NOT_FOUND when there
// is no such program).
std::int32_t startDetachedProcess(const std::vector<std::string>& args);

}  // namespace platform
