#include "script/runtime/breakpoint_hooks.h"

#include "include/quil_global_memory.h"

namespace runtime {

int breakpointHit(VmState*, std::uint16_t)
{
    return 0;
}

void markStepTransfer(VmState*, StepTransfer, std::uint16_t, std::uint16_t) {}

void clearContextBreakpoints(ScriptContext* context)
{
    qlGlobalFree(context->breakpoints.entries);
    context->breakpoints = ContextBreakpointList{};
}

void clearModuleBreakpoints(ScriptModule* module)
{
    qlGlobalFree(module->breakpoints.entries);
    module->breakpoints = ModuleBreakpointTable{};
}

}  // namespace runtime
