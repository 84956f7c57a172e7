// Starting programs.
#pragma once

#include <cstdint>

#include "script/support/sys_error.h"

namespace support {

// Starts a program without waiting for it: the command line is the program
// text, then, when `arguments` is given, a blank and the arguments. It is
// split into the program and its arguments by the usual command-line rules
// (platform::splitCommandLine) and never passed through a shell; the
// program's path follows the path rules of the layer, and a name without a
// directory is searched on PATH. The program runs detached in a session of
// its own, with the caller's environment and current directory, and inherits
// no open file. There are no windows, so `showMode` has no effect. Returns
// the process id, or 0 with `error` set.
std::int32_t startProcess(const char* program, const char* arguments, std::int32_t showMode, SysError& error);

}  // namespace support
