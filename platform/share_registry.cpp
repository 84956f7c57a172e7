/*
 * Holds one record per registered descriptor, with the file's identity and its use and sharing
 * bits, and compares new opens against them. registerOpenFile takes the identity from fstat, runs
 * the same check as sharingConflicts and only then adds the record. The list has no lock, so
 * callers must keep its users from running at the same time.
 */
#include "platform/share_registry.h"

#include <cerrno>
#include <new>
#include <vector>

#include "platform/windows_errors.h"

namespace platform {

namespace {

struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    unsigned use;
    unsigned share;
};

std::vector<OpenFile>& openFiles()
{
    static std::vector<OpenFile> files;
    return files;
}

bool sameFile(const OpenFile& f, const struct stat& st)
{
    return f.device == st.st_dev && f.inode == st.st_ino;
}

// Symmetric test: a reader that shares only reading conflicts with a later writer, and equally a
// writer conflicts with a later open that shares only reading.
bool conflict(const OpenFile& earlier, unsigned use, unsigned share)
{
    return ((use & FILE_USE_READ) && !(earlier.share & FILE_SHARE_READ)) ||
           ((use & FILE_USE_WRITE) && !(earlier.share & FILE_SHARE_WRITE)) ||
           ((earlier.use & FILE_USE_READ) && !(share & FILE_SHARE_READ)) ||
           ((earlier.use & FILE_USE_WRITE) && !(share & FILE_SHARE_WRITE));
}

}  // namespace

bool sharingConflicts(const struct stat& st, unsigned use, unsigned share)
{
    for (const OpenFile& f : openFiles()) {
        if (sameFile(f, st) && conflict(f, use, share)) return true;
    }
    return false;
}

bool isOpenInProcess(const struct stat& st)
{
    for (const OpenFile& f : openFiles()) {
        if (sameFile(f, st)) return true;
    }
    return false;
}

bool registerOpenFile(int fd, unsigned use, unsigned share)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        setLastError(windowsErrorFromErrno(errno));
        return false;
    }
    if (sharingConflicts(st, use, share)) {
        setLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    try {
        openFiles().push_back(OpenFile{fd, st.st_dev, st.st_ino, use, share});
    } catch (const std::bad_alloc&) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Belongs with closing fd: the system reuses descriptor numbers, and a record left behind would go
// on blocking opens of its file.
void unregisterOpenFile(int fd)
{
    std::vector<OpenFile>& files = openFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->fd == fd) {
            files.erase(it);
            return;
        }
    }
}

bool isRegisteredFile(int fd)
{
    for (const OpenFile& f : openFiles()) {
        if (f.fd == fd) return true;
    }
    return false;
}

}  // namespace platform
