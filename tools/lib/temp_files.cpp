/*
 * Creates temporary files with mkstemp, either scratch files or the new version of a file that
 * ReplacementFile rewrites. The order there is create, writing to stream(), then commit; discard
 * drops an unfinished replacement and also runs from create, a failed commit and the destructor.
 * An empty temporary_ means that there is no file left to remove.
 */
#include "tools/lib/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tools {

namespace {

constexpr int kMaxLinks = 40;

std::FILE* openTemporary(std::string& pattern)
{
    // mkstemp writes the chosen name over the six X characters, so the caller's pattern then holds
    // the file's path.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w+b");
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = error;
    }
    return stream;
}

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

mode_t newFileMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::FILE* createTempFile()
{
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dclXXXXXX";
    std::FILE* stream = openTemporary(pattern);
    if (stream != nullptr) unlink(pattern.c_str());
    return stream;
}

std::string followSymbolicLinks(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t length = readlink(current.c_str(), target.data(), target.size());
        // A result that fills the buffer may be cut short, so the walk stops at the link itself.
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) break;
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's directory: /a/b pointing to c gives /a/c.
        current = target[0] == '/' ? target : directoryOf(current) + "/" + target;
    }
    return current;
}

bool ReplacementFile::create(const std::string& path)
{
    discard();
    target_ = followSymbolicLinks(path);
    // The same directory keeps both names on one file system, which rename needs.
    temporary_ = directoryOf(target_) + "/.dclXXXXXX";
    stream_ = openTemporary(temporary_);
    if (stream_ == nullptr) temporary_.clear();
    return stream_ != nullptr;
}

bool ReplacementFile::commit()
{
    if (stream_ == nullptr) {
        errno = EBADF;
        return false;
    }
    int fd = fileno(stream_);
    // The data must be on disk before the rename makes it the real file.
    bool ok = std::fflush(stream_) == 0 && fsync(fd) == 0;
    if (ok) {
        struct stat real;
        if (stat(target_.c_str(), &real) == 0) {
            // The owner first: changing it may clear set-id bits that the mode restores.
            if (fchown(fd, real.st_uid, real.st_gid) != 0) {
                // Only a privileged program may give a file away; the mode is kept regardless.
            }
            ok = fchmod(fd, real.st_mode & 07777) == 0;
        } else {
            ok = fchmod(fd, newFileMode()) == 0;
        }
    }
    int closed = std::fclose(stream_);
    stream_ = nullptr;
    ok = ok && closed == 0 && std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        int error = errno;
        discard();
        errno = error;
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacementFile::discard()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace tools
