// format$ of texts by a string pattern: `@` and `&` placeholders filled from
// the right, or from the left after `!`, `<` and `>` for the case of the
// whole result, and the fill character for its blanks.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// The text by the first section of the pattern; fill is the fill character,
// or -1 for none.
std::string formatText(std::string_view text, std::string_view pattern, int fill);

}  // namespace runtime
