// Files of the engine: an owned descriptor with positioned reads and
// writes, and the replacement of a whole file through a temporary file that
// is renamed over it only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::xbase {

class XbFile {
public:
    enum class Mode { ReadOnly, ReadWrite, CreateNew };

    XbFile() = default;
    XbFile(const XbFile&) = delete;
    XbFile& operator=(const XbFile&) = delete;
    XbFile(XbFile&& other) noexcept;
    XbFile& operator=(XbFile&& other) noexcept;
    ~XbFile();

    // Opens a regular file; CreateNew fails when the path exists. On
    // failure returns false and leaves errno set.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Whole reads and writes at an offset; false on any shortfall.
    bool readAt(std::uint64_t offset, void* data, std::size_t size) const;
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
    bool truncate(std::uint64_t size);
    std::uint64_t size() const;
    // Whether the file's mode gives its owner the write bit.
    bool ownerMayWrite() const;

private:
    int fd_ = -1;
};

// Writes a new version of a file beside it and renames it over the old one
// when complete, so that a failure leaves the old file as it was. A symbolic
// link is followed to its target; the old file's mode (and owner, where
// permitted) carries over, a new file gets the usual mode.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();  // removes the temporary file unless committed

    bool begin(const std::string& path);
    bool append(const void* data, std::size_t size);
    // Overwrites bytes already appended.
    bool patch(std::uint64_t offset, const void* data, std::size_t size);
    bool commit();
    // errno of the first failure.
    int error() const { return error_; }

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
};

bool replaceFile(const std::string& path, const void* data, std::size_t size, int& error);

// A path as this engine opens it: backslashes become slashes and a drive
// prefix ("C:") goes.
std::string nativePath(std::string_view path);
// The path with its last component's extension replaced (or added).
std::string withExtension(const std::string& path, std::string_view extension);
// Whether the last component of the path has an extension.
bool hasExtension(const std::string& path);
// The last component without its extension.
std::string baseName(const std::string& path);
// The extension of the last component, without its dot.
std::string extensionOf(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace platform::xbase
