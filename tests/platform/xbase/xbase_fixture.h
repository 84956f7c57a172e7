// A scratch directory, a fixed clock and a recording error hook for the
// engine's tests, and the dictionary table the tests build on.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

namespace xbase_test {

// One report of the error hook. The texts are copied, so a test can look at them after the call
// that raised the error has returned.
struct ReportedError {
    std::int32_t code;
    std::string description1;
    std::string description2;
    std::string description3;
};

// Leads the hook to the running test's list. It is null outside a test, and recordError then drops
// what it gets.
inline std::vector<ReportedError>* g_errors = nullptr;

inline void recordError(platform::XbContext*, std::int32_t code, const char* d1, const char* d2, const char* d3)
{
    // A description may be null; it is kept as an empty string, because a std::string cannot be
    // built from a null pointer.
    if (g_errors) g_errors->push_back({code, d1 ? d1 : "", d2 ? d2 : "", d3 ? d3 : ""});
}

// The date fixedDate hands out. A test may change it to move the clock, and SetUp puts it back.
inline platform::XbDate g_today{2024, 5, 17};
inline platform::XbDate fixedDate()
{
    return g_today;
}

// The columns table of the data dictionary: every kind of key the tool uses.
inline const platform::FieldSpec COLUMN_FIELDS[] = {
    {"TABLE", 'C', 30, 0},   {"COLUMN", 'C', 10, 0}, {"CREATOR", 'C', 8, 0},
    {"TYPE", 'C', 15, 0},    {"WIDTH", 'N', 3, 0},   {"DECIMALS", 'N', 2, 0},
    {"POSITION", 'N', 4, 0}, {"NULLSOK", 'L', 1, 0}, {nullptr, 0, 0, 0},
};
// The filter keeps deleted rows out of each of these tags. The key lengths follow from the fields:
// 30, 10, 38, 48 and again 48, since STR() adds ten characters. The list is passed without a
// count, so the row of nulls must stay last.
inline const platform::TagSpec COLUMN_TAGS[] = {
    {"CTABLE", "TABLE", ".NOT. DELETED()", false, false},
    {"CCOLUMN", "COLUMN", ".NOT. DELETED()", false, false},
    {"CCRTB", "CREATOR+TABLE", ".NOT. DELETED()", false, false},
    {"CRTBCL", "CREATOR+TABLE+COLUMN", ".NOT. DELETED()", false, false},
    {"CRTBPS", "CREATOR+TABLE+STR(POSITION)", ".NOT. DELETED()", false, false},
    {nullptr, nullptr, nullptr, false, false},
};

class XbaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/xbase_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        g_errors = &errors;
        g_today = {2024, 5, 17};
        xbInit(context);
        // The hooks are set after xbInit, so nothing it stores in the context can replace them.
        context.errorHook = recordError;
        context.clock = fixedDate;
    }
    void TearDown() override
    {
        // Tables are closed while their files and the error list still exist, so an error raised
        // by closing can still be recorded. Only then is the list detached and the directory
        // removed.
        xbCloseAll(context);
        g_errors = nullptr;
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::vector<unsigned char> bytesOf(const std::string& name) const
    {
        // A file that cannot be opened reads as no bytes, so a caller sees an empty vector and no
        // error.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        // Replaces the whole file, so shorter contents leave no old bytes at the end.
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The name has no extension; the engine adds those of the table and index files. Callers test
    // the result for null.
    platform::XbTable* createColumns(const std::string& name = "sqlcolmn")
    {
        return platform::xbCreateTable(context, path(name).c_str(), COLUMN_FIELDS, COLUMN_TAGS);
    }

    // Appends a column row as the tool does.
    void appendColumn(platform::XbTable* t, const std::string& table, const std::string& column, std::int32_t position)
    {
        using namespace platform;
        // The new record is started and blanked before the fields are assigned, and xbAppend comes
        // last to store it. A failed assertion leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(xbAppendStart(t), XB_OK);
        ASSERT_EQ(xbBlankRecord(t), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "CREATOR"), "PUBLIC"), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "TABLE"), table.c_str()), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "COLUMN"), column.c_str()), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "TYPE"), "C"), XB_OK);
        ASSERT_EQ(xbAssignLong(xbFieldByName(t, "WIDTH"), 10), XB_OK);
        ASSERT_EQ(xbAssignLong(xbFieldByName(t, "DECIMALS"), 0), XB_OK);
        ASSERT_EQ(xbAssignLong(xbFieldByName(t, "POSITION"), position), XB_OK);
        // A logical field is set through its character, so the text "T" means true.
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "NULLSOK"), "T"), XB_OK);
        ASSERT_EQ(xbAppend(t), XB_OK);
    }

    // The text of a field of the current record, without trailing blanks.
    static std::string text(platform::XbTable* t, const char* field)
    {
        // A blank field gives an empty string, as npos + 1 wraps to 0.
        std::string s = platform::xbFieldText(platform::xbFieldByName(t, field));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    // The registration key of a table: creator and table name, padded.
    static std::string registrationKey(const std::string& table)
    {
        // Matches the key of CCRTB: CREATOR fills 8 characters and TABLE the next 30, 38 in all. A
        // table name over 30 characters would be cut, as the field cuts it.
        std::string key = "PUBLIC";
        key.resize(8, ' ');
        key += table;
        key.resize(38, ' ');
        return key;
    }

    platform::XbContext context;
    std::vector<ReportedError> errors;
    std::string dir;
};

}  // namespace xbase_test
