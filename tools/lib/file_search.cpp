/*
 * Tries candidate paths one after another until one passes the test the flags ask for. findFile
 * builds a Search for a single call, and run settles the list and the order. From there each
 * directory goes through tryDirectories, which completes the name, and tryPath, which makes it
 * absolute and has testPath probe or open it. Every attempt leaves its outcome in last_, so the
 * final return value is that of the latest attempt.
 */
#include "tools/lib/file_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/lib/environment.h"
#include "tools/lib/file_names.h"
#include "tools/lib/result_codes.h"
#include "tools/lib/short_handles.h"

namespace tools {

namespace {

constexpr unsigned kOpenFlags = FIND_READ_WRITE | FIND_CREATE | FIND_READ_ONLY_TOO;

// A file that opens only for reading ends the search just as a full success does.
bool succeeded(int result)
{
    return result == FIND_FOUND || result == FIND_READ_ONLY;
}

// Empty items are skipped: ";a;;b" gives "a" and "b".
std::vector<std::string> splitList(std::string_view list)
{
    std::vector<std::string> items;
    while (!list.empty()) {
        std::size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        if (!item.empty()) items.emplace_back(item);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return items;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Each part is filled on its own, and a part already present wins, so the order of calls sets the
// priority of the sources.
void fillMissing(FileNameParts& parts, const FileNameParts& from)
{
    if (parts.directory.empty()) parts.directory = from.directory;
    if (parts.base.empty()) parts.base = from.base;
    if (parts.extension.empty()) parts.extension = from.extension;
}

// State of one search. The handle and the path string belong to the caller and must outlive the
// object.
class Search {
public:
    Search(std::int16_t* handle, std::string& path, const char* defaultName, unsigned flags)
        : handle_(handle), path_(path), flags_(flags)
    {
        if (defaultName != nullptr) defaults_ = parseFileName(defaultName);
        std::string cwd;
        // With a null buffer getcwd allocates the result, which must go back through free. If it
        // fails, the directory becomes "/".
        if (char* dir = getcwd(nullptr, 0)) {
            cwd = dir;
            std::free(dir);
        }
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        currentDirectory_ = cwd;
    }

    int run(std::string name, std::string pathList)
    {
        std::size_t colon = name.find(':');
        // A drive prefix looks the same as a variable: "C:file" first looks up C, and only when
        // that is unset does parseFileName see the prefix.
        if (colon != std::string::npos && colon > 0) {
            std::string variable = name.substr(0, colon);
            for (char& c : variable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const char* value = envLookup(variable.c_str());
            if (value != nullptr) {
                envRelease(value);
                // The variable's name is put in the list, not its value, so the value can be
                // released here; searchPathList looks it up again.
                pathList = pathList.empty() ? variable : variable + ";" + pathList;
                name.erase(0, colon + 1);
                if ((flags_ & kOpenFlags) == 0) flags_ |= FIND_SWAP_ORDER;
            }
        }
        name_ = parseFileName(name);
        bool swap = (flags_ & FIND_SWAP_ORDER) != 0;
        // A plain lookup starts in the current directory unless swapped; an open or create starts
        // there only when swapped.
        bool currentFirst = (flags_ & kOpenFlags) == 0 ? !swap : swap;
        if (currentFirst) {
            if (succeeded(tryDirectories(currentDirectory_))) return last_;
            searchPathList(pathList);
        } else if (!succeeded(searchPathList(pathList))) {
            tryDirectories(currentDirectory_);
        }
        return last_;
    }

private:
    int searchPathList(const std::string& pathList)
    {
        for (const std::string& item : splitList(pathList)) {
            const char* value = envLookup(item.c_str());
            // The value is copied into the string before it is released. A variable that is set
            // but empty is treated like an unset one: the item itself is the directory.
            std::string directories = value != nullptr && *value != '\0' ? value : item;
            if (value != nullptr) envRelease(value);
            if (succeeded(tryDirectories(directories))) break;
        }
        return last_;
    }

    int tryDirectories(const std::string& list)
    {
        // A name with its own directory ignores the list; only the default name may complete it.
        if (!name_.directory.empty()) {
            FileNameParts parts = name_;
            fillMissing(parts, defaults_);
            return tryPath(parts);
        }
        for (const std::string& item : splitList(list)) {
            std::string native = nativePath(item);
            // The added '/' makes parseFileName read the item as all directory; without it
            // "/etc/app" would supply the base "app". A regular file keeps its form so that it can
            // supply base and extension.
            if (!native.empty() && native.back() != '/' && !isRegularFile(native)) native += '/';
            FileNameParts parts = name_;
            fillMissing(parts, parseFileName(native));
            // The default comes last: name "x", item "/etc" and default "y.msg" give "/etc/x.msg".
            fillMissing(parts, defaults_);
            if (succeeded(tryPath(parts))) break;
        }
        return last_;
    }

    int tryPath(const FileNameParts& parts)
    {
        // With neither base nor extension there is nothing to test, and the caller's path keeps
        // its earlier value.
        if (parts.base.empty() && parts.extension.empty()) return last_ = TOOLS_FAILURE;
        std::string path;
        // Plain concatenation works because currentDirectory_ and any directory from parseFileName
        // end in '/'.
        if (parts.directory.empty())
            path = currentDirectory_;
        else if (parts.directory[0] == '/')
            path = parts.directory;
        else
            path = currentDirectory_ + parts.directory;
        path += parts.base;
        if (!parts.extension.empty()) path += "." + parts.extension;
        path_ = path;
        return last_ = testPath(path);
    }

    // Reads errno, so it must run directly after the failed call, before anything else can change
    // it.
    static int openFailure() { return errno == ENOENT || errno == ENOTDIR ? FIND_NOT_FOUND : FIND_CANNOT_OPEN; }

    int openForTest(const std::string& path, const char* mode, bool existed)
    {
        std::FILE* stream = std::fopen(path.c_str(), mode);
        if (stream == nullptr) return openFailure();
        std::fclose(stream);
        // Removes only what this test created; a file that was there before stays.
        if (!existed) std::remove(path.c_str());
        return FIND_FOUND;
    }

    int openForHandle(const std::string& path, bool write)
    {
        int result = openShortHandle(path.c_str(), write, handle_);
        if (result == FIND_CANNOT_OPEN) return openFailure();
        return result;
    }

    int testPath(const std::string& path)
    {
        // Must be taken before any open, since mode "w" would create the file and hide that it was
        // new.
        bool existed = access(path.c_str(), F_OK) == 0;
        if (flags_ & (FIND_READ_WRITE | FIND_READ_ONLY_TOO)) {
            int result = handle_ ? openForHandle(path, true) : openForTest(path, "r+", existed);
            // Without FIND_READ_ONLY_TOO the first failure is final; with it a second attempt for
            // reading follows, and its success is reported as FIND_READ_ONLY.
            if (result == FIND_FOUND || !(flags_ & FIND_READ_ONLY_TOO)) return result;
            result = handle_ ? openForHandle(path, false) : openForTest(path, "r", existed);
            return result == FIND_FOUND ? FIND_READ_ONLY : result;
        }
        if (flags_ & FIND_CREATE) {
            // The first path that can be formed is accepted, so the search ends there and no
            // handle is opened.
            if (flags_ & FIND_ACCEPT_PATH) return FIND_FOUND;
            if (handle_) return createShortHandle(path.c_str(), handle_) == 0 ? FIND_FOUND : openFailure();
            // Only a test: an existing file must not be emptied by it.
            return openForTest(path, existed ? "r+" : "w", existed);
        }
        if (handle_) return openForHandle(path, false);
        return existed ? FIND_FOUND : FIND_NOT_FOUND;
    }

    std::int16_t* handle_;
    std::string& path_;
    unsigned flags_;
    FileNameParts name_;
    FileNameParts defaults_;
    std::string currentDirectory_;
    // Stays in force when no path is ever tried.
    int last_ = TOOLS_FAILURE;
};

}  // namespace

int findFile(std::int16_t* handle, std::string& path, const char* name, const char* pathList, const char* defaultName,
             unsigned flags)
{
    // Set before the name is checked, so a refused name also leaves -1 in the handle.
    if (handle != nullptr) *handle = -1;
    if (name == nullptr || *name == '\0') return TOOLS_FAILURE;
    Search search(handle, path, defaultName, flags);
    return search.run(name, pathList != nullptr ? pathList : "");
}

}  // namespace tools
