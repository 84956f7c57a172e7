/*
 * Errors set one flag that the program reads for its exit status, while fatal errors print their
 * message and then throw RunEnded to unwind the stack.
 */
#include "tools/modarc/librarian_messages.h"

#include "tools/lib/messages.h"

namespace modarc {

namespace {

constexpr const char* kLabel = "modarc";
// Nothing clears it, so one error marks the whole run as failed.
bool failed = false;

}  // namespace

void libAbort()
{
    throw RunEnded{1};
}

void reportFatal(const char* message)
{
    if (message != nullptr) tools::printError("### %s: %s\n", kLabel, message);
    tools::printError("Fatal error: aborting\n");
}

void libFatal(const char* message)
{
    reportFatal(message);
    libAbort();
}

void libError(const char* message)
{
    markRunFailed();
    tools::printError("### %s: %s\n", kLabel, message);
}

void libWarning(const char* message)
{
    tools::printError("###Warning %s: %s\n", kLabel, message);
}

void markRunFailed()
{
    failed = true;
}

bool runFailed()
{
    return failed;
}

}  // namespace modarc
