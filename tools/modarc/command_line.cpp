/*
 * Turns the argument words into a CommandLine and prints the usage text. Checking and filling go
 * word by word, and a line that cannot be parsed ends the run here, so a caller gets back only a
 * complete result.
 */
#include "tools/modarc/command_line.h"

#include <cctype>

#include "tools/lib/messages.h"
#include "tools/modarc/librarian_messages.h"

namespace modarc {

namespace {

[[noreturn]] void usageAndAbort()
{
    printUsage();
    libAbort();
}

}  // namespace

void printUsage()
{
    tools::printError("\nUsage:      modarc command[modifiers] library-name [file] ...\n\n");
    tools::printError("command     a - add, d - delete, t - table of contents\n");
    tools::printError("            x - extract\n");
    tools::printError("modifiers   v or c\n");
}

CommandLine parseCommandLine(const std::vector<std::string>& words)
{
    if (words.size() < 3) usageAndAbort();
    const std::string& word = words[1];
    // Both "tv" and "-tv" give the letter 't' and the modifier 'v'. A lone "-" leaves no letter
    // and gets the usage alone.
    std::size_t at = !word.empty() && word[0] == '-' ? 1 : 0;
    if (at >= word.size()) usageAndAbort();
    CommandLine line;
    char letter = word[at];
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'a':
            line.command = COMMAND_ADD;
            break;
        case 'd':
            line.command = COMMAND_DELETE;
            break;
        case 't':
            line.command = COMMAND_LIST;
            break;
        case 'x':
            line.command = COMMAND_EXTRACT;
            break;
        default:
            tools::printError("Unknown switch %c\n", letter);
            usageAndAbort();
    }
    // After a lone letter, at + 1 equals the word's length and substr gives an empty string.
    // Modifiers, unlike the letter, must be lower case.
    for (char modifier : word.substr(at + 1)) {
        if (modifier == 'c')
            line.createSilently = true;
        else if (modifier == 'v')
            line.verbose = true;
        else {
            tools::printError("Unknown modifier %c\n", modifier);
            usageAndAbort();
        }
    }
    line.archivePath = words[2];
    line.files.assign(words.begin() + 3, words.end());
    return line;
}

}  // namespace modarc
