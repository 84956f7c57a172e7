// The commands of the data-dictionary tool over its three tables: INIT
// creates them, TA and TD register a table and remove its registration, IA
// and ID record and clear a registered table's index file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/schem/tool_state.h"

namespace schem {

inline constexpr std::int32_t SCHEM_FAILURE = 0x8000;

enum class CommandCode { Init, IndexAdd, IndexDelete, TableAdd, TableDelete, Unknown };

// The command of a word: its first character (usually '-' or '/') is passed
// over, the rest compared without regard to case.
CommandCode commandCode(std::string_view word);

// The results below are 0, 0x8000 after a failure whose message has been
// printed, or for TD of a table that is not registered the engine's seek
// result. Words: slot 0 the program, slot 1 the command, then the arguments;
// a table name is upper-cased in place.
std::int32_t initDictionary(ToolState& state);
// TA: slot 2 the table's file, slot 3 the table. TD: slot 2 the table.
std::int32_t runTableCommand(ToolState& state, CommandCode code, std::vector<std::string>& words);
// IA and ID: slot 2 the index file (not used by ID), slot 3 the table.
std::int32_t runIndexCommand(ToolState& state, CommandCode code, std::vector<std::string>& words);

// The path of an index file as IA records it in full-path mode: the
// argument's directory, or the current directory when it has none, its base
// name and the extension. 0x8000 when the argument names no file.
std::int32_t buildIndexPath(std::string& out, const std::string& currentDirectory, std::string_view indexArgument,
                            std::string_view extension);

}  // namespace schem
