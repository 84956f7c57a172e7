// The files checked with independent readers: python3-dbfread for the
// table's rows, Perl's XBase::Index for the tags of both index formats.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "tests/platform/xbase/xbase_fixture.h"

using namespace platform;

namespace {

// The macro comes from the build and names the directory that holds the reader scripts.
const std::string READERS = XBASE_READERS_DIR;

// Probes for an optional reader by running a trivial command with its output discarded. A missing
// interpreter and a missing module both end in a non-zero status, and the caller then skips its
// test.
bool commandWorks(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a reader and returns what it printed; status is its exit status.
std::string readerOutput(const std::string& command, int& status)
{
    std::string out;
    // Standard error is merged into the output, so a reader's own error message appears in the
    // text of the failed assertion.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // The value has the form of a wait status, not a plain exit code, so callers compare it with 0
    // and nothing else.
    status = ::pclose(p);
    return out;
}

const char* const PYTHON = "/usr/bin/python3";

// The rows do not depend on the index format, so this suite runs once, while ReaderTest runs once
// for each format.
class DbfRowsTest : public xbase_test::XbaseTest {};
class ReaderTest : public xbase_test::XbaseTest, public ::testing::WithParamInterface<XbIndexFormat> {};

// A column row as the tests keep it beside the table.
struct Column {
    std::string table, column;
    int position;
};

std::string padded(const std::string& s, std::size_t n)
{
    // Adding n blanks before cutting gives exactly n characters for input of any length; longer
    // text is truncated, as in a field of fixed width.
    return (s + std::string(n, ' ')).substr(0, n);
}

std::string rstrip(std::string s)
{
    // For text that is all blanks or empty the search returns npos, and npos + 1 wraps to 0, which
    // gives an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Compares a reader's output line by line and names the first difference,
// so that a listing of thousands of lines does not drown it.
::testing::AssertionResult sameLines(const std::string& expected, const std::string& actual)
{
    std::istringstream e(expected), a(actual);
    std::string le, la;
    // Both streams advance together, and success needs both to end on the same round. If one ends
    // early, the message shows "(end)" on its side.
    for (int line = 1;; ++line) {
        bool moreE = static_cast<bool>(std::getline(e, le));
        bool moreA = static_cast<bool>(std::getline(a, la));
        if (!moreE && !moreA) return ::testing::AssertionSuccess();
        if (moreE != moreA || le != la)
            return ::testing::AssertionFailure() << "line " << line << ": expected \"" << (moreE ? le : "(end)")
                                                 << "\", read \"" << (moreA ? la : "(end)") << "\"";
    }
}

}  // namespace

TEST_F(DbfRowsTest, DbfreadReadsTheRowsAsWritten)
{
    if (!commandWorks(std::string(PYTHON) + " -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread not installed";
    XbTable* t = createColumns();
    ASSERT_NE(t, nullptr);
    appendColumn(t, "ORDERS", "ID", 1);
    appendColumn(t, "ORDERS", "TOTAL", 2);
    appendColumn(t, "ITEMS", "ID", 1);
    // The seek uses the selected tag, so CRTBCL must be chosen before a key of creator, table and
    // column can be looked up.
    ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CRTBCL")), XB_OK);
    // The search key is 38 characters of creator and table followed by "TOTAL", without the blanks
    // that fill COLUMN to ten. The seek also makes that record current, which is the one the
    // delete acts on.
    ASSERT_EQ(xbSeek(t, (registrationKey("ORDERS") + "TOTAL").c_str()), XB_OK);
    ASSERT_EQ(xbDeleteRecord(t), XB_OK);
    // The reader is a separate process that opens the file by its path, so the table is closed
    // first.
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    int status = 0;
    std::string out =
        readerOutput(std::string(PYTHON) + " " + READERS + "/dbf_rows.py " + path("sqlcolmn.dbf"), status);
    ASSERT_EQ(status, 0) << out;
    // Deleting only marks a record: the header still counts three, and the script lists the marked
    // row after the live ones. The date is that of the fixture's fixed clock.
    EXPECT_EQ(out,
              "version 3 date 2024-05-17 records 3\n"
              "fields TABLE:C:30:0 COLUMN:C:10:0 CREATOR:C:8:0 TYPE:C:15:0 WIDTH:N:3:0 DECIMALS:N:2:0 "
              "POSITION:N:4:0 NULLSOK:L:1:0\n"
              "row 'ORDERS'|'ID'|'PUBLIC'|'C'|10|0|1|True\n"
              "row 'ITEMS'|'ID'|'PUBLIC'|'C'|10|0|1|True\n"
              "deleted 'ORDERS'|'TOTAL'|'PUBLIC'|'C'|10|0|2|True\n");
}

TEST_P(ReaderTest, XbaseIndexReadsEveryTagAsKept)
{
    if (!commandWorks("perl -MXBase::Index -e 1")) GTEST_SKIP() << "Perl XBase::Index not installed";
    // The format has to be set before the table is created, because creation also makes the index
    // file.
    context.indexFormat = GetParam();
    XbTable* t = createColumns();
    ASSERT_NE(t, nullptr);

    // Enough rows for trees of several levels in either format.
    std::vector<Column> model;
    // 7 and 300 have no common factor, so the 1200 rows give 300 table names, each used four times
    // at intervals of 300 rows. T42 comes from i = 6, 306, 606 and 906. As 300 is a multiple of 4,
    // the rows of one table share a position, which gives CRTBPS duplicate keys as well.
    for (int i = 0; i < 1200; ++i) {
        Column c{"T" + std::to_string((i * 7) % 300), "C" + std::to_string(i % 13), i % 4 + 1};
        appendColumn(t, c.table, c.column, c.position);
        model.push_back(c);
    }
    // Remove one table's rows as the unregistration does, change one row,
    // pack.
    XbTag* byTable = xbTagByName(t, "CCRTB");
    ASSERT_EQ(xbSelectTag(t, byTable), XB_OK);
    std::string gone = registrationKey("T42");
    ASSERT_EQ(xbSeek(t, gone.c_str()), XB_OK);
    // Equal keys lie next to each other in the CCRTB order, so the walk from the first T42 row
    // meets all of them and stops at the first other key or at the end. 38 is the key length, 8
    // for CREATOR plus 30 for TABLE.
    for (const char* key = nullptr; !xbEof(t) && xbEvaluateKey(byTable, &key) == 38 && gone == key; xbSkip(t, 1))
        ASSERT_EQ(xbDeleteRecord(t), XB_OK);
    // CCRTB is still selected, and its four T7 rows have equal keys; the seek must land on the one
    // with the lowest record number for the model below to agree.
    ASSERT_EQ(xbSeek(t, registrationKey("T7").c_str()), XB_OK);
    // No separate call writes this change: the expected output relies on the pack and the close
    // keeping it and moving its index entries.
    ASSERT_EQ(xbAssignString(xbFieldByName(t, "COLUMN"), "RENAMED"), XB_OK);
    ASSERT_EQ(xbPack(t), XB_OK);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    // The same changes on the model: the first T7 row is the first in
    // record order.
    std::find_if(model.begin(), model.end(), [](const Column& c) { return c.table == "T7"; })->column = "RENAMED";
    // Erasing closes the gaps in the model as packing does in the table, so afterwards element i
    // stands for record i + 1.
    model.erase(std::remove_if(model.begin(), model.end(), [](const Column& c) { return c.table == "T42"; }),
                model.end());

    // The map is ordered by tag name, and that order fixes both the tag sections of the expected
    // text and the arguments of the command.
    std::map<std::string, std::function<std::string(const Column&)>> keys = {
        {"CTABLE", [](const Column& c) { return padded(c.table, 30); }},
        {"CCOLUMN", [](const Column& c) { return padded(c.column, 10); }},
        {"CCRTB", [](const Column& c) { return padded("PUBLIC", 8) + padded(c.table, 30); }},
        {"CRTBCL", [](const Column& c) { return padded("PUBLIC", 8) + padded(c.table, 30) + padded(c.column, 10); }},
        {"CRTBPS",
         [](const Column& c) {
             // STR(POSITION) is ten characters wide; positions here run from 1 to 4, so nine
             // blanks and one digit fill it.
             return padded("PUBLIC", 8) + padded(c.table, 30) + std::string(9, ' ') + std::to_string(c.position);
         }},
    };
    std::string expected = "tags CCOLUMN,CCRTB,CRTBCL,CRTBPS,CTABLE\n";
    std::string command = "perl " + READERS + "/index_tags.pl " +
                          path(GetParam() == XbIndexFormat::Mdx ? "sqlcolmn.mdx" : "sqlcolmn.cdx");
    for (const auto& [tag, key] : keys) {
        std::vector<std::pair<std::string, std::size_t>> entries;
        for (std::size_t i = 0; i < model.size(); ++i) entries.emplace_back(key(model[i]), i + 1);
        // Pairs sort by key and then by record number, so duplicate keys are expected in rising
        // record order.
        std::sort(entries.begin(), entries.end());
        expected += "tag " + tag + "\n";
        for (const auto& [k, recno] : entries) expected += rstrip(k) + "|" + std::to_string(recno) + "\n";
        // Rounds up, because the search starts at the first key: the 1196 rows left give (1196 +
        // 96) / 97 = 13 searches, at entries 0, 97 and so on to 1164.
        expected += "found " + std::to_string((entries.size() + 96) / 97) + "\n";  // every 97th key searched
        command += " " + tag;
    }
    int status = 0;
    std::string out = readerOutput(command, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(sameLines(expected, out));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ReaderTest, ::testing::Values(XbIndexFormat::Mdx, XbIndexFormat::Cdx),
                         [](const auto& info) { return info.param == XbIndexFormat::Mdx ? "Mdx" : "Cdx"; });
