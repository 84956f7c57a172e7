// The lines the tool writes: message lines, error lines, the echo of a
// command and the usage. Texts from the message file are written as they
// stand, except those that are formats, which formatMessage fills.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/schem/tool_state.h"

namespace schem {

// Replaces each "%s" of the format by the next argument and "%%" by "%";
// every other '%' sequence, and a "%s" beyond the arguments, stays as it is.
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> arguments);

std::string messageText(ToolState& state, std::int32_t number);

// The message text and a newline.
void printMessageLine(ToolState& state, std::int32_t number);
// A blank line, then the error label and the message text.
void printErrorLine(ToolState& state, std::int32_t number);
// The same with the message text filled from the arguments.
void printFormattedErrorLine(ToolState& state, std::int32_t number, std::initializer_list<std::string_view> arguments);
// A blank line, then the error label, the message text and the table's name.
void printInitErrorLine(ToolState& state, std::int32_t number, std::string_view table);

// The heading message, then the command words after the program's path.
void echoCommand(ToolState& state, const std::vector<std::string>& words);
// The usage and the echo of the words; once in a run.
void showUsage(ToolState& state, const std::vector<std::string>& words);

}  // namespace schem
