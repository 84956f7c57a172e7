/*
 * Reduces Windows error numbers to the portable SysError codes. The failure helpers all pass
 * through failWith, which stores the Windows error as the thread's last error and then looks it up
 * with sysErrorCode, so a later sysErrorCode call gives the same answer until something else sets
 * that error. An errno value is turned into a Windows error first, so one table serves both kinds.
 */
#include "script/support/sys_error.h"

namespace support {

using namespace platform;

// Each Windows error is listed once, so the order of the pairs does not affect the result. Several
// errors share a SysError, so the original cannot be recovered from the code alone.
const std::array<SysErrorPair, 36> sysErrorMap = {{
    {ERROR_FILE_NOT_FOUND, SYS_NOT_FOUND},
    {ERROR_INVALID_NAME, SYS_NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, SYS_PATH_NOT_FOUND},
    {ERROR_TOO_MANY_OPEN_FILES, SYS_TOO_MANY_FILES},
    {ERROR_ACCESS_DENIED, SYS_ACCESS_DENIED},
    {ERROR_NOT_ENOUGH_MEMORY, SYS_NO_MEMORY},
    {ERROR_OUTOFMEMORY, SYS_NO_MEMORY},
    {ERROR_INVALID_DRIVE, SYS_BAD_DRIVE},
    {ERROR_CURRENT_DIRECTORY, SYS_ACCESS_DENIED},
    {ERROR_NOT_SAME_DEVICE, SYS_ACCESS_DENIED},
    {ERROR_NO_MORE_FILES, SYS_NOT_FOUND},
    {ERROR_WRITE_PROTECT, SYS_ACCESS_DENIED},
    {ERROR_NOT_READY, SYS_NOT_READY},
    {ERROR_NOT_DOS_DISK, SYS_ACCESS_DENIED},
    {ERROR_WRITE_FAULT, SYS_WRITE_FAULT},
    {ERROR_SHARING_VIOLATION, SYS_SHARING},
    {ERROR_BAD_NETPATH, SYS_PATH_NOT_FOUND},
    {ERROR_NETWORK_ACCESS_DENIED, SYS_ACCESS_DENIED},
    {ERROR_FILE_EXISTS, SYS_ACCESS_DENIED},
    {ERROR_CANNOT_MAKE, SYS_ACCESS_DENIED},
    {ERROR_NET_WRITE_FAULT, SYS_WRITE_FAULT},
    {ERROR_DISK_CHANGE, SYS_NOT_READY},
    {ERROR_OPEN_FAILED, SYS_ACCESS_DENIED},
    {ERROR_DIR_NOT_EMPTY, SYS_ACCESS_DENIED},
    {ERROR_PATH_BUSY, SYS_ACCESS_DENIED},
    {ERROR_READ_FAULT, SYS_READ_FAULT},
    {ERROR_LOCK_VIOLATION, SYS_LOCKED},
    {ERROR_WRONG_DISK, SYS_NOT_READY},
    {ERROR_DRIVE_LOCKED, SYS_ACCESS_DENIED},
    {ERROR_BAD_PATHNAME, SYS_PATH_NOT_FOUND},
    {ERROR_LOCK_FAILED, SYS_LOCKED},
    {ERROR_CANCEL_VIOLATION, SYS_LOCKED},
    {ERROR_ALREADY_EXISTS, SYS_ACCESS_DENIED},
    {ERROR_FILENAME_EXCED_RANGE, SYS_NOT_FOUND},
    {ERROR_DIRECTORY, SYS_NOT_FOUND},
    {ERROR_FILE_INVALID, SYS_ACCESS_DENIED},
}};

SysError sysErrorCode()
{
    const WindowsError error = lastError();
    for (const SysErrorPair& pair : sysErrorMap) {
        if (pair.windowsError == error) return pair.error;
    }
    // No pair yields SYS_OK, so this is meaningful only after a failure; a last error of 0 also
    // ends here.
    return SYS_OTHER;
}

SysError failWith(WindowsError error)
{
    setLastError(error);
    return sysErrorCode();
}

SysError failWithErrno(int error)
{
    return failWith(windowsErrorFromErrno(error));
}

SysError failWithPathErrno(int error, std::string_view nativePath)
{
    // ENOENT alone does not say whether the file or a directory above it is missing, so the path
    // goes along.
    return failWith(windowsErrorForPath(error, nativePath));
}

}  // namespace support
