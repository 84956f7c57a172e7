// Name matching of directory searches, by the classic rules: letters match
// regardless of case (ASCII), '*' matches any run of characters and '?' any
// one character, with the old short-name conventions that scripts rely on:
//   - '?' never matches a period; where the name ends or has a period it
//     matches nothing instead, so "a?.txt" matches "a.txt" and "data??"
//     matches "data1";
//   - a period followed by '*', '?' or the end of the pattern also matches the
//     end of the name, so "*.*" matches every name and "name.*" matches
//     "name";
//   - a '*' just before a period does not run past the name's last period, so
//     "*." matches only names without an extension.
#pragma once

#include <string_view>

namespace platform {

bool wildcardMatch(std::string_view pattern, std::string_view name);

// True when the text holds '*' or '?', so that it names a set of entries
// rather than one entry.
bool hasWildcards(std::string_view text);

}  // namespace platform
