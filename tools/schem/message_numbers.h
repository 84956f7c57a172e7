// Numbers of the tool's messages in its message file.
#pragma once

#include <cstdint>

namespace schem {

inline constexpr std::int32_t MSG_USAGE_TITLE = 2001;
inline constexpr std::int32_t MSG_USAGE_PURPOSE = 2002;
inline constexpr std::int32_t MSG_USAGE_FIRST_LINE = 2003;
inline constexpr std::int32_t MSG_USAGE_LAST_LINE = 2011;
inline constexpr std::int32_t MSG_ERROR_LABEL = 2012;
inline constexpr std::int32_t MSG_ALREADY_REGISTERED = 2013;
inline constexpr std::int32_t MSG_DICTIONARY_NOT_OPENED = 2014;
inline constexpr std::int32_t MSG_TABLE_FILE_NOT_OPENED = 2015;  // format: the file argument
inline constexpr std::int32_t MSG_PATH_TOO_LONG = 2016;          // format: the path
inline constexpr std::int32_t MSG_DICTIONARY_EXISTS = 2017;
inline constexpr std::int32_t MSG_DICTIONARY_NOT_CREATED = 2018;
inline constexpr std::int32_t MSG_INDEX_RECORDED = 2024;     // format: the table, the recorded value
inline constexpr std::int32_t MSG_NO_INDEX_RECORDED = 2025;  // format: the table
inline constexpr std::int32_t MSG_TABLES_NOT_OPENED = 2026;
inline constexpr std::int32_t MSG_INDEX_NOT_REGISTERED = 2027;  // format: the table
inline constexpr std::int32_t MSG_NOT_REGISTERED = 2028;
inline constexpr std::int32_t MSG_COMMAND_HEADING = 2029;

}  // namespace schem
