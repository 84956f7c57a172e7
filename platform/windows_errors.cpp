/*
 * Translates errno values through a table searched from the top, and keeps a last error for each
 * thread. windowsErrorForPath refines the plain translation of ENOENT by looking at the path's
 * directory. Both translators only return a number; storing it is a separate call to setLastError.
 */
#include "platform/windows_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/native_path.h"

namespace platform {

namespace {

struct ErrnoMapping {
    int error;
    WindowsError windows;
};

// Each errno next to the error the Windows call doing the same work reports.
constexpr ErrnoMapping errnoMap[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_GEN_FAILURE},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_PATH_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ESPIPE, ERROR_SEEK_ON_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOMEDIUM, ERROR_NOT_READY},
    {EMEDIUMTYPE, ERROR_WRONG_DISK},
};

// Thread-local, so a failure in one thread does not overwrite the error another is about to read.
thread_local WindowsError threadLastError = ERROR_SUCCESS;

}  // namespace

WindowsError windowsErrorFromErrno(int error)
{
    for (const ErrnoMapping& m : errnoMap) {
        if (m.error == error) return m.windows;
    }
    return ERROR_GEN_FAILURE;
}

// The errno comes in as an argument because the stat below may change errno itself.
WindowsError windowsErrorForPath(int error, std::string_view nativePath)
{
    if (error != ENOENT) return windowsErrorFromErrno(error);
    const std::string directory(directoryOf(nativePath));
    if (directory.empty()) return ERROR_FILE_NOT_FOUND;  // a bare name: its directory is the current one
    struct stat st;
    // A directory part that is really a plain file counts as path not found, and so does one that
    // stat cannot examine for another reason, such as missing permission.
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

WindowsError lastError()
{
    return threadLastError;
}

void setLastError(WindowsError error)
{
    threadLastError = error;
}

}  // namespace platform
