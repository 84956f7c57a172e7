// The librarian run end to end on fixture archives and object modules built
// byte by byte in a temporary directory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../lib/temp_dir.h"
#include "archive_images.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace tools_test;

namespace {

// Expected at the start of standard output in failing runs as well, while messages go to standard
// error.
const std::string kBanner = "Corvalinthos Development Language Librarian 01.00.00\n";
const std::string kUsage =
    "\nUsage:      modarc command[modifiers] library-name [file] ...\n\n"
    "command     a - add, d - delete, t - table of contents\n"
    "            x - extract\n"
    "modifiers   v or c\n";

// Runs the program inside a fresh directory, so tests name files by relative paths and compare
// messages that repeat those paths exactly. The test framework builds a new fixture for each test,
// so no archive carries over from one test to the next.
class Modarc : public testing::Test {
protected:
    // The directory must exist before the first run, because TMPDIR points the program at it.
    void SetUp() override { fs::create_directory(scratch()); }

    std::string scratch() const { return dir_.file(".scratch"); }

    // The options are taken by value: the directory and TMPDIR are added to a copy, so a test can
    // pass the same options to several runs without the entries piling up.
    RunResult modarc(const std::vector<std::string>& args, RunOptions options = {}) const
    {
        options.directory = dir_.path().string();
        options.environment.emplace_back("TMPDIR", scratch());
        return runProgram(program_, args, options);
    }

    std::string put(const std::string& name, const std::string& bytes) const
    {
        // Names may contain directories, and these must exist before the file can be opened for
        // writing.
        fs::path p = dir_.path() / name;
        fs::create_directories(p.parent_path());
        return dir_.write(name, bytes);
    }
    std::string read(const std::string& name) const { return readWholeFile(dir_.file(name)); }

    // The files of the directory, the scratch directory apart: a failed or
    // finished run leaves no temporary file behind.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            if (e.path().filename() != ".scratch") names.insert(e.path().filename().string());
        }
        // Every call thus also checks that the runs so far left nothing in the scratch directory.
        EXPECT_TRUE(fs::is_empty(scratch()));
        return names;
    }

    TempDir dir_;
    std::string program_ = MODARC_PROGRAM;
};

// A small archive of three members used by several tests.
std::vector<ArchiveMember> threeMembers()
{
    // The exported names are written out by hand, not worked out from the flags, so they check the
    // librarian's choice. They fit the rule (flags & 0x38) == 0x28: 0x28 and 0x2D pass, while
    // 0x20, 0x08 and 0x38 do not.
    return {
        objectMember("a.obj", {{"alpha", EXPORTED}, {"hidden", LOCAL}, {"gamma", EXPORTED_TOO}}, {"alpha", "gamma"}),
        plainMember("notes.txt", "some notes\n"),
        objectMember("b.obj", {{"beta", EXPORTED}, {"quiet", NOT_PUBLIC}, {"both", BOTH_BITS}}, {"beta"}, "code"),
    };
}

}  // namespace

TEST_F(Modarc, CommandLineErrorsPrintTheUsageOnce)
{
    // The dash before the command is optional, and the message repeats the letter as typed,
    // without the dash. Standard error is compared whole, so a usage text printed twice would
    // fail.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, kUsage},
        {{"t"}, kUsage},
        {{"q", "lib.a"}, "Unknown switch q\n" + kUsage},
        {{"-Q", "lib.a"}, "Unknown switch Q\n" + kUsage},
        {{"-az", "lib.a"}, "Unknown modifier z\n" + kUsage},
        {{"aV", "lib.a"}, "Unknown modifier V\n" + kUsage},  // modifiers are case-sensitive
        {{"-", "lib.a"}, kUsage},
    };
    for (const Case& c : cases) {
        RunResult r = modarc(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, kBanner);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(files(), std::set<std::string>{});
}

TEST_F(Modarc, AddCreatesTheArchiveByteForByte)
{
    std::vector<ArchiveMember> members = threeMembers();
    for (const ArchiveMember& m : members) put(m.name, m.data);
    // The files on disk hold the same bytes as the members, and the arguments come in the same
    // order, so the result can be compared with the image built from them.
    RunResult r = modarc({"a", "lib.a", "a.obj", "notes.txt", "b.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "Creating archive file lib.a\n");
    EXPECT_EQ(read("lib.a"), archiveImage(members));

    r = modarc({"-Ac", "sub/quiet.a", "notes.txt"});  // the command letter in either case
    EXPECT_EQ(r.status, 1);                           // no such directory
    EXPECT_EQ(r.err, "Unable to create archive file sub/quiet.a\n");
    fs::create_directory(dir_.path() / "sub");
    // The modifier c silences the "Creating archive file" line; the failed run above shows that it
    // does not silence errors.
    r = modarc({"-ac", "sub/quiet.a", "notes.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read("sub/quiet.a"), archiveImage({members[1]}));

    r = modarc({"ac", "empty.a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("empty.a"), archiveImage({}));
    // With no members the sections are empty and only the header is left.
    EXPECT_EQ(read("empty.a").size(), 156u);
}

TEST_F(Modarc, ListShowsNamesAndUnderVerboseTheExportedSymbols)
{
    // An object whose header has no symbol table is counted but has no record,
    // so the record of the object after it carries the number 2.
    ArchiveMember bare{"bare.obj", "tnoq" + std::string(108, '\0'), {}, false, 0};
    std::vector<ArchiveMember> members = threeMembers();
    // The bare object is 4 + 108 = 112 bytes, just a header with zero offsets and sizes. It goes
    // in before b.obj and so takes object number 1.
    members.insert(members.begin() + 2, bare);
    put("lib.a", archiveImage(members));
    // The record of a.obj is 28 bytes long: its number 4, "alpha" and "gamma" 10 each, the closing
    // zero 4. The word after it is the number in the record of b.obj.
    EXPECT_EQ(word(read("lib.a"), word(read("lib.a"), HEADER_SYMBOL_TABLE_OFFSET) + 28), 2u);

    RunResult r = modarc({"t", "lib.a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "a.obj\nnotes.txt\nbare.obj\nb.obj\n");
    EXPECT_EQ(r.err, "");

    r = modarc({"-tv", "lib.a"});
    EXPECT_EQ(r.status, 0);
    // Members without a record, such as notes.txt and bare.obj, still get their "File" line, so
    // the listing has to match records to objects by number.
    EXPECT_EQ(r.out, kBanner + "01.00.00.01 \n" +
                         "File a.obj\nalpha\ngamma\nFile notes.txt\nFile bare.obj\nFile b.obj\nbeta\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Modarc, ReplacingKeepsThePositionAndFollowsTheNewData)
{
    std::vector<ArchiveMember> members = threeMembers();
    members[1].extraFlags = 0xABC00000;  // bits the librarian does not interpret
    std::vector<std::uint32_t> reserved{1, 2, 3};
    put("lib.a", archiveImage(members, reserved));
    put("a.obj", "no longer an object");
    ArchiveMember c = objectMember("c.obj", {{"charlie", EXPORTED}}, {"charlie"});
    put("c.obj", c.data);
    put("notes.txt", "new notes");

    // Two arguments replace members, and c.obj is new but given twice. Replaced members keep their
    // places, and the new one is appended once.
    RunResult r = modarc({"a", "lib.a", "a.obj", "c.obj", "notes.txt", "c.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The new a.obj is plain data, so its symbol record must go and b.obj moves from object number
    // 1 to 0. A record or flag kept from the old data would break the comparison.
    std::vector<ArchiveMember> expected{plainMember("a.obj", "no longer an object"),
                                        plainMember("notes.txt", "new notes"), members[2], c};
    // The uninterpreted flag bits of a replaced member and the header's reserved words both
    // survive the rewrite.
    expected[1].extraFlags = 0xABC00000;
    EXPECT_EQ(read("lib.a"), archiveImage(expected, reserved));
    EXPECT_EQ(modarc({"tv", "lib.a"}).out,
              kBanner + "01.00.00.01 \nFile a.obj\nFile notes.txt\nFile b.obj\nbeta\nFile c.obj\ncharlie\n");
}

TEST_F(Modarc, NamesComeFromBaseAndExtensionAndDifferByCase)
{
    // The full path is 301 + 1 + 204 = 506 bytes, but only the last 204 are stored as the name.
    // Each component stays below the usual limit of 255 bytes for a file name.
    std::string longDirectory = std::string(150, 'd') + "/" + std::string(150, 'e');
    std::string longName = std::string(200, 'n') + ".obj";
    put(longDirectory + "/" + longName, "long");
    put("dir/A.OBJ", "upper");
    put("a.obj;2", "lower");
    put("Makefile", "no extension");
    // The backslash separates directories just as a slash does, so the first argument opens
    // dir/A.OBJ.
    RunResult r = modarc({"ac", "lib.a", "dir\\A.OBJ", "a.obj;2", "Makefile", longDirectory + "/" + longName});
    EXPECT_EQ(r.status, 0);
    // The ";2" is dropped from the stored name, and a name without an extension gains a final dot.
    // A.OBJ and a.obj stay two members because case counts.
    EXPECT_EQ(read("lib.a"), archiveImage({plainMember("A.OBJ", "upper"), plainMember("a.obj", "lower"),
                                           plainMember("Makefile.", "no extension"), plainMember(longName, "long")}));
}

TEST_F(Modarc, DeleteRewritesTheArchiveWithoutAnyTraceOfTheMember)
{
    std::vector<ArchiveMember> members = threeMembers();
    members[1].data = "SECRET-BYTES-OF-A-DELETED-MEMBER";
    put("lib.a", archiveImage(members));
    // The new archive must take over this mode; a file created under the common mask 022 would get
    // 0644 instead.
    ASSERT_EQ(chmod(dir_.file("lib.a").c_str(), 0640), 0);

    RunResult r = modarc({"d", "lib.a", "notes.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string after = read("lib.a");
    // The data of b.obj moves down over the gap, so its offset in the directory changes along with
    // the sections before it.
    EXPECT_EQ(after, archiveImage({members[0], members[2]}));
    EXPECT_EQ(after.find("SECRET"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(dir_.file("lib.a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A name that is no member is reported; the others are still deleted and
    // the run ends with status 1.
    r = modarc({"d", "lib.a", "nope.txt", "a.obj", "a.obj"});
    EXPECT_EQ(r.status, 1);
    // The first a.obj is deleted, so the second finds no member of that name and is reported like
    // an unknown one.
    EXPECT_EQ(r.err, "File nope.txt not in archive.\nFile a.obj not in archive.\n");
    EXPECT_EQ(read("lib.a"), archiveImage({members[2]}));
    EXPECT_EQ(files(), std::set<std::string>{"lib.a"});
}

TEST_F(Modarc, ADeleteThatRemovesNothingLeavesTheArchiveUntouched)
{
    std::string image = archiveImage(threeMembers());
    put("lib.a", image);
    // Deleting nothing counts as a failure even when no names are given. A.obj is not found
    // because member names are compared with case, and the missing archive must not be created by
    // the attempt.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"d", "lib.a"}, ""},
        {{"d", "lib.a", "x.obj", "A.obj"}, "File x.obj not in archive.\nFile A.obj not in archive.\n"},
        {{"d", "missing.a", "a.obj"}, "File missing.a not found or not an archive file.\n"},
    };
    for (const Case& c : cases) {
        RunResult r = modarc(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read("lib.a"), image);
    }
    EXPECT_EQ(files(), std::set<std::string>{"lib.a"});
}

TEST_F(Modarc, ExtractWritesEachMemberWhereItsArgumentSays)
{
    std::vector<ArchiveMember> members = threeMembers();
    put("lib.a", archiveImage(members));
    fs::create_directories(dir_.path() / "out/deep");
    // The last part of each argument picks the member, and the whole argument says where to write
    // it. The failures stand between good arguments to show that the run goes on after them and
    // still ends with status 1.
    RunResult r = modarc({"x", "lib.a", "out/deep/a.obj", "missing.txt", "notes.txt", "nodir/b.obj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "missing.txt is not in the archive file.\nUnable to create nodir/b.obj\n");
    EXPECT_EQ(read("out/deep/a.obj"), members[0].data);
    EXPECT_EQ(read("notes.txt"), members[1].data);
    EXPECT_EQ(read("lib.a"), archiveImage(members));
    // The directory "nodir" is not created for the member that was to go there.
    EXPECT_EQ(files(), (std::set<std::string>{"lib.a", "notes.txt", "out"}));

    // Extracting with no names succeeds, whereas a delete with no names ends with status 1.
    r = modarc({"x", "lib.a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Modarc, ExtractNeverWritesOverTheArchiveItReads)
{
    std::vector<ArchiveMember> members{plainMember("lib.a", "a member named like its archive"),
                                       plainMember("other.txt", "other")};
    std::string image = archiveImage(members);
    put("lib.a", image);
    fs::create_directory(dir_.path() / "links");
    // The link's text is relative to the "links" directory. Through it the archive is reached
    // under a second path, so comparing path strings would not be enough to recognise it.
    ASSERT_EQ(symlink("../lib.a", dir_.file("links/lib.a").c_str()), 0);
    RunResult r = modarc({"x", "lib.a", "lib.a", "links/lib.a", "other.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create lib.a\nUnable to create links/lib.a\n");
    EXPECT_EQ(read("lib.a"), image);
    // Refusing the archive as an output does not stop the members named after it.
    EXPECT_EQ(read("other.txt"), "other");
}

TEST_F(Modarc, FilesThatCannotBeOpenedAreReportedAndLeftOut)
{
    std::vector<ArchiveMember> members = threeMembers();
    put("lib.a", archiveImage(members));
    fs::create_directory(dir_.path() / "adir");
    put("new.txt", "new");
    // a.obj is a member but has no file on disk, and adir exists but is a directory. Both get the
    // same message as a missing file, and new.txt is still added.
    RunResult r = modarc({"a", "lib.a", "a.obj", "gone.txt", "adir", "new.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open a.obj\nUnable to open gone.txt\nUnable to open adir\n");
    members.push_back(plainMember("new.txt", "new"));  // a.obj keeps its old data
    EXPECT_EQ(read("lib.a"), archiveImage(members));
}

TEST_F(Modarc, ObjectHeadersThatDoNotFitTheirMemberGiveNoSymbols)
{
    std::string pointsOutside = objectModule({{"lost", EXPORTED}});
    // Word 12 of the header holds the symbol table's offset.
    setWord(pointsOutside, 12 * 4, 5000);  // the symbol table lies past the member's end
    // Only "kept" is listed: the empty name is left out although its flags export it, and "cut"
    // loses its name because entry 2, at 112 + 56 = 168, gets an offset outside the string table.
    std::string badNames = objectModule({{"kept", EXPORTED}, {"", EXPORTED}, {"cut", EXPORTED}});
    setWord(badNames, 112 + 28 * 2, 1000);  // a name offset outside the string table
    // The string table "first", "last" with their NULs is 6 + 5 = 11 bytes and is cut to 10.
    // "first" still ends inside it, while "last" has no NUL left and is dropped.
    std::string noNul = objectModule({{"first", EXPORTED}, {"last", EXPORTED}});
    noNul.pop_back();                                 // the last name loses its NUL ...
    setWord(noNul, 15 * 4, word(noNul, 15 * 4) - 1);  // ... and the string table ends before it
    put("tiny.obj", "tnoqX");                         // an object too short for a header
    put("outside.obj", pointsOutside);
    put("badnames.obj", badNames);
    put("nonul.obj", noNul);
    RunResult r = modarc({"ac", "lib.a", "tiny.obj", "outside.obj", "badnames.obj", "nonul.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The first two members are objects without a record but are still counted, so the records of
    // the other two carry the numbers 2 and 3.
    EXPECT_EQ(read("lib.a"), archiveImage({
                                 {"tiny.obj", "tnoqX", {}, false, 0},
                                 {"outside.obj", pointsOutside, {}, false, 0},
                                 {"badnames.obj", badNames, {"kept"}, true, 0},
                                 {"nonul.obj", noNul, {"first"}, true, 0},
                             }));
    EXPECT_EQ(modarc({"tv", "lib.a"}).out, kBanner + "01.00.00.01 \nFile tiny.obj\nFile outside.obj\n" +
                                               "File badnames.obj\nkept\nFile nonul.obj\nfirst\n");
}

TEST_F(Modarc, LongSymbolNamesSurviveTheRoundTrip)
{
    std::string huge(5000, 'h');
    std::vector<ObjectSymbol> symbols;
    std::vector<std::string> names;
    // These names run from 100 to 373 bytes, and one of 5000 follows. Adding has to copy them from
    // the module to the archive, and the listing has to read them back, without cutting any short.
    for (int i = 0; i < 40; ++i) {
        names.push_back(std::string(100 + i * 7, static_cast<char>('a' + i % 26)));
        symbols.push_back({names.back(), EXPORTED});
    }
    symbols.push_back({huge, EXPORTED});
    names.push_back(huge);
    ArchiveMember big = objectMember("big.obj", symbols, names);
    put("big.obj", big.data);
    ASSERT_EQ(modarc({"ac", "lib.a", "big.obj"}).status, 0);
    EXPECT_EQ(read("lib.a"), archiveImage({big}));
    std::string listing = kBanner + "01.00.00.01 \nFile big.obj\n";
    for (const std::string& n : names) listing += n + "\n";
    RunResult r = modarc({"tv", "lib.a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing);
}

TEST_F(Modarc, BadArchivesAreRejectedAndLeftAsTheyWere)
{
    const std::string good = archiveImage(threeMembers());
    // Works on a copy of the good archive, so each case made with it has one wrong word and is
    // rejected for that alone.
    auto damaged = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        setWord(bytes, offset, value);
        return bytes;
    };
    std::string noNul = good;
    noNul[word(good, HEADER_NAME_TABLE_OFFSET) + 5] = 'x';  // the NUL after "a.obj"
    std::string twice = archiveImage({plainMember("same.txt", "1"), plainMember("same.txt", "2")});
    std::string pending = damaged(entryField(good, 1, 16), 1);  // "no data" is never stored
    // The cases sit at the edges of the checks. 155 bytes is one short of a header, and 59 is no
    // multiple of the 20-byte directory entry. A directory of 60 bytes at 0xFFFFFFF0 would end at
    // 44 in 32-bit arithmetic and seem to fit. A name length of 0 leaves no room even for the NUL.
    // Offset 4 holds both version halves, the minor one in the upper 16 bits.
    struct Case {
        const char* what;
        std::string bytes;
        std::string err;
    } cases[] = {
        {"empty", "", "lib.a is not an archive file\n"},
        {"short", good.substr(0, 155), "lib.a is not an archive file\n"},
        {"magic", "tnlx" + good.substr(4), "lib.a is not an archive file\n"},
        {"version", damaged(4, 5), "lib.a has bad version number 5.0.\n"},
        {"minor version", damaged(4, 4 | (1u << 16)), "lib.a has bad version number 4.1.\n"},
        {"name table size", damaged(HEADER_NAME_TABLE_SIZE, 0x7FFFFFFF), "lib.a is not an archive file\n"},
        {"directory offset", damaged(HEADER_DIRECTORY_OFFSET, 0xFFFFFFF0), "lib.a is not an archive file\n"},
        {"directory size", damaged(HEADER_DIRECTORY_SIZE, 59), "lib.a is not an archive file\n"},
        {"symbol table size", damaged(HEADER_SYMBOL_TABLE_SIZE, 0x10000000), "lib.a is not an archive file\n"},
        {"data base", damaged(HEADER_DATA_BASE, 0xFFFFFFFF), "lib.a is not an archive file\n"},
        {"name offset", damaged(entryField(good, 1, 8), 4000), "lib.a is not an archive file\n"},
        {"name length", damaged(entryField(good, 2, 12), 0), "lib.a is not an archive file\n"},
        {"name without NUL", noNul, "lib.a is not an archive file\n"},
        {"data size", damaged(entryField(good, 0, 4), 0x7FFFFFFF), "lib.a is not an archive file\n"},
        {"data offset", damaged(entryField(good, 2, 0), 0xFFFFFF00), "lib.a is not an archive file\n"},
        {"no data flag", pending, "lib.a is not an archive file\n"},
        {"a name twice", twice, "lib.a is not an archive file\n"},
    };
    put("new.txt", "new");
    for (const Case& c : cases) {
        put("lib.a", c.bytes);
        // A listing only prints names, so it accepts a repeated one; the other three commands
        // refuse the archive.
        bool listable = std::string(c.what) == "a name twice";
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"t", "lib.a"}, {"x", "lib.a", "a.obj"}, {"a", "lib.a", "new.txt"}, {"d", "lib.a", "a.obj"}}) {
            RunResult r = modarc(args);
            if (listable && args[0] == "t") {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, kBanner + "same.txt\nsame.txt\n");
                continue;
            }
            EXPECT_EQ(r.status, 1) << c.what << " " << args[0];
            EXPECT_EQ(r.err, c.err) << c.what << " " << args[0];
            // Checked after each command, since adding and deleting would otherwise have rewritten
            // the archive before the next one runs.
            EXPECT_EQ(read("lib.a"), c.bytes) << c.what << " " << args[0];
        }
    }
    EXPECT_EQ(files(), (std::set<std::string>{"lib.a", "new.txt"}));
}

TEST_F(Modarc, ACorruptSymbolTableStopsTheVerboseListing)
{
    const std::string good = archiveImage(threeMembers());
    // The table starts with the number of the first record; the length of "alpha" follows 4 bytes
    // later.
    std::size_t symbols = word(good, HEADER_SYMBOL_TABLE_OFFSET);
    std::size_t symbolsSize = word(good, HEADER_SYMBOL_TABLE_SIZE);
    auto damaged = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        setWord(bytes, offset, value);
        return bytes;
    };
    // The expected output shows how far the listing gets before it stops. A length of 4 for
    // "alpha" puts the last "a" where the NUL should be. A bad member number is noticed before the
    // first "File" line. Cutting 2 bytes leaves half of the closing zero of b.obj, so "beta" is
    // still printed.
    struct Case {
        const char* what;
        std::string bytes;
        std::string out;
    } cases[] = {
        // The first name's length runs past the table.
        {"name length", damaged(symbols + 4, 5000), "File a.obj\n"},
        {"name not ended", damaged(symbols + 4, 4), "File a.obj\n"},
        {"member number", damaged(symbols, 0x80000000), ""},
        // The table stops inside b.obj's record.
        {"cut short", damaged(HEADER_SYMBOL_TABLE_SIZE, static_cast<std::uint32_t>(symbolsSize - 2)),
         "File a.obj\nalpha\ngamma\nFile notes.txt\nFile b.obj\nbeta\n"},
    };
    for (const Case& c : cases) {
        put("lib.a", c.bytes);
        RunResult r = modarc({"tv", "lib.a"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, kBanner + "01.00.00.01 \n" + c.out) << c.what;
        EXPECT_EQ(r.err, "lib.a is not an archive file\n") << c.what;
        // The names alone do not need the symbol table, and a rewrite builds a new one.
        EXPECT_EQ(modarc({"t", "lib.a"}).status, 0) << c.what;
    }
    // Adding no files still rewrites the archive. The symbol records are made again from the
    // object modules, which turns the last damaged archive back into the good one.
    RunResult r = modarc({"a", "lib.a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("lib.a"), good);
}

TEST_F(Modarc, WritesThatFailLeaveTheArchiveIntact)
{
    std::vector<ArchiveMember> members = threeMembers();
    std::string image = archiveImage(members);
    put("lib.a", image);
    std::string big(40000, 'B');
    put("big.bin", big);
    std::vector<ArchiveMember> grown = members;
    grown.push_back(plainMember("big.bin", big));
    std::size_t dataSize = 0;
    for (const ArchiveMember& m : grown) dataSize += m.data.size();
    // Makes sure the second limit below lies between the size of the data and that of the archive.
    // The data is 442 + 40000 = 40442 bytes, the limit 40452 and the archive 40753.
    ASSERT_GT(archiveImage(grown).size(), dataSize + 10);

    // The limit applies to each file the program writes. 20000 stops the temporary file that
    // gathers the data; the larger limit lets that through and stops the archive itself, which
    // adds a header and tables.
    struct Case {
        long long limit;
        std::string err;
    } cases[] = {
        {20000, "Error writing to temporary file.\n"},                                // collecting the member data
        {static_cast<long long>(dataSize + 10), "Error writing to archive file.\n"},  // writing the new archive
    };
    for (const Case& c : cases) {
        RunOptions full;
        full.fileSizeLimit = c.limit;
        RunResult r = modarc({"a", "lib.a", "big.bin"}, full);
        EXPECT_EQ(r.status, 1) << c.limit;
        EXPECT_EQ(r.err, c.err) << c.limit;
        EXPECT_EQ(read("lib.a"), image);
        // The replacement archive is written beside the real one, so a leftover from the failed
        // run would show up here.
        EXPECT_EQ(files(), (std::set<std::string>{"big.bin", "lib.a"}));
    }
    RunOptions full;
    full.fileSizeLimit = 20000;
    RunResult r = modarc({"d", "lib.a", "a.obj"}, full);  // small enough to succeed
    EXPECT_EQ(r.status, 0);

    // An extraction that fails part-way leaves no partial file, and a device
    // the user named is not removed.
    put("lib.a", archiveImage({plainMember("out.bin", big), plainMember("full.", "x")}));
    r = modarc({"x", "lib.a", "out.bin"}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing to archive file.\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "out.bin"));
    // No size limit is set here: the device opens normally and the write to it fails.
    r = modarc({"x", "lib.a", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing to archive file.\n");
    EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(Modarc, ResponseFilesSupplyTheCommandLine)
{
    std::vector<ArchiveMember> members = threeMembers();
    put("a.obj", members[0].data);
    put("my notes.txt", members[1].data);
    put("more.rsp", "b.obj\r\n");
    put("b.obj", members[2].data);
    // Line ends, blank lines and spaces all separate arguments, quotes keep a name with a space
    // together, and a response file can name another. more.rsp ends its line with a carriage
    // return, which must not become part of "b.obj".
    put("cmd.rsp", "ac lib.a\n\na.obj \"my notes.txt\"\n@more.rsp\n");
    RunResult r = modarc({"@cmd.rsp"});
    EXPECT_EQ(r.status, 0);
    members[1].name = "my notes.txt";
    EXPECT_EQ(read("lib.a"), archiveImage(members));

    r = modarc({"t", "lib.a", "@nope.rsp"});
    EXPECT_EQ(r.status, 1);
    // The message repeats the argument with its @, and the missing file ends the run with status
    // 1.
    EXPECT_EQ(r.err, "Can't open response file -> \"@nope.rsp\"\n");
}

TEST_F(Modarc, AnArchiveReachedThroughALinkIsRewrittenAtItsTarget)
{
    fs::create_directory(dir_.path() / "real");
    std::vector<ArchiveMember> members = threeMembers();
    put("real/lib.a", archiveImage(members));
    // An unusual mode, so that finding it again after the rewrite shows it was copied from the old
    // file.
    ASSERT_EQ(chmod(dir_.file("real/lib.a").c_str(), 0604), 0);
    ASSERT_EQ(symlink("real/lib.a", dir_.file("link.a").c_str()), 0);
    put("new.txt", "new");
    RunResult r = modarc({"a", "link.a", "new.txt"});
    EXPECT_EQ(r.status, 0);
    // Renaming the new archive over the link itself would replace the link by a plain file and
    // leave the old archive behind it.
    EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.a"));
    members.push_back(plainMember("new.txt", "new"));
    EXPECT_EQ(read("real/lib.a"), archiveImage(members));
    struct stat st;
    ASSERT_EQ(stat(dir_.file("real/lib.a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // files() looks only at the top directory, so a temporary file left beside the target has to
    // be counted here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "real"), fs::directory_iterator()), 1);
}

TEST_F(Modarc, PermissionsAreThoseOfTheUser)
{
    if (!canRunUnprivileged(program_)) GTEST_SKIP() << "no unprivileged user to run as";
    // Only root can give files away. Any other user already owns everything the test creates, so
    // the modes alone decide.
    bool root = geteuid() == 0;
    std::vector<ArchiveMember> members = threeMembers();
    std::string image = archiveImage(members);
    std::string archive = put("lib.a", image);
    put("new.txt", "new");
    fs::create_directory(dir_.path() / "out");
    fs::create_directory(dir_.path() / "locked");
    // The directory is the user's, so a rewrite could replace the archive:
    // only the archive's own mode may stop it.
    if (root) {
        for (const char* p : {"", "lib.a", "new.txt", "out", ".scratch"}) {
            ASSERT_EQ(chown(dir_.file(p).c_str(), 65534, 65534), 0) << p;
        }
    }
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    // No file can be created in this directory, though it can be entered and read.
    ASSERT_EQ(chmod(dir_.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(archive.c_str(), 0444), 0);

    RunOptions user;
    user.unprivileged = true;
    // Listing and extracting only read the archive, so mode 0444 is enough for them.
    RunResult r = modarc({"t", "lib.a"}, user);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "a.obj\nnotes.txt\nb.obj\n");
    r = modarc({"x", "lib.a", "out/b.obj"}, user);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read("out/b.obj"), members[2].data);

    // Replacing a file by renaming needs write permission on the directory, not on the file, so
    // the librarian has to test the archive's own mode. Add and delete both refuse but word the
    // error differently.
    r = modarc({"a", "lib.a", "new.txt"}, user);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create archive file lib.a\n");
    r = modarc({"d", "lib.a", "a.obj"}, user);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File lib.a not found or not an archive file.\n");
    EXPECT_EQ(read("lib.a"), image);

    r = modarc({"a", "locked/new.a", "new.txt"}, user);
    EXPECT_EQ(r.status, 1);
    // The "Creating" line comes out before the attempt, so it appears even though the attempt
    // fails.
    EXPECT_EQ(r.err, "Creating archive file locked/new.a\nUnable to create archive file locked/new.a\n");

    // Without read permission even a listing fails, with the same message as for a missing
    // archive.
    ASSERT_EQ(chmod(archive.c_str(), 0), 0);
    r = modarc({"t", "lib.a"}, user);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File lib.a not found or not an archive file.\n");
    ASSERT_EQ(chmod(archive.c_str(), 0644), 0);
    EXPECT_EQ(files(), (std::set<std::string>{"lib.a", "locked", "new.txt", "out"}));
}
