// Extension tables: the host's (and the built-in) description of routines,
// constants, types and classes, read into the own set of a context.
#pragma once

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// Reads a table into the context's own set, under the module name (null for
// none). False when the table is malformed; messages raised on the way
// abandon the caller through CompileAbort.
bool loadExtensionTable(CompilerContext& context, const char* moduleName, const unsigned char* table);

// Loaders of the four section kinds: each returns the position after its
// section, or null when the section is malformed.
const unsigned char* loadExtensionRoutines(CompilerContext& context, NameKey module, const unsigned char* records);
const unsigned char* loadExtensionConstants(CompilerContext& context, const unsigned char* records);
const unsigned char* loadExtensionTypes(CompilerContext& context, NameKey module, const unsigned char* records);
const unsigned char* loadExtensionClasses(CompilerContext& context, NameKey module, const unsigned char* records);

}  // namespace compiler
