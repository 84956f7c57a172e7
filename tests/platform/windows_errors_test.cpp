#include "platform/windows_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "tests/platform/scratch_dir.h"

using namespace platform;
using testing_support::ScratchDir;

TEST(WindowsErrors, ErrnoBecomesTheErrorTheWindowsCallReports)
{
    const struct {
        int error;
        WindowsError expected;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENOSPC, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEDIUM, ERROR_NOT_READY},
        {EHOSTDOWN, ERROR_GEN_FAILURE},  // no counterpart
    };
    for (const auto& c : cases) EXPECT_EQ(windowsErrorFromErrno(c.error), c.expected) << "errno " << c.error;
}

TEST(WindowsErrors, MissingFileIsToldFromMissingDirectory)
{
    ScratchDir dir;
    dir.mkdir("sub");
    dir.write("file");
    const struct {
        std::string path;
        WindowsError expected;
    } cases[] = {
        {dir.path("sub/missing"), ERROR_FILE_NOT_FOUND},
        {dir.path("missing/file"), ERROR_PATH_NOT_FOUND},
        {dir.path("file/inside"), ERROR_PATH_NOT_FOUND},  // a file where a directory should be
        {"bare-name", ERROR_FILE_NOT_FOUND},              // the current directory exists
        {"/missing-file", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsErrorForPath(ENOENT, c.path), c.expected) << c.path;
    EXPECT_EQ(windowsErrorForPath(EACCES, dir.path("missing/file")), ERROR_ACCESS_DENIED);
}

TEST(WindowsErrors, LastErrorBelongsToTheThread)
{
    setLastError(ERROR_LOCK_VIOLATION);
    WindowsError seenByOther = 1;
    std::thread([&] {
        seenByOther = lastError();
        setLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(lastError(), ERROR_LOCK_VIOLATION);
}
