// `declare sub` and `declare function` without a library: a procedure that
// calls may use before its definition, or without any definition in the
// script, when another script supplies it.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// After the name: the declaration's prototype check begins. 0, or 1 after a
// message.
int beginDeclare(CompilerContext& context, std::uint16_t kindToken, NameKey name);
// After the parameters and, for a Function, the `as` clause (type 0 when
// there is none): the declaration is checked against the calls compiled
// before it and becomes the procedure's forward prototype when there is
// none yet. 0, or 1 after a message.
int endDeclare(CompilerContext& context, const Operand& as);

}  // namespace compiler
