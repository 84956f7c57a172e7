/*
 * Searches for files by name in the current directory, in path lists held by environment variables
 * and in directories named outright, and opens them through a table of short handles. The fixture
 * gives each test an empty current directory and unset variables, since both steer the search.
 * Tests create files in chosen places, call findFile, then check the result code together with the
 * path it reports. The last test works on the handle table directly, which is shared by the
 * process, so handles have to be closed again.
 */
#include "tools/lib/file_search.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tools/lib/result_codes.h"
#include "tools/lib/short_handles.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Runs each test inside a fresh current directory with DC_RSRCPATH and RSC unset.
class FindFile : public testing::Test {
protected:
    // The current directory is read back after the change, because the system returns it with
    // symbolic links resolved. Expected paths built on cwd_ then agree with the ones the search
    // reports even if the temporary directory lies behind a link.
    void SetUp() override
    {
        before_ = fs::current_path();
        fs::current_path(dir_.path());
        cwd_ = fs::current_path().string() + "/";
        unsetenv("DC_RSRCPATH");
        unsetenv("RSC");
    }
    void TearDown() override
    {
        // Has to happen before dir_ is destroyed, or the process would be left in a directory that
        // no longer exists.
        fs::current_path(before_);
        unsetenv("DC_RSRCPATH");
        unsetenv("RSC");
    }

    std::string make(const std::string& relative, const std::string& bytes = "data")
    {
        fs::path p = fs::path(cwd_) / relative;
        fs::create_directories(p.parent_path());
        return dir_.write(relative, bytes);
    }
    std::string directory(const std::string& relative)
    {
        fs::create_directories(fs::path(cwd_) / relative);
        return cwd_ + relative;
    }

    // Passes no handle, so the file is only looked for and not opened. The path goes to path_
    // whether or not something was found.
    int find(const char* name, unsigned flags = 0, const char* pathList = "DC_RSRCPATH",
             const char* defaultName = nullptr)
    {
        return tools::findFile(nullptr, path_, name, pathList, defaultName, flags);
    }

    tools_test::TempDir dir_;
    std::string cwd_;
    std::string path_;

private:
    fs::path before_;
};

}  // namespace

TEST_F(FindFile, TriesTheCurrentDirectoryThenTheListInOrder)
{
    std::string a = directory("a"), b = directory("b");
    setenv("DC_RSRCPATH", (a + ";" + b).c_str(), 1);
    make("b/x.rsc");
    EXPECT_EQ(find("x.rsc"), tools::FIND_FOUND);
    EXPECT_EQ(path_, b + "/x.rsc");
    make("x.rsc");
    EXPECT_EQ(find("x.rsc"), tools::FIND_FOUND);
    EXPECT_EQ(path_, cwd_ + "x.rsc");
    EXPECT_EQ(find("y.rsc"), tools::FIND_NOT_FOUND);
    EXPECT_EQ(path_, b + "/y.rsc");  // the last path tried
}

TEST_F(FindFile, AVariablePrefixSearchesItsListFirstAndTheCurrentDirectoryLast)
{
    std::string r = directory("r"), a = directory("a");
    setenv("RSC", r.c_str(), 1);
    setenv("DC_RSRCPATH", a.c_str(), 1);
    make("x.rsc");
    make("a/x.rsc");
    make("r/x.rsc");
    // All three files exist at first. Each round removes the one just found, so the next place in
    // the order comes to light: RSC, then DC_RSRCPATH, then the current directory. The prefix
    // "rsc" finds the variable RSC despite its case.
    const char* order[] = {"r/x.rsc", "a/x.rsc", "x.rsc"};
    for (const char* expected : order) {
        EXPECT_EQ(find("rsc:x.rsc"), tools::FIND_FOUND);
        EXPECT_EQ(path_, cwd_ + expected);
        fs::remove(cwd_ + expected);
    }
    EXPECT_EQ(find("rsc:x.rsc"), tools::FIND_NOT_FOUND);
    EXPECT_EQ(path_, cwd_ + "x.rsc");
}

TEST_F(FindFile, AnUnsetVariableIsADirectoryOfItsOwn)
{
    // With the variable unset, its name itself serves as a relative directory.
    make("DC_RSRCPATH/x.rsc");
    EXPECT_EQ(find("x.rsc"), tools::FIND_FOUND);
    EXPECT_EQ(path_, cwd_ + "DC_RSRCPATH/x.rsc");
}

TEST_F(FindFile, ANameWithADirectoryIsTriedAsItStands)
{
    std::string a = directory("a");
    setenv("DC_RSRCPATH", a.c_str(), 1);
    // A file also exists under the listed directory, so the test would fail if the list were
    // applied to a name that has a directory of its own.
    make("a/sub/x.rsc");
    make("sub/x.rsc");
    EXPECT_EQ(find("sub\\x.rsc"), tools::FIND_FOUND);
    EXPECT_EQ(path_, cwd_ + "sub/x.rsc");
    std::string absolute = make("elsewhere/abs.rsc");
    EXPECT_EQ(find(absolute.c_str()), tools::FIND_FOUND);
    EXPECT_EQ(path_, absolute);
}

TEST_F(FindFile, ItemsAndTheDefaultNameSupplyMissingParts)
{
    std::string lib = make("a/lib.rsc");
    setenv("DC_RSRCPATH", lib.c_str(), 1);
    EXPECT_EQ(find("lib"), tools::FIND_FOUND);  // the item is a file: it supplies the extension
    EXPECT_EQ(path_, lib);
    make("prog.cfg");
    // The name has no extension, so it takes ".cfg" from the default name but keeps its own base.
    EXPECT_EQ(find("prog", 0, "", "default.cfg"), tools::FIND_FOUND);
    EXPECT_EQ(path_, cwd_ + "prog.cfg");
    EXPECT_EQ(find("", 0), tools::TOOLS_FAILURE);
    EXPECT_EQ(find("dir/", 0, ""), tools::TOOLS_FAILURE);  // no base and no extension
}

TEST_F(FindFile, OpensIntoTheHandleTable)
{
    std::string a = directory("a");
    setenv("DC_RSRCPATH", a.c_str(), 1);
    make("a/x.rsc", "abc");
    make("x.rsc", "cwd");
    // 99 is no result of the search: it has to be replaced by a real handle here, and by -1 when
    // nothing is found further down.
    std::int16_t handle = 99;
    // With an open flag the list comes before the current directory.
    ASSERT_EQ(tools::findFile(&handle, path_, "x.rsc", "DC_RSRCPATH", nullptr, tools::FIND_READ_WRITE), 0);
    EXPECT_EQ(path_, a + "/x.rsc");
    ASSERT_GE(handle, 0);
    std::FILE* stream = tools::shortHandleStream(handle);
    ASSERT_NE(stream, nullptr);
    // glibc's fputs returns 1 on success. The write replaces only the first byte, which shows that
    // the file was opened for update at its start and not emptied: "abc" becomes "Xbc".
    EXPECT_EQ(std::fputs("X", stream), 1);
    EXPECT_EQ(tools::closeShortHandle(handle), 0);
    EXPECT_EQ(tools_test::readWholeFile(a + "/x.rsc"), "Xbc");

    handle = 99;
    EXPECT_EQ(tools::findFile(&handle, path_, "none.rsc", "DC_RSRCPATH", nullptr, tools::FIND_READ_WRITE),
              tools::FIND_NOT_FOUND);
    EXPECT_EQ(handle, -1);
}

TEST_F(FindFile, CreatingWithoutAHandleIsOnlyATest)
{
    make("keep.rsc", "contents");
    // Creating a file empties an existing one, so without a handle the contents have to survive. A
    // new name counts as found when it could be created, and no file may be left behind.
    EXPECT_EQ(find("keep.rsc", tools::FIND_CREATE, ""), tools::FIND_FOUND);
    EXPECT_EQ(tools_test::readWholeFile(cwd_ + "keep.rsc"), "contents");
    EXPECT_EQ(find("new.rsc", tools::FIND_CREATE, ""), tools::FIND_FOUND);
    EXPECT_FALSE(fs::exists(cwd_ + "new.rsc"));
    EXPECT_EQ(find("new.rsc", tools::FIND_CREATE | tools::FIND_ACCEPT_PATH, ""), tools::FIND_FOUND);
    EXPECT_FALSE(fs::exists(cwd_ + "new.rsc"));

    std::int16_t handle = -1;
    ASSERT_EQ(tools::findFile(&handle, path_, "made.rsc", "", nullptr, tools::FIND_CREATE), 0);
    EXPECT_EQ(tools::closeShortHandle(handle), 0);
    EXPECT_TRUE(fs::exists(cwd_ + "made.rsc"));
}

TEST_F(FindFile, AReadOnlyFileIsOpenedReadOnlyWhenAskedFor)
{
    std::string file = make("ro.rsc");
    // Root may write to a file whatever its mode, so the check runs in a child process that gives
    // up its privileges. The directory is opened to 0755 first, otherwise the other user couldn't
    // reach the file at all.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            tools_test::dropToUnprivilegedUser();
            std::string path;
            std::int16_t handle = -1;
            int plain = tools::findFile(&handle, path, file.c_str(), "", nullptr, tools::FIND_READ_WRITE);
            int fallback = tools::findFile(&handle, path, file.c_str(), "", nullptr,
                                           tools::FIND_READ_WRITE | tools::FIND_READ_ONLY_TOO);
            std::exit(plain == tools::FIND_CANNOT_OPEN && fallback == tools::FIND_READ_ONLY &&
                              tools::shortHandleStream(handle) != nullptr
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShortHandles, SixteenAtMostAndEachEntryIsReused)
{
    tools_test::TempDir dir;
    std::string path = dir.write("f", "");
    std::int16_t handles[tools::SHORT_HANDLE_COUNT];
    // Fills the whole table, so the next open and the next create both have to fail with -1.
    for (std::int16_t& h : handles) ASSERT_EQ(tools::openShortHandle(path.c_str(), true, &h), 0);
    std::int16_t extra = -1;
    EXPECT_EQ(tools::openShortHandle(path.c_str(), false, &extra), -1);
    EXPECT_EQ(tools::createShortHandle(path.c_str(), &extra), -1);
    EXPECT_EQ(tools::closeShortHandle(handles[5]), 0);
    EXPECT_EQ(tools::openShortHandle(path.c_str(), true, &extra), 0);
    // Entry 5 is the only free one, so it has to be handed out again.
    EXPECT_EQ(extra, 5);
    std::size_t size = 3;
    EXPECT_EQ(tools::writeShortHandle(extra, "abc", &size), 0);
    EXPECT_EQ(size, 3u);
    // The reopened handle has the number of handles[5], so this loop closes it as well. Closing
    // comes before the file is read, so that bytes still buffered are written out.
    for (std::int16_t h : handles) tools::closeShortHandle(h);
    EXPECT_EQ(tools_test::readWholeFile(path), "abc");
    EXPECT_EQ(tools::closeShortHandle(5), -1);
    EXPECT_EQ(tools::shortHandleStream(-1), nullptr);
    // A file that can't be opened gives 5, which differs from the -1 of a full table.
    EXPECT_EQ(tools::openShortHandle(dir.file("missing").c_str(), false, &extra), 5);
}
