// modarc: the librarian of object-module archives.

#include <new>
#include <string>
#include <vector>

#include "tools/lib/checked_alloc.h"
#include "tools/lib/messages.h"
#include "tools/lib/multibyte.h"
#include "tools/lib/response_files.h"
#include "tools/modarc/command_line.h"
#include "tools/modarc/librarian.h"
#include "tools/modarc/librarian_messages.h"

namespace {

constexpr const char* kVersion = "01.00.00.01 ";
constexpr const char* kTitle = "Corvalinthos Development Language Librarian";

int libMain(int argc, char** argv)
{
    tools::HashTable* members = modarc::createMemberTable();
    // Both hooks lead to libFatal, which throws, so a failure reported through them unwinds to
    // main and does not return to its caller.
    tools::setErrorCallback(modarc::libFatal);
    tools::setFatalRoutine(modarc::libFatal);
    tools::printBanner(kVersion, kTitle);

    int multiByte = 0;
    tools::initMultiByte(&multiByte);
    if (multiByte) tools::printOut("Multi-byte character processing enabled\n");
    tools::installStringFunctions(multiByte);

    std::vector<std::string> words = tools::expandArguments(nullptr, argc, argv);
    modarc::CommandLine commandLine = modarc::parseCommandLine(words);
    if (commandLine.verbose) tools::printOut("%s\n", kVersion);
    // The librarian keeps a reference to commandLine, which must outlive it. The temporary dies at
    // the end of this statement, closing its files before the status is read.
    modarc::Librarian(commandLine, members).run();
    return modarc::runFailed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return libMain(argc, argv);
    } catch (const modarc::RunEnded& ended) {
        return ended.status;
    } catch (const std::bad_alloc&) {
        // libFatal would throw RunEnded from inside this handler, where the catch clause above
        // cannot take it, so only the report is used.
        modarc::reportFatal("Insufficient memory");
        return 1;
    }
}
