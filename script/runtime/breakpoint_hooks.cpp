#include "script/runtime/breakpoint_hooks.h"

#include "script/runtime/interpreter.h"

namespace runtime {

namespace {

// Stops and steps count only while no other module than the confined one
// runs.
bool confinedElsewhere(const VmState* st)
{
    const ScriptModule* confine = st->context->confineModule;
    return confine != nullptr && confine != st->module;
}

}  // namespace

int breakpointHit(VmState* st, std::uint16_t offset)
{
    ScriptContext* ctx = st->context;
    if (confinedElsewhere(st)) return 0;
    std::uint16_t kinds = breakKindsAt(st, offset);
    if (kinds == 0) return 0;
    if (kinds & BREAK_USER) {
        // Resuming from a breakpoint passes it once.
        if (ctx->lastStopOffset == offset && ctx->lastStopModule == st->module) {
            ctx->lastStopOffset = 0;
            ctx->lastStopModule = nullptr;
            return 0;
        }
        ctx->lastStopOffset = offset;
        ctx->lastStopModule = st->module;
    } else if (kinds == BREAK_STEP_RETURN) {
        // Back from the call stepped over: the step goes on in the caller.
        ctx->stepMode = STEP_RETURNED;
        removeContextBreakpoint(ctx, st->module, offset, BREAK_STEP_RETURN);
        return 0;
    }
    if (!(kinds & BREAK_USER)) {
        // A step stop: the run resumes here, not at the breakpoint it last
        // stopped at, which must stop it again when it comes round.
        ctx->lastStopOffset = 0;
        ctx->lastStopModule = nullptr;
    }
    ctx->stepMode = STEP_NONE;
    dropContextBreakpointsOfKind(ctx, TEMPORARY_KINDS);
    st->request = REQUEST_STOP;
    return 1;
}

void markStepTransfer(VmState* st, StepTransfer kind, std::uint16_t target, std::uint16_t returnOffset)
{
    ScriptContext* ctx = st->context;
    if (confinedElsewhere(st)) return;
    if (kind != StepTransfer::Call) {
        addContextBreakpoint(ctx, st->module, target, BREAK_STEP);
        return;
    }
    switch (ctx->stepMode) {
        case STEP_INTO:
            addContextBreakpoint(ctx, st->module, target, BREAK_STEP);
            break;
        case STEP_OVER:
            // The called procedure runs without stopping unless it meets a
            // breakpoint.
            addContextBreakpoint(ctx, st->module, returnOffset, BREAK_STEP_RETURN);
            ctx->stepMode = STEP_NONE;
            break;
        default:
            ctx->stepMode = STEP_NONE;
            break;
    }
}

}  // namespace runtime
