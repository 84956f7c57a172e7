// The three dictionary tables: their names, fields and tags, where they are
// and how a registered table is keyed in them.
#pragma once

#include <string>
#include <string_view>

#include "platform/xbase/xbase.h"

namespace schem {

inline constexpr const char* TABLES_TABLE = "sqltable";
inline constexpr const char* COLUMNS_TABLE = "sqlcolmn";
inline constexpr const char* INDEXES_TABLE = "sqlindex";

inline constexpr const char* CREATOR = "PUBLIC";
inline constexpr std::size_t CREATOR_WIDTH = 8;
inline constexpr std::size_t TABLE_NAME_WIDTH = 30;

struct DictionaryTable {
    const char* name;
    const platform::FieldSpec* fields;
    const platform::TagSpec* tags;
};

// In the order INIT looks for them and creates them.
extern const DictionaryTable DICTIONARY_TABLES[3];

// The creator padded or cut to 8 characters and the table name padded or cut
// to 30: what the tags CRTB and CCRTB hold for a registered table's rows.
std::string registrationKey(std::string_view table);

// A dictionary table's path: the current directory and its name (the engine
// adds the extension).
std::string dictionaryPath(const std::string& currentDirectory, const char* table);

}  // namespace schem
