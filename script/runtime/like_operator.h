// The matcher behind the Like operator: one left-to-right pass over text
// and pattern without backtracking. A '*' decides once, by looking ahead,
// how much text it takes; patterns with several '*', or a '*' before a
// list, can therefore fail where a backtracking matcher would succeed, and
// scripts rely on exactly these results.
#pragma once

#include <string_view>

namespace runtime {

enum class LikeResult { NoMatch, Match, BadPattern };

// '*' any run of characters, '?' any one, '#' one digit, [list] one
// character of the list, [!list] one not in it, anything else itself. A
// list holds characters and ranges (a-z, compared as signed bytes); a '-'
// before the closing ']' is a character; an empty list consumes nothing.
// Without `binary` letters a-z match their upper case. A list that does not
// end or a reversed range is BadPattern.
LikeResult likeMatch(std::string_view text, std::string_view pattern, bool binary);

}  // namespace runtime
