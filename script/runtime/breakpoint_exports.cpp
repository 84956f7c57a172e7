// The host's debugger controls: breakpoints by source line, the two kinds of
// step, moving the next line of a suspended run, and confining stops to one
// module.
#include "include/quilrun.h"
#include "platform/fp_mode.h"
#include "script/runtime/breakpoint_hooks.h"
#include "script/runtime/debugger_queries.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/object_access.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

namespace {

const unsigned char* imageOfModule(const ScriptModule* module)
{
    return static_cast<const unsigned char*>(module->compiled.moduleImage);
}

// The code offset of a line's first instruction; 0 for a line without code.
std::uint16_t lineCode(const ScriptModule* module, std::int32_t line)
{
    if (line <= 0 || line > 0xFFFF || !module->compiled.moduleImage || !module->instructionMap) return 0;
    return lineToCode(imageOfModule(module), static_cast<unsigned>(line), false);
}

// Prepares a step from the context's current line: a step entry at the next
// line that has code, and the mode. 1, or 0 when that entry was there.
int prepareStep(ScriptContext* ctx, std::uint32_t mode)
{
    VmState* st = objExecState(ctx);
    if (!st || !st->module || !st->image) return 0;
    ctx->stepMode = mode;
    unsigned line = codeToLine(st->image, st->instructionOffset);
    std::uint16_t next = lineToCode(st->image, line + 1, true);
    if (next == 0) return 1;
    return addContextBreakpoint(ctx, st->module, next, BREAK_STEP) == 0 ? 1 : 0;
}

// Skips the rest of the statement the suspended run stopped in, without
// executing it: the interpreter runs once in skip mode with an error that
// cannot be trapped and has no number, so it leaves at the statement's end,
// releasing the statement's temporaries, and reports nothing.
void skipRestOfStatement(ScriptContext* ctx)
{
    VmState& vm = ctx->vm;
    const std::uint16_t request = vm.request;
    const std::uint16_t errorNumber = vm.errorNumber;
    vm.request = REQUEST_RAISE_ON_RESUME;
    vm.errorNumber = 0;
    vm.errorKind = ERROR_UNTRAPPABLE;
    {
        platform::ScriptFpMode fp;
        vmExecute(&vm);
    }
    vm.liveLink = nullptr;
    vm.request = request;
    vm.errorNumber = errorNumber;
    vm.errorKind = ERROR_TRAPPABLE;
    vm.failingOffset = 0;
}

}  // namespace

}  // namespace runtime

using namespace runtime;

QL_API int32_t QL_STDCALL qlSetBreakPoint(void* object, int32_t line)
{
    switch (objKind(object)) {
        case QL_KIND_MODULE: {
            auto* module = static_cast<ScriptModule*>(object);
            std::uint16_t offset = lineCode(module, line);
            if (offset == 0) return 0;
            return addModuleBreakpoint(module, offset, BREAK_USER) != NO_BREAKPOINT;
        }
        case QL_KIND_CONTEXT: {
            auto* ctx = static_cast<ScriptContext*>(object);
            if (!ctx->module) return 0;
            std::uint16_t offset = lineCode(ctx->module, line);
            if (offset == 0) return 0;
            return addContextBreakpoint(ctx, ctx->module, offset, BREAK_USER) == 0;
        }
        default:
            return 0;
    }
}

QL_API int32_t QL_STDCALL qlClearBreakPoint(void* object, int32_t line)
{
    switch (objKind(object)) {
        case QL_KIND_MODULE: {
            auto* module = static_cast<ScriptModule*>(object);
            std::uint16_t offset = lineCode(module, line);
            if (offset == 0) return 0;
            std::uint16_t index = findModuleBreakpoint(module, offset);
            if (moduleUserCount(module, index) == 0) return 0;
            releaseModuleBreakpoint(module, index, offset, BREAK_USER);
            return 1;
        }
        case QL_KIND_CONTEXT: {
            auto* ctx = static_cast<ScriptContext*>(object);
            if (!ctx->module) return 0;
            std::uint16_t offset = lineCode(ctx->module, line);
            if (offset == 0) return 0;
            return removeContextBreakpoint(ctx, ctx->module, offset, BREAK_USER) == 0;
        }
        default:
            return 0;
    }
}

QL_API void QL_STDCALL qlClearBreakPoints(void* object)
{
    switch (objKind(object)) {
        case QL_KIND_MODULE:
            clearModuleBreakpoints(static_cast<ScriptModule*>(object));
            break;
        case QL_KIND_CONTEXT:
            clearContextBreakpoints(static_cast<ScriptContext*>(object));
            break;
        default:
            break;
    }
}

QL_API int32_t QL_STDCALL qlStepLine(ScriptContext* context)
{
    if (!objContext(context)) return 0;
    return prepareStep(context, STEP_OVER);
}

QL_API int32_t QL_STDCALL qlTraceLine(ScriptContext* context)
{
    if (!objContext(context)) return 0;
    return prepareStep(context, STEP_INTO);
}

QL_API int32_t QL_STDCALL qlSetNextLine(ScriptContext* context, int32_t line)
{
    if (!objContext(context) || context->state != QL_STATE_SUSPENDED) return 0;
    VmState& vm = context->vm;
    if (!vm.module || !vm.image || line <= 0 || line > 0xFFFF) return 0;
    const std::uint16_t current = vm.instructionOffset;
    ProcCursor proc;
    if (!procedureAt(vm.image, current, proc)) return 0;
    const std::uint16_t target = lineToCode(vm.image, static_cast<unsigned>(line), false);
    if (target == 0 || target <= proc.codeStart || target > proc.codeEnd) return 0;
    // On the procedure's first line its frame may not be built yet.
    const unsigned currentLine = codeToLine(vm.image, current);
    if (currentLine == codeToLine(vm.image, proc.codeStart)) return 0;
    if (lineToCode(vm.image, currentLine, false) != current) {
        // Skipping the rest of a statement runs whatever code follows it up
        // to the next line; from the procedure's last statement that would
        // be its exit code, which would end the procedure.
        const std::uint16_t nextLine = lineToCode(vm.image, currentLine + 1, true);
        if (current >= vm.exitOffset || nextLine == 0 || nextLine >= vm.exitOffset) return 0;
        skipRestOfStatement(context);
    }
    vm.instructionOffset = target;
    context->line = static_cast<std::uint16_t>(line);
    // The run no longer resumes at the breakpoint it stopped at, so that
    // breakpoint must stop it when it comes round again.
    context->lastStopOffset = 0;
    context->lastStopModule = nullptr;
    return 1;
}

QL_API void QL_STDCALL qlConfine(ScriptContext* context, ScriptModule* module)
{
    if (!objContext(context)) return;
    context->confineModule = objKind(module) == QL_KIND_MODULE ? module : nullptr;
}
