/*
 * Holds the layout of the three dictionary tables as constant lists, each ended by an entry with a
 * null name, and builds the key and path used to reach them. CREATOR_WIDTH and TABLE_NAME_WIDTH
 * must equal the widths of the CREATOR and TABLE fields here, because registrationKey has to match
 * what the CREATOR+TABLE tags hold.
 */
#include "tools/schem/dictionary_tables.h"

namespace schem {

namespace {

using platform::FieldSpec;
using platform::TagSpec;

// As the filter of every tag, this keeps rows marked as deleted out of the indexes even before the
// table is packed.
constexpr const char* LIVE_ROWS = ".NOT. DELETED()";

const FieldSpec TABLE_FIELDS[] = {
    {"TABLE", 'C', 30, 0},  {"FILENAME", 'C', 254, 0}, {"MDXFILE", 'C', 254, 0},
    {"CREATOR", 'C', 8, 0}, {"COLCOUNT", 'N', 3, 0},   {nullptr, 0, 0, 0},
};
const TagSpec TABLE_TAGS[] = {
    {"TABLE", "TABLE", LIVE_ROWS, false, false},
    {"CREATOR", "CREATOR", LIVE_ROWS, false, false},
    {"CRTB", "CREATOR+TABLE", LIVE_ROWS, false, false},
    {nullptr, nullptr, nullptr, false, false},
};

const FieldSpec COLUMN_FIELDS[] = {
    {"TABLE", 'C', 30, 0},   {"COLUMN", 'C', 10, 0}, {"CREATOR", 'C', 8, 0},
    {"TYPE", 'C', 15, 0},    {"WIDTH", 'N', 3, 0},   {"DECIMALS", 'N', 2, 0},
    {"POSITION", 'N', 4, 0}, {"NULLSOK", 'L', 1, 0}, {nullptr, 0, 0, 0},
};
// deleteColumnRows finds CCRTB by name and relies on its order to keep a table's rows together.
const TagSpec COLUMN_TAGS[] = {
    {"CTABLE", "TABLE", LIVE_ROWS, false, false},
    {"CCOLUMN", "COLUMN", LIVE_ROWS, false, false},
    {"CCRTB", "CREATOR+TABLE", LIVE_ROWS, false, false},
    {"CRTBCL", "CREATOR+TABLE+COLUMN", LIVE_ROWS, false, false},
    {"CRTBPS", "CREATOR+TABLE+STR(POSITION)", LIVE_ROWS, false, false},
    {nullptr, nullptr, nullptr, false, false},
};

const FieldSpec INDEX_FIELDS[] = {
    {"OWNER", 'C', 8, 0},      {"NAME", 'C', 30, 0},  {"FILENAME", 'C', 254, 0},
    {"TABLEOWNER", 'C', 8, 0}, {"TABLE", 'C', 30, 0}, {"ASC", 'C', 1, 0},
    {"UNIQUE", 'C', 1, 0},     {"EXPR", 'C', 220, 0}, {nullptr, 0, 0, 0},
};
const TagSpec INDEX_TAGS[] = {
    {"OWNTBNM", "OWNER+TABLE+NAME", LIVE_ROWS, false, false},
    {"OWNTB", "OWNER+TABLE", LIVE_ROWS, false, false},
    {nullptr, nullptr, nullptr, false, false},
};

std::string paddedOrCut(std::string_view text, std::size_t width)
{
    // "PUBLIC" at width 8 gains two blanks; a name of 35 characters keeps its first 30, so names
    // that differ only after that share a key.
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

const DictionaryTable DICTIONARY_TABLES[3] = {
    {INDEXES_TABLE, INDEX_FIELDS, INDEX_TAGS},
    {TABLES_TABLE, TABLE_FIELDS, TABLE_TAGS},
    {COLUMNS_TABLE, COLUMN_FIELDS, COLUMN_TAGS},
};

std::string registrationKey(std::string_view table)
{
    return paddedOrCut(CREATOR, CREATOR_WIDTH) + paddedOrCut(table, TABLE_NAME_WIDTH);
}

std::string dictionaryPath(const std::string& currentDirectory, const char* table)
{
    return currentDirectory + "/" + table;
}

}  // namespace schem
