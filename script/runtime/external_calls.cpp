#include "script/runtime/external_calls.h"

#include <cstdlib>

#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_state.h"

namespace runtime {

std::uint16_t vmCallExternal(VmState* st, std::uint16_t)
{
    // The call never happens: its return offset comes off the stack again.
    setStackTop(*st, stackTop(*st) + 2);
    vmRaiseError(st, ERR_NOT_DEFINED);
}

std::uint16_t vmReturnExternal(VmState* st, std::uint16_t)
{
    // No cross-module frame is ever built, so an odd return word is a
    // corrupted frame.
    vmRaiseError(st, ERR_INTERNAL);
}

void clearCallCaches(ScriptModule* module)
{
    std::free(module->callCache);
    module->callCache = nullptr;
}

}  // namespace runtime
