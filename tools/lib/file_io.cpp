/*
 * Streams are read, written, cut and padded at given positions here, and whole files copied, with
 * the outcome told by a result code and for many failures a message too. Writing functions flush
 * or close before they report success, because stdio can accept bytes that later fail to reach the
 * file. Functions given a stream leave it open but may move its position.
 */
#include "tools/lib/file_io.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/lib/file_names.h"
#include "tools/lib/messages.h"
#include "tools/lib/result_codes.h"

namespace tools {

namespace {

// The two special offsets are tested before the sign; any other negative offset fails.
bool seekTo(std::FILE* stream, std::int64_t offset)
{
    if (offset == AT_CURRENT_POSITION) return true;
    if (offset == AT_END_OF_FILE) return fseeko(stream, 0, SEEK_END) == 0;
    return offset >= 0 && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void passFormatted(const char* format, int value)
{
    // snprintf cuts the text to 63 characters and a NUL, and c_str() ends there even if resize()
    // lengthens the string.
    std::string text(64, '\0');
    int length = std::snprintf(text.data(), text.size(), format, value);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    passMessage(text.c_str());
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kCopyBlock = 16384;
constexpr std::size_t kPadBlock = 256;

}  // namespace

int readAtOffset(void* buffer, std::size_t size, std::FILE* stream, std::int64_t offset)
{
    if (!seekTo(stream, offset)) {
        passMessage("Seek error on read.");
        return FILE_READ_ERROR;
    }
    // Meeting the end of the file need not set errno, so an old value would otherwise be reported.
    errno = 0;
    if (size > 0 && std::fread(buffer, 1, size, stream) != size) {
        passFormatted("Read failed, errno = %d.", errno);
        return FILE_READ_ERROR;
    }
    return 0;
}

int writeAtOffset(const void* buffer, std::size_t size, std::FILE* stream, std::int64_t offset)
{
    std::fflush(stream);
    if (!seekTo(stream, offset)) {
        passMessage("Seek error on write.");
        return FILE_WRITE_ERROR;
    }
    errno = 0;
    std::size_t written = size > 0 ? std::fwrite(buffer, 1, size, stream) : 0;
    // Buffered bytes that cannot reach the file are as lost as a short write.
    if (std::fflush(stream) != 0 && written == size) written = 0;
    if (written != size) {
        // Saved before printError, which may change errno.
        int error = errno;
        printError("%d bytes requested, %d bytes written.\n", static_cast<int>(size), static_cast<int>(written));
        passFormatted("Error %d on write error.", error);
        return FILE_WRITE_ERROR;
    }
    return 0;
}

int truncateFile(std::FILE* stream, std::int64_t length)
{
    // ftruncate works on the descriptor, so buffered bytes must go out first or they could be
    // written after the cut.
    std::fflush(stream);
    off_t position = ftello(stream);
    if (position < 0 || length < 0) return -1;
    if (ftruncate(fileno(stream), static_cast<off_t>(length)) != 0) return -1;
    // From position 100, a cut to 40 moves to the new end, while a length of 200 keeps position
    // 100.
    if (length < position)
        fseeko(stream, 0, SEEK_END);
    else
        fseeko(stream, position, SEEK_SET);
    return 0;
}

int copyFile(const char* destination, const char* source)
{
    File in(std::fopen(nativePath(source).c_str(), "rb"));
    if (!in) return TOOLS_FAILURE;
    std::string target = nativePath(destination);
    struct stat from, to;
    // Device and inode also match when the names are two links to one file. A destination that
    // does not exist fails stat and is created below.
    if (fstat(fileno(in.get()), &from) == 0 && stat(target.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        return TOOLS_FAILURE;  // "w+b" would empty the source before it is read
    }
    File out(std::fopen(target.c_str(), "w+b"));
    if (!out) return TOOLS_FAILURE;
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(kCopyBlock)), &std::free);
    if (!buffer) {
        passMessage("Insufficient memory");
        return FILE_NO_MEMORY;
    }
    for (;;) {
        std::size_t got = std::fread(buffer.get(), 1, kCopyBlock, in.get());
        if (got == 0) break;
        if (std::fwrite(buffer.get(), 1, got, out.get()) != got) return FILE_WRITE_ERROR;
    }
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(in.get())) return FILE_READ_ERROR;
    // Closed by hand because FileCloser drops the result of fclose, which is where the last
    // buffered bytes may fail.
    if (std::fclose(out.release()) != 0) return FILE_WRITE_ERROR;
    return 0;
}

// Writes length zero bytes from offset in blocks of up to 256, so 600 takes 256, 256 and 88. A
// length of 0 or less writes none.
int pad_file(std::FILE* stream, std::int64_t offset, std::int64_t length)
{
    static const unsigned char zeros[kPadBlock] = {};
    std::fflush(stream);
    int result = 0;
    while (length > 0) {
        std::size_t block =
            length < static_cast<std::int64_t>(kPadBlock) ? static_cast<std::size_t>(length) : kPadBlock;
        if (offset < 0 || fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
            passFormatted("pad_file :seek error on output file. Errno = %d.", errno);
            result = FILE_WRITE_ERROR;
            break;
        }
        if (std::fwrite(zeros, 1, block, stream) != block) {
            passFormatted("pad_file :write error on output file. Errno = %d.", errno);
            result = FILE_WRITE_ERROR;
            break;
        }
        offset += static_cast<std::int64_t>(block);
        length -= static_cast<std::int64_t>(block);
    }
    if (std::fflush(stream) != 0 && result == 0) {
        passFormatted("pad_file :write error on output file. Errno = %d.", errno);
        result = FILE_WRITE_ERROR;
    }
    return result;
}

int diskFreeSpace(std::uint32_t* bytes, int drive)
{
    if (drive < 0 || drive > 26) return TOOLS_FAILURE;
    struct statvfs fs;
    // Drive 0 asks about the current directory, 1 to 26 all about the root.
    if (statvfs(drive == 0 ? "." : "/", &fs) != 0) return TOOLS_FAILURE;
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    // f_bavail counts units of this size. Comparing it with kMax / unit keeps the product from
    // overflowing: with 4096-byte units up to 1048575 fit, and more gives 0xFFFFFFFF.
    std::uint64_t unit = fs.f_frsize == 0 ? 1 : fs.f_frsize;
    *bytes =
        fs.f_bavail > kMax / unit ? static_cast<std::uint32_t>(kMax) : static_cast<std::uint32_t>(fs.f_bavail * unit);
    return 0;
}

int fileAccess(const char* path, int mode)
{
    // mode goes to access() unchanged, so it takes that function's constants, such as R_OK.
    return access(nativePath(path).c_str(), mode) == 0 ? 0 : -1;
}

}  // namespace tools
