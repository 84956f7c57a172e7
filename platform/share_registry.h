// The sharing rules of open files, kept for the files this process opens.
//
// Every open records what it does with the file (read, write) and what it
// lets other opens of the same file do. A new open is refused when it would
// do what an earlier open forbids, or forbid what an earlier open does, as
// Windows refuses it with a sharing violation. Files are told apart by device
// and inode, so two names of one file are one file. Opens by other processes
// are not seen.
#pragma once

#include <sys/stat.h>

namespace platform {

// What an open does with the file.
constexpr unsigned FILE_USE_READ = 1;
constexpr unsigned FILE_USE_WRITE = 2;
// What it lets other opens do.
constexpr unsigned FILE_SHARE_NONE = 0;
constexpr unsigned FILE_SHARE_READ = 1;
constexpr unsigned FILE_SHARE_WRITE = 2;

// Records the open file `fd`. False with the last error set, and nothing
// recorded, on a conflict (ERROR_SHARING_VIOLATION) or when `fd` cannot be
// examined.
bool registerOpenFile(int fd, unsigned use, unsigned share);
// Forgets `fd`; an unknown descriptor is ignored.
void unregisterOpenFile(int fd);
bool isRegisteredFile(int fd);

// Whether an open of the file `st` describes, with this use and sharing,
// would be refused.
bool sharingConflicts(const struct stat& st, unsigned use, unsigned share);
// Whether any recorded open is on the file `st` describes.
bool isOpenInProcess(const struct stat& st);

}  // namespace platform
