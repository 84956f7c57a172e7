#include "script/compiler/builtin_table.h"

namespace compiler {

namespace {

// The image is generated from the table of built-in routines; until that
// table exists it holds only the end mark, so the built-in set is empty.
constexpr unsigned char kImage[] = {0xFF, 0xFF};

}  // namespace

std::span<const unsigned char> builtinTable() { return kImage; }

}  // namespace compiler
