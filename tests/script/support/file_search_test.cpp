/*
 * Runs searches by pattern and attribute mask over a scratch directory and checks which entries
 * come out, in which order and with which closing status. The fixture fills that directory anew
 * before each test, and its collect helper drives a search from findFirst through findNext to
 * findClose. An entry passes when it shares a bit with the include mask and none with the exclude
 * mask. A null search is told apart by its status: SYS_OK when there is nothing to deliver, an
 * error when the directory cannot be searched.
 */
#include "script/support/file_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/support/file_attributes.h"
#include "tests/platform/scratch_dir.h"

using namespace support;
using testing_support::ScratchDir;

namespace {

using Names = std::vector<std::string>;

// A directory of every kind of entry the masks tell apart.
class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("alpha.txt", "hello");
        dir_.write("Beta.TXT", "");
        dir_.write("readonly.txt", "r", 0444);
        dir_.write(".hidden", "h");
        dir_.write("noext", "");
        dir_.mkdir("sub");
    }

    std::string pattern(const std::string& tail) const { return dir_.path(tail); }

    // Every name the search delivers, and the status it ended with.
    Names collect(const std::string& pattern, std::uint32_t include, std::uint32_t exclude, SysError& status)
    {
        Names names;
        FileInfo info;
        FileSearch* search = findFirst(pattern.c_str(), include, exclude, info, status);
        if (search == nullptr) return names;
        // findFirst has already put the first entry into info, so its name is taken before
        // findNext is asked for another.
        do names.push_back(info.name);
        while (findNext(search, info, status) == 1);
        findClose(search);
        return names;
    }
    Names collect(const std::string& pattern, std::uint32_t include, std::uint32_t exclude)
    {
        // A value other than SYS_OK, so the check below also proves that the search wrote a
        // status.
        SysError status = SYS_OTHER;
        Names names = collect(pattern, include, exclude, status);
        EXPECT_EQ(status, SYS_OK) << pattern;
        return names;
    }

    ScratchDir dir_;
};

constexpr std::uint32_t kFiles = ATTR_READONLY | ATTR_ARCHIVE | ATTR_NONE;  // 97
// The 16-bit complement of kFiles: 0xFFFF - 0x61 = 0xFF9E. It drops .hidden, which passes the
// include mask by its archive bit.
constexpr std::uint32_t kNotFiles = 0xFF9E;

}  // namespace

TEST_F(FileSearchTest, MasksChooseTheEntries)
{
    const struct {
        const char* pattern;
        std::uint32_t include, exclude;
        Names expected;
    } cases[] = {
        {"*", kFiles, kNotFiles, {"alpha.txt", "Beta.TXT", "noext", "readonly.txt"}},
        {"*", kFiles, ATTR_HIDDEN | ATTR_DIRECTORY, {"alpha.txt", "Beta.TXT", "noext", "readonly.txt"}},
        {"*", ATTR_DIRECTORY, 0, {".", "..", "sub"}},
        {"*", ATTR_HIDDEN, ATTR_DIRECTORY, {".hidden"}},
        {"*", ATTR_READONLY, 0, {"readonly.txt"}},  // entries sharing no bit with the include mask are skipped
        {"*", kFiles, ATTR_READONLY | kNotFiles, {"alpha.txt", "Beta.TXT", "noext"}},
        {"*.txt", kFiles, kNotFiles, {"alpha.txt", "Beta.TXT", "readonly.txt"}},  // any letter case
        {"*.", kFiles, kNotFiles, {"noext"}},
        {"?????.*", kFiles, kNotFiles, {"alpha.txt", "Beta.TXT", "noext"}},
        {"alpha.txt", kFiles, kNotFiles, {"alpha.txt"}},
        {"sub", ATTR_DIRECTORY, 0, {"sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collect(pattern(c.pattern), c.include, c.exclude), c.expected)
            << c.pattern << " " << c.include << "/" << c.exclude;
}

// Even an exact name that is missing counts as an empty search here, whereas getFileInfo reports
// SYS_NOT_FOUND for one.
TEST_F(FileSearchTest, NothingToDeliverIsNullWithStatusZero)
{
    const struct {
        const char* pattern;
        std::uint32_t include;
    } cases[] = {
        {"*.xyz", kFiles}, {"missing.txt", kFiles}, {"*", ATTR_SYSTEM},  // matches, but the masks let nothing through
        {"sub", kFiles},                                                 // a directory, not a file
        {"sub/", kFiles},                                                // a directory itself is no entry
    };
    for (const auto& c : cases) {
        FileInfo info;
        SysError status = SYS_OTHER;
        EXPECT_EQ(findFirst(pattern(c.pattern).c_str(), c.include, kNotFiles, info, status), nullptr) << c.pattern;
        EXPECT_EQ(status, SYS_OK) << c.pattern;
    }
}

TEST_F(FileSearchTest, MissingDirectoryIsPathNotFound)
{
    // alpha.txt exists but is a file, so using it as a directory fails like a missing one.
    for (const char* tail : {"nodir/*", "nodir/file.txt", "alpha.txt/*"}) {
        FileInfo info;
        SysError status = SYS_OK;
        EXPECT_EQ(findFirst(pattern(tail).c_str(), kFiles, 0, info, status), nullptr) << tail;
        EXPECT_EQ(status, SYS_PATH_NOT_FOUND) << tail;
        EXPECT_EQ(getFileInfo(pattern(tail).c_str(), info), SYS_PATH_NOT_FOUND) << tail;
    }
}

TEST_F(FileSearchTest, TheSearchEndsForGood)
{
    FileInfo info;
    SysError status = SYS_OTHER;
    FileSearch* search = findFirst(pattern("alpha.*").c_str(), kFiles, 0, info, status);
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(info.name, "alpha.txt");
    // alpha.* has a single match, so the first round already meets the end; the others check that
    // asking again gives the same answer.
    for (int i = 0; i < 3; ++i) {
        status = SYS_OTHER;
        EXPECT_EQ(findNext(search, info, status), 0);
        EXPECT_EQ(status, SYS_OK);
    }
    findClose(search);
    findClose(nullptr);
}

TEST_F(FileSearchTest, AnExactNameIsCaseSensitiveAWildcardIsNot)
{
    FileInfo info;
    EXPECT_EQ(getFileInfo(pattern("alpha.txt").c_str(), info), SYS_OK);
    EXPECT_EQ(getFileInfo(pattern("ALPHA.TXT").c_str(), info), SYS_NOT_FOUND);
    // One question mark makes the whole name a pattern, matched in any letter case; info gets the
    // name as stored on disk.
    ASSERT_EQ(getFileInfo(pattern("ALPHA.T?T").c_str(), info), SYS_OK);
    EXPECT_STREQ(info.name, "alpha.txt");
}

TEST_F(FileSearchTest, WindowsStylePathsAreAccepted)
{
    std::string windows = "C:" + dir_.root() + "/alpha.txt";
    for (char& c : windows)
        if (c == '/') c = '\\';
    FileInfo info;
    ASSERT_EQ(getFileInfo(windows.c_str(), info), SYS_OK);
    EXPECT_STREQ(info.name, "alpha.txt");
}

TEST_F(FileSearchTest, InfoOfAnEntry)
{
    // 2024-03-10 09:08:07.456 UTC, read back in a zone two hours east.
    const std::string file = pattern("alpha.txt");
    // UTIME_OMIT leaves the access time alone, so just the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1710061687, 456000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const char* savedZone = getenv("TZ");
    // Copied because setenv may overwrite the storage getenv pointed to; afterwards savedZone only
    // tells whether TZ was set.
    const std::string saved = savedZone ? savedZone : "";
    // POSIX zone offsets count westward, so -2 lies east of UTC and 09:08 reads as 11:08. tzset
    // makes the C library take up the change.
    setenv("TZ", "XST-2", 1);
    tzset();

    FileInfo info;
    // A field that getFileInfo leaves unwritten keeps this pattern and fails its check below.
    std::memset(&info, 0x55, sizeof info);
    // The status is asserted only after the zone is restored: a failing ASSERT returns at once and
    // would leave TZ changed for later tests.
    const SysError status = getFileInfo(file.c_str(), info);

    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    ASSERT_EQ(status, SYS_OK);
    EXPECT_EQ(info.attributes, static_cast<std::int32_t>(ATTR_ARCHIVE));
    EXPECT_EQ(info.year, 2024);
    EXPECT_EQ(info.month, 3);
    EXPECT_EQ(info.day, 10);
    EXPECT_EQ(info.weekday, 0);
    EXPECT_EQ(info.hour, 11);
    EXPECT_EQ(info.minute, 8);
    EXPECT_EQ(info.second, 7);
    // 456 ms are cut, not rounded, to 45 hundredths.
    EXPECT_EQ(info.hundredths, 45);
    EXPECT_EQ(info.size, 5u);
    EXPECT_STREQ(info.path, "");
    EXPECT_STREQ(info.name, "alpha.txt");
}

TEST_F(FileSearchTest, AttributesOfEachKindOfEntry)
{
    ASSERT_EQ(symlink("alpha.txt", dir_.path("link").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir_.path("dangling").c_str()), 0);
    const struct {
        const char* name;
        std::uint32_t attributes;
    } cases[] = {
        {"alpha.txt", ATTR_ARCHIVE},
        {"readonly.txt", ATTR_READONLY | ATTR_ARCHIVE},  // by the mode bits, though we may be root
        {".hidden", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"sub", ATTR_DIRECTORY},
        {"link", ATTR_ARCHIVE},   // what it points to
        {"dangling", ATTR_NONE},  // itself: no other attribute applies
    };
    for (const auto& c : cases) {
        FileInfo info;
        ASSERT_EQ(getFileInfo(pattern(c.name).c_str(), info), SYS_OK) << c.name;
        EXPECT_EQ(info.attributes, static_cast<std::int32_t>(c.attributes)) << c.name;
    }
    FileInfo info;
    ASSERT_EQ(getFileInfo(pattern("sub").c_str(), info), SYS_OK);
    EXPECT_EQ(info.size, 0u);
}

TEST_F(FileSearchTest, FileAndDirectoryExistence)
{
    // A missing directory is a plain no with SYS_OK here, unlike in findFirst, which reports
    // SYS_PATH_NOT_FOUND.
    const struct {
        std::string path;
        std::int32_t file, directory;
    } cases[] = {
        {pattern("alpha.txt"), 1, 0},
        {pattern("sub"), 0, 1},
        {pattern("*.txt"), 1, 0},
        {pattern("s*"), 0, 1},
        {pattern("missing"), 0, 0},
        {pattern("nodir/missing"), 0, 0},
        {"Q:\\no-such-dir\\no-such-file", 0, 0},  // a missing file on a missing drive
    };
    for (const auto& c : cases) {
        SysError status = SYS_OTHER;
        EXPECT_EQ(fileExists(c.path.c_str(), status), c.file) << c.path;
        EXPECT_EQ(status, SYS_OK) << c.path;
        // Reset, or the SYS_OK left by fileExists would satisfy the second check.
        status = SYS_OTHER;
        EXPECT_EQ(dirExists(c.path.c_str(), status), c.directory) << c.path;
        EXPECT_EQ(status, SYS_OK) << c.path;
    }
}

TEST_F(FileSearchTest, UnreadableDirectoryIsAccessDenied)
{
    // Lets another user pass through the scratch directory, so that the refusal comes from the
    // mode 0 of locked. Root is not held back by mode bits, hence the unprivileged child.
    chmod(dir_.root().c_str(), 0755);
    dir_.mkdir("locked", 0);
    const std::string locked = pattern("locked/*");
    // The child reports the two statuses as one number: search * 16 + exists.
    const int result = testing_support::runUnprivileged([&] {
        FileInfo info;
        SysError searchStatus = SYS_OK;
        SysError existsStatus = SYS_OK;
        if (findFirst(locked.c_str(), kFiles, 0, info, searchStatus) != nullptr) return 255;
        // Unlike a missing directory, an unreadable one must reach the caller of fileExists as an
        // error.
        if (fileExists(locked.c_str(), existsStatus) != 0) return 255;
        return searchStatus * 16 + existsStatus;
    });
    if (result < 0) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, SYS_ACCESS_DENIED * 16 + SYS_ACCESS_DENIED);
}
