// Expansion of the command line: an argument "@name" stands for the words of
// the response file "name", which may name further response files, three
// levels deep at most.
//
// Errors end the program with exit status 1 after their message on standard
// error: a response file that cannot be opened, nesting deeper than three
// levels, and a lack of memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ArgumentExpansion {
    std::vector<std::string> words;
    int nesting = 0;  // response files open at present
};

// Slot 0 is argv[0]; then, when envName names a set variable, the words of its
// value; then each further argument, "@name" replaced by the words of the
// response file.
std::vector<std::string> expandArguments(const char* envName, int argc, const char* const* argv);

// Reads a response file line by line (lines of any length; LF or CRLF ends).
// An empty line is skipped; a line that begins with '@' names a nested
// response file by the rest of the line; any other line is split into words.
void openResponseFile(const std::string& name, ArgumentExpansion& expansion);

// Splits one text into words. Words are separated by white space outside
// quotes and by a newline anywhere. A double quote toggles quoting and is
// removed; a backslash directly before a double quote is removed and keeps the
// quote as an ordinary character; the character after a removed quote or
// backslash is taken literally. A word beginning with '@' is replaced by the
// words of the response file it names.
void splitWords(std::string_view text, ArgumentExpansion& expansion);

}  // namespace tools
