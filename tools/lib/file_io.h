// Reading and writing files at an offset, truncating, copying and padding
// them. Failures are reported through passMessage (messages.h) and returned as
// codes; nothing here ends the program by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tools {

// Offsets with a meaning of their own for readAtOffset and writeAtOffset.
constexpr std::int64_t AT_CURRENT_POSITION = -2;
constexpr std::int64_t AT_END_OF_FILE = -1;

// 0, or FILE_READ_ERROR after "Seek error on read." or "Read failed, errno = %d.".
int readAtOffset(void* buffer, std::size_t size, std::FILE* stream, std::int64_t offset);

// 0, or FILE_WRITE_ERROR after "Seek error on write." or, for a short write,
// "%d bytes requested, %d bytes written.\n" on standard error and
// "Error %d on write error.". The stream is flushed before and after.
int writeAtOffset(const void* buffer, std::size_t size, std::FILE* stream, std::int64_t offset);

// Sets the file's length: 0, or -1 when the position cannot be read or the size
// cannot be changed. The position stays where it was, or moves to the new end
// when that is below it.
int truncateFile(std::FILE* stream, std::int64_t length);

// Copies a whole file: 0; TOOLS_FAILURE when the source cannot be opened, the
// destination cannot be created or is the source itself; FILE_NO_MEMORY after
// "Insufficient memory"; FILE_READ_ERROR or FILE_WRITE_ERROR when a read or a
// write fails part-way.
int copyFile(const char* destination, const char* source);

// Writes length zero bytes from offset: 0 or FILE_WRITE_ERROR after
// "pad_file :seek error on output file. Errno = %d." or
// "pad_file :write error on output file. Errno = %d.".
int pad_file(std::FILE* stream, std::int64_t offset, std::int64_t length);

// Free bytes for the user on the current directory's file system (drive 0) or
// on the single drive (1 to 26; its root is "/"), capped at the largest 32-bit
// value: 0, or TOOLS_FAILURE for another drive or a failed query.
int diskFreeSpace(std::uint32_t* bytes, int drive);

// 0 when the file exists and allows the access mode (F_OK, R_OK, ...), else -1.
int fileAccess(const char* path, int mode);

}  // namespace tools
