// Calls of procedures that another loaded script defines (odd call targets).
// Linking calls across scripts is not offered yet: such a call raises
// "Sub or Function not defined", as when no loaded script defines it.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// Enters external procedure (target - 1) / 2 of the running module; the
// return offset is already pushed. Returns the offset to continue at.
std::uint16_t vmCallExternal(VmState* st, std::uint16_t target);
// Returns from a procedure entered through vmCallExternal; `frameWord` is the
// odd return word that marks the cross-module frame. Returns the offset to
// continue at in the caller.
std::uint16_t vmReturnExternal(VmState* st, std::uint16_t frameWord);
// The module's call cache at unload.
void clearCallCaches(ScriptModule* module);

}  // namespace runtime
