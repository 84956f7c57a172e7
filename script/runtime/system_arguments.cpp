/*
 * Turns script arguments into file names for the file layer and its error codes into runtime
 * errors, so that callers need no failure checks of their own.
 */
#include "script/runtime/system_arguments.h"

#include "script/runtime/vm_errors.h"
#include "script/support/file_system.h"

namespace runtime {

void checkSys(VmState* st, support::SysError error)
{
    if (error != support::SYS_OK) vmRaiseIoError(st, error);
}

std::string pathArgument(VmState* st, int slot)
{
    std::string path = vmArgText(st, slot);
    if (path.find('\0') != std::string::npos) vmRaiseError(st, ERR_BAD_FILE_NAME);
    return path;
}

std::string fullPathOf(VmState* st, const std::string& path)
{
    char full[support::SYS_MAX_PATH];
    // The buffer is read only after checkSys has let the result pass.
    checkSys(st, support::fullPath(path.c_str(), full, sizeof full));
    return full;
}

}  // namespace runtime
