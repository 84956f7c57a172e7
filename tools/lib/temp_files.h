// Temporary files: anonymous scratch files, and the temporary file through
// which a file is rewritten as a whole.
#pragma once

#include <cstdio>
#include <string>

namespace tools {

// A new empty scratch file in the temporary directory ($TMPDIR, else /tmp),
// open "w+b", readable and writable by the user only; it has no name, so it
// disappears when closed or when the program ends. None on failure.
std::FILE* createTempFile();

// The path a chain of symbolic links leads to (the path itself when it is no
// link); the last link is followed even when its target does not exist.
std::string followSymbolicLinks(const std::string& path);

// A file rewritten as a whole: the new contents are written to a temporary
// file in the directory of the real file (reached through symbolic links) and
// renamed over it only when complete, so a failure at any point leaves the
// real file as it was. The real file keeps its mode, and its owner where the
// program may set it; a new file gets the mode that creating it would give.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { discard(); }

    // False, with errno set, when the temporary file cannot be created.
    bool create(const std::string& path);
    std::FILE* stream() const { return stream_; }
    // The real file that commit replaces.
    const std::string& target() const { return target_; }

    // Writes everything out and renames the temporary file over the real one.
    // False, with errno set, when that fails; the real file is then untouched.
    bool commit();
    // Removes the temporary file; the real file is untouched.
    void discard();

private:
    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_;
};

}  // namespace tools
