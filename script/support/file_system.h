// Files and directories by name: attributes, the current directory and
// drive, making and removing directories, deleting, renaming and copying
// files, free disk space and full paths.
//
// Paths are Linux paths; a backslash is a separator and a leading drive
// prefix ("C:") names the one drive, whose root is '/'. Read-only means the
// owner has no write bit, and it is honoured also for root.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/support/file_search.h"
#include "script/support/sys_error.h"

namespace support {

// Makes the file read-only (every write bit cleared) or writable again (the
// owner's write bit set) after the read-only bit of `attr`. The other
// attributes follow from the file itself (its name, its type) and cannot be
// set.
SysError setFileAttr(const char* path, std::uint32_t attr);

// The current directory into `buffer`; a directory that does not fit fails
// and leaves the buffer empty.
SysError getCurDir(char* buffer, std::size_t size = SYS_MAX_PATH);
SysError setCurDir(const char* path);
// setCurDir of "X:" for the drive letter X, which is the current directory
// of the one drive; anything but a letter is an invalid drive.
SysError changeDrive(char letter);
// 1 for the letter of the one drive (either case), else 0.
std::int32_t driveExists(char letter);

SysError makeDir(const char* path);
// Removes an empty directory.
SysError removeDir(const char* path);
// Deletes one file (not a directory, not a read-only file, not a file this
// process has open).
SysError deleteFile(const char* path);
// Deletes every file matching the pattern that is neither hidden, system nor
// a directory, leaving read-only ones in place: SYS_ACCESS_DENIED when one
// was kept, SYS_NOT_FOUND when nothing matched. Files deleted before a
// failure stay deleted.
SysError deleteMatching(const char* pattern);

// Moves or renames a file or directory; an existing target is never
// replaced. A file moves to another file system by copy and delete.
SysError renameFile(const char* oldPath, const char* newPath);
// Copies the file, replacing an existing destination (which keeps its mode)
// only once the copy is complete, so a failure leaves it intact. The copy
// keeps the source's last-write time. Copying a file onto itself is a sharing
// violation, as it is when the file is open.
SysError duplicateFile(const char* source, const char* destination);

// Free bytes of the file system holding `path` (the current directory when it
// is empty) that this user may use, at most 2^31 - 1 so that a 32-bit signed
// caller reads it right. Fails with 0 stored.
SysError diskFreeBytes(const char* path, std::uint32_t& bytes);

// The absolute, normalised form of `path` into `buffer` (see
// platform::fullNativePath). The buffer is emptied first, so a failure leaves
// an empty text; a result that does not fit fails.
SysError fullPath(const char* path, char* buffer, std::size_t size);

// The directory of the file the module holding `module` was loaded from (the
// program's own for nullptr), without a trailing '/' except for the root. A
// directory that does not fit fails and leaves the buffer empty.
SysError moduleDir(char* buffer, std::size_t size, const void* module);

}  // namespace support
