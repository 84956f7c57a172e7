/*
 * Does the engine's file access through POSIX descriptors and its path handling on plain strings.
 * An XbFile owns one descriptor and reads or writes whole blocks at given offsets, so it depends
 * on no file position. A FileReplacement builds a new version in a temporary file: begin comes
 * first, then append and patch, then commit, which renames it over the target; without a
 * successful commit the destructor removes it. replaceFile runs that sequence for data already in
 * memory. Failures come back as false, with the cause in errno for XbFile and in error() for
 * FileReplacement.
 */
#include "platform/xbase/xbase_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace platform::xbase {

// The source is left at -1, so its destructor does not close the descriptor that has moved here.
XbFile::XbFile(XbFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

XbFile& XbFile::operator=(XbFile&& other) noexcept
{
    // Without this test a self-assignment would close the file it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

XbFile::~XbFile()
{
    close();
}

// Whatever was open before is closed first, so a failed open leaves the object closed rather than
// on its old file.
bool XbFile::open(const std::string& path, Mode mode)
{
    close();
    // Non-blocking, so that a FIFO given as a table cannot hang the open;
    // regular files ignore the flag.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= O_RDONLY;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR;
            break;
        case Mode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // will be used.
    struct stat st;
    bool statOk = ::fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        // Kept aside because closing the descriptor may change errno, from which the caller learns
        // the cause.
        int saved = !statOk ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = saved;
        return false;
    }
    fd_ = fd;
    return true;
}

void XbFile::close()
{
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second close, such as the destructor's, do nothing.
    fd_ = -1;
}

// pread may deliver less than asked, so the loop goes on from where it stopped. On failure the
// start of the data may already be overwritten. errno is 0 when the file ended too soon, which
// lets systemMessage tell that from a system error.
bool XbFile::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    unsigned char* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = 0;  // the file ends early
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// A failure may come after part of the data has been written; nothing is undone.
bool XbFile::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool XbFile::truncate(std::uint64_t size)
{
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

std::uint64_t XbFile::size() const
{
    struct stat st;
    // A failed query counts as size 0, which readHeader then reports as a file too short.
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool XbFile::ownerMayWrite() const
{
    struct stat st;
    return ::fstat(fd_, &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// After a successful commit both conditions are false and nothing is left to do.
FileReplacement::~FileReplacement()
{
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::begin(const std::string& path)
{
    char resolved[PATH_MAX];
    // With the link resolved, the later rename replaces the file it points to and not the link.
    // realpath fails for a file that does not exist yet, and the path is then used as given.
    target_ = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
    std::size_t slash = target_.rfind('/');
    std::string directory = slash == std::string::npos ? "." : target_.substr(0, slash);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // The temporary file lies in the target's own directory because rename cannot cross file
    // systems. For "/data/SALES.DBF" the pattern is "/data/.SALES.DBF.XXXXXX", whose last six
    // characters mkostemp fills in.
    std::string pattern = directory + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    // Set only once the file exists, so that the destructor has nothing to unlink after a failed
    // begin.
    temporary_ = pattern;
    return true;
}

bool FileReplacement::append(const void* data, std::size_t size)
{
    if (fd_ < 0) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// pwrite leaves the file position alone, so a later append still continues at the end.
bool FileReplacement::patch(std::uint64_t offset, const void* data, std::size_t size)
{
    if (fd_ < 0) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The order matters: mode and owner are set and the data is forced to disk before the rename, so
// the target's name does not come to stand for an incomplete file. After a failure the temporary
// name is kept for the destructor to remove.
bool FileReplacement::commit()
{
    if (fd_ < 0) return false;
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
        ::fchmod(fd_, st.st_mode & 07777);
        // Only the superuser may give a file away; others keep their own.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) errno = 0;
    } else {
        // The mask can be read only by setting it, so it is put back at once. mkostemp creates
        // files for the owner alone; with a mask of 022 a new file gets mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    bool ok = ::fsync(fd_) == 0;
    if (!ok) error_ = errno;
    // An error from close is recorded only if fsync succeeded, so the first failure is the one
    // reported.
    if (::close(fd_) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        ok = false;
    }
    if (ok) temporary_.clear();
    return ok;
}

bool replaceFile(const std::string& path, const void* data, std::size_t size, int& error)
{
    FileReplacement r;
    bool ok = r.begin(path) && r.append(data, size) && r.commit();
    error = r.error();
    return ok;
}

// "C:\DATA\SALES.DBF" becomes "/DATA/SALES.DBF", and "C:sales.dbf" becomes the relative
// "sales.dbf".
std::string nativePath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    bool drive =
        out.size() >= 2 && out[1] == ':' && ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z'));
    if (drive) out.erase(0, 2);
    return out;
}

namespace {

// The position of the extension's dot in the last component, or npos. A
// leading dot names a hidden file, not an extension.
std::size_t extensionDot(const std::string& path)
{
    std::size_t start = path.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = path.rfind('.');
    // A dot before the last component belongs to a directory: in "/data.old/sales" the dot is at 5
    // and the component starts at 10, so there is no extension.
    if (dot == std::string::npos || dot <= start) return std::string::npos;
    return dot;
}

}  // namespace

// Only the last extension is exchanged: "sales.old.dbf" with "mdx" gives "sales.old.mdx".
std::string withExtension(const std::string& path, std::string_view extension)
{
    std::size_t dot = extensionDot(path);
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    return stem + "." + std::string(extension);
}

bool hasExtension(const std::string& path)
{
    return extensionDot(path) != std::string::npos;
}

std::string baseName(const std::string& path)
{
    std::size_t start = path.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = extensionDot(path);
    return path.substr(start, (dot == std::string::npos ? path.size() : dot) - start);
}

// A name that ends in a dot gives an empty result here although hasExtension is true for it.
std::string extensionOf(const std::string& path)
{
    std::size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// True for a directory as well, and false whenever stat fails, whatever the reason.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace platform::xbase
