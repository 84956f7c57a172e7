// The record loaders of extension tables belong with the prototype, constant
// and type tables they fill. Until those can take records, a table that has
// a section of any kind is refused as malformed; the end mark alone loads.
#include "script/compiler/extension_table.h"

namespace compiler {

const unsigned char* loadExtensionRoutines(CompilerContext&, NameKey, const unsigned char*) { return nullptr; }
const unsigned char* loadExtensionConstants(CompilerContext&, const unsigned char*) { return nullptr; }
const unsigned char* loadExtensionTypes(CompilerContext&, NameKey, const unsigned char*) { return nullptr; }
const unsigned char* loadExtensionClasses(CompilerContext&, NameKey, const unsigned char*) { return nullptr; }

}  // namespace compiler
