/*
 * Ends a compilation by throwing CompileAbort; a memory shortage is reported first, since nothing
 * after the throw runs here.
 */
#include "script/compiler/compile_abort.h"

#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"

namespace compiler {

void abortCompile(CompilerContext&, AbortCode code)
{
    throw CompileAbort{code};
}

void abortOutOfMemory(CompilerContext& context)
{
    reportError(context, MSG_OUT_OF_MEMORY);
    abortCompile(context, ABORT_OUT_OF_MEMORY);
}

}  // namespace compiler
