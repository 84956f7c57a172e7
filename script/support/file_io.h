// Byte-level file access through 32-bit handles, -1 meaning failure.
//
// Every open names what it does with the file and what it lets other opens
// of the same file in this process do; an open that conflicts with one
// already made is refused as a sharing violation. A write open of a
// read-only file (no owner write bit) is refused also for root. Byte-range
// locks hold against every other open of the file, in this process or
// another one that locks the same way.
#pragma once

#include <cstdint>

#include "script/support/sys_error.h"

namespace support {

// Access of fileOpen, in the low two bits of its mode.
constexpr std::int32_t OF_READ = 0x00;
constexpr std::int32_t OF_WRITE = 0x01;
constexpr std::int32_t OF_READWRITE = 0x02;
// Sharing of fileOpen: what other opens of the file may do.
constexpr std::int32_t OF_SHARE_COMPAT = 0x00;  // as OF_SHARE_DENY_NONE
constexpr std::int32_t OF_SHARE_EXCLUSIVE = 0x10;
constexpr std::int32_t OF_SHARE_DENY_WRITE = 0x20;
constexpr std::int32_t OF_SHARE_DENY_READ = 0x30;
constexpr std::int32_t OF_SHARE_DENY_NONE = 0x40;

constexpr std::int32_t FILE_HANDLE_ERROR = -1;

// Opens an existing file with the access and sharing of `mode`.
std::int32_t fileOpen(const char* path, std::int32_t mode, SysError& error);
// Creates a file, or truncates an existing one, for reading and writing,
// sharing both.
std::int32_t fileCreate(const char* path, SysError& error);
// Bytes read, fewer than `count` only at the end of the file; -1 on failure.
std::int32_t fileRead(std::int32_t handle, void* buffer, std::int32_t count, SysError& error);
// Bytes written; -1 on failure.
std::int32_t fileWrite(std::int32_t handle, const void* buffer, std::int32_t count, SysError& error);
// Moves to `offset` from the start (origin 0), the current position (1) or
// the end (2); the new position, or -1 with the position unchanged when it
// would be negative or beyond 2^31 - 1.
std::int32_t fileSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin, SysError& error);
SysError fileClose(std::int32_t handle);
// Locks (unlock 0) or unlocks (unlock not 0) `length` bytes from `offset`; a
// length of 0 locks nothing. A handle open for reading only takes a lock
// that other readers may share.
SysError lockRange(std::int32_t handle, std::uint32_t offset, std::uint32_t length, std::int16_t unlock);

}  // namespace support
