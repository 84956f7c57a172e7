// Windows error numbers and the thread's last error, for the code written
// against them. The Linux calls behind the stand-ins fail with errno; one
// table turns errno into the Windows number that the corresponding Windows
// call reports, so the portable codes built on Windows numbers keep their
// meaning.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

using WindowsError = std::uint32_t;

constexpr WindowsError ERROR_SUCCESS = 0;
constexpr WindowsError ERROR_FILE_NOT_FOUND = 2;
constexpr WindowsError ERROR_PATH_NOT_FOUND = 3;
constexpr WindowsError ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr WindowsError ERROR_ACCESS_DENIED = 5;
constexpr WindowsError ERROR_INVALID_HANDLE = 6;
constexpr WindowsError ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr WindowsError ERROR_OUTOFMEMORY = 14;
constexpr WindowsError ERROR_INVALID_DRIVE = 15;
constexpr WindowsError ERROR_CURRENT_DIRECTORY = 16;
constexpr WindowsError ERROR_NOT_SAME_DEVICE = 17;
constexpr WindowsError ERROR_NO_MORE_FILES = 18;
constexpr WindowsError ERROR_WRITE_PROTECT = 19;
constexpr WindowsError ERROR_NOT_READY = 21;
constexpr WindowsError ERROR_NOT_DOS_DISK = 26;
constexpr WindowsError ERROR_WRITE_FAULT = 29;
constexpr WindowsError ERROR_READ_FAULT = 30;
constexpr WindowsError ERROR_GEN_FAILURE = 31;
constexpr WindowsError ERROR_SHARING_VIOLATION = 32;
constexpr WindowsError ERROR_LOCK_VIOLATION = 33;
constexpr WindowsError ERROR_WRONG_DISK = 34;
constexpr WindowsError ERROR_HANDLE_DISK_FULL = 39;
constexpr WindowsError ERROR_NOT_SUPPORTED = 50;
constexpr WindowsError ERROR_BAD_NETPATH = 53;
constexpr WindowsError ERROR_NETWORK_ACCESS_DENIED = 65;
constexpr WindowsError ERROR_FILE_EXISTS = 80;
constexpr WindowsError ERROR_CANNOT_MAKE = 82;
constexpr WindowsError ERROR_INVALID_PARAMETER = 87;
constexpr WindowsError ERROR_NET_WRITE_FAULT = 88;
constexpr WindowsError ERROR_DISK_CHANGE = 107;
constexpr WindowsError ERROR_DRIVE_LOCKED = 108;
constexpr WindowsError ERROR_BROKEN_PIPE = 109;
constexpr WindowsError ERROR_OPEN_FAILED = 110;
constexpr WindowsError ERROR_DISK_FULL = 112;
constexpr WindowsError ERROR_INSUFFICIENT_BUFFER = 122;
constexpr WindowsError ERROR_INVALID_NAME = 123;
constexpr WindowsError ERROR_MOD_NOT_FOUND = 126;
constexpr WindowsError ERROR_NEGATIVE_SEEK = 131;
constexpr WindowsError ERROR_SEEK_ON_DEVICE = 132;
constexpr WindowsError ERROR_DIR_NOT_EMPTY = 145;
constexpr WindowsError ERROR_PATH_BUSY = 148;
constexpr WindowsError ERROR_BAD_PATHNAME = 161;
constexpr WindowsError ERROR_LOCK_FAILED = 167;
constexpr WindowsError ERROR_CANCEL_VIOLATION = 173;
constexpr WindowsError ERROR_ALREADY_EXISTS = 183;
constexpr WindowsError ERROR_BAD_EXE_FORMAT = 193;
constexpr WindowsError ERROR_FILENAME_EXCED_RANGE = 206;
constexpr WindowsError ERROR_FILE_TOO_LARGE = 223;
constexpr WindowsError ERROR_DIRECTORY = 267;
constexpr WindowsError ERROR_FILE_INVALID = 1006;
constexpr WindowsError ERROR_INVALID_TIME = 1901;
constexpr WindowsError ERROR_CANT_RESOLVE_FILENAME = 1921;

// The Windows error a failed call with this errno reports; ERROR_GEN_FAILURE
// for an errno without a Windows counterpart.
WindowsError windowsErrorFromErrno(int error);

// As windowsErrorFromErrno, for a call on `nativePath`. Linux says ENOENT
// both for a missing file and for a missing directory on the way to it;
// Windows tells them apart, and so does this: a path whose directory part
// does not exist gives ERROR_PATH_NOT_FOUND.
WindowsError windowsErrorForPath(int error, std::string_view nativePath);

// The calling thread's last error, which every stand-in sets when it fails.
WindowsError lastError();
void setLastError(WindowsError error);

}  // namespace platform
