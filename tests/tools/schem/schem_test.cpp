// schemdb and schemfp run end to end in a temporary directory: every command
// from the command line and from scripts, the exact lines they print, their
// exit statuses, and the dictionary tables and their tags as independent
// readers see them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/modarc/run_program.h"
#include "tests/tools/schem/schem_fixture.h"

namespace fs = std::filesystem;
using namespace schem_test;
using tools_test::RunOptions;
using tools_test::RunResult;

namespace {

// Starts the real program in a temporary working directory and compares its exit status, its
// output and the files it leaves with expected text built here. The tests share one fixture and
// run for both builds, which differ in program name and index extension. A test prepares tables
// and a dictionary with commands that must stay silent, runs the command under test, then checks
// the result. Where a command must change nothing, a snapshot of the whole directory taken
// beforehand is compared with one taken afterwards. Table contents and index tags are read by
// outside readers, and those checks drop out when a reader is not installed.
struct Build {
    const char* program;
    const char* index;  // the extension of its production index files
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
// failure names the program instead of dumping the struct's bytes.
void PrintTo(const Build& build, std::ostream* os)
{
    *os << build.program;
}

// The result has exactly n characters: n blanks are appended first, so the cut at n both fills a
// short string and shortens a long one. With n = 8, "PUBLIC" gains two blanks.
std::string padded(const std::string& s, std::size_t n)
{
    return (s + std::string(n, ' ')).substr(0, n);
}

// The combined key is 38 characters wide: the owner in 8, then the table name in 30. The fixed
// widths matter because other keys append a column name or a position right behind it.
std::string key(const std::string& table)
{
    return padded("PUBLIC", 8) + padded(table, 30);
}

// A tag's listing as index_tags.pl prints it, from the keys of the records
// in record order (an empty key for a record the tag leaves out).
std::string tagListing(const std::string& tag, const std::vector<std::string>& keys)
{
    // Pairs of key and record number, so that the sort below orders equal keys by record number
    // without a comparison of its own.
    std::vector<std::pair<std::string, std::size_t>> entries;
    // Record numbers start at 1 and count the empty keys too, so a record that is left out still
    // moves the numbers of those after it: {"B", "", "A"} gives B with 1 and A with 3.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty()) entries.emplace_back(keys[i], i + 1);
    std::sort(entries.begin(), entries.end());
    std::string out = "tag " + tag + "\n";
    // Trailing blanks are dropped from the printed key only, after the padded keys have been
    // sorted. A key of nothing but blanks prints as empty, because npos + 1 wraps to 0.
    for (auto& [k, recno] : entries)
        out += k.substr(0, k.find_last_not_of(' ') + 1) + "|" + std::to_string(recno) + "\n";
    // The division rounds up: no entries give 0, 1 to 97 entries give 1, and 98 give 2.
    return out + "found " + std::to_string((entries.size() + 96) / 97) + "\n";
}

// GoogleTest builds a new fixture object for each test and parameter, so no test sees the
// dictionary another one made. Tests that loop over cases have to clear the directory themselves.
class SchemTool : public testing::TestWithParam<Build> {
protected:
    // A value inherited from the caller's environment would reach the child processes and switch
    // on full-path mode in tests that expect the plain one. With it removed, only run() with
    // fullPath set supplies the variable.
    static void SetUpTestSuite() { ::unsetenv("DC_XBDDPATH"); }

    std::string program() const { return BIN_DIR + "/" + GetParam().program; }
    std::string path(const std::string& name) const { return dir_.file(name); }
    // The table name comes without an extension; the build's own one is added, giving sqltable.mdx
    // or sqltable.cdx.
    std::string indexOf(const std::string& table) const { return path(table + "." + GetParam().index); }

    // The temporary directory is the child's working directory, which is why tests can pass bare
    // file names in arguments and scripts while they check the same files through path().
    RunResult run(const std::vector<std::string>& args, bool fullPath = false) const
    {
        RunOptions options;
        options.directory = dir_.path().string();
        if (fullPath) options.environment.emplace_back("DC_XBDDPATH", "");
        return runProgram(program(), args, options);
    }

    // Runs a command that must succeed without a word.
    void ok(const std::vector<std::string>& args, bool fullPath = false) const
    {
        // The checks do not stop the test, so a failed preparation is reported here and later
        // checks may fail as a result. args must not be empty, since args[0] labels the failure.
        RunResult r = run(args, fullPath);
        EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }

    // Every file of the directory and its bytes.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        // Names are relative to the directory, and subdirectories get a marker in place of bytes.
        // A directory that is created or removed therefore shows up as a difference just as a
        // changed file does.
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            files[fs::relative(e.path(), dir_.path()).string()] = e.is_regular_file() ? readFile(e.path()) : "(dir)";
        return files;
    }

    std::string rows(const std::string& table) const { return dbfRows(path(table + ".dbf")); }

    tools_test::TempDir dir_;
};

// ---- INIT -------------------------------------------------------------

TEST_P(SchemTool, InitCreatesTheThreeEmptyTablesWithTheirTags)
{
    ok({"-INIT"});
    // Comparing the complete set of names also catches leftovers such as temporary files, which
    // checks for single files would miss.
    std::set<std::string> names;
    for (const auto& [name, bytes] : snapshot()) names.insert(name);
    std::string x = GetParam().index;
    EXPECT_EQ(names, (std::set<std::string>{"sqlcolmn.dbf", "sqlcolmn." + x, "sqlindex.dbf", "sqlindex." + x,
                                            "sqltable.dbf", "sqltable." + x}));
    // The skip returns from the test at once, so the checks that need no reader come first. A
    // failure they have already recorded still counts.
    if (!haveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    EXPECT_EQ(rows("sqltable"), records(0) + TABLE_HEADER);
    EXPECT_EQ(rows("sqlcolmn"), records(0) + COLUMN_HEADER);
    EXPECT_EQ(rows("sqlindex"), records(0) + INDEX_HEADER);
    if (!haveXbaseIndex()) GTEST_SKIP() << "Perl XBase::Index not installed";
    EXPECT_EQ(indexTags(indexOf("sqltable"), {}), "tags CREATOR,CRTB,TABLE\n");
    EXPECT_EQ(indexTags(indexOf("sqlcolmn"), {}), "tags CCOLUMN,CCRTB,CRTBCL,CRTBPS,CTABLE\n");
    // With no keys the expected listing of a tag is its heading followed by "found 0", so the tags
    // must exist and be empty.
    EXPECT_EQ(indexTags(indexOf("sqlindex"), {"OWNTB", "OWNTBNM"}),
              "tags OWNTB,OWNTBNM\n" + tagListing("OWNTB", {}) + tagListing("OWNTBNM", {}));
}

TEST_P(SchemTool, InitLeavesAnExistingDictionaryAlone)
{
    // The first case keeps all three tables and expects sqlindex to be named. The other two leave
    // a single table each, which shows that any one of them is enough to stop the command.
    struct Case {
        std::vector<std::string> remove;  // of a whole dictionary
        const char* found;
    } cases[] = {{{}, "sqlindex"}, {{"sqlindex", "sqlcolmn"}, "sqltable"}, {{"sqlindex", "sqltable"}, "sqlcolmn"}};
    for (const Case& c : cases) {
        // The directory is emptied and made again under the same path, so that -INIT starts from
        // nothing in each case and dir_ stays valid.
        fs::remove_all(dir_.path());
        fs::create_directory(dir_.path());
        ok({"-INIT"});
        for (const std::string& t : c.remove) {
            fs::remove(path(t + ".dbf"));
            fs::remove(indexOf(t));
        }
        auto before = snapshot();
        RunResult r = run({"-init"});
        // An existing dictionary gives status 0 although a message is printed, and no usage
        // follows it, unlike the failures in the other tests.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, errorLine(msg(2017) + ": " + c.found));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_P(SchemTool, FailedInitTakesBackWhatItCreated)
{
    // The last table's index cannot be written where a directory stands.
    fs::create_directory(indexOf("sqlcolmn"));
    RunResult r = run({"-INIT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, errorLine(msg(2018) + ": sqlcolmn") + usage({"-INIT"}));
    // Only the obstructing directory remains: no table, no other index, and not even sqlcolmn.dbf.
    // The directory itself must survive because the command did not create it.
    EXPECT_EQ(snapshot(), (std::map<std::string, std::string>{{"sqlcolmn." + std::string(GetParam().index), "(dir)"}}));

    // A second run without the obstacle has to be silent. Any table left behind by the failed run
    // would bring up the message about an existing dictionary instead.
    fs::remove(indexOf("sqlcolmn"));
    ok({"-INIT"});
}

// ---- TA and TD --------------------------------------------------------

TEST_P(SchemTool, TaRegistersATableWithOneRowPerField)
{
    ok({"-INIT"});
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    makeTable(path("items.dbf"), ITEM_FIELDS);
    ok({"-TA", "orders.dbf", "orders"});
    ok({"/ta", "items", "Items"});  // a slash, lower case, no extension
    if (!haveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    // A table row holds the name in upper case, the file name without its extension, the index
    // file, the owner and the number of fields: 6 for orders and 2 for items.
    EXPECT_EQ(rows("sqltable"), records(2) + TABLE_HEADER + "row 'ORDERS'|'orders'|''|'PUBLIC'|6\n" +
                                    "row 'ITEMS'|'items'|''|'PUBLIC'|2\n");
    EXPECT_EQ(rows("sqlcolmn"), records(8) + COLUMN_HEADER + orderColumnRows("ORDERS") + itemColumnRows("ITEMS"));
    EXPECT_EQ(rows("sqlindex"), records(0) + INDEX_HEADER);

    if (!haveXbaseIndex()) GTEST_SKIP() << "Perl XBase::Index not installed";
    EXPECT_EQ(indexTags(indexOf("sqltable"), {"TABLE", "CREATOR", "CRTB"}),
              "tags CREATOR,CRTB,TABLE\n" + tagListing("TABLE", {"ORDERS", "ITEMS"}) +
                  tagListing("CREATOR", {"PUBLIC", "PUBLIC"}) + tagListing("CRTB", {key("ORDERS"), key("ITEMS")}));

    // The eight columns in record order, the six of ORDERS followed by the two of ITEMS. The index
    // i below therefore stands for record i + 1 in the expected listings.
    const std::vector<std::string> columns = {"ID", "CUSTOMER", "TOTAL", "RATE", "DUE", "PAID", "ITEM", "QTY"};
    std::map<std::string, std::vector<std::string>> keys;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string table = i < 6 ? "ORDERS" : "ITEMS";
        // Positions start again at 1 for each table: i = 5 gives 6 for the last ORDERS column, i =
        // 6 gives 1 and i = 7 gives 2 for those of ITEMS.
        std::string position = std::to_string(i < 6 ? i + 1 : i - 5);
        keys["CTABLE"].push_back(table);
        keys["CCOLUMN"].push_back(columns[i]);
        keys["CCRTB"].push_back(key(table));
        keys["CRTBCL"].push_back(key(table) + columns[i]);
        // The position is right-aligned in 10 characters, so that comparing keys as text gives
        // numeric order: with leading blanks 2 sorts before 10, which it would not do
        // left-aligned.
        keys["CRTBPS"].push_back(key(table) + std::string(10 - position.size(), ' ') + position);
    }
    std::string expected = "tags CCOLUMN,CCRTB,CRTBCL,CRTBPS,CTABLE\n";
    // The heading lists the tags alphabetically, whereas their contents follow in the order in
    // which they are requested, so this loop and the call below must use the same order.
    for (const char* tag : {"CTABLE", "CCOLUMN", "CCRTB", "CRTBCL", "CRTBPS"}) expected += tagListing(tag, keys[tag]);
    EXPECT_EQ(indexTags(indexOf("sqlcolmn"), {"CTABLE", "CCOLUMN", "CCRTB", "CRTBCL", "CRTBPS"}), expected);
}

TEST_P(SchemTool, TableNamesAreKeyedByTheirFirst30Characters)
{
    ok({"-INIT"});
    makeTable(path("items.dbf"), ITEM_FIELDS);
    // Both names have 35 characters and agree in the first 30. The second registration is refused
    // only if the name is shortened before the dictionary is searched.
    std::string name(35, 'q');
    ok({"-TA", "items.dbf", name});
    RunResult r = run({"-TA", "items.dbf", std::string(30, 'q') + "other"});
    EXPECT_EQ(r.status, 1);
    // The echoed argument is in upper case but keeps its full 35 characters; the limit of 30
    // applies to what is stored and looked up.
    EXPECT_EQ(r.out, errorLine(msg(2013)) + usage({"-TA", "items.dbf", std::string(30, 'Q') + "OTHER"}));
    if (!haveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    std::string upper(30, 'Q');
    EXPECT_EQ(rows("sqltable"), records(1) + TABLE_HEADER + "row '" + upper + "'|'items'|''|'PUBLIC'|2\n");
    EXPECT_EQ(rows("sqlcolmn"), records(2) + COLUMN_HEADER + itemColumnRows(upper));
}

TEST_P(SchemTool, FailedTaLeavesTheDictionaryAsItWas)
{
    // prepare runs in an emptied directory that already holds orders.dbf, and the snapshot is
    // taken after it. echoed is kept apart from args because the table name comes back in upper
    // case in some cases and as typed in others.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        std::string output;  // before the usage
        std::vector<std::string> echoed;
    };
    auto init = [this] { ok({"-INIT"}); };
    auto registered = [this] {
        ok({"-INIT"});
        ok({"-TA", "orders.dbf", "ORDERS"});
    };
    // The spelling of the echo shows how far a command got. Once the dictionary has been opened
    // the table name appears in upper case; with no dictionary, a damaged one or a missing
    // argument the words come back as typed.
    const Case cases[] = {
        {"registered already",
         registered,
         {"-TA", "orders.dbf", "Orders"},
         errorLine(msg(2013)),
         {"-TA", "orders.dbf", "ORDERS"}},
        {"no table file",
         init,
         {"-TA", "missing.dbf", "m"},
         errorLine(msgf(2015, {"missing.dbf"})),
         {"-TA", "missing.dbf", "M"}},
        {"a damaged table file",
         [this] {
             ok({"-INIT"});
             std::string bytes = readFile(path("orders.dbf"));
             // A dBASE header takes 32 bytes and each field entry another 32, so 40 bytes end 8
             // bytes into the first entry.
             writeFile(path("bad.dbf"), bytes.substr(0, 40));  // cut inside the field list
         },
         {"-TA", "bad.dbf", "bad"},
         errorLine(msgf(2015, {"bad.dbf"})),
         {"-TA", "bad.dbf", "BAD"}},
        {"a directory as table file",
         [this] {
             ok({"-INIT"});
             fs::create_directory(path("dir.dbf"));
         },
         {"-TA", "dir.dbf", "d"},
         errorLine(msgf(2015, {"dir.dbf"})),
         {"-TA", "dir.dbf", "D"}},
        {"no dictionary", [] {}, {"-TA", "orders.dbf", "o"}, errorLine(msg(2014)), {"-TA", "orders.dbf", "o"}},
        {"a damaged column table",
         [this] {
             ok({"-INIT"});
             // Only the column table is cut; sqltable remains intact. The command must still
             // refuse before it adds a table row, or the snapshots would differ.
             writeFile(path("sqlcolmn.dbf"), readFile(path("sqlcolmn.dbf")).substr(0, 100));
         },
         {"-TA", "orders.dbf", "o"},
         errorLine(msg(2014)),
         {"-TA", "orders.dbf", "o"}},
        {"a missing argument", init, {"-TA", "orders.dbf"}, "", {"-TA", "orders.dbf"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_.path());
        fs::create_directory(dir_.path());
        makeTable(path("orders.dbf"), ORDER_FIELDS);
        c.prepare();
        // Taken after the preparation, so a dictionary that was damaged on purpose is part of the
        // state that has to be preserved.
        auto before = snapshot();
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.output + usage(c.echoed)) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

TEST_P(SchemTool, TdRemovesTheTableRowAndItsColumnRows)
{
    ok({"-INIT"});
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    makeTable(path("items.dbf"), ITEM_FIELDS);
    // Items go in first so that their rows hold the lowest record numbers, 1 in sqltable and 1 and
    // 2 in sqlcolmn. Removing ORDERS then leaves the numbers in the expected listings as they are.
    ok({"-TA", "items.dbf", "items"});
    ok({"-TA", "orders.dbf", "orders"});
    ok({"-TD", "orders"});
    // The reader checks are conditional blocks here, not skips, because the removals and the final
    // registration must run even where no reader is installed.
    if (haveDbfread()) {
        EXPECT_EQ(rows("sqltable"), records(1) + TABLE_HEADER + "row 'ITEMS'|'items'|''|'PUBLIC'|2\n");
        EXPECT_EQ(rows("sqlcolmn"), records(2) + COLUMN_HEADER + itemColumnRows("ITEMS"));
    }
    if (haveXbaseIndex()) {
        EXPECT_EQ(indexTags(indexOf("sqltable"), {"CRTB"}),
                  "tags CREATOR,CRTB,TABLE\n" + tagListing("CRTB", {key("ITEMS")}));
        EXPECT_EQ(indexTags(indexOf("sqlcolmn"), {"CCRTB"}),
                  "tags CCOLUMN,CCRTB,CRTBCL,CRTBPS,CTABLE\n" + tagListing("CCRTB", {key("ITEMS"), key("ITEMS")}));
    }
    ok({"-td", "Items"});
    if (haveDbfread()) {
        EXPECT_EQ(rows("sqltable"), records(0) + TABLE_HEADER);
        EXPECT_EQ(rows("sqlcolmn"), records(0) + COLUMN_HEADER);
    }
    // Registered again once removed.
    ok({"-TA", "orders.dbf", "orders"});
}

TEST_P(SchemTool, TdOfAnUnregisteredTableExitsWithTheSeekResult)
{
    ok({"-INIT"});
    makeTable(path("items.dbf"), ITEM_FIELDS);
    ok({"-TA", "items.dbf", "items"});
    auto before = snapshot();
    // The only key present is that of ITEMS. "AAA" sorts before it, so the search stops on it;
    // "ZZZ" sorts after it, so the search runs off the end.
    struct Case {
        const char* table;
        int status;                        // the engine's seek result
    } cases[] = {{"aaa", 2}, {"zzz", 3}};  // on a greater key, past the last key
    for (const Case& c : cases) {
        RunResult r = run({"-TD", c.table});
        std::string upper = c.table;
        // std::toupper is defined only for values of unsigned char and EOF, hence the cast before
        // the call.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(r.status, c.status) << c.table;
        EXPECT_EQ(r.out, errorLine(msg(2028)) + usage({"-TD", upper}));
        EXPECT_EQ(snapshot(), before);
    }
    // Without a table name nothing is searched, so the status is the general 1 and the usage
    // appears with no error line before it.
    RunResult r = run({"-TD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage({"-TD"}));
}

// ---- IA and ID --------------------------------------------------------

TEST_P(SchemTool, IaAndIdRecordAndClearTheIndexFile)
{
    ok({"-INIT"});
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    ok({"-TA", "orders.dbf", "orders"});
    // Picks the index field out of the ORDERS row. The searched text is 10 characters long and
    // ends at the field's opening quote, so the value runs from at + 10 to the next quote. If the
    // text is not found, the whole listing is returned and shows up in the failed comparison.
    auto mdxfile = [&]() -> std::string {
        if (!haveDbfread()) return "";
        std::string r = rows("sqltable");
        std::size_t at = r.find("'orders'|'");
        return at == std::string::npos ? r : r.substr(at + 10, r.find('\'', at + 10) - at - 10);
    };

    // Drive, directories and extension are all dropped in plain mode: the DOS path is recorded as
    // "orders".
    ok({"-IA", "c:\\data\\orders.ndx", "orders"});
    if (haveDbfread()) {
        EXPECT_EQ(mdxfile(), "orders");
    }

    auto before = snapshot();
    // A second index is refused while one is recorded, even under another name. The message names
    // the recorded one, "orders", and not the "other" that was asked for.
    RunResult again = run({"-ia", "other", "ORDERS"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, errorLine(msgf(2024, {"ORDERS", "orders"})) + usage({"-ia", "other", "ORDERS"}));
    EXPECT_EQ(snapshot(), before);

    // The file argument of -ID must be present but is not compared with the recorded name:
    // "anything" clears "orders".
    ok({"-ID", "anything", "Orders"});
    if (haveDbfread()) {
        EXPECT_EQ(mdxfile(), "");
    }
    before = snapshot();
    RunResult none = run({"-ID", "anything", "orders"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, errorLine(msgf(2025, {"ORDERS"})) + usage({"-ID", "anything", "ORDERS"}));
    EXPECT_EQ(snapshot(), before);

    RunResult unregistered = run({"-IA", "x", "nothere"});
    EXPECT_EQ(unregistered.status, 1);
    EXPECT_EQ(unregistered.out, errorLine(msgf(2027, {"NOTHERE"})) + usage({"-IA", "x", "NOTHERE"}));
    EXPECT_EQ(snapshot(), before);

    RunResult missing = run({"-IA", "x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, usage({"-IA", "x"}));

    // The updates to the row must leave its key alone, so the tag still holds exactly one entry
    // for record 1.
    if (haveXbaseIndex()) {
        EXPECT_EQ(indexTags(indexOf("sqltable"), {"CRTB"}),
                  "tags CREATOR,CRTB,TABLE\n" + tagListing("CRTB", {key("ORDERS")}));
    }
}

TEST_P(SchemTool, IaAndIdWithoutTheTablesTable)
{
    for (const char* command : {"-IA", "-ID"}) {
        // The directory is empty, so there is no sqltable to open. The table name is echoed as
        // typed, and the final check makes sure that the attempt creates no file.
        RunResult r = run({command, "x", "t"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, errorLine(msg(2026)) + usage({command, "x", "t"}));
        EXPECT_TRUE(snapshot().empty());
    }
}

// ---- full-path mode ---------------------------------------------------

TEST_P(SchemTool, FullPathModeRecordsPaths)
{
    ok({"-INIT"});
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    fs::create_directory(path("sub"));
    makeTable(path("sub/items.dbf"), ITEM_FIELDS);
    // This decoy has six fields where sub/items.dbf has two, so reading the wrong file would show
    // both in the field count and in the column rows.
    makeTable(path("items.dbf"), ORDER_FIELDS);  // not the one registered below

    ok({"-TA", "orders.dbf", "orders"}, true);
    // The repeated registration adds a second table row and six more column rows, which is why 3
    // table rows and 6 + 6 + 2 = 14 column rows are expected below.
    ok({"-TA", "orders.dbf", "orders"}, true);  // no check for a second registration
    ok({"-TA", "sub/items.dbf", "items"}, true);
    // Two rows now match ORDERS, and only the first receives the index file; the second is
    // expected to keep an empty field.
    ok({"-IA", "orders.ndx", "orders"}, true);
    ok({"-IA", "idx/items.ndx", "items"}, true);

    if (!haveDbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    // Symbolic links in the temporary path are resolved, so the expected rows contain the
    // directory's real path.
    std::string here = fs::canonical(dir_.path()).string();
    std::string x = GetParam().index;
    // A bare file name is recorded with the full directory in front and without its extension. A
    // name that already has a directory part stays relative and keeps .dbf. Index files get the
    // build's own extension in both cases, so idx/items.ndx becomes idx/items.mdx or
    // idx/items.cdx.
    EXPECT_EQ(rows("sqltable"), records(3) + TABLE_HEADER + "row 'ORDERS'|'" + here + "/orders'|'" + here + "/orders." +
                                    x + "'|'PUBLIC'|6\n" + "row 'ORDERS'|'" + here + "/orders'|''|'PUBLIC'|6\n" +
                                    "row 'ITEMS'|'sub/items.dbf'|'idx/items." + x + "'|'PUBLIC'|2\n");
    // The columns come from the file that the table row names.
    EXPECT_EQ(rows("sqlcolmn"), records(14) + COLUMN_HEADER + orderColumnRows("ORDERS") + orderColumnRows("ORDERS") +
                                    itemColumnRows("ITEMS"));
}

TEST_P(SchemTool, PathsLongerThanTheirFieldAreRefused)
{
    ok({"-INIT"});
    // The directories alone take 200 + 1 + 60 = 261 characters, and "/orders.dbf" brings the path
    // to 272. Two levels are used because common file systems limit a single name to 255 bytes.
    std::string deep = std::string(200, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(path(deep));
    makeTable(path(deep + "/orders.dbf"), ORDER_FIELDS);
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    // Registered under its short path so that the later -IA finds a row and fails on the length of
    // the index path alone.
    ok({"-TA", "orders.dbf", "orders"}, true);

    auto before = snapshot();
    std::string file = deep + "/orders.dbf";
    RunResult ta = run({"-TA", file, "deep"}, true);
    EXPECT_EQ(ta.status, 1);
    EXPECT_EQ(ta.out, errorLine(msgf(2016, {file})) + usage({"-TA", file, "DEEP"}));
    std::string index = deep + "/orders.ndx";
    RunResult ia = run({"-IA", index, "orders"}, true);
    EXPECT_EQ(ia.status, 1);
    // The message shows the path as it would have been recorded, with the production extension,
    // while the echo keeps the .ndx that was typed.
    std::string recorded = deep + "/orders." + GetParam().index;
    EXPECT_EQ(ia.out, errorLine(msgf(2016, {recorded})) + usage({"-IA", index, "ORDERS"}));
    EXPECT_EQ(snapshot(), before);
}

// ---- scripts ----------------------------------------------------------

TEST_P(SchemTool, ScriptsRunEveryLine)
{
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    makeTable(path("items.dbf"), ITEM_FIELDS);
    // Blank lines, CRLF line ends, tabs, words beyond the third.
    writeFile(path("make.txt"),
              "-INIT\n"
              "\n"
              "   \t  \r\n"
              "  -TA orders.dbf orders these words are ignored\r\n"
              "\t/ta\titems.dbf\tItems\n"
              "-IA orders.ndx orders");
    // The script's last line has no line end and must run all the same: the expected ORDERS row
    // contains the index name that only this line records.
    ok({"-Smake.txt"});
    if (haveDbfread()) {
        EXPECT_EQ(rows("sqltable"), records(2) + TABLE_HEADER + "row 'ORDERS'|'orders'|'orders'|'PUBLIC'|6\n" +
                                        "row 'ITEMS'|'items'|''|'PUBLIC'|2\n");
        EXPECT_EQ(rows("sqlcolmn"), records(8) + COLUMN_HEADER + orderColumnRows("ORDERS") + itemColumnRows("ITEMS"));
    }

    // With an output file, in both orders of the arguments.
    writeFile(path("drop.txt"), "-TD orders\n-ID x items\n");
    // The first line succeeds and removes ORDERS; the second fails because ITEMS has no index
    // recorded. The text goes to the output file, and standard output stays empty.
    RunResult r = run({"-sdrop.txt", "-Oout.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A failing script line is reported by its error and an echo of its words, without the full
    // usage that the same failure brings on the command line.
    EXPECT_EQ(readFile(path("out.txt")), errorLine(msgf(2025, {"ITEMS"})) + echo({"-ID", "x", "ITEMS"}));
    writeFile(path("drop.txt"), "-TD items\n");
    ok({"-oout.txt", "-sdrop.txt"});
    // The file still held the previous run's error, so finding it empty proves that it is replaced
    // and not appended to.
    EXPECT_EQ(readFile(path("out.txt")), "");
    if (haveDbfread()) {
        EXPECT_EQ(rows("sqltable"), records(0) + TABLE_HEADER);
    }
}

TEST_P(SchemTool, AFailingScriptLineEndsTheRunWithItsResult)
{
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    writeFile(path("script.txt"), "-INIT\n-TA orders.dbf orders\n-TD nothere\n-TD orders\n");
    for (bool toFile : {false, true}) {
        // The second pass needs a missing dictionary again, or -INIT would add its own message to
        // the output. On the first pass nothing is there yet, and fs::remove simply returns false
        // for a missing file.
        fs::remove(path("sqltable.dbf"));
        fs::remove(path("sqlcolmn.dbf"));
        fs::remove(path("sqlindex.dbf"));
        for (const char* t : {"sqltable", "sqlcolmn", "sqlindex"}) fs::remove(indexOf(t));
        RunResult r = toFile ? run({"-Sscript.txt", "-Oresult.txt"}) : run({"-Sscript.txt"});
        std::string expected = errorLine(msg(2028)) + echo({"-TD", "NOTHERE"});
        // NOTHERE sorts before ORDERS, the only key present. The script's exit status is the
        // failing command's own result and not a general 1.
        EXPECT_EQ(r.status, 2);  // the seek stopped on the next greater key
        EXPECT_EQ(r.out, toFile ? "" : expected);
        if (toFile) {
            EXPECT_EQ(readFile(path("result.txt")), expected);
        }
        // The lines before the failing one have taken effect, the ones after
        // it have not run.
        if (haveDbfread()) {
            EXPECT_EQ(rows("sqltable"), records(1) + TABLE_HEADER + "row 'ORDERS'|'orders'|''|'PUBLIC'|6\n");
        }
    }
}

TEST_P(SchemTool, ScriptLinesAreReadWhole)
{
    makeTable(path("orders.dbf"), ORDER_FIELDS);
    // Past any line buffer: the tail of the line is not a command of its own.
    writeFile(path("long.txt"), "-XX" + std::string(2500, ' ') + "-INIT\n");
    RunResult r = run({"-Slong.txt"});
    EXPECT_EQ(r.status, 1);
    // The whole line is one unknown command with "-INIT" as its argument. Were the line split, its
    // tail could run as a command and create the tables, which the next check rules out.
    EXPECT_EQ(r.out, echo({"-XX", "-INIT"}));
    EXPECT_FALSE(fs::exists(path("sqltable.dbf")));

    // A long word must arrive in one piece as well: the name of 3000 characters gives one
    // registration, stored under its first 30.
    std::string name(3000, 'n');
    writeFile(path("name.txt"), "-INIT\n-TA orders.dbf " + name + "\n");
    ok({"-Sname.txt"});
    if (haveDbfread()) {
        EXPECT_EQ(rows("sqltable"),
                  records(1) + TABLE_HEADER + "row '" + std::string(30, 'N') + "'|'orders'|''|'PUBLIC'|6\n");
    }
}

TEST_P(SchemTool, AShortScriptLineShowsTheUsageInItsOutput)
{
    writeFile(path("short.txt"), "-TA orders.dbf\n");
    RunResult r = run({"-Sshort.txt", "-Oout.txt"});
    EXPECT_EQ(r.status, 1);
    // The usage is split between two places: messages 2001 and 2002 go to standard output, while
    // 2003 to 2011 go to the output file.
    EXPECT_EQ(r.out, msg(2001) + "\n\nschemdb - " + msg(2002) + "\n");
    std::string lines;
    for (int n = 2003; n <= 2011; ++n) lines += msg(n) + "\n";
    // The words are expected twice here, unlike the single echo after a script line that fails
    // with an error message.
    EXPECT_EQ(readFile(path("out.txt")), lines + echo({"-TA", "orders.dbf"}) + echo({"-TA", "orders.dbf"}));
}

TEST_P(SchemTool, ScriptModeArgumentErrors)
{
    // A valid script, so that a run that wrongly got past its arguments would create sqltable.dbf
    // and be caught by the check in the loop.
    writeFile(path("s.txt"), "-INIT\n");
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"-Ss.txt", "-Oout.txt", "extra"}},  // more than one further argument
        {{"-Oout.txt"}},                      // the script is missing
        {{"-Oout.txt", "-Ss.txt", "extra"}},  //
        {{"-Smissing.txt"}},                  // a script that does not exist
        {{"-S"}},                             // no script name
        {{"-S."}},                            // a directory
        {{"-Ss.txt", "-Ono/such/dir/out.txt"}},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, usage(c.args)) << c.args[0];
        EXPECT_FALSE(fs::exists(path("sqltable.dbf")));
    }
}

// ---- the command line -------------------------------------------------

TEST_P(SchemTool, UnknownCommandsAndNoArguments)
{
    // The near misses cover a command without its dash, a dash alone, an empty word, a known
    // command with a letter too many and one with a letter too few.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-XY"}, {"INIT"}, {"-"}, {""}, {"-INITX"}, {"-T", "a", "b"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, usage(args)) << args[0];
    }
    RunResult r = run({});
    // No arguments at all give 255, which keeps this case apart from the 1 of an unknown command,
    // although the usage is printed in both.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, usage({}));
    EXPECT_TRUE(snapshot().empty());
}

TEST_P(SchemTool, WithoutItsMessageFileTheToolDoesNothing)
{
    // A copy of the program with no message file beside it, then with one
    // that is not a resource file.
    std::string copy = path("bin/") + GetParam().program;
    fs::create_directory(path("bin"));
    fs::copy_file(program(), copy);
    for (bool damaged : {false, true}) {
        // The message file is looked for beside the program under the program's full name plus
        // .rsc, so the damaged one is written next to the copy.
        if (damaged) writeFile(copy + ".rsc", "this is not a resource file");
        RunOptions options;
        options.directory = dir_.path().string();
        // run() would start the installed program, which has its message file beside it, so the
        // copy is started directly.
        RunResult r = tools_test::runProgram(copy, {"-INIT"}, options);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(path("sqltable.dbf")));
    }
}

// The generator ends the test names in schemdb or schemfp instead of a number. GoogleTest accepts
// only letters, digits and underscores there, so a new program name must keep to these.
INSTANTIATE_TEST_SUITE_P(BothBuilds, SchemTool, testing::Values(Build{"schemdb", "mdx"}, Build{"schemfp", "cdx"}),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
