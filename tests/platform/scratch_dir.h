// A fresh directory for one test of file-system code, removed with
// everything in it afterwards, and the means to run part of a test as an
// unprivileged user (root ignores file permissions).
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace testing_support {

class ScratchDir {
public:
    ScratchDir()
    {
        char name[] = "/tmp/quil-test-XXXXXX";
        const char* made = mkdtemp(name);
        if (made == nullptr) std::abort();
        // Resolved, so that it compares equal to what the system reports.
        root_ = std::filesystem::canonical(made).string();
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        // Give write permission back everywhere first, so that nothing a
        // test made read-only stays behind.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

    std::string write(const std::string& name, const std::string& content = "", mode_t mode = 0644) const
    {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        chmod(p.c_str(), mode);
        return p;
    }
    std::string mkdir(const std::string& name, mode_t mode = 0755) const
    {
        const std::string p = path(name);
        ::mkdir(p.c_str(), mode);
        return p;
    }

private:
    std::string root_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline mode_t modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs `body` in a child process as the user "nobody" (as ourselves when we
// are not root) and returns what it returned (0..255). Returns -1 when no
// unprivileged user can be taken on.
inline int runUnprivileged(const std::function<int()>& body)
{
    constexpr int kCannotDrop = 77;
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(kCannotDrop);
        if (geteuid() == 0) _exit(kCannotDrop);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kCannotDrop ? -1 : WEXITSTATUS(status);
}

}  // namespace testing_support
