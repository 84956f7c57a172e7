// How the librarian reports and ends: an error message is one line on
// standard error; a failure that stops the run unwinds to main (so that open
// files and temporary files are cleaned up) and the program exits with 1.
#pragma once

namespace modarc {

// Thrown to end the run; main returns the status.
struct RunEnded {
    int status;
};

// Ends the run with status 1.
[[noreturn]] void libAbort();

// "### modarc: <message>" (when a message is given), "Fatal error: aborting",
// and the end of the run. Memory failures and the file utilities' seek, read
// and write reports end here.
[[noreturn]] void libFatal(const char* message);
// What libFatal prints, without ending the run.
void reportFatal(const char* message);

// "### modarc: <message>" and the run will end with status 1.
void libError(const char* message);
// "###Warning modarc: <message>".
void libWarning(const char* message);

// A failure that lets the run go on with the next argument; the run then ends
// with status 1.
void markRunFailed();
bool runFailed();

}  // namespace modarc
