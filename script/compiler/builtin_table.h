// The built-in table: the image of the built-in routines, constants and
// classes in extension-table form, loaded into the built-in set at start-up.
#pragma once

#include <span>

namespace compiler {

std::span<const unsigned char> builtinTable();

}  // namespace compiler
