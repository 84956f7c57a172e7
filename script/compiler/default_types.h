// The default types of the DefInt, DefLng, DefSng, DefDbl and DefStr
// statements: one type per initial letter, for the variables declared
// without a type that follow.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

struct DefaultTypes {
    std::uint8_t byLetter[26] = {};  // 0 unset, else a value type 1 to 5
    std::uint16_t pending = 0;       // the type of the DefType statement being compiled
};

void setPendingDefType(CompilerContext& context, std::uint16_t type);
// Gives the letters from `first` to `last` the pending type: 0, or 1 after
// message 1 (a range in descending order) or 2 (a letter already has one).
int setDefType(CompilerContext& context, char first, char last);
// The default type of a name by its first letter; Integer when none is set.
std::uint16_t defaultType(CompilerContext& context, NameKey name);

}  // namespace compiler
