/*
 * Keeps a table of 26 types, one per letter without regard to case, and looks up a name's type by
 * its first character. setPendingDefType must run before setDefType, which writes the pending type
 * to each letter of a range; defaultType only reads the table.
 */
#include "script/compiler/default_types.h"

#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"

namespace compiler {

namespace {

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int letterIndex(unsigned char c)
{
    return (c >= 'a' ? c - 'a' : c - 'A');
}

}  // namespace

void setPendingDefType(CompilerContext& context, std::uint16_t type)
{
    context.defaultTypes.pending = type;
}

int setDefType(CompilerContext& context, char first, char last)
{
    const unsigned char from = static_cast<unsigned char>(first);
    const unsigned char to = static_cast<unsigned char>(last);
    // Compares character codes before anything else, so a-Z (97 to 90) counts as descending and
    // gives the message.
    if (to < from) {
        reportError(context, MSG_LETTER_RANGE_ORDER);
        return 1;
    }
    if (!isAsciiLetter(from) || !isAsciiLetter(to)) return 0;
    // The range is taken in character codes, the letters in it without
    // regard to case: A-z covers every letter once, and the characters
    // between Z and a are no letters at all.
    bool inRange[26] = {};
    for (unsigned c = from; c <= to; ++c)
        if (isAsciiLetter(static_cast<unsigned char>(c))) inRange[letterIndex(static_cast<unsigned char>(c))] = true;
    DefaultTypes& types = context.defaultTypes;
    for (int i = 0; i < 26; ++i) {
        if (!inRange[i]) continue;
        // Letters are set in order until one is taken: for A-C with B already set, A gets the
        // pending type, B gives the message and C stays unchanged.
        if (types.byLetter[i] != 0) {
            reportError(context, MSG_DEFTYPE_REDEFINED);
            return 1;
        }
        types.byLetter[i] = static_cast<std::uint8_t>(types.pending);
    }
    return 0;
}

std::uint16_t defaultType(CompilerContext& context, NameKey name)
{
    char text[MAX_NAME_LENGTH + 2];
    const char* s = nameText(context, name, text, sizeof text);
    // A name without text becomes character 0, which is no letter and so yields Integer.
    unsigned char c = s != nullptr ? static_cast<unsigned char>(s[0]) : 0;
    if (!isAsciiLetter(c)) return VT_INTEGER;
    std::uint8_t type = context.defaultTypes.byLetter[letterIndex(c)];
    return type != 0 ? type : std::uint16_t{VT_INTEGER};
}

}  // namespace compiler
