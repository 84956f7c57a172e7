// The librarian's command line: a command word (an optional '-', the command
// letter in either case, then the modifiers 'c' and 'v'), the archive path
// and the file arguments.
#pragma once

#include <string>
#include <vector>

#include "tools/modarc/librarian.h"

namespace modarc {

// The four lines of usage, on standard error.
void printUsage();

// Parses the expanded arguments (slot 0 is the program). A line too short, an
// unknown command letter or modifier gets its message and the usage, and ends
// the run.
CommandLine parseCommandLine(const std::vector<std::string>& words);

}  // namespace modarc
