/*
 * Exercises the calls that change the file system or answer questions about paths, drives and
 * modules, comparing the returned status with what is left on disk or in the buffer. Each fixture
 * test works in a scratch directory of its own. The current directory belongs to the whole
 * process, so the fixture saves it first and restores it at the end, which lets tests change it.
 * Sharing refusals are provoked by an OpenFile object that holds a handle until its scope ends.
 */
#include "script/support/file_system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "script/support/file_attributes.h"
#include "script/support/file_io.h"
#include "tests/platform/scratch_dir.h"

using namespace support;
using testing_support::exists;
using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr); }
    // Runs before the members are destroyed, so the process has left the scratch directory by the
    // time dir_ goes.
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }

    std::string path(const std::string& name) const { return dir_.path(name); }

    ScratchDir dir_;
    char saved_[PATH_MAX];
};

// Holds a file open for the length of a scope. The constructor reports no failure; a negative
// handle tells it, so tests assert the handle before relying on the refusal it should cause.
struct OpenFile {
    std::int32_t handle;
    OpenFile(const std::string& path, std::int32_t mode)
    {
        SysError error;
        handle = fileOpen(path.c_str(), mode, error);
    }
    ~OpenFile()
    {
        if (handle >= 0) fileClose(handle);
    }
};

struct timespec modified(const std::string& path)
{
    // st is filled only when stat succeeds, so the file must exist; a link is followed.
    struct stat st;
    stat(path.c_str(), &st);
    return st.st_mtim;
}

void setModified(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// The steps build on each other: the directory made first is found existing, filled, refused,
// emptied and removed. A missing last name gives SYS_NOT_FOUND, a missing parent
// SYS_PATH_NOT_FOUND.
TEST_F(FileSystemTest, MakeAndRemoveDirectories)
{
    EXPECT_EQ(makeDir(path("new").c_str()), SYS_OK);
    EXPECT_EQ(makeDir(path("new").c_str()), SYS_ACCESS_DENIED);  // exists
    EXPECT_EQ(makeDir(path("missing/new").c_str()), SYS_PATH_NOT_FOUND);
    dir_.write("new/file");
    EXPECT_EQ(removeDir(path("new").c_str()), SYS_ACCESS_DENIED);  // not empty
    EXPECT_EQ(removeDir(path("absent").c_str()), SYS_NOT_FOUND);
    EXPECT_EQ(removeDir(path("missing/absent").c_str()), SYS_PATH_NOT_FOUND);
    unlink(path("new/file").c_str());
    EXPECT_EQ(removeDir(path("new").c_str()), SYS_OK);
    EXPECT_FALSE(exists(path("new")));
}

TEST_F(FileSystemTest, DeleteFile)
{
    dir_.write("plain");
    dir_.write("readonly", "", 0444);
    dir_.write("open");
    dir_.mkdir("sub");
    // Sharing everything does not permit deletion. The system itself would unlink an open file, so
    // SYS_SHARING has to come from deleteFile.
    OpenFile held(path("open"), OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_GE(held.handle, 0);
    const struct {
        const char* name;
        SysError expected;
        bool remains;
    } cases[] = {
        {"plain", SYS_OK, false},         {"readonly", SYS_ACCESS_DENIED, true},  // by the mode bits, also for root
        {"sub", SYS_ACCESS_DENIED, true}, {"open", SYS_SHARING, true},
        {"absent", SYS_NOT_FOUND, false}, {"missing/absent", SYS_PATH_NOT_FOUND, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deleteFile(path(c.name).c_str()), c.expected) << c.name;
        EXPECT_EQ(exists(path(c.name)), c.remains) << c.name;
    }
}

TEST_F(FileSystemTest, DeleteMatchingKeepsReadOnlyHiddenAndDirectories)
{
    dir_.write("a.txt");
    dir_.write("b.TXT");
    dir_.write("keep.txt", "", 0444);
    dir_.write(".hidden.txt");
    dir_.write("other.dat");
    dir_.mkdir("dir.txt");
    // The status tells of keep.txt although a.txt and b.TXT are deleted, so an error here does not
    // mean that nothing happened.
    EXPECT_EQ(deleteMatching(path("*.txt").c_str()), SYS_ACCESS_DENIED);  // one read-only match kept
    EXPECT_FALSE(exists(path("a.txt")));
    EXPECT_FALSE(exists(path("b.TXT")));
    EXPECT_TRUE(exists(path("keep.txt")));
    EXPECT_TRUE(exists(path(".hidden.txt")));
    EXPECT_TRUE(exists(path("dir.txt")));
    EXPECT_TRUE(exists(path("other.dat")));

    EXPECT_EQ(deleteMatching(path("other.*").c_str()), SYS_OK);
    EXPECT_FALSE(exists(path("other.dat")));
    // No match is an error here, while findFirst reports SYS_OK for it.
    EXPECT_EQ(deleteMatching(path("*.none").c_str()), SYS_NOT_FOUND);
    EXPECT_EQ(deleteMatching(path("missing\\*.txt").c_str()), SYS_PATH_NOT_FOUND);

    // Relative to the current directory, with separators of either kind.
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    dir_.mkdir("sub1");
    dir_.write("sub1/x.log");
    EXPECT_EQ(deleteMatching("sub1\\*.log"), SYS_OK);
    EXPECT_FALSE(exists(path("sub1/x.log")));
}

TEST_F(FileSystemTest, DeleteMatchingStopsAtAFileThatCannotGo)
{
    dir_.write("a.log");
    dir_.write("b.log");
    dir_.write("c.log");
    OpenFile held(path("b.log"), OF_READ);
    ASSERT_GE(held.handle, 0);
    // Entries come in name order: a goes, b is open and ends the deletion.
    EXPECT_EQ(deleteMatching(path("*.log").c_str()), SYS_SHARING);
    EXPECT_FALSE(exists(path("a.log")));
    EXPECT_TRUE(exists(path("b.log")));
    // Nothing protects c.log itself; it remains because the deletion ended before reaching it.
    EXPECT_TRUE(exists(path("c.log")));
}

TEST_F(FileSystemTest, RenameNeverReplaces)
{
    dir_.write("from", "moved");
    dir_.write("taken", "other");
    dir_.write("open");
    dir_.mkdir("sub");
    OpenFile held(path("open"), OF_READ);
    ASSERT_GE(held.handle, 0);
    // POSIX rename would silently replace an existing file, so both contents are checked after the
    // refusal.
    EXPECT_EQ(renameFile(path("from").c_str(), path("taken").c_str()), SYS_ACCESS_DENIED);
    EXPECT_EQ(readFile(path("from")), "moved");
    EXPECT_EQ(readFile(path("taken")), "other");
    EXPECT_EQ(renameFile(path("from").c_str(), path("sub").c_str()), SYS_ACCESS_DENIED);
    EXPECT_EQ(renameFile(path("absent").c_str(), path("x").c_str()), SYS_NOT_FOUND);
    EXPECT_EQ(renameFile(path("from").c_str(), path("missing/x").c_str()), SYS_PATH_NOT_FOUND);
    EXPECT_EQ(renameFile(path("open").c_str(), path("closed").c_str()), SYS_SHARING);

    EXPECT_EQ(renameFile(path("from").c_str(), path("sub/to").c_str()), SYS_OK);
    EXPECT_FALSE(exists(path("from")));
    EXPECT_EQ(readFile(path("sub/to")), "moved");
    EXPECT_EQ(renameFile(path("sub").c_str(), path("renamed").c_str()), SYS_OK);
    EXPECT_EQ(readFile(path("renamed/to")), "moved");
}

TEST_F(FileSystemTest, RenameMovesAFileToAnotherFileSystem)
{
    // Differing device numbers mean that the system's rename cannot do it alone; contents, mode
    // and time must be carried over, which the checks below cover.
    struct stat here;
    struct stat there;
    if (stat(dir_.root().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string from = dir_.write("from", "contents", 0640);
    setModified(from, 1000000000);
    // The process id keeps simultaneous runs apart in this shared directory.
    const std::string to = "/dev/shm/quil-move-" + std::to_string(getpid());
    ASSERT_EQ(renameFile(from.c_str(), to.c_str()), SYS_OK);
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(readFile(to), "contents");
    EXPECT_EQ(modeOf(to), 0640u);
    EXPECT_EQ(modified(to).tv_sec, 1000000000);
    // Back again: the target exists now, so nothing is replaced.
    dir_.write("from", "new");
    EXPECT_EQ(renameFile(to.c_str(), from.c_str()), SYS_ACCESS_DENIED);
    EXPECT_EQ(readFile(from), "new");
    EXPECT_TRUE(exists(to));
    // This file lies outside the scratch directory, so the test removes it itself.
    unlink(to.c_str());
}

TEST_F(FileSystemTest, DuplicateFileToANewFile)
{
    // 200003 bytes with a distinct end, so a copy cut short or joined wrongly shows.
    const std::string source = dir_.write("source", std::string(200000, 'x') + "end", 0600);
    setModified(source, 1234567890);
    EXPECT_EQ(duplicateFile(source.c_str(), path("copy").c_str()), SYS_OK);
    EXPECT_EQ(readFile(path("copy")), readFile(source));
    EXPECT_EQ(modified(path("copy")).tv_sec, 1234567890);
    EXPECT_EQ(duplicateFile(source.c_str(), path("missing/copy").c_str()), SYS_PATH_NOT_FOUND);
    EXPECT_EQ(duplicateFile(path("absent").c_str(), path("copy2").c_str()), SYS_NOT_FOUND);
    // The failed copy must not leave an empty destination behind.
    EXPECT_FALSE(exists(path("copy2")));
}

TEST_F(FileSystemTest, DuplicateFileReplacesAndKeepsTheDestinationsMode)
{
    const std::string source = dir_.write("source", "new contents", 0600);
    const std::string target = dir_.write("target", "old", 0640);
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    EXPECT_EQ(duplicateFile(source.c_str(), target.c_str()), SYS_OK);
    EXPECT_EQ(readFile(target), "new contents");
    // The 0640 of the old target wins over the 0600 of the source.
    EXPECT_EQ(modeOf(target), 0640u);

    // Through a link: the file it points to is replaced, the link stays.
    dir_.write("source", "third");
    EXPECT_EQ(duplicateFile(source.c_str(), path("link").c_str()), SYS_OK);
    struct stat st;
    // lstat looks at the link itself; stat would follow it to target and miss a link replaced by a
    // file.
    ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target), "third");
    // No temporary file is left beside it.
    SysError status;
    FileInfo info;
    // The mask 0xFFFF with no exclusion lets hidden entries through too, which a name with a
    // leading dot is.
    FileSearch* search = findFirst(path(".copy*").c_str(), 0xFFFF, 0, info, status);
    EXPECT_EQ(search, nullptr);
    findClose(search);
}

TEST_F(FileSystemTest, DuplicateFileRefusals)
{
    const std::string source = dir_.write("source", "data");
    dir_.write("readonly", "kept", 0444);
    dir_.write("busy", "busy");
    dir_.mkdir("sub");
    // A hard link: two names for one file, so comparing paths would not reveal that source and
    // destination are the same.
    ASSERT_EQ(link(source.c_str(), path("alias").c_str()), 0);
    OpenFile busy(path("busy"), OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_GE(busy.handle, 0);
    const struct {
        const char* destination;
        SysError expected;
    } cases[] = {
        {"source", SYS_SHARING},  // onto itself
        {"alias", SYS_SHARING},   // onto itself by another name
        {"readonly", SYS_ACCESS_DENIED}, {"sub", SYS_ACCESS_DENIED}, {"busy", SYS_SHARING},  // open here
    };
    for (const auto& c : cases)
        EXPECT_EQ(duplicateFile(source.c_str(), path(c.destination).c_str()), c.expected) << c.destination;
    // Refused copies must leave the contents as they were, above all those of the source, which
    // two cases name as destination.
    EXPECT_EQ(readFile(source), "data");
    EXPECT_EQ(readFile(path("readonly")), "kept");
    EXPECT_EQ(readFile(path("busy")), "busy");
    EXPECT_EQ(duplicateFile(path("sub").c_str(), path("copy").c_str()), SYS_ACCESS_DENIED);

    // A source that is being written here may not be copied either.
    OpenFile writing(source, OF_WRITE | OF_SHARE_DENY_NONE);
    ASSERT_GE(writing.handle, 0);
    EXPECT_EQ(duplicateFile(source.c_str(), path("copy").c_str()), SYS_SHARING);
    EXPECT_FALSE(exists(path("copy")));
}

TEST_F(FileSystemTest, SetFileAttrTogglesReadOnly)
{
    // Setting read-only clears all write bits, 0664 to 0444; clearing it gives back the owner's
    // alone, so the result is 0644 and the group's bit is not recovered.
    const std::string file = dir_.write("f", "", 0664);
    EXPECT_EQ(setFileAttr(file.c_str(), ATTR_READONLY | ATTR_ARCHIVE), SYS_OK);
    EXPECT_EQ(modeOf(file), 0444u);
    FileInfo info;
    ASSERT_EQ(getFileInfo(file.c_str(), info), SYS_OK);
    EXPECT_EQ(info.attributes, static_cast<std::int32_t>(ATTR_READONLY | ATTR_ARCHIVE));
    EXPECT_EQ(setFileAttr(file.c_str(), ATTR_NORMAL), SYS_OK);
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(setFileAttr(file.c_str(), ATTR_HIDDEN), SYS_OK);  // follows from the name; nothing changes
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(setFileAttr(path("absent").c_str(), ATTR_NORMAL), SYS_NOT_FOUND);
}

TEST_F(FileSystemTest, CurrentDirectoryAndDrive)
{
    char buffer[SYS_MAX_PATH];
    ASSERT_EQ(setCurDir(dir_.root().c_str()), SYS_OK);
    ASSERT_EQ(getCurDir(buffer), SYS_OK);
    EXPECT_EQ(std::string(buffer), dir_.root());

    dir_.mkdir("sub");
    // With no separator after the colon, the name is relative to the current directory.
    EXPECT_EQ(setCurDir("C:sub"), SYS_OK);
    ASSERT_EQ(getCurDir(buffer), SYS_OK);
    EXPECT_EQ(std::string(buffer), path("sub"));
    EXPECT_EQ(setCurDir("..\\missing"), SYS_NOT_FOUND);
    EXPECT_EQ(setCurDir("C:\\"), SYS_OK);
    ASSERT_EQ(getCurDir(buffer), SYS_OK);
    EXPECT_STREQ(buffer, "/");

    // Changing the drive keeps the current directory, which is the drive's.
    ASSERT_EQ(setCurDir(dir_.root().c_str()), SYS_OK);
    EXPECT_EQ(changeDrive('c'), SYS_OK);
    EXPECT_EQ(changeDrive('C'), SYS_OK);
    EXPECT_EQ(changeDrive('1'), SYS_BAD_DRIVE);
    ASSERT_EQ(getCurDir(buffer), SYS_OK);
    EXPECT_EQ(std::string(buffer), dir_.root());

    // The path does not fit four bytes; the buffer is emptied rather than left with a cut path.
    char small[4] = "xyz";
    EXPECT_EQ(getCurDir(small, sizeof small), SYS_NOT_FOUND);
    EXPECT_STREQ(small, "");
}

// Drive C answers in either letter case; the other letters and the non-letters give 0.
TEST(DriveExists, OnlyTheOneDrive)
{
    const struct {
        char letter;
        std::int32_t expected;
    } cases[] = {{'C', 1}, {'c', 1}, {'A', 0}, {'D', 0}, {'z', 0}, {'1', 0}, {':', 0}};
    for (const auto& c : cases) EXPECT_EQ(driveExists(c.letter), c.expected) << c.letter;
}

TEST_F(FileSystemTest, FullPath)
{
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    const std::string cwd = dir_.root();
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"a.txt", cwd + "/a.txt"},
        {"C:FOO.TXT", cwd + "/FOO.TXT"},
        {"C:\\x\\..\\y\\z.txt", "/y/z.txt"},
        {"d:\\temp\\", "/temp/"},
        {"C:", cwd},
        {"sub/./b", cwd + "/sub/b"},
    };
    for (const auto& c : cases) {
        char buffer[SYS_MAX_PATH];
        ASSERT_EQ(fullPath(c.path, buffer, sizeof buffer), SYS_OK) << c.path;
        EXPECT_EQ(std::string(buffer), c.expected) << c.path;
    }

    char buffer[8] = "kept";
    EXPECT_EQ(fullPath("", buffer, sizeof buffer), SYS_NOT_FOUND);
    EXPECT_STREQ(buffer, "");
    // Filled again because the first refusal emptied it; the next path needs 20 bytes with its
    // terminator and has 8.
    std::strcpy(buffer, "kept");
    EXPECT_EQ(fullPath("/a/rather/long/path", buffer, sizeof buffer), SYS_NOT_FOUND);  // does not fit
    EXPECT_STREQ(buffer, "");
}

TEST_F(FileSystemTest, DiskFreeBytes)
{
    std::uint32_t bytes = 0;
    EXPECT_EQ(diskFreeBytes(dir_.root().c_str(), bytes), SYS_OK);
    EXPECT_GT(bytes, 0u);
    // The largest signed 32-bit value: a disk with more free space must still be reported at or
    // below it.
    EXPECT_LE(bytes, 0x7FFFFFFFu);
    ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    bytes = 0;
    // An empty path stands for the current directory.
    EXPECT_EQ(diskFreeBytes("", bytes), SYS_OK);
    EXPECT_GT(bytes, 0u);
    bytes = 99;
    EXPECT_EQ(diskFreeBytes(path("missing/dir").c_str(), bytes), SYS_PATH_NOT_FOUND);
    EXPECT_EQ(bytes, 0u);
}

TEST(ModuleDir, DirectoryOfTheModulesFile)
{
    char buffer[SYS_MAX_PATH];
    // Without an address the module is the program itself.
    ASSERT_EQ(moduleDir(buffer, sizeof buffer, nullptr), SYS_OK);
    char program[PATH_MAX];
    // readlink writes no terminator, so one byte is kept for it.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    ASSERT_GT(length, 0);
    program[length] = '\0';
    // Holds only while the test program is named support_tests.
    EXPECT_EQ(std::string(buffer) + "/support_tests", program);

    // The C library: a module of its own, in a directory of its own.
    ASSERT_EQ(moduleDir(buffer, sizeof buffer, dlsym(RTLD_DEFAULT, "getpid")), SYS_OK);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_NE(std::string(buffer) + "/support_tests", program);
    // The file name glibc uses, so this check needs a system built on it.
    EXPECT_TRUE(exists(std::string(buffer) + "/libc.so.6")) << buffer;

    char small[4] = "xyz";
    EXPECT_NE(moduleDir(small, sizeof small, nullptr), SYS_OK);
    EXPECT_STREQ(small, "");
}
