// The compiler's string resources, compiled in and keyed by number: the
// message texts (1 to 108), the parser's message fragments (200 to 217) and
// the token display names (400 to 407).
#pragma once

#include <cstdint>

namespace compiler {

// The text of a string resource, or null when the number has none.
const char* compilerString(std::uint16_t number);

}  // namespace compiler
