#include "platform/native_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/windows_errors.h"
#include "tests/platform/scratch_dir.h"

using namespace platform;
using testing_support::ScratchDir;

TEST(NativePath, SeparatorsAndDrivePrefix)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"C:\\dir\\file.txt", "/dir/file.txt"},
        {"d:\\", "/"},
        {"z:rel\\name", "rel/name"},  // the current directory of the drive
        {"C:", "."},
        {"\\\\server\\share", "//server/share"},
        {"/already/native", "/already/native"},
        {"dir\\a:b", "dir/a:b"},  // a colon later on is part of a name
        {"1:file", "1:file"},     // only a letter makes a drive
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toNativePath(c.text), c.expected) << c.text;
}

class FullNativePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(currentDirectory(saved_));
        ASSERT_EQ(chdir(dir_.root().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

    ScratchDir dir_;
    std::string saved_;
};

TEST_F(FullNativePath, ResolvesInTheTextAlone)
{
    const std::string cwd = dir_.root();
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"name.txt", cwd + "/name.txt"},
        {"C:name.txt", cwd + "/name.txt"},
        {"C:", cwd},
        {".", cwd},
        {"sub\\..\\other\\.\\x", cwd + "/other/x"},  // "sub" need not exist
        {"C:\\a\\b\\..\\..\\..\\c", "/c"},           // ".." stops at the root
        {"/a//b/./c/", "/a/b/c/"},                   // a trailing separator stays
        {"/", "/"},
        {"C:\\", "/"},
        {"/a/..", "/"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(fullNativePath(c.text, out)) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST_F(FullNativePath, EmptyTextFails)
{
    std::string out = "kept";
    EXPECT_FALSE(fullNativePath("", out));
    EXPECT_EQ(lastError(), ERROR_INVALID_NAME);
}

TEST(NativePath, DirectoryAndName)
{
    const struct {
        const char* path;
        const char* directory;
        const char* name;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"}, {"/c.txt", "/", "c.txt"}, {"/", "/", ""},
        {"rel/x", "rel", "x"},           {"x", "", "x"},           {"/a/b/", "/a/b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(nameOf(c.path), c.name) << c.path;
    }
}
