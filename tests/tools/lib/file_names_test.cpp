/*
 * Takes file names apart and puts them together from text alone, without touching the disk. Names
 * may use Windows or Unix separators, and the results use forward slashes. The tests work mostly
 * from tables of inputs and expected texts, so a new edge case is one more row.
 */
#include "tools/lib/file_names.h"

#include <gtest/gtest.h>

#include <string>

using tools::FileNameParts;

namespace {

// The bars keep empty parts visible, so ".cfg" shows as an extension without a base and not as a
// base.
std::string show(const FileNameParts& p)
{
    return "[" + p.device + "|" + p.directory + "|" + p.base + "|" + p.extension + "]";
}

}  // namespace

TEST(ParseFileName, SplitsIntoDriveDirectoryBaseAndExtension)
{
    // The directory keeps its last separator and the extension loses its point. Only the last
    // point of the last component splits, so "x.tar.gz" has the base "x.tar". A version such as
    // ";3" is dropped.
    struct Case {
        const char* path;
        const char* parts;
    } cases[] = {
        {"c:\\dir\\sub\\name.ext;3", "[c|/dir/sub/|name|ext]"},
        {"name", "[||name|]"},
        {"dir\\sub\\", "[|dir/sub/||]"},
        {".cfg", "[|||cfg]"},
        {"a.b\\c", "[|a.b/|c|]"},
        {"/usr/lib/x.tar.gz", "[|/usr/lib/|x.tar|gz]"},
        {"d:rel/y.o", "[d|rel/|y|o]"},
        {"dir[1]/a]b.txt", "[|dir[1]/|a]b|txt]"},  // brackets are ordinary on Linux
        {"ab:c.o", "[||ab:c|o]"},                  // only a single letter is a drive
        {"", "[|||]"},
        {";1", "[|||]"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(tools::parseFileName(c.path)), c.parts) << c.path;
}

TEST(BuildFileName, JoinsOnlyThePartsThatArePresent)
{
    // The device never reaches the result. A separator is added only between a directory and a
    // base, and a point only after a base: without one, "d\" and "y" give "dy", and "dir/" alone
    // loses its slash.
    struct Case {
        const char *device, *directory, *base, *extension, *path;
    } cases[] = {
        {"c", "\\", "x", "", "/x"}, {"", "d\\", "x", "y", "d/x.y"},
        {"", "d\\", "", "y", "dy"}, {"", "/a/b", "x", "", "/a/b/x"},
        {"", "", "x", "y", "x.y"},  {"", "dir/", "", "", "dir"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::buildFileName(c.device, c.directory, c.base, c.extension), c.path)
            << c.directory << "," << c.base << "," << c.extension;
    }
}

TEST(NativePath, TurnsBackslashesAndDropsTheDrive)
{
    EXPECT_EQ(tools::nativePath("C:\\tmp\\x.a"), "/tmp/x.a");
    EXPECT_EQ(tools::nativePath("c:rel\\x"), "rel/x");
    EXPECT_EQ(tools::nativePath("plain/x"), "plain/x");
}

TEST(JoinTexts, SeparatesNonEmptyTextsAndStopsAtTheFirstMissingOne)
{
    EXPECT_EQ(tools::joinTexts(nullptr, {"a", "b", "", "c"}), "a;b;c");
    EXPECT_EQ(tools::joinTexts(", ", {"x", "y", nullptr, "z"}), "x, y");
    // An empty text in the middle is skipped, but an empty first one still leaves its separator in
    // front. A null separator means ";".
    EXPECT_EQ(tools::joinTexts(nullptr, {"", "b"}), ";b");
}

TEST(FileExtension, FindsTheLastPointOfTheLastComponent)
{
    const char* names[][2] = {{"a/b.c", ".c"}, {"a.b/c", ""}, {"x.y.z", ".z"}, {"d:x", ""}, {"a\\b.c\\d", ""}};
    for (auto& n : names) EXPECT_STREQ(tools::fileExtension(n[0]), n[1]) << n[0];
    EXPECT_EQ(tools::setDefaultExtension("lib", nullptr, ".a"), "lib.a");
    EXPECT_EQ(tools::setDefaultExtension("lib.x", nullptr, ".a"), "lib.x");
    // Without a name the default name is used and its extension replaced; a name that is given
    // keeps an extension it already has.
    EXPECT_EQ(tools::setDefaultExtension(nullptr, "prog.exe", ".rsc"), "prog.rsc");
    EXPECT_EQ(tools::setDefaultExtension(nullptr, "dir.d/prog", ".rsc"), "dir.d/prog.rsc");
}

TEST(AbbreviatePath, DropsLeadingDirectoriesAndLowersTheCase)
{
    std::string path = "\\Alpha\\Beta\\Gamma\\Delta\\Epsilon\\Zeta\\Eta\\Theta\\Iota\\Name.EXT";
    ASSERT_EQ(path.size(), 60u);
    // The result has 17 characters. One more directory, "/theta", would make 23 and exceed the 20
    // allowed.
    std::string shortened = tools::abbreviatePath(path, 20);
    EXPECT_EQ(shortened, ".../iota/name.ext");
    EXPECT_LE(shortened.size() - 3, 17u);
    EXPECT_EQ(tools::abbreviatePath("/Short/Path", 40), "/short/path");
    EXPECT_EQ(tools::abbreviatePath("NoSeparatorsAtAllButLong", 5), "noseparatorsatallbutlong");
}

TEST(SmallNameHelpers, WildcardAndSeparators)
{
    char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
    tools::wildcardName(buffer, sizeof buffer);
    // The comparison needs the explicit length 5, because a plain C string would end at the first
    // zero and not show that the rest was cleared.
    EXPECT_EQ(std::string(buffer, 5), std::string("*\0\0\0\0", 5));
    char c = 'x';
    tools::setPathListSeparator(&c);
    EXPECT_TRUE(tools::isPathListSeparator(&c));
    tools::setDirSeparator(&c);
    EXPECT_EQ(c, '/');
    EXPECT_TRUE(tools::isDirSeparator("\\"));
    EXPECT_FALSE(tools::isDirSeparator(nullptr));
    tools::setDirSeparator(nullptr);
}
