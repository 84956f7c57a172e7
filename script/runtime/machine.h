// The interpreter's view of one call of vmExecute: the working execution
// state and the bookkeeping of skip mode. The handler groups of the
// instruction set work on it.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

struct Machine {
    VmState& st;
    // Skip mode: the rest of a failed statement is passed over, running
    // only what keeps storage consistent.
    bool skipping = false;
    // In skip mode: the instruction at the current offset is examined where
    // it stands instead of being advanced past (after a transfer).
    bool inPlace = false;
    // Set by every handler that moves control itself.
    bool jumped = false;
    std::uint16_t failingLine = 0;
    // The result a handler decided on when it ended the run (an error
    // reported at the start of the run); -1 while none.
    int exitResult = -1;
    int savedResult = 0;
};

}  // namespace runtime
