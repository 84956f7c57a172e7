/*
 * Runs the file system routines of the script runtime against real files in a scratch directory
 * and checks the error numbers, results and changes on disk. Arguments are built by helpers such
 * as stringArg and intArg, then passed with a routine number to textOf, statement, callFunction or
 * callSlots. FileSystemBuiltins makes the scratch directory the current one, so relative and
 * absolute paths reach the same files, and DirectorySearches adds a fixed set of entries for the
 * listing tests. A dir$ search is state kept in the services record: a call with a pattern opens
 * it, calls without arguments continue it, so the order of calls matters there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script/pcode/module_format.h"
#include "script/runtime/date_serial.h"
#include "system_fixture.h"
#include "tests/platform/scratch_dir.h"

namespace {

using testing_support::exists;
using testing_support::modeOf;
using testing_support::ScratchDir;
using testing_support::SystemFixture;

// Routine numbers, passed as the first argument of the calling helpers.
constexpr unsigned CURDIR = 48, CHDIR = 55, CHDRIVE = 56, FILE_EXISTS = 58, HOME_DIR = 61, DIR = 66, MKDIR = 71,
                   DISK_DRIVES = 74, FILE_PARSE = 78, FILE_LIST = 83, FILE_DIRS = 84, KILL = 98, RMDIR = 99, NAME = 114,
                   DISK_FREE = 130, FILE_DATE_TIME = 279, FILE_LEN = 280, GET_ATTR = 281, SET_ATTR = 282;

// A scratch directory that is the current directory while the test runs.
class FileSystemBuiltins : public SystemFixture {
protected:
    // Members are initialized before the body runs, so previous_ still reads the directory from
    // before the test, and dir already has a root to move to.
    FileSystemBuiltins() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir.root()); }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // scratch directory by the time dir goes.
    ~FileSystemBuiltins() override { std::filesystem::current_path(previous_); }

    // The names dir$ gives for the pattern and attributes, up to its empty
    // result.
    std::vector<std::string> dirNames(std::initializer_list<std::uint16_t> args)
    {
        std::vector<std::string> names;
        // Only this call carries the pattern. Its error is checked here because a failed search
        // would otherwise look like one without matches.
        TextOutcome first = textOf(DIR, args);
        EXPECT_EQ(first.error, 0u);
        // An empty argument list asks for the next match. The empty name that ends the loop also
        // closes the search, so one more call would give error 5.
        for (std::string name = first.text; !name.empty(); name = textOf(DIR, {}).text) names.push_back(name);
        return names;
    }

    ScratchDir dir;

private:
    std::filesystem::path previous_;
};

// A directory of a few files: plain, upper-case, another extension, hidden,
// read-only, and a subdirectory with one file.
class DirectorySearches : public FileSystemBuiltins {
protected:
    // The base constructor has already changed directory, so these entries are also in reach of
    // relative patterns such as "*.TXT".
    DirectorySearches()
    {
        dir.write("a.txt", "12345");
        dir.write("B.TXT");
        dir.write("c.dat");
        dir.write(".hidden.txt");
        dir.write("ro.txt", "", 0444);
        dir.mkdir("sub");
        // The one name found nowhere else, so a result shows whether sub itself or its contents
        // were listed.
        dir.write("sub/inner.txt");
    }
};

using Names = std::vector<std::string>;

TEST_F(DirectorySearches, DirIteratesTheMatchesInOrder)
{
    // The order ignores case: by byte values B.TXT would come before a.txt. The pattern ignores
    // case too, and .hidden.txt is left out because the default attributes lack the hidden bit.
    EXPECT_EQ(dirNames({stringArg(dir.path("*.txt"))}), (Names{"a.txt", "B.TXT", "ro.txt"}));
    // After the last match the search is closed.
    EXPECT_EQ(textOf(DIR, {}).error, 5u);
    // Blanks around the pattern are dropped, and a pattern without a directory searches the
    // current one.
    EXPECT_EQ(dirNames({stringArg("  *.TXT  ")}), (Names{"a.txt", "B.TXT", "ro.txt"}));
    // substr(1) takes off the leading slash, whose place "c:\" takes: drive C stands for the root
    // and backslashes separate like slashes.
    EXPECT_EQ(dirNames({stringArg("c:\\" + dir.root().substr(1) + "\\sub\\*")}), (Names{"inner.txt"}));
}

// The bits are 1 read-only, 2 hidden, 16 directory and 32 archive. An entry is listed when it has
// no bit outside the given attributes. ro.txt has 32 + 1 = 33, so 33 and 97 list it and 34 does
// not; .hidden.txt has 32 + 2 = 34, so 18 leaves it out for its archive bit.
TEST_F(DirectorySearches, DirAttributesIncludeAndTheRestExclude)
{
    struct Case {
        std::int16_t attributes;
        Names names;
    } cases[] = {
        {16, {"sub"}},                                     // directories that are nothing else
        {18, {".", "..", "sub"}},                          // hidden or directory, without archive
        {34, {".hidden.txt", "a.txt", "B.TXT", "c.dat"}},  // hidden or archive, not read-only
        {33, {"a.txt", "B.TXT", "c.dat", "ro.txt"}},       // read-only or archive
        {97, {"a.txt", "B.TXT", "c.dat", "ro.txt"}},       // the default
        {1, {}},                                           // every file carries the archive bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(dirNames({stringArg(dir.path("*")), intArg(c.attributes)}), c.names) << c.attributes;
    // Leaving the attributes out must give the same names as 97 in the table.
    EXPECT_EQ(dirNames({stringArg(dir.path("*"))}), (Names{"a.txt", "B.TXT", "c.dat", "ro.txt"}));
}

TEST_F(DirectorySearches, DirOfADirectoryMeansEverythingInIt)
{
    // A path that ends in a separator of either kind, or in "/.", is searched as if "*" followed.
    EXPECT_EQ(dirNames({stringArg(dir.path("sub/"))}), (Names{"inner.txt"}));
    EXPECT_EQ(dirNames({stringArg(dir.path("sub\\"))}), (Names{"inner.txt"}));
    EXPECT_EQ(dirNames({stringArg(dir.path("sub/."))}), (Names{"inner.txt"}));
    EXPECT_EQ(dirNames({stringArg("sub/")}), (Names{"inner.txt"}));
}

TEST_F(DirectorySearches, DirFailuresAndEmptyResults)
{
    EXPECT_EQ(textOf(DIR, {}).error, 5u);  // no search yet
    // A pattern without matches is a success with empty text, but it leaves no search open, so the
    // next continuation fails. A missing directory is an error of its own, 76.
    TextOutcome none = textOf(DIR, {stringArg(dir.path("*.none"))});
    EXPECT_EQ(none.error, 0u);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(textOf(DIR, {}).error, 5u);
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("missing/*"))}).error, 76u);
    // The explicit length 7 keeps the NUL and the x after it in the string; without it the
    // constructor would stop at "*.txt" and test nothing.
    EXPECT_EQ(textOf(DIR, {stringArg(std::string("*.txt\0x", 7))}).error, 64u);
}

TEST_F(DirectorySearches, NewSearchOrClosedServicesEndTheOpenOne)
{
    // B.TXT and ro.txt are still to come when the second search starts. The empty text after c.dat
    // shows that the first search was replaced, not set aside to be resumed.
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("*.txt"))}).text, "a.txt");
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("*.dat"))}).text, "c.dat");
    EXPECT_EQ(textOf(DIR, {}).text, "");

    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("*.txt"))}).text, "a.txt");
    ASSERT_NE(services->system.dirSearch, nullptr);
    // Closing resets dirSearch to null, which is why the continuation gives 5 as if no search had
    // begun. The record stays usable: the next search opens normally.
    runtime::closeScriptServices(services);
    EXPECT_EQ(services->system.dirSearch, nullptr);
    EXPECT_EQ(textOf(DIR, {}).error, 5u);

    // A failed new search leaves none open either.
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("*.txt"))}).text, "a.txt");
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("missing/*"))}).error, 76u);
    EXPECT_EQ(textOf(DIR, {}).error, 5u);

    // One left open goes with the record.
    EXPECT_EQ(textOf(DIR, {stringArg(dir.path("*.txt"))}).text, "a.txt");
}

TEST_F(DirectorySearches, FileListFillsTheArrayFromItsLowerBound)
{
    // One dimension, lower bound 1, two elements. Three files match, so the listing has to resize
    // the array: the lower bound stays and the upper becomes 1 + 3 - 1 = 3.
    std::uint16_t array = stringArray(1, 1, 2);
    std::uint16_t variable = handleArg(array);
    std::uint16_t pattern = stringArg(dir.path("*.txt"));
    ASSERT_EQ(statement(FILE_LIST, {variable, pattern}), 0u);
    ArrayContents c = contents(array);
    EXPECT_EQ(c.dimensions, 1);
    EXPECT_EQ(c.lower, 1);
    EXPECT_EQ(c.upper, 3);
    EXPECT_EQ(c.elements, (Names{"a.txt", "B.TXT", "ro.txt"}));

    // A listing frees the strings of the one before.
    std::vector<std::uint16_t> before;
    // The element handles follow the array header, two bytes each. They are copied out now because
    // the next listing replaces them.
    unsigned char* p = runtime::blockHeapLock(heap, array);
    for (int i = 0; i < 3; ++i) before.push_back(platform::get16(p + pcode::arrayHeaderSize(1) + 2 * i));
    runtime::blockHeapUnlock(heap, array);
    // A pattern without matches makes no new strings, which could otherwise take over a freed
    // handle and make it look live.
    std::uint16_t nothing = stringArg(dir.path("*.none"));
    ASSERT_EQ(statement(FILE_LIST, {variable, nothing}), 0u);
    for (std::uint16_t h : before) EXPECT_FALSE(runtime::blockHeapIsLive(heap, h));

    // Nothing found, not even the directory: no dimensions, no error.
    EXPECT_EQ(contents(array).dimensions, 0);
    // Unlike dir$, which gives 76 for the same pattern, the list routine takes a missing directory
    // as an empty result.
    ASSERT_EQ(statement(FILE_LIST, {variable, stringArg(dir.path("missing/*"))}), 0u);
    EXPECT_EQ(contents(array).dimensions, 0);

    // Without dimensions the list starts at 0; the pattern defaults to all.
    ASSERT_EQ(statement(FILE_LIST, {variable}), 0u);
    // The earlier lower bound of 1 went with the dimensions. With no masks given, hidden files are
    // left out.
    c = contents(array);
    EXPECT_EQ(c.lower, 0);
    EXPECT_EQ(c.elements, (Names{"a.txt", "B.TXT", "c.dat", "ro.txt"}));
}

// The first mask includes and the second excludes: an entry is listed when it shares a bit with
// the first and none with the second. This differs from dir$, where a bit outside the attributes
// rules an entry out: .hidden.txt (34) passes an include mask of 2 here, though it also has the
// archive bit. Giving the first mask alone also lifts the default exclusion of hidden files.
TEST_F(DirectorySearches, FileListMasks)
{
    struct Case {
        std::vector<std::int16_t> masks;
        Names names;
    } cases[] = {
        {{0}, {".hidden.txt", "a.txt", "B.TXT", "c.dat", "ro.txt"}},      // 0 is the default include
        {{2}, {".", "..", ".hidden.txt"}},                                // no exclude given: none
        {{16}, {".", "..", "sub"}},                                       //
        {{32, 1}, {".hidden.txt", "a.txt", "B.TXT", "c.dat"}},            // archive, not read-only
        {{97, 0}, {".hidden.txt", "a.txt", "B.TXT", "c.dat", "ro.txt"}},  // hidden files too
    };
    std::uint16_t array = stringArray(0, 0, 0);
    std::uint16_t variable = handleArg(array);
    for (const Case& c : cases) {
        // The number of masks varies by row, so the arguments are gathered in a vector and
        // callSlots is told how many there are. The array is reused, since each listing replaces
        // the one before.
        std::vector<std::uint16_t> args{variable, stringArg(dir.path("*"))};
        for (std::int16_t m : c.masks) args.push_back(intArg(m));
        ASSERT_EQ(callSlots(FILE_LIST, args, static_cast<int>(args.size())), 0u);
        EXPECT_EQ(contents(array).elements, c.names) << c.masks[0];
    }
}

TEST_F(DirectorySearches, FileDirsListsDirectoriesButNotDotNames)
{
    // A directory with a leading dot is left out just as "." and ".." are, so sub remains the
    // single result.
    dir.mkdir(".config");
    std::uint16_t array = stringArray(0, 0, 0);
    std::uint16_t variable = handleArg(array);
    ASSERT_EQ(statement(FILE_DIRS, {variable, stringArg(dir.path("*"))}), 0u);
    EXPECT_EQ(contents(array).elements, (Names{"sub"}));
    ASSERT_EQ(statement(FILE_DIRS, {variable}), 0u);
    EXPECT_EQ(contents(array).elements, (Names{"sub"}));
}

TEST_F(DirectorySearches, ListsNeedADynamicArrayOfOneDimension)
{
    // A variable that holds no array gives 9 in all three list routines.
    EXPECT_EQ(statement(FILE_LIST, {handleArg(0)}), 9u);
    EXPECT_EQ(statement(FILE_DIRS, {handleArg(0)}), 9u);
    EXPECT_EQ(statement(DISK_DRIVES, {handleArg(0)}), 9u);
    // Elements 0 to 2. A fixed array cannot be resized, so the call fails with 825 and must leave
    // the bounds alone; likewise the two-dimensional array below keeps its dimensions after 801.
    std::uint16_t fixed = stringArray(1, 0, 3, pcode::ARRAY_FIXED);
    EXPECT_EQ(statement(FILE_LIST, {handleArg(fixed)}), 825u);
    EXPECT_EQ(contents(fixed).upper, 2);
    std::uint16_t square = stringArray(2, 0, 3);
    EXPECT_EQ(statement(FILE_DIRS, {handleArg(square)}), 801u);
    EXPECT_EQ(contents(square).dimensions, 2);
}

TEST_F(FileSystemBuiltins, DiskDrivesListsTheOneDrive)
{
    // A lower bound of 5 shows that the drive name goes to the array's own first element, not to
    // index 0 or 1.
    std::uint16_t array = stringArray(1, 5, 1);
    ASSERT_EQ(statement(DISK_DRIVES, {handleArg(array)}), 0u);
    ArrayContents c = contents(array);
    EXPECT_EQ(c.lower, 5);
    EXPECT_EQ(c.elements, (Names{"C"}));
}

TEST_F(FileSystemBuiltins, CurrentDirectoryAndDrive)
{
    // No drive, drive C in either case and an empty drive name all mean the one current directory.
    EXPECT_EQ(textOf(CURDIR, {}).text, dir.root());
    EXPECT_EQ(textOf(CURDIR, {stringArg("c")}).text, dir.root());
    EXPECT_EQ(textOf(CURDIR, {stringArg("")}).text, dir.root());

    dir.mkdir("down");
    ASSERT_EQ(statement(CHDIR, {stringArg("down")}), 0u);
    EXPECT_EQ(textOf(CURDIR, {}).text, dir.path("down"));
    // Starting in down, this goes up to the root, into down and up again, so it ends at the
    // scratch root. The next line asks the process itself, not CURDIR.
    ASSERT_EQ(statement(CHDIR, {stringArg("..\\down\\..")}), 0u);
    EXPECT_EQ(std::filesystem::current_path().string(), dir.root());
    ASSERT_EQ(statement(CHDIR, {stringArg("c:\\")}), 0u);
    EXPECT_EQ(textOf(CURDIR, {stringArg("C")}).text, "/");

    // The error tells how much of the path is there: 53 when just the last part is missing, 76
    // when its parent is missing too.
    EXPECT_EQ(statement(CHDIR, {stringArg(dir.path("missing"))}), 53u);
    EXPECT_EQ(statement(CHDIR, {stringArg(dir.path("missing/deeper"))}), 76u);
    EXPECT_EQ(statement(CHDRIVE, {stringArg("c")}), 0u);
    // CURDIR takes an empty drive name, but CHDRIVE refuses it like a name that is no letter.
    EXPECT_EQ(statement(CHDRIVE, {stringArg("")}), 68u);
    EXPECT_EQ(statement(CHDRIVE, {stringArg("1")}), 68u);
}

TEST_F(FileSystemBuiltins, MakeAndRemoveDirectories)
{
    ASSERT_EQ(statement(MKDIR, {stringArg("made")}), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("made")));
    EXPECT_EQ(statement(MKDIR, {stringArg("made")}), 70u);
    EXPECT_EQ(statement(MKDIR, {stringArg("missing/made")}), 76u);
    // The whole string is refused with 64. Were it cut at the NUL, a directory x would appear,
    // which the next line rules out.
    EXPECT_EQ(statement(MKDIR, {stringArg(std::string("x\0y", 3))}), 64u);
    EXPECT_FALSE(exists(dir.path("x")));

    dir.write("made/file");
    // A directory that still holds a file is not removed; the error is 70, the same as for making
    // one that exists.
    EXPECT_EQ(statement(RMDIR, {stringArg("made")}), 70u);
    std::filesystem::remove(dir.path("made/file"));
    ASSERT_EQ(statement(RMDIR, {stringArg(dir.path("made"))}), 0u);
    EXPECT_FALSE(exists(dir.path("made")));
    EXPECT_EQ(statement(RMDIR, {stringArg("missing/made")}), 76u);
}

// POSIX lets a read-only file be unlinked if its directory is writable, so the refusal has to come
// from the routine's own look at the mode. Error 70 does not mean that nothing happened: the
// writable matches are gone all the same.
TEST_F(FileSystemBuiltins, KillDeletesMatchingFilesButNotReadOnlyOnes)
{
    dir.write("one.tmp");
    dir.write("two.tmp");
    dir.write("keep.tmp", "", 0444);
    dir.write("other.dat");
    EXPECT_EQ(statement(KILL, {stringArg("*.tmp")}), 70u);
    EXPECT_FALSE(exists(dir.path("one.tmp")));
    EXPECT_FALSE(exists(dir.path("two.tmp")));
    EXPECT_TRUE(exists(dir.path("keep.tmp")));
    EXPECT_TRUE(exists(dir.path("other.dat")));

    ASSERT_EQ(statement(KILL, {stringArg(dir.path("other.dat"))}), 0u);
    EXPECT_FALSE(exists(dir.path("other.dat")));
    EXPECT_EQ(statement(KILL, {stringArg("*.none")}), 53u);
    EXPECT_EQ(statement(KILL, {stringArg("missing/*")}), 76u);
    // A NUL would otherwise cut the pattern down to the read-only file.
    EXPECT_EQ(statement(KILL, {stringArg(std::string("keep.tmp\0.bak", 13))}), 64u);
}

// A plain POSIX rename silently replaces an existing target, so the test reads the contents of
// taken.txt back as well as checking for error 70.
TEST_F(FileSystemBuiltins, NameRenamesButNeverReplaces)
{
    dir.write("old.txt", "old");
    dir.write("taken.txt", "taken");
    ASSERT_EQ(statement(NAME, {stringArg("old.txt"), stringArg("new.txt")}), 0u);
    EXPECT_FALSE(exists(dir.path("old.txt")));
    EXPECT_EQ(testing_support::readFile(dir.path("new.txt")), "old");
    EXPECT_EQ(statement(NAME, {stringArg("new.txt"), stringArg("taken.txt")}), 70u);
    EXPECT_EQ(testing_support::readFile(dir.path("taken.txt")), "taken");
    EXPECT_EQ(statement(NAME, {stringArg("gone.txt"), stringArg("other.txt")}), 53u);
}

TEST_F(FileSystemBuiltins, WhatAnEntryTells)
{
    dir.write("five.bin", "12345");
    dir.write(".dot", "1", 0444);
    dir.mkdir("folder");
    // The calls below share this one result slot, so each value must be read before the next call
    // writes over it.
    std::uint16_t r = result();

    // exists is -1 for true. lengthError is also the error expected from FILE_DATE_TIME, and
    // attributes of -1 mean that GET_ATTR fails with it too. A folder has attributes but no length
    // or date, and does not count as an existing file. The name .dot gives 1 + 2 + 32 = 35:
    // read-only, hidden and archive.
    struct Case {
        const char* path;
        std::int16_t exists;
        unsigned lengthError;
        std::int32_t length;
        std::int16_t attributes;
    } cases[] = {
        {"five.bin", -1, 0, 5, 32}, {"f*.bin", -1, 0, 5, 32},  {".dot", -1, 0, 1, 35},
        {"folder", 0, 53, 0, 16},   {"missing", 0, 53, 0, -1}, {"nowhere/x", 0, 76, 0, -1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(callFunction(FILE_EXISTS, r, {stringArg(c.path)}), 0u) << c.path;
        EXPECT_EQ(intAt(r), c.exists) << c.path;
        EXPECT_EQ(callFunction(FILE_LEN, r, {stringArg(c.path)}), c.lengthError) << c.path;
        if (!c.lengthError) {
            EXPECT_EQ(longAt(r), c.length) << c.path;
        }
        EXPECT_EQ(callFunction(FILE_DATE_TIME, r, {stringArg(c.path)}), c.lengthError) << c.path;
        unsigned attrError = callFunction(GET_ATTR, r, {stringArg(c.path)});
        if (c.attributes >= 0) {
            EXPECT_EQ(attrError, 0u) << c.path;
            EXPECT_EQ(intAt(r), c.attributes) << c.path;
        } else {
            EXPECT_EQ(attrError, c.lengthError) << c.path;
        }
    }
}

TEST_F(FileSystemBuiltins, FileDateTimeIsTheLastWriteAsADateSerial)
{
    const std::string file = dir.write("dated.txt");
    // Months count from 0, so 1 is February. A tm_isdst of -1 lets mktime work out daylight saving
    // for that date, so the hour stays 4 in the local time zone.
    struct tm local {};
    local.tm_year = 2001 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    local.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(FILE_DATE_TIME, r, {stringArg("dated.txt")}), 0u);
    // February 3, 2001 is day 36925.
    EXPECT_NEAR(doubleAt(r), 36925 + (4 * 3600 + 5 * 60 + 6) * runtime::DAYS_PER_SECOND, 1e-9);
}

TEST_F(FileSystemBuiltins, SetAttrMakesFilesReadOnlyAndWritable)
{
    // Read-only takes the write permission away and leaves the read bits, 0644 to 0444, and
    // GET_ATTR then reports 32 + 1 = 33. Attributes of 0 give write permission back to the owner
    // alone.
    const std::string file = dir.write("f.txt", "", 0644);
    ASSERT_EQ(statement(SET_ATTR, {stringArg("f.txt"), intArg(1)}), 0u);
    EXPECT_EQ(modeOf(file), 0444u);
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(GET_ATTR, r, {stringArg("f.txt")}), 0u);
    EXPECT_EQ(intAt(r), 33);
    ASSERT_EQ(statement(SET_ATTR, {stringArg(file), intArg(0)}), 0u);
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(statement(SET_ATTR, {stringArg("missing"), intArg(1)}), 53u);
}

TEST_F(FileSystemBuiltins, DiskFreeOfTheCurrentOrANamedDirectory)
{
    std::uint16_t r = result();
    ASSERT_EQ(callFunction(DISK_FREE, r, {}), 0u);
    // The real figure depends on the machine, so the test can ask no more than that the Long has
    // not turned negative.
    EXPECT_GE(longAt(r), 0);
    ASSERT_EQ(callFunction(DISK_FREE, r, {stringArg(dir.root())}), 0u);
    EXPECT_GE(longAt(r), 0);
    EXPECT_EQ(callFunction(DISK_FREE, r, {stringArg(dir.path("missing/deeper"))}), 76u);
}

TEST_F(FileSystemBuiltins, HomeDirIsTheDirectoryOfTheLibrarysFile)
{
    // Linked into this test program, the library's file is the program.
    EXPECT_EQ(textOf(HOME_DIR, {}).text, std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST_F(FileSystemBuiltins, FileParseParts)
{
    // Part 0 is the full path, 1 is empty, 2 the directory, 3 the file name, 4 the name up to its
    // last dot and 5 what follows that dot; 9 acts like 5. So y.tar.gz splits into y.tar and gz.
    // The "." and ".." steps are resolved, and a file in the root keeps "/" as its directory.
    struct Case {
        std::string path;
        std::int16_t part;
        std::string expected;
    } cases[] = {
        {"c:\\a\\b.txt", 0, "/a/b.txt"}, {"c:\\a\\b.txt", 1, ""},  {"c:\\a\\b.txt", 2, "/a"},
        {"c:\\a\\b.txt", 3, "b.txt"},    {"c:\\a\\b.txt", 4, "b"}, {"c:\\a\\b.txt", 5, "txt"},
        {"c:\\a\\b.txt", 9, "txt"},      {"c:\\b.txt", 2, "/"},    {"  /x/y.tar.gz  ", 4, "y.tar"},
        {"/x/y.tar.gz", 5, "gz"},        {"/x/noext", 4, "noext"}, {"/x/noext", 5, ""},
        {"/x/./z/../w.c", 0, "/x/w.c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(FILE_PARSE, {stringArg(c.path), intArg(c.part)}).text, c.expected) << c.path << c.part;
    // Without a part number the full path comes back, completed from the current directory; the
    // file need not exist.
    EXPECT_EQ(textOf(FILE_PARSE, {stringArg("rel.txt")}).text, dir.path("rel.txt"));
    EXPECT_EQ(textOf(FILE_PARSE, {stringArg("")}).error, 5u);
    EXPECT_EQ(textOf(FILE_PARSE, {stringArg("   ")}).error, 5u);
    EXPECT_EQ(textOf(FILE_PARSE, {stringArg(std::string(300, 'n'))}).error, 53u);
}

}  // namespace
