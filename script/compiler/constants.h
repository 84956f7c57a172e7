// Constants beyond the table itself: copies and folds of constant operands,
// the `const` statement and the release of a procedure's names.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// A String constant's text is at most this long, as a run-time string is.
inline constexpr std::uint16_t MAX_CONSTANT_TEXT = 32767;

// A new constant with the name and the operand's value.
std::uint16_t copyConstant(CompilerContext& context, std::uint16_t nameId, const Operand& constant);
// A new unnamed String constant: a's text followed by b's. Unnamed a and b
// are freed. A result longer than a run-time string gives message 68 and
// abandons the compilation.
std::uint16_t concatStringConstants(CompilerContext& context, std::uint16_t a, std::uint16_t b);
// An unnamed String constant holding the name's text.
std::uint16_t makeNameConstant(CompilerContext& context, NameKey name);
// The `const` statement for one name: 0, or 1 after message 86, 80 or 34.
int defineConstant(CompilerContext& context, NameKey name, const Operand& value);
// At the end of a procedure: the names registered in it, and the constants
// declared under them, are released.
void releaseProcedureNames(CompilerContext& context);

}  // namespace compiler
