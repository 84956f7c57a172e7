/*
 * Writes the tool's lines. Texts are fetched by number from the message file in the state, filled
 * by formatMessage where they are formats, and mostly written to state.out; error lines go through
 * writeErrorLine, which puts the label in front. The message file must be opened first, and the
 * state carries the cached label and the usage flag from one call to the next.
 */
#include "tools/schem/tool_output.h"

#include "tools/schem/message_file.h"
#include "tools/schem/message_numbers.h"

namespace schem {

namespace {

void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

const std::string& errorLabel(ToolState& state)
{
    // An unset label differs from an empty one: a label that could not be found is cached as empty
    // and not looked up again.
    if (!state.errorLabel) state.errorLabel = messageText(state, MSG_ERROR_LABEL);
    return *state.errorLabel;
}

void writeErrorLine(ToolState& state, std::string_view text)
{
    write(state.out, "\n" + errorLabel(state) + " " + std::string(text) + "\n");
}

}  // namespace

// Scans the format once; inserted arguments are not scanned again, so a '%' inside a path stays as
// it is. "%s: 100%%" with "A" gives "A: 100%".
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> arguments)
{
    std::string out;
    const std::string_view* next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        char following = i + 1 < format.size() ? format[i + 1] : 0;
        if (c == '%' && following == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && following == 's' && next != arguments.end()) {
            out += *next++;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string messageText(ToolState& state, std::int32_t number)
{
    return getMessage(state.messageFile, number);
}

void printMessageLine(ToolState& state, std::int32_t number)
{
    write(state.out, messageText(state, number) + "\n");
}

void printErrorLine(ToolState& state, std::int32_t number)
{
    writeErrorLine(state, messageText(state, number));
}

void printFormattedErrorLine(ToolState& state, std::int32_t number, std::initializer_list<std::string_view> arguments)
{
    writeErrorLine(state, formatMessage(messageText(state, number), arguments));
}

void printInitErrorLine(ToolState& state, std::int32_t number, std::string_view table)
{
    writeErrorLine(state, messageText(state, number) + ": " + std::string(table));
}

void echoCommand(ToolState& state, const std::vector<std::string>& words)
{
    printMessageLine(state, MSG_COMMAND_HEADING);
    std::string line;
    for (std::size_t i = 1; i < words.size(); ++i) line += words[i] + " ";
    write(state.out, line + "\n");
}

void showUsage(ToolState& state, const std::vector<std::string>& words)
{
    if (state.usageShown) return;
    state.usageShown = true;
    write(state.standardOutput, messageText(state, MSG_USAGE_TITLE) + "\n\n");
    // Both builds name the dBASE-index program here.
    write(state.standardOutput, "schemdb - " + messageText(state, MSG_USAGE_PURPOSE) + "\n");
    // Both ends are included, and the error label has the very next number, so a longer usage text
    // needs renumbering.
    for (std::int32_t number = MSG_USAGE_FIRST_LINE; number <= MSG_USAGE_LAST_LINE; ++number)
        printMessageLine(state, number);
    echoCommand(state, words);
}

}  // namespace schem
