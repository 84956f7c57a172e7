// The embedding exports that a host calls directly (strings, blocks, arrays,
// errors, entry checks; declared in quilrun.h), and what the entry table
// shares with them.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// Raises the host's error in the context's running script and does not
// return; a context that is not running is left alone and the call returns.
void raiseFromHost(ScriptContext* context, int kind, int number, const char* text);

// The body of qlRedimArray for a state: 0, 1, 14, 15 or 16.
int redimHostArray(VmState* st, std::uint16_t handle, std::int32_t count);

}  // namespace runtime
