// Rule actions of the grammar that are more than a call: each returns 0, or
// 1 after it reported its message.
#pragma once

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// `option base` takes the Integer literal 0 or 1 (message 57).
int optionBase(CompilerContext& context, const Operand& number);
// A `declare` with a `lib` clause is refused as a syntax error at `lib`:
// scripts do not call into shared libraries.
void rejectLibraryClause(CompilerContext& context);
// A construct whose code the compiler cannot generate yet: the compilation
// fails with an internal error instead of producing a module without it.
int pendingCodeGeneration(CompilerContext& context);

}  // namespace compiler
