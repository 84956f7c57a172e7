/*
 * Builds one command line from the two texts, splits it again into an argument list and starts
 * that detached, reporting a zero process id or exhausted memory through the error code.
 */
#include "script/support/process.h"

#include <new>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/process_start.h"

namespace support {

std::int32_t startProcess(const char* program, const char* arguments, std::int32_t /*showMode*/, SysError& error)
{
    try {
        std::string commandLine = program;
        if (arguments != nullptr) {
            commandLine += ' ';
            commandLine += arguments;
        }
        // The split sees only the joined text, so blanks inside the program path need quoting
        // there.
        std::vector<std::string> args = platform::splitCommandLine(commandLine);
        if (!args.empty()) args[0] = platform::toNativePath(args[0]);
        const std::int32_t pid = platform::startDetachedProcess(args);
        error = pid != 0 ? SYS_OK : sysErrorCode();
        return pid;
    } catch (const std::bad_alloc&) {
        error = failWith(platform::ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace support
