/*
 * Runs the temporary-file helpers against a real directory and judges them by what the directory
 * holds afterwards: the number of entries, the file contents and the mode bits. The replacement
 * tests turn on one order of calls: create() on the target, bytes through stream(), then commit()
 * or destruction without it. Where the object sits in an inner block, its destructor has run
 * before the directory is counted again.
 */
#include "tools/lib/temp_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::size_t entries(const fs::path& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    // A file that cannot be examined gives 0, a mode no test here expects, so a missing file fails
    // the comparison.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void writeAll(std::FILE* f, const std::string& bytes)
{
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
}

}  // namespace

TEST(CreateTempFile, GivesAnUnnamedReadWriteFileInTheTemporaryDirectory)
{
    tools_test::TempDir dir;
    const char* before = std::getenv("TMPDIR");
    std::string saved = before ? before : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::FILE* f = tools::createTempFile();
    // The variable is put back before the first assertion: a failed ASSERT_NE returns from the
    // test and would leave TMPDIR naming a removed directory.
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(entries(dir.path()), 0u);  // already unlinked: nothing to clean up, nothing to hijack
    writeAll(f, "scratch");
    std::rewind(f);
    // Seven bytes are read into eight zeroed ones, so the text ends in a NUL for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, 7, f), 7u);
    EXPECT_STREQ(buffer, "scratch");
    std::fclose(f);
}

TEST(ReplacementFile, ReplacesOnlyOnCommitAndKeepsTheMode)
{
    tools_test::TempDir dir;
    std::string real = dir.write("lib.a", "old contents");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    {
        tools::ReplacementFile file;
        ASSERT_TRUE(file.create(real));
        writeAll(file.stream(), "new");
        EXPECT_EQ(tools_test::readWholeFile(real), "old contents");
        EXPECT_EQ(entries(dir.path()), 2u);  // the temporary file lies beside the real one
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(tools_test::readWholeFile(real), "new");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacementFile, AnAbandonedRewriteLeavesTheFileAsItWas)
{
    tools_test::TempDir dir;
    std::string real = dir.write("lib.a", "old contents");
    {
        tools::ReplacementFile file;
        ASSERT_TRUE(file.create(real));
        writeAll(file.stream(), "half");
    }
    EXPECT_EQ(tools_test::readWholeFile(real), "old contents");
    EXPECT_EQ(entries(dir.path()), 1u);

    tools::ReplacementFile file;
    // The parent directory does not exist, so create() fails, and commit() must then report
    // failure too.
    EXPECT_FALSE(file.create(dir.file("no/such/dir/lib.a")));
    EXPECT_FALSE(file.commit());
}

TEST(ReplacementFile, FollowsSymbolicLinksToTheRealFile)
{
    tools_test::TempDir dir;
    fs::create_directories(dir.path() / "real");
    std::string real = dir.write("real/lib.a", "old");
    std::string link = dir.file("link.a");
    // The link's text is relative, so it has to be resolved against the directory of the link.
    ASSERT_EQ(symlink("real/lib.a", link.c_str()), 0);
    EXPECT_EQ(tools::followSymbolicLinks(link), dir.file("real/lib.a"));
    tools::ReplacementFile file;
    ASSERT_TRUE(file.create(link));
    EXPECT_EQ(file.target(), dir.file("real/lib.a"));
    writeAll(file.stream(), "new");
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(tools_test::readWholeFile(link), "new");
    EXPECT_EQ(entries(dir.path() / "real"), 1u);
}

TEST(ReplacementFile, ANewFileGetsTheModeCreationWouldGive)
{
    tools_test::TempDir dir;
    // With this mask an ordinary creation gives 0666 & ~027 = 0640, the mode expected below.
    mode_t old = umask(027);
    tools::ReplacementFile file;
    ASSERT_TRUE(file.create(dir.file("fresh.a")));
    writeAll(file.stream(), "x");
    ASSERT_TRUE(file.commit());
    umask(old);
    EXPECT_EQ(modeOf(dir.file("fresh.a")), 0640u);
}
