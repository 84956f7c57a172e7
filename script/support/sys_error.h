// The portable error code of the file, directory and process routines, made
// from the thread's last Windows error through one fixed table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/windows_errors.h"

namespace support {

enum SysError : std::int32_t {
    SYS_OK = 0,
    SYS_NOT_READY = 1,  // drive not ready, disk changed, wrong disk
    SYS_NOT_FOUND = 2,  // file not found, bad name, no more files
    SYS_PATH_NOT_FOUND = 3,
    SYS_TOO_MANY_FILES = 4,
    SYS_ACCESS_DENIED = 5,  // also an existing file, a non-empty directory
    SYS_WRITE_FAULT = 6,
    SYS_READ_FAULT = 7,
    SYS_SHARING = 8,
    SYS_LOCKED = 9,
    SYS_BAD_DRIVE = 10,
    SYS_EXISTS = 11,  // no routine returns it: an existing file is SYS_ACCESS_DENIED
    SYS_NO_MEMORY = 12,
    SYS_OTHER = 13,
};

struct SysErrorPair {
    platform::WindowsError windowsError;
    SysError error;
};

// Searched from the first pair; a Windows error not listed is SYS_OTHER.
extern const std::array<SysErrorPair, 36> sysErrorMap;

// The calling thread's last Windows error through sysErrorMap.
SysError sysErrorCode();

// Failure helpers of the layer: each records the Windows error as the
// thread's last error and returns its SysError.
SysError failWith(platform::WindowsError error);
SysError failWithErrno(int error);
// For a call on a path, telling a missing file from a missing directory.
SysError failWithPathErrno(int error, std::string_view nativePath);

}  // namespace support
