/*
 * Allocates contexts, answering null instead of throwing when the object's memory is refused;
 * callers must test for it.
 */
#include "script/compiler/compiler_context.h"

#include <new>

#include "script/compiler/compiler_memory.h"

namespace compiler {

std::unique_ptr<CompilerContext> newContext()
{
    if (!allocationAllowed()) return nullptr;
    return std::unique_ptr<CompilerContext>(new (std::nothrow) CompilerContext());
}

}  // namespace compiler
