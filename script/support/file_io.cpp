/*
 * Opens, reads, writes, seeks, locks and closes files on POSIX descriptors, with a registry
 * recording the use and sharing of each admitted one. fileOpen and fileCreate pass a new
 * descriptor through admit, and the other calls accept a handle only while the registry knows it.
 * Failures are reported as Windows error codes: calls that return a number put the status in error
 * and give FILE_HANDLE_ERROR, while fileClose and lockRange return the status itself.
 */
#include "script/support/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/native_attributes.h"
#include "platform/native_path.h"
#include "platform/share_registry.h"

namespace support {

using namespace platform;

namespace {

std::int32_t failHandle(SysError& error, SysError status)
{
    error = status;
    return FILE_HANDLE_ERROR;
}

// A descriptor that is open in the process but was not admitted here is refused too, so scripts
// cannot reach the host's own files by number.
bool validHandle(std::int32_t handle)
{
    return handle >= 0 && isRegisteredFile(handle);
}

// What the registry needs to know about an access value of fileOpen.
unsigned useOf(std::int32_t access)
{
    switch (access) {
        case OF_READ:
            return FILE_USE_READ;
        case OF_WRITE:
            return FILE_USE_WRITE;
        default:
            return FILE_USE_READ | FILE_USE_WRITE;
    }
}

// Translates what a mode denies to others into what it still permits them: denying writes leaves
// FILE_SHARE_READ. An unknown value returns false and leaves share unset.
bool shareOf(std::int32_t sharing, unsigned& share)
{
    switch (sharing) {
        case OF_SHARE_COMPAT:
        case OF_SHARE_DENY_NONE:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            return true;
        case OF_SHARE_EXCLUSIVE:
            share = FILE_SHARE_NONE;
            return true;
        case OF_SHARE_DENY_WRITE:
            share = FILE_SHARE_READ;
            return true;
        case OF_SHARE_DENY_READ:
            share = FILE_SHARE_WRITE;
            return true;
        default:
            return false;
    }
}

// Checks an opened descriptor against the rules of the layer and records
// it; on refusal it is closed and the status returned.
SysError admit(int fd, unsigned use, unsigned share)
{
    // The checks need the open descriptor, because fstat then describes the very file that was
    // opened, even if the path has since been renamed. A directory can be opened read-only on
    // POSIX, so it has to be turned away here.
    struct stat st;
    SysError status = SYS_OK;
    if (fstat(fd, &st) != 0)
        status = failWithErrno(errno);
    else if (S_ISDIR(st.st_mode))
        status = failWith(ERROR_ACCESS_DENIED);
    else if ((use & FILE_USE_WRITE) && S_ISREG(st.st_mode) && isReadOnlyMode(st.st_mode))
        status = failWith(ERROR_ACCESS_DENIED);
    else if (!registerOpenFile(fd, use, share))
        status = sysErrorCode();
    // Registration is the last check, so a refused descriptor has no registry entry to remove.
    if (status != SYS_OK) close(fd);
    return status;
}

}  // namespace

std::int32_t fileOpen(const char* path, std::int32_t mode, SysError& error)
{
    // The low two bits select the access and bits 0x70 the sharing; other bits are ignored. Mode
    // 0x42 gives access 2 and sharing 0x40.
    const std::int32_t access = mode & 0x03;
    unsigned share = 0;
    if (access == 0x03 || !shareOf(mode & 0x70, share)) return failHandle(error, failWith(ERROR_INVALID_PARAMETER));
    const int flags = access == OF_READ ? O_RDONLY : access == OF_WRITE ? O_WRONLY : O_RDWR;

    const std::string native = toNativePath(path);
    // O_CLOEXEC keeps the descriptor out of programs the process executes, and O_NOCTTY stops a
    // terminal path from becoming the controlling terminal.
    const int fd = open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failHandle(error, failWithPathErrno(errno, native));
    const SysError status = admit(fd, useOf(access), share);
    if (status != SYS_OK) return failHandle(error, status);
    error = SYS_OK;
    return fd;
}

std::int32_t fileCreate(const char* path, SysError& error)
{
    const std::string native = toNativePath(path);
    // Truncated only once the open is admitted, so a refused create leaves
    // an existing file as it was.
    const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failHandle(error, failWithPathErrno(errno, native));
    SysError status = admit(fd, FILE_USE_READ | FILE_USE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (status != SYS_OK) return failHandle(error, status);
    struct stat st;
    // Only regular files are truncated; a device or pipe has no length to cut. By now the
    // descriptor is registered, so a failure must undo both the registration and the open.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        status = failWithErrno(errno);
        unregisterOpenFile(fd);
        close(fd);
        return failHandle(error, status);
    }
    error = SYS_OK;
    return fd;
}

std::int32_t fileRead(std::int32_t handle, void* buffer, std::int32_t count, SysError& error)
{
    if (!validHandle(handle)) return failHandle(error, failWith(ERROR_INVALID_HANDLE));
    if (count < 0) return failHandle(error, failWith(ERROR_INVALID_PARAMETER));
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::int32_t done = 0;
    // One read may deliver less than was asked, so the loop goes on until count is met or the file
    // ends. Asking for 10 bytes with 4 left returns 4 with SYS_OK.
    while (done < count) {
        const ssize_t got = read(handle, bytes + done, static_cast<std::size_t>(count - done));
        // A signal interrupted the call before any data moved, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The handle is known, so EBADF means it was not opened for reading.
            const WindowsError code = errno == EBADF ? ERROR_ACCESS_DENIED
                                      : errno == EIO ? ERROR_READ_FAULT
                                                     : windowsErrorFromErrno(errno);
            // Bytes from earlier rounds are already in the buffer and the position has moved past
            // them, but the caller gets only the error.
            return failHandle(error, failWith(code));
        }
        if (got == 0) break;
        done += static_cast<std::int32_t>(got);
    }
    error = SYS_OK;
    return done;
}

std::int32_t fileWrite(std::int32_t handle, const void* buffer, std::int32_t count, SysError& error)
{
    if (!validHandle(handle)) return failHandle(error, failWith(ERROR_INVALID_HANDLE));
    if (count < 0) return failHandle(error, failWith(ERROR_INVALID_PARAMETER));
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::int32_t done = 0;
    // A short write is continued from where it stopped, so a successful return equals count.
    while (done < count) {
        const ssize_t put = write(handle, bytes + done, static_cast<std::size_t>(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            const WindowsError code = errno == EBADF ? ERROR_ACCESS_DENIED
                                      : errno == EIO ? ERROR_WRITE_FAULT
                                                     : windowsErrorFromErrno(errno);
            return failHandle(error, failWith(code));
        }
        done += static_cast<std::int32_t>(put);
    }
    error = SYS_OK;
    return done;
}

std::int32_t fileSeek(std::int32_t handle, std::int32_t offset, std::int32_t origin, SysError& error)
{
    if (!validHandle(handle)) return failHandle(error, failWith(ERROR_INVALID_HANDLE));
    // The target is worked out and checked before the file position moves, so a refused seek
    // leaves it where it was. The size comes from fstat for the same reason. In a 100-byte file,
    // origin 2 with offset -120 gives -20 and ERROR_NEGATIVE_SEEK.
    off_t base = 0;
    if (origin == 1) {
        base = lseek(handle, 0, SEEK_CUR);
    } else if (origin == 2) {
        struct stat st;
        base = fstat(handle, &st) == 0 ? st.st_size : -1;
    } else if (origin != 0) {
        return failHandle(error, failWith(ERROR_INVALID_PARAMETER));
    }
    if (base < 0) return failHandle(error, failWithErrno(errno));
    const std::int64_t target = static_cast<std::int64_t>(base) + offset;
    if (target < 0) return failHandle(error, failWith(ERROR_NEGATIVE_SEEK));
    // The new position is also the return value, so it must fit 32 signed bits.
    if (target > INT32_MAX) return failHandle(error, failWith(ERROR_INVALID_PARAMETER));
    if (lseek(handle, static_cast<off_t>(target), SEEK_SET) < 0) return failHandle(error, failWithErrno(errno));
    error = SYS_OK;
    return static_cast<std::int32_t>(target);
}

SysError fileClose(std::int32_t handle)
{
    if (!validHandle(handle)) return failWith(ERROR_INVALID_HANDLE);
    // The entry goes before the descriptor: once close frees the number, another open may receive
    // it and register it anew.
    unregisterOpenFile(handle);
    // The descriptor is gone even when close reports an error.
    if (close(handle) != 0 && errno != EINTR)
        return failWith(errno == EIO ? ERROR_WRITE_FAULT : windowsErrorFromErrno(errno));
    return SYS_OK;
}

SysError lockRange(std::int32_t handle, std::uint32_t offset, std::uint32_t length, std::int16_t unlock)
{
    if (!validHandle(handle)) return failWith(ERROR_INVALID_HANDLE);
    // A zero length would mean "to the end of the file and beyond" to fcntl.
    if (length == 0) return SYS_OK;
    // The lock type depends on how the file was opened, since fcntl refuses a write lock on a
    // descriptor that cannot write.
    const int flags = fcntl(handle, F_GETFL);
    if (flags < 0) return failWithErrno(errno);
    // The empty braces also zero l_pid, which the F_OFD commands require.
    struct flock range {};
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    if (unlock != 0)
        range.l_type = F_UNLCK;
    else
        range.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    // The lock belongs to the open file description, so two separate opens conflict even within
    // one process. F_OFD_SETLK does not wait: a range held elsewhere fails at once and is reported
    // as ERROR_LOCK_VIOLATION.
    if (fcntl(handle, F_OFD_SETLK, &range) != 0) {
        const bool conflict = unlock == 0 && (errno == EAGAIN || errno == EACCES);
        return failWith(conflict ? ERROR_LOCK_VIOLATION : windowsErrorFromErrno(errno));
    }
    return SYS_OK;
}

}  // namespace support
