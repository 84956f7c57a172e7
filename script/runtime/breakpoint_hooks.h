// Where breakpoints and stepping meet the interpreter and the lifecycle. The
// interpreter asks breakpointHit only at a marked instruction word, and
// stepMark only costs a test while the context does not step.
#pragma once

#include <cstdint>

#include "include/quilrun.h"
#include "script/runtime/breakpoint_tables.h"

namespace runtime {

enum class StepTransfer { Jump, Call, GoSub, ReturnFromExternal };

enum StepMode : std::uint32_t {
    STEP_NONE = 0,
    STEP_INTO = 1,
    STEP_OVER = 2,
    // Back from a call that was stepped over; transfers still plant steps.
    STEP_RETURNED = 3,
};

// The interpreter met a marked instruction word at `offset`: 1 stops the
// run there (request 2 set), 0 goes on.
int breakpointHit(VmState* st, std::uint16_t offset);
// A transfer to `target` while the context steps. For a call, `returnOffset`
// is where the call returns.
void markStepTransfer(VmState* st, StepTransfer kind, std::uint16_t target, std::uint16_t returnOffset);

inline void stepMark(VmState* st, StepTransfer kind, std::uint16_t target, std::uint16_t returnOffset = 0)
{
    if (st->context->stepMode != 0) markStepTransfer(st, kind, target, returnOffset);
}

}  // namespace runtime
