// What the tests of the data-dictionary tool share: the message texts as the
// build installs them, the expected form of its lines, user tables to
// register, and the independent readers of tables and index files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"
#include "tests/tools/lib/temp_dir.h"

namespace schem_test {

inline const std::string SOURCE_DIR = QUIL_SOURCE_DIR;
inline const std::string BIN_DIR = std::string(QUIL_BINARY_DIR) + "/bin";
inline const std::string READERS = SOURCE_DIR + "/tests/platform/xbase/readers";
inline const char* const PYTHON = "/usr/bin/python3";

// The message texts the build puts into the message files.
inline const std::map<int, std::string>& messageTexts()
{
    static const std::map<int, std::string> texts = [] {
        std::map<int, std::string> m;
        std::ifstream in(SOURCE_DIR + "/tools/schem/messages.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::size_t tab = line.find('\t');
            if (tab != std::string::npos) m[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
        }
        return m;
    }();
    return texts;
}

inline std::string msg(int number)
{
    auto it = messageTexts().find(number);
    return it == messageTexts().end() ? std::string() : it->second;
}

// A message that is a format, filled in as the tool fills it.
inline std::string msgf(int number, const std::vector<std::string>& arguments)
{
    std::string text = msg(number), out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%s") == 0 && next < arguments.size()) {
            out += arguments[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline std::string errorLine(const std::string& text)
{
    return "\n" + msg(2012) + " " + text + "\n";
}

inline std::string echo(const std::vector<std::string>& words)
{
    std::string line = msg(2029) + "\n";
    for (const std::string& w : words) line += w + " ";
    return line + "\n";
}

// The usage as it appears when standard output is the output stream too.
inline std::string usage(const std::vector<std::string>& words)
{
    std::string text = msg(2001) + "\n\nschemdb - " + msg(2002) + "\n";
    for (int n = 2003; n <= 2011; ++n) text += msg(n) + "\n";
    return text + echo(words);
}

inline std::string readFile(const std::string& path)
{
    return tools_test::readWholeFile(path);
}

inline std::string writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// ---- independent readers ----------------------------------------------

inline bool commandWorks(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool haveDbfread()
{
    static const bool have = commandWorks(std::string(PYTHON) + " -c 'import dbfread'");
    return have;
}

inline bool haveXbaseIndex()
{
    static const bool have = commandWorks("perl -MXBase::Index -e 1");
    return have;
}

inline std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return "(cannot run " + command + ")";
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    int status = ::pclose(p);
    if (status != 0) out += "(exit status " + std::to_string(status) + ")";
    return out;
}

// A table as python3-dbfread reads it, without the date of last update.
inline std::string dbfRows(const std::string& path)
{
    std::string out = commandOutput(std::string(PYTHON) + " " + READERS + "/dbf_rows.py " + path);
    std::size_t date = out.find(" date ");
    if (date != std::string::npos && date < out.find('\n')) out.erase(date, out.find(' ', date + 6) - date);
    return out;
}

// The tags of an index file as Perl's XBase::Index reads them: the tag
// names, then each tag named with its keys and record numbers in order.
inline std::string indexTags(const std::string& path, const std::vector<std::string>& tags)
{
    std::string command = "perl " + READERS + "/index_tags.pl " + path;
    for (const std::string& t : tags) command += " " + t;
    return commandOutput(command);
}

// ---- user tables -------------------------------------------------------

// A table of every common field type, without index.
inline const platform::FieldSpec ORDER_FIELDS[] = {
    {"ID", 'N', 6, 0},  {"CUSTOMER", 'C', 40, 0}, {"TOTAL", 'N', 10, 2}, {"RATE", 'F', 8, 3},
    {"DUE", 'D', 8, 0}, {"PAID", 'L', 1, 0},      {nullptr, 0, 0, 0},
};

inline const platform::FieldSpec ITEM_FIELDS[] = {
    {"ITEM", 'C', 12, 0},
    {"QTY", 'N', 4, 0},
    {nullptr, 0, 0, 0},
};

// Writes an empty table file with the fields and no index.
inline void makeTable(const std::string& path, const platform::FieldSpec* fields)
{
    platform::XbContext context;
    platform::xbInit(context);
    platform::XbTable* table = platform::xbCreateTable(context, path.c_str(), fields, nullptr);
    ASSERT_NE(table, nullptr) << path;
    ASSERT_EQ(platform::xbCloseTable(table), platform::XB_OK);
}

// The column rows dbfread shows for a table registered from ORDER_FIELDS.
inline std::string orderColumnRows(const std::string& table)
{
    const char* rows[] = {"'ID'|'PUBLIC'|'N'|6|0|1",   "'CUSTOMER'|'PUBLIC'|'C'|40|0|2", "'TOTAL'|'PUBLIC'|'N'|10|2|3",
                          "'RATE'|'PUBLIC'|'N'|8|3|4", "'DUE'|'PUBLIC'|'D'|8|0|5",       "'PAID'|'PUBLIC'|'L'|1|0|6"};
    std::string out;
    for (const char* r : rows) out += "row '" + table + "'|" + r + "|True\n";
    return out;
}

inline std::string itemColumnRows(const std::string& table)
{
    return "row '" + table + "'|'ITEM'|'PUBLIC'|'C'|12|0|1|True\n" + "row '" + table +
           "'|'QTY'|'PUBLIC'|'N'|4|0|2|True\n";
}

inline const std::string TABLE_HEADER =
    "fields TABLE:C:30:0 FILENAME:C:254:0 MDXFILE:C:254:0 CREATOR:C:8:0 COLCOUNT:N:3:0\n";
inline const std::string COLUMN_HEADER =
    "fields TABLE:C:30:0 COLUMN:C:10:0 CREATOR:C:8:0 TYPE:C:15:0 WIDTH:N:3:0 DECIMALS:N:2:0 POSITION:N:4:0 "
    "NULLSOK:L:1:0\n";
inline const std::string INDEX_HEADER =
    "fields OWNER:C:8:0 NAME:C:30:0 FILENAME:C:254:0 TABLEOWNER:C:8:0 TABLE:C:30:0 ASC:C:1:0 UNIQUE:C:1:0 "
    "EXPR:C:220:0\n";

inline std::string records(int n)
{
    return "version 3 records " + std::to_string(n) + "\n";
}

}  // namespace schem_test
