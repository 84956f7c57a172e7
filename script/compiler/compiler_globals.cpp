/*
 * Hands out the one module-wide state record, constructed when globals() is first called.
 */
#include "script/compiler/compiler_globals.h"

namespace compiler {

CompilerGlobals& globals()
{
    static CompilerGlobals state;
    return state;
}

}  // namespace compiler
