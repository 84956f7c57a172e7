// Directory searches and what they tell about one entry.
//
// A pattern is a path whose last part may hold the wildcards '*' and '?',
// matched by the classic rules regardless of letter case. A last part
// without wildcards names one entry exactly, as case-sensitively as the file
// system. The entries of a search are listed when it starts and delivered
// in alphabetical order, letter case aside.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/support/sys_error.h"

namespace support {

// Size of every path buffer of the layer, the terminating NUL included.
constexpr std::size_t SYS_MAX_PATH = 260;

// One directory entry as the routines report it. The time is the entry's
// last write, in local time.
struct FileInfo {
    std::int32_t attributes;  // ATTR bits, low 16 bits
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t weekday;  // 0 = Sunday
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t hundredths;
    std::uint32_t size;       // low 32 bits; 0 for anything but a regular file
    char path[SYS_MAX_PATH];  // left empty
    char name[SYS_MAX_PATH];  // the entry's name without its directory
};

// The find data of one entry: Windows attribute bits and what FileInfo
// reports.
struct FindData {
    std::uint32_t attributes;
    struct timespec lastWrite;
    std::uint64_t size;
    std::string name;
};

// An open directory search, from findFirst to findClose.
struct FileSearch {
    FindData current;
    // The search handle: the matching names, listed when the search started,
    // and the index of the one after the current entry.
    std::string directory;
    std::vector<std::string> names;
    std::size_t next;
    // Both in Windows attribute bits.
    std::uint32_t includeMask;
    std::uint32_t excludeMask;
};

// Starts a search for entries that carry at least one bit of `include` and
// none of `exclude` (ATTR bits) and delivers the first. Nullptr when none
// matches, with `error` 0 when the pattern matched nothing or nothing that the
// masks let through, else the failure.
FileSearch* findFirst(const char* pattern, std::uint32_t include, std::uint32_t exclude, FileInfo& info,
                      SysError& error);
// The next entry the masks let through: 1 with `info` filled, or 0 at the end
// (`error` 0) or on a failure (`error` set).
std::int32_t findNext(FileSearch* search, FileInfo& info, SysError& error);
// Delivers the current entry when the masks let it through, else moves on
// until one does; the common step of findFirst and findNext.
std::int32_t findMatching(FileSearch* search, FileInfo& info, SysError& error);
// Ends the search and frees it; nullptr is ignored.
void findClose(FileSearch* search);

// The first entry that matches `path`, whatever its attributes.
SysError getFileInfo(const char* path, FileInfo& info);

// 1 when the first entry matching `path` exists and is not (fileExists) or is
// (dirExists) a directory. A missing entry, directory or drive is 0 with
// `error` 0; any other failure is 0 with `error` set.
std::int32_t fileExists(const char* path, SysError& error);
std::int32_t dirExists(const char* path, SysError& error);

}  // namespace support
