// The data-dictionary tool's run: start-up, the command-line and the script
// modes, and the mapping of its result to a process exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace schem {

// The message file cannot be opened, or no argument was given.
inline constexpr std::int32_t SCHEM_NO_RUN = -1;

struct RunSetup {
    std::string programFile;  // the program's own path: its message file lies beside it
    std::FILE* standardOutput = stdout;
    std::string indexExtension;  // "mdx" or "cdx", as the engine linked in
};

// Runs the tool on its arguments (argv[0] the program's path) in the
// current directory: 0, 0x8000 after a failed or unknown command, -1 when
// the message file cannot be opened or no argument is given, or for TD of
// a table that is not registered the engine's seek result.
std::int32_t runMain(int argc, char** argv, const RunSetup& setup);

// The process exit status of a result: 0 for 0; otherwise the low byte, or
// 1 where the low byte is 0, so that every failure exits nonzero.
int processExitStatus(std::int32_t result);

}  // namespace schem
