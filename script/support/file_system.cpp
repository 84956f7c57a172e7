/*
 * Carries out file and directory operations by name with Linux calls while keeping Windows-style
 * rules that the kernel does not enforce: read-only files resist deletion and overwriting, and
 * files open in this process count as sharing violations. Functions convert the path first, make
 * these checks next, and only then change anything, reporting failures as a SysError. Copies go
 * through a few shared helpers that write the data, set the time, close the file and remove a
 * partial result on failure. A rename falls back on the same helpers when source and target lie on
 * different file systems. Deleting by pattern combines the directory search with the single-file
 * delete.
 */
#include "script/support/file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/module_file.h"
#include "platform/native_attributes.h"
#include "platform/native_path.h"
#include "platform/share_registry.h"
#include "script/support/file_attributes.h"

namespace support {

using namespace platform;

namespace {

// Owns one descriptor and closes it at the end of the scope; copying is disabled because two
// owners would close the same number twice. A negative value, from a failed open, is held but
// never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failure to write the last data is seen.
    bool closeNow()
    {
        // The member is cleared before close, so the destructor cannot close the number a second
        // time, when it may already belong to another file. That holds even when close reports an
        // error.
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Keeps a copy's source registered as read for as long as it is read.
class SharedRead {
public:
    explicit SharedRead(int fd) : fd_(fd), ok_(registerOpenFile(fd, FILE_USE_READ, FILE_SHARE_READ)) {}
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    ~SharedRead()
    {
        // Only a registration that succeeded is taken back; a refused one left nothing of this
        // object to remove.
        if (ok_) unregisterOpenFile(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_;
};

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Copies everything from `in` to `out`; false with errno set.
bool copyContents(int in, int out)
{
    constexpr std::size_t kChunk = 64 * 1024;
    // The nothrow allocation turns a lack of memory into errno, so that callers handle it like a
    // failed read or write and still remove their partial file.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
    if (buffer == nullptr) {
        errno = ENOMEM;
        return false;
    }
    for (;;) {
        const ssize_t got = read(in, buffer.get(), kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // write may take less than it was given. If 65536 bytes were read and the first write
        // takes 40000, the next one sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

// Gives the copy the source's last-write time and closes it; false with errno.
bool finishCopy(Descriptor& out, const struct stat& source)
{
    // The first element is the access time, set to now; the second is the last-write time taken
    // from the source. This has to follow the last write, which would otherwise set the time to
    // the present again.
    const struct timespec times[2] = {{0, UTIME_NOW}, source.st_mtim};
    if (futimens(out.get(), times) != 0) return false;
    return out.closeNow();
}

// Copies into the new file `to`, made with the source's mode (less the umask);
// nothing is left behind on failure.
SysError copyToNewFile(int in, const struct stat& source, const std::string& to)
{
    // O_EXCL makes the open fail when `to` already exists, even as a dangling link, so the unlink
    // below can only concern a file created here. The mask 0777 drops the set-user-ID,
    // set-group-ID and sticky bits.
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, source.st_mode & 0777));
    if (out.get() < 0) return failWithPathErrno(errno, to);
    if (!copyContents(in, out.get()) || !finishCopy(out, source)) {
        // errno is saved first because unlink may overwrite it and the caller should get the
        // original reason.
        const int error = errno;
        unlink(to.c_str());
        return failWithErrno(error);
    }
    return SYS_OK;
}

// Copies over the existing file `to` through a temporary file beside its
// target, renamed over it when complete; the file keeps its mode and, where
// permitted, its owner.
SysError copyOverFile(int in, const struct stat& source, const std::string& to, const struct stat& existing)
{
    char resolved[PATH_MAX];
    // With the links resolved, the rename replaces the file a link points to and not the link
    // itself. If realpath fails, the path is used as given.
    const std::string target = realpath(to.c_str(), resolved) != nullptr ? resolved : to;
    const std::string_view directory = directoryOf(target);
    // The temporary file sits in the target's own directory because rename only works within one
    // file system. mkostemp replaces the six X characters in place, so `temporary` holds the real
    // name afterwards.
    std::string temporary = std::string(directory.empty() ? "." : directory) + "/.copy-XXXXXX";
    Descriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) return failWithErrno(errno);
    auto complete = [&]() {
        // mkostemp creates the file with access for its owner only, so the existing file's mode
        // must be set explicitly.
        if (!copyContents(in, out.get()) || fchmod(out.get(), existing.st_mode & 07777) != 0) return false;
        if (fchown(out.get(), existing.st_uid, existing.st_gid) != 0) {
            // Only a privileged process may give a file away; otherwise the
            // copy belongs to this user, as any file it writes.
        }
        // The order matters: fsync puts the data on disk before the name refers to it, finishCopy
        // sets the time and shows late write errors, and rename comes last. Until then the old
        // file is untouched, and a failure at any step stops the chain with its errno set.
        return fsync(out.get()) == 0 && finishCopy(out, source) && rename(temporary.c_str(), target.c_str()) == 0;
    };
    const bool written = complete();
    if (!written) {
        const int error = errno;
        unlink(temporary.c_str());
        return failWithErrno(error);
    }
    return SYS_OK;
}

// A rename between file systems: copy, then delete the source; on any
// failure the source stays and the copy goes.
SysError moveAcrossFileSystems(const std::string& from, const struct stat& st, const std::string& to)
{
    // The source is unlinked only after the copy is complete and has its mode. If either of those
    // last steps fails, the copy is removed, so the file does not end up in both places.
    Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) return failWithPathErrno(errno, from);
    const SysError copied = copyToNewFile(in.get(), st, to);
    if (copied != SYS_OK) return copied;
    // The copy was made under the umask; a move keeps the mode as it was.
    if (chmod(to.c_str(), st.st_mode & 07777) != 0 || unlink(from.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        return failWithErrno(error);
    }
    return SYS_OK;
}

SysError deleteNativeFile(const std::string& path)
{
    struct stat st;
    // lstat judges a symbolic link as itself, so deleting a link removes the link and leaves its
    // target alone.
    if (lstat(path.c_str(), &st) != 0) return failWithPathErrno(errno, path);
    // Linux asks for write permission on the directory, not on the file, when unlinking; without
    // this test a read-only file would be deleted. The mode is looked at for regular files only.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && isReadOnlyMode(st.st_mode)))
        return failWith(ERROR_ACCESS_DENIED);
    if (isOpenInProcess(st)) return failWith(ERROR_SHARING_VIOLATION);
    if (unlink(path.c_str()) != 0) return failWithPathErrno(errno, path);
    return SYS_OK;
}

SysError copyText(const std::string& text, char* buffer, std::size_t size, WindowsError tooLong)
{
    // The comparison is >= because the terminating NUL needs a byte too: a buffer of 260 takes at
    // most 259 characters. On failure the buffer is not written, which is why callers empty it
    // beforehand.
    if (text.size() >= size) return failWith(tooLong);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return SYS_OK;
}

}  // namespace

SysError setFileAttr(const char* path, std::uint32_t attr)
{
    const std::string native = toNativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return failWithPathErrno(errno, native);
    // Going read-only turns 0664 into 0444; going back gives 0644, since only the owner's write
    // bit returns. A file that is already writable keeps its mode, and chmod is skipped when
    // nothing would change.
    const mode_t before = st.st_mode & 07777;
    mode_t after = before;
    if (attrToNative(attr) & FILE_ATTRIBUTE_READONLY)
        after &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (isReadOnlyMode(before))
        after |= S_IWUSR;
    if (after != before && chmod(native.c_str(), after) != 0) return failWithPathErrno(errno, native);
    return SYS_OK;
}

SysError getCurDir(char* buffer, std::size_t size)
{
    // A size of 0 must be refused first, because the next line already writes one byte.
    if (size == 0) return failWith(ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = '\0';
    try {
        std::string cwd;
        if (!currentDirectory(cwd)) return sysErrorCode();
        return copyText(cwd, buffer, size, ERROR_FILENAME_EXCED_RANGE);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

SysError setCurDir(const char* path)
{
    const std::string native = toNativePath(path);
    if (chdir(native.c_str()) != 0) return failWithPathErrno(errno, native);
    return SYS_OK;
}

SysError changeDrive(char letter)
{
    if (!isAsciiLetter(letter)) return failWith(ERROR_INVALID_DRIVE);
    const char text[] = {letter, ':', '\0'};
    return setCurDir(text);
}

std::int32_t driveExists(char letter)
{
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    return upper == kSingleDriveLetter ? 1 : 0;
}

SysError makeDir(const char* path)
{
    // The umask reduces the mode 0777. Only the last part of the path is created, so a missing
    // parent is a failure, as is an existing entry.
    const std::string native = toNativePath(path);
    if (mkdir(native.c_str(), 0777) != 0) return failWithPathErrno(errno, native);
    return SYS_OK;
}

SysError removeDir(const char* path)
{
    const std::string native = toNativePath(path);
    if (rmdir(native.c_str()) != 0) return failWithPathErrno(errno, native);
    return SYS_OK;
}

SysError deleteFile(const char* path)
{
    return deleteNativeFile(toNativePath(path));
}

SysError deleteMatching(const char* pattern)
{
    char full[SYS_MAX_PATH];
    // The pattern is made absolute because the search reports names without their directory; the
    // directory part of `full` is put before each name again below.
    const SysError pathStatus = fullPath(pattern, full, sizeof full);
    if (pathStatus != SYS_OK) return pathStatus;

    FileInfo info;
    SysError status;
    // Read-only files are included in the search on purpose, so that they can be noticed and
    // reported. The deleter calls findClose on every return from here on.
    std::unique_ptr<FileSearch, void (*)(FileSearch*)> search(
        findFirst(full, ATTR_READONLY | ATTR_ARCHIVE | ATTR_NONE, 0xFF9E, info, status), findClose);
    // findFirst returns nullptr with status SYS_OK when nothing matched; here that becomes
    // SYS_NOT_FOUND.
    if (search == nullptr) return status != SYS_OK ? status : SYS_NOT_FOUND;

    try {
        const std::string_view directory = directoryOf(full);
        // For the root the prefix is empty, so that adding "/" and the name gives "/a.txt" and not
        // "//a.txt".
        const std::string prefix = directory == "/" ? "" : std::string(directory);
        bool keptReadOnly = false;
        // Deleting during the walk is harmless because the names were listed at the start. With
        // a.txt, a read-only b.txt and c.txt, the first and last are deleted, b.txt stays and the
        // result is SYS_ACCESS_DENIED. The first failed delete ends the loop.
        for (;;) {
            if (info.attributes & ATTR_READONLY) {
                keptReadOnly = true;
            } else {
                status = deleteNativeFile(prefix + "/" + info.name);
                if (status != SYS_OK) return status;
            }
            if (findNext(search.get(), info, status) == 0) break;
        }
        // findNext gives 0 both at the end and on a failure; only `status` tells them apart.
        if (status != SYS_OK) return status;
        return keptReadOnly ? SYS_ACCESS_DENIED : SYS_OK;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

SysError renameFile(const char* oldPath, const char* newPath)
{
    const std::string from = toNativePath(oldPath);
    const std::string to = toNativePath(newPath);
    struct stat st;
    // lstat describes a symbolic link itself, which is also what rename moves.
    if (lstat(from.c_str(), &st) != 0) return failWithPathErrno(errno, from);
    if (isOpenInProcess(st)) return failWith(ERROR_SHARING_VIOLATION);

    // RENAME_NOREPLACE makes the test for an existing target and the rename one atomic step, where
    // a plain rename would silently replace a file.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return SYS_OK;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: test, then rename.
        struct stat existing;
        if (lstat(to.c_str(), &existing) == 0) return failWith(ERROR_ALREADY_EXISTS);
        if (rename(from.c_str(), to.c_str()) == 0) return SYS_OK;
        error = errno;
    }
    // EXDEV can come from either rename call above. Only regular files are copied across; a
    // directory or a symbolic link gets the error back.
    if (error == EXDEV && S_ISREG(st.st_mode)) return moveAcrossFileSystems(from, st, to);
    return failWithPathErrno(error, to);
}

SysError duplicateFile(const char* source, const char* destination)
{
    const std::string from = toNativePath(source);
    const std::string to = toNativePath(destination);
    Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) return failWithPathErrno(errno, from);
    struct stat st;
    if (fstat(in.get(), &st) != 0) return failWithErrno(errno);
    // Opening a directory for reading succeeds on Linux, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) return failWith(ERROR_ACCESS_DENIED);
    // Declared after `in`, so it is destroyed first and the registration ends while the descriptor
    // is still open.
    SharedRead reading(in.get());
    if (!reading.ok()) return sysErrorCode();

    struct stat existing;
    if (stat(to.c_str(), &existing) != 0) {
        // Only a missing destination leads to a new file. Another error, such as a denied
        // directory, says nothing about whether the file exists.
        if (errno != ENOENT) return failWithPathErrno(errno, to);
        return copyToNewFile(in.get(), st, to);
    }
    // Device and inode together identify a file, so this also catches a hard link or a symbolic
    // link to the source under another name.
    if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) return failWith(ERROR_SHARING_VIOLATION);
    // The mode must be tested here because the final rename replaces a file without regard to its
    // write bits.
    if (S_ISDIR(existing.st_mode) || isReadOnlyMode(existing.st_mode)) return failWith(ERROR_ACCESS_DENIED);
    if (sharingConflicts(existing, FILE_USE_WRITE, FILE_SHARE_NONE)) return failWith(ERROR_SHARING_VIOLATION);
    try {
        return copyOverFile(in.get(), st, to, existing);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

SysError diskFreeBytes(const char* path, std::uint32_t& bytes)
{
    bytes = 0;
    const std::string native = (path == nullptr || path[0] == '\0') ? std::string(".") : toNativePath(path);
    struct statvfs vfs;
    if (statvfs(native.c_str(), &vfs) != 0) return failWithPathErrno(errno, native);
    // f_bavail leaves out the blocks reserved for root, and the product is formed in 64 bits. With
    // blocks of 4096 bytes, 100 free ones give 409600, while 10000000 give 40960000000, which is
    // stored as 2147483647.
    const std::uint64_t available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(available, 0x7FFFFFFF));
    return SYS_OK;
}

SysError fullPath(const char* path, char* buffer, std::size_t size)
{
    if (size == 0) return failWith(ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = '\0';
    try {
        std::string full;
        if (!fullNativePath(path, full)) return sysErrorCode();
        return copyText(full, buffer, size, ERROR_FILENAME_EXCED_RANGE);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

SysError moduleDir(char* buffer, std::size_t size, const void* module)
{
    if (size == 0) return failWith(ERROR_INSUFFICIENT_BUFFER);
    buffer[0] = '\0';
    try {
        std::string file;
        if (!moduleFileName(module, file)) return sysErrorCode();
        // Only the directory has to fit, not the whole file name. A text that is too long is
        // reported here as ERROR_INSUFFICIENT_BUFFER, unlike in getCurDir and fullPath.
        return copyText(std::string(directoryOf(file)), buffer, size, ERROR_INSUFFICIENT_BUFFER);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // namespace support
