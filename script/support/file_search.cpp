/*
 * Turns a path or wildcard pattern into a walk over the directory entries it matches. Starting a
 * search resolves the pattern, lists and sorts the matching names once, and loads the first
 * readable entry into the search's `current`; later steps move an index through that list and read
 * the entry's data afresh. Attribute masks come in only afterwards, in findMatching, so
 * getFileInfo and the existence tests, which bypass it, see entries whatever their attributes.
 * Inside, failures travel as the last error; the public functions turn them into a SysError, and
 * findFirst and findNext report an ordinary end as success without an entry.
 */
#include "script/support/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/native_attributes.h"
#include "platform/native_path.h"
#include "platform/wildcard_match.h"
#include "script/support/file_attributes.h"

namespace support {

using namespace platform;

namespace {

// Closes the directory on each way out of startSearch, including an exception thrown while a name
// is being stored. After a failed opendir `dir` is null and errno still holds the reason.
struct DirectoryStream {
    DIR* dir;
    explicit DirectoryStream(const std::string& path) : dir(opendir(path.c_str())) {}
    ~DirectoryStream()
    {
        if (dir != nullptr) closedir(dir);
    }
};

std::string entryPath(const std::string& directory, const std::string& name)
{
    // The root already ends in its separator: "/" and "etc" give "/etc", while "/usr" and "lib"
    // give "/usr/lib".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Fills `data` for one entry; a symbolic link shows its target, or itself
// when the target is missing. False with errno set when neither can be read.
bool readEntry(const std::string& directory, const std::string& name, FindData& data)
{
    const std::string path = entryPath(directory, name);
    struct stat st;
    // stat fails on a link without a target, and lstat then describes the link itself. `data` is
    // not touched until one of them succeeds, so a failed read leaves the previous entry whole.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
    data.attributes = nativeAttributes(name, st);
    data.lastWrite = st.st_mtim;
    data.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    data.name = name;
    return true;
}

// Folds ASCII letters only, whatever the locale. The result is unsigned so that bytes from 0x80
// up, as in UTF-8 names, sort after ASCII and not before it as negative values.
unsigned char foldCase(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Letter case aside; names that differ only in case in byte order.
bool alphabetical(const std::string& a, const std::string& b)
{
    // "a.txt" comes before "B.txt" although 'B' is the smaller byte, and "abc" before "ABCD"
    // because it is shorter. "README" and "readme" tie on both counts, so the byte comparison puts
    // "README" first and the order never depends on how the directory was listed.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) return foldCase(a[i]) < foldCase(b[i]);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Moves to the entry after the current one. False at the end, with the last
// error ERROR_NO_MORE_FILES. An entry that went away since the listing is
// passed over.
bool advance(FileSearch& search)
{
    while (search.next < search.names.size()) {
        // The index moves on before the read, so an unreadable name is not tried again. Once it
        // reaches the end it stays there, and further calls fail the same way.
        const std::string& name = search.names[search.next++];
        if (readEntry(search.directory, name, search.current)) return true;
    }
    setLastError(ERROR_NO_MORE_FILES);
    return false;
}

// Lists the entries matching `pattern` and makes the first one current.
// False with the last error set, ERROR_FILE_NOT_FOUND when nothing matches.
bool startSearch(const char* pattern, FileSearch& search)
{
    std::string full;
    if (!fullNativePath(pattern, full)) return false;
    const std::string name(nameOf(full));
    search.directory = std::string(directoryOf(full));
    search.names.clear();
    search.next = 0;
    if (name.empty()) {  // a directory itself ("dir/", the root) is no entry of a directory
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }

    // A plain name is read directly and `names` stays empty, so the next advance reports the end
    // at once.
    if (!hasWildcards(name)) {
        if (readEntry(search.directory, name, search.current)) return true;
        setLastError(windowsErrorForPath(errno, full));
        return false;
    }

    DirectoryStream stream(search.directory);
    if (stream.dir == nullptr) {
        // ENOENT here means that the directory is missing, not the entry. It must stay distinct
        // from ERROR_FILE_NOT_FOUND, which findFirst treats as an ordinary empty result.
        setLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : windowsErrorFromErrno(errno));
        return false;
    }
    for (;;) {
        errno = 0;  // the only way readdir tells its end from a failure
        const dirent* entry = readdir(stream.dir);
        if (entry == nullptr) break;
        if (wildcardMatch(name, entry->d_name)) search.names.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        setLastError(windowsErrorFromErrno(errno));
        return false;
    }
    std::sort(search.names.begin(), search.names.end(), alphabetical);
    // Nothing matched, or no match could be read any more. The end-of-list error from advance is
    // replaced so that callers can tell an empty start from a finished walk.
    if (!advance(search)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

void fillInfo(const FindData& data, FileInfo& info)
{
    struct tm parts {};
    localtime_r(&data.lastWrite.tv_sec, &parts);
    info.attributes = static_cast<std::int32_t>(attrFromNative(data.attributes) & 0xFFFF);
    // struct tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    info.year = parts.tm_year + 1900;
    info.month = parts.tm_mon + 1;
    info.day = parts.tm_mday;
    info.weekday = parts.tm_wday;
    info.hour = parts.tm_hour;
    info.minute = parts.tm_min;
    info.second = parts.tm_sec;
    // Nanoseconds to hundredths, rounded down: 999999999 gives 99, so the result never reaches
    // 100.
    info.hundredths = static_cast<std::int32_t>(data.lastWrite.tv_nsec / 10000000);
    info.size = static_cast<std::uint32_t>(data.size);
    info.path[0] = '\0';
    // Linux names are at most 255 bytes, so every name fits.
    const std::size_t length = std::min(data.name.size(), SYS_MAX_PATH - 1);
    std::memcpy(info.name, data.name.data(), length);
    info.name[length] = '\0';
}

// Compares the directory bit of the first match with the kind asked for. An entry of the other
// kind gives 0 with `error` SYS_OK, just like a missing one.
std::int32_t existsAs(const char* path, bool directory, SysError& error)
{
    FileInfo info;
    const SysError status = getFileInfo(path, info);
    if (status == SYS_OK) {
        error = SYS_OK;
        return ((info.attributes & ATTR_DIRECTORY) != 0) == directory ? 1 : 0;
    }
    error = (status == SYS_NOT_FOUND || status == SYS_PATH_NOT_FOUND || status == SYS_BAD_DRIVE) ? SYS_OK : status;
    return 0;
}

}  // namespace

std::int32_t findMatching(FileSearch* search, FileInfo& info, SysError& error)
{
    for (;;) {
        // The current entry is tested before any move, so callers must have loaded one that is not
        // yet delivered. An entry needs a bit in common with includeMask; an include mask of 0
        // therefore lets nothing through.
        const std::uint32_t bits = search->current.attributes;
        if ((bits & search->includeMask) != 0 && (bits & search->excludeMask) == 0) {
            fillInfo(search->current, info);
            error = SYS_OK;
            return 1;
        }
        if (!advance(*search)) {
            error = lastError() == ERROR_NO_MORE_FILES ? SYS_OK : sysErrorCode();
            return 0;
        }
    }
}

FileSearch* findFirst(const char* pattern, std::uint32_t include, std::uint32_t exclude, FileInfo& info,
                      SysError& error)
{
    // The unique_ptr frees the search on every failing return; only release() at the end hands it
    // to the caller, who must pass it to findClose.
    std::unique_ptr<FileSearch> search(new (std::nothrow) FileSearch{});
    if (search == nullptr) {
        error = failWith(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        if (!startSearch(pattern, *search)) {
            error = lastError() == ERROR_FILE_NOT_FOUND ? SYS_OK : sysErrorCode();
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        error = failWith(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    search->includeMask = attrToNative(include);
    search->excludeMask = attrToNative(exclude);
    if (findMatching(search.get(), info, error) == 0) return nullptr;
    return search.release();
}

std::int32_t findNext(FileSearch* search, FileInfo& info, SysError& error)
{
    // The current entry was delivered by the previous call, so step past it first; otherwise
    // findMatching would return it again.
    if (!advance(*search)) {
        error = lastError() == ERROR_NO_MORE_FILES ? SYS_OK : sysErrorCode();
        return 0;
    }
    return findMatching(search, info, error);
}

void findClose(FileSearch* search)
{
    delete search;
}

SysError getFileInfo(const char* path, FileInfo& info)
{
    try {
        // The search lives on the stack and no masks are set, since findMatching is not used here.
        FileSearch search{};
        if (!startSearch(path, search)) return sysErrorCode();
        fillInfo(search.current, info);
        return SYS_OK;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

std::int32_t fileExists(const char* path, SysError& error)
{
    return existsAs(path, false, error);
}

std::int32_t dirExists(const char* path, SysError& error)
{
    return existsAs(path, true, error);
}

}  // namespace support
