// Where breakpoints and stepping meet the interpreter and the lifecycle.
// The breakpoint and stepping exports are not offered yet: no code word is
// ever marked and no step mode is ever set, so these keep their tables
// empty.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

enum class StepTransfer { Jump, Call, GoSub, ReturnFromExternal };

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

void clearContextBreakpoints(ScriptContext* context);
void clearModuleBreakpoints(ScriptModule* module);

}  // namespace runtime
