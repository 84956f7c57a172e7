/*
 * Takes a script from runtime start through instance, module and context to its runs, and tears
 * each of these down again. Each stage relies on the one before: a module needs its instance's
 * heap, and a context needs a module whose instruction map is in place. A run takes a context from
 * idle to running, then either to suspended, from which the next run resumes, or back to idle
 * through a reset that lets it run again. The structures themselves belong to the caller; the code
 * here fills them and releases what they point to.
 */
#include "script/runtime/lifecycle.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/byte_codec.h"
#include "platform/fp_mode.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/breakpoint_hooks.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/call_frame.h"
#include "script/runtime/external_calls.h"
#include "script/runtime/instance_services.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/module_validator.h"
#include "script/runtime/public_data.h"
#include "script/runtime/runtime_strings.h"
#include "script/runtime/script_services.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/trap_stack.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_state.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// Heap copy owned here. A second rtInit or an rtTerm frees it, so a pointer obtained from
// runtimeVersionText must not be kept across either call.
char* versionText = nullptr;

constexpr std::uint32_t SHARED_MOVEABLE = QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE | QL_GMEM_ZEROINIT;

// Compares without regard to ASCII case. The requested name may fill its field with no NUL, hence
// the bounded length. A request for "main" matches "MAIN" but not "MAINLOOP", whose fifth
// character is not the terminator tested at the end.
bool sameProcedureName(const char* procedure, const char* requested)
{
    std::size_t n = strnlen(requested, sizeof(EntryRequest::name));
    for (std::size_t i = 0; i < n; ++i) {
        // Stops at the end of a shorter procedure name: "MA" against "main" fails at index 2,
        // before anything past the NUL is read.
        if (procedure[i] == 0) return false;
        if (support::asciiUpper(static_cast<unsigned char>(procedure[i])) !=
            support::asciiUpper(static_cast<unsigned char>(requested[i])))
            return false;
    }
    return procedure[n] == 0;
}

void currentDirectory(char* out, std::size_t size)
{
    // A directory longer than the field is not cut: the run then keeps the
    // process's own directory.
    if (!getcwd(out, size)) out[0] = 0;
}

}  // namespace

// Only the locked address is kept, and freeArea passes that same address back to unlock and free
// the block. Callers record the plain size, so the slack is never counted in stackSize or
// dataSize.
unsigned char* allocArea(std::size_t size)
{
    QlGlobalHandle block = qlGlobalAlloc(SHARED_MOVEABLE, size + AREA_SLACK);
    return static_cast<unsigned char*>(qlGlobalLock(block));
}

void freeArea(unsigned char* area)
{
    if (!area) return;
    qlGlobalUnlock(area);
    qlGlobalFree(area);
}

const char* runtimeVersionText()
{
    return versionText;
}

std::uint16_t rtVersion()
{
    return RUNTIME_VERSION;
}

int rtInit(QlHostDispatcher dispatcher, QlExtensionLoader loader, QlExtensionUnloader unloader)
{
    hostCallbacks() = HostCallbacks{dispatcher, loader, unloader};
    // Frees the text of an earlier rtInit, so repeated calls do not leak; on the first call the
    // pointer is null and free does nothing.
    std::free(versionText);
    versionText = loadStringCopy(STR_VERSION);
    return 0;
}

void rtTerm()
{
    std::free(versionText);
    versionText = nullptr;
}

// Returns 0 on success and 1 on failure. The window and the heap are the two things acquired here,
// so a failed heap creation has to give the window back.
int rtInitInstance(ScriptInstance* instance)
{
    if (!instance) return 1;
    if (!createNotifyWindow(instance)) return 1;
    instance->resolver = nullptr;
    instance->hostValue = 0;
    instance->errorCallback = nullptr;
    instance->errorUserData = 0;
    instance->hostPairSecond = 0;
    instance->hostPairFirst = 0;
    instance->idleCallback = nullptr;
    instance->idleUserData = 0;
    // While this stays null, rtCreateContext makes a separate services object for each context and
    // marks it as owned by that context.
    instance->services = nullptr;
    instance->contextValue = 0;
    instance->shellValue = 0;
    instance->outputUserData = 0;
    instance->firstModule = nullptr;
    instance->reserved = 0;
    instance->lastMessage = nullptr;
    instance->intlFromHost = 0;
    instance->dataPool = instance->namePool = instance->variablePool = nullptr;
    instance->typePool = instance->extensionPool = nullptr;
    instance->outputCallback = defaultOutputCallback;
    instance->printSeparator = ';';
    instance->printColumn = 1;
    instance->heap = blockHeapCreate(1);
    if (!instance->heap) {
        destroyNotifyWindow(instance);
        return 1;
    }
    return 0;
}

// Contexts hold copies of the heap and services pointers, so they must be destroyed before their
// instance.
void rtDestroyInstance(ScriptInstance* instance)
{
    if (!instance) return;
    if (!instance->intlFromHost) destroyNotifyWindow(instance);
    freeScriptServices(instance->services);
    instance->services = nullptr;
    freeLinkerPools(instance);
    blockHeapDestroy(instance->heap);
    instance->heap = nullptr;
    std::free(instance->lastMessage);
    instance->lastMessage = nullptr;
}

// Returns 0 on success, 1 for a bad module or no memory, or the code of the data step that failed.
// The steps run as validate, allocate data, link, then allocate the call cache, and a failure
// undoes the steps already done.
int rtLoadModule(ScriptModule* module)
{
    if (!module || !module->instance || !module->instance->heap) return 1;
    // A module may come from a file: it is checked once, here.
    InstructionMap map;
    if (!validateCompiledModule(module->compiled, map)) return 1;
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    ModuleInfo info;
    imageInfo(image, info);
    std::uint32_t externals = externalProcCount(image);

    module->dataSize = info.dataBytes;
    module->data = nullptr;
    // A module without data keeps a null area, so dataSize and data must be tested before the area
    // is used.
    if (module->dataSize != 0) {
        module->data = allocArea(module->dataSize);
        if (!module->data) return 1;
        if (int r = initModuleDataBlock(module)) {
            freeArea(module->data);
            module->data = nullptr;
            module->dataSize = 0;
            return r;
        }
    }
    module->publicOffsets = nullptr;
    module->publicVars = nullptr;
    if (int r = linkModuleData(module)) {
        // The contents are released before the block that holds them.
        freeModuleData(module);
        freeArea(module->data);
        module->data = nullptr;
        module->dataSize = 0;
        return r;
    }
    module->callCache = nullptr;
    if (externals != 0) {
        // The size is computed in full width; the cache is the runtime's own
        // block and has no 16-bit limit.
        module->callCache = static_cast<ExternalCallEntry*>(std::calloc(externals, sizeof(ExternalCallEntry)));
        if (!module->callCache) {
            // Linking has already succeeded at this point, so this path has to undo it as well as
            // release the data.
            unlinkModuleData(module);
            freeModuleData(module);
            freeArea(module->data);
            module->data = nullptr;
            module->dataSize = 0;
            return 1;
        }
    }
    module->breakpoints = ModuleBreakpointTable{};
    // The module takes ownership of the map only once nothing more can fail. rtUnloadModule frees
    // it with delete[], and rtCreateContext refuses a module that has none.
    module->instructionMap = map.bits.release();
    module->relinkResult = 0;
    return 0;
}

void rtUnloadModule(ScriptModule* module)
{
    if (!module) return;
    if (module->dataSize != 0 && module->data) {
        freeModuleData(module);
        freeArea(module->data);
    }
    module->data = nullptr;
    module->dataSize = 0;
    clearModuleBreakpoints(module);
    clearCallCaches(module);
    unlinkModuleData(module);
    delete[] module->instructionMap;
    module->instructionMap = nullptr;
}

std::uint32_t findProcedure(const ScriptModule* module, const EntryRequest* request)
{
    // With no name, the host's entry value is returned as it is, already in packed form. Nothing
    // is checked here; rtCreateContext tests the offset.
    if (request->name[0] == 0) return request->entry;
    ProcCursor p;
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    // The first matching name wins. A return type of 2 and a code start of 0x0150 pack to
    // 0x00020150, which rtCreateContext splits again into its high and low 16 bits.
    for (bool more = procCursorFirst(image, p); more; more = procCursorNext(p))
        if (sameProcedureName(p.name, request->name))
            return static_cast<std::uint32_t>(p.returnType) << 16 | p.codeStart;
    return 0;
}

// Returns 0 on success, 2 for an unusable request, a running context or an unknown entry, 7 when
// the stack cannot be allocated or the frame does not fit, and 1 for the other failures. The entry
// is resolved before anything is allocated, so those early returns have nothing to release.
int rtCreateContext(ScriptContext* ctx, const EntryRequest* request)
{
    if (!ctx || !request || !ctx->module || !ctx->instance || !ctx->module->instructionMap) return 2;
    if (ctx->state == QL_STATE_RUNNING) return 2;
    // Its variables could not be made again after a string-space change.
    if (ctx->module->relinkResult != 0) return 1;
    ScriptModule* module = ctx->module;
    ScriptInstance* instance = ctx->instance;
    std::uint32_t entry = findProcedure(module, request);
    std::uint16_t entryOffset = static_cast<std::uint16_t>(entry);
    // A bare offset from the host must start an instruction of the module.
    if (entry == 0 || !isInstructionStart(module->instructionMap, module->compiled.codeSize, entryOffset)) return 2;

    ctx->stackSize = DEFAULT_STACK_SIZE;
    ctx->state = QL_STATE_IDLE;
    ctx->resultBuffer = request->resultBuffer;
    ctx->resultSize = request->resultSize;
    ctx->returnType = static_cast<std::uint16_t>(entry >> 16);
    ctx->userValue = instance->contextValue;
    ctx->line = 0;
    ctx->errorNumber = 0;
    ctx->customErrorText[0] = 0;
    ctx->flags = instance->idleCallback ? QL_CONTEXT_IDLE_POLL : 0;
    // Only the magnitude is stored: a count of -3 is kept as 3, while buildCallFrame below still
    // receives the signed value.
    ctx->argumentCount =
        static_cast<std::uint32_t>(request->argumentCount < 0 ? -request->argumentCount : request->argumentCount);
    ctx->confineModule = nullptr;
    ctx->entryOffset = entryOffset;
    ctx->objectSlots = module->objectSlots;
    currentDirectory(ctx->directory, sizeof ctx->directory);

    ctx->stack = allocArea(ctx->stackSize);
    if (!ctx->stack) return 7;
    // Services set on the instance are shared by its contexts. Otherwise the context makes its
    // own, and the flag records that it must also free them.
    QlScriptServices* services = instance->services;
    if (!services) {
        services = newScriptServices();
        if (!services) {
            freeArea(ctx->stack);
            ctx->stack = nullptr;
            return 1;
        }
        ctx->flags |= QL_CONTEXT_OWNS_SERVICES;
    }
    ctx->services = services;
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    std::int32_t frameTop = buildCallFrame(ctx->stack, ctx->stackSize, instance->heap, request->argumentCount,
                                           request->arguments, ctx->returnType, ctx->argumentTypes, image);
    // The frame must leave room for the return word below it.
    if (frameTop < 2) {
        if (ctx->flags & QL_CONTEXT_OWNS_SERVICES) freeScriptServices(ctx->services);
        ctx->services = nullptr;
        freeArea(ctx->stack);
        ctx->stack = nullptr;
        return 7;
    }
    // The stack grows downwards. If the frame leaves frameTop at 2000 of 2048 bytes, the zero
    // return word occupies bytes 1998 and 1999 and the run starts with its stack top at 1998.
    ctx->entryStackTop = static_cast<std::uint32_t>(frameTop - 2);
    platform::put16(ctx->stack + ctx->entryStackTop, 0);

    VmState& vm = ctx->vm;
    // Starts from a cleared state, so fields not set below begin at their defaults.
    vm = VmState{};
    vm.instructionOffset = entryOffset;
    vm.codeBase = static_cast<const unsigned char*>(module->compiled.codeBlock);
    vm.codeSize = module->compiled.codeSize;
    vm.image = image;
    vm.context = ctx;
    vm.heap = instance->heap;
    setStackTop(vm, ctx->entryStackTop);
    vm.moduleData = module->data;
    vm.moduleDataSize = module->dataSize;
    vm.sharedDataBase = static_cast<unsigned char*>(instance->dataPool);
    vm.sharedOffsetTable = module->publicOffsets;
    vm.sharedTableSize = module->publicOffsetsSize;
    vm.services = services;
    // Held by address, so the state follows later changes to the instance's value. The error
    // callback below is a copy, which rtRun refreshes before each run.
    vm.shellValue = &instance->shellValue;
    vm.errorCallback = instance->errorCallback;
    vm.errorUserData = instance->errorUserData;
    vm.stackBase = ctx->stack;
    vm.stackSize = ctx->stackSize;
    vm.constantPool = static_cast<const unsigned char*>(module->compiled.dataArea);
    vm.constantPoolSize = module->compiled.dataSize;
    vm.lineOverride = NO_LINE_OVERRIDE;
    vm.module = module;
    // The call frame exists by now, so its arguments are released too, before the stack that
    // contains them.
    if (!trapStackCreate(&vm)) {
        freeCallArgs(ctx);
        if (ctx->flags & QL_CONTEXT_OWNS_SERVICES) freeScriptServices(ctx->services);
        ctx->services = nullptr;
        freeArea(ctx->stack);
        ctx->stack = nullptr;
        return 1;
    }
    ctx->breakpoints = ContextBreakpointList{};
    ctx->stepMode = 0;
    ctx->lastStopOffset = 0;
    ctx->lastStopModule = nullptr;
    return 0;
}

// Rewinds a finished context to its entry point so it can run again. The argument area above
// entryStackTop is not rebuilt, so the next run starts with the arguments as they now stand.
void resetContext(ScriptContext* ctx)
{
    VmState& vm = ctx->vm;
    trapStackDestroy(&vm);
    vm.instructionOffset = ctx->entryOffset;
    // Back to the frame built at creation, whatever the run left on the
    // stack (an untrappable error ends a run without unwinding it).
    platform::put16(ctx->stack + ctx->entryStackTop, 0);
    setStackTop(vm, ctx->entryStackTop);
    setLocalsOffset(vm, 0);
    setParamsOffset(vm, 0);
    vm.exitOffset = 0;
    vm.failingOffset = 0;
    vm.errorKind = ERROR_TRAPPABLE;
    vm.request = 0;
    // A run that ended inside another module's procedure left its fields.
    enterModule(&vm, ctx->module);
    // The result is not tested here: rtRun looks for a missing trap stack, tries once more to
    // create it and reports out of memory if that fails.
    trapStackCreate(&vm);
    clearContextBreakpoints(ctx);
    ctx->state = QL_STATE_IDLE;
    ctx->confineModule = nullptr;
}

// Enters the interpreter one last time for a suspended run, with its breakpoints and traps already
// removed. The context's state stays suspended during the call, unlike in rtRun, and the caller
// must reset the context afterwards.
void abortSuspendedRun(ScriptContext* ctx)
{
    clearContextBreakpoints(ctx);
    trapClearAll(&ctx->vm);
    // An error the host stored for the resumed run is not raised: the run
    // ends instead.
    ctx->vm.request = 0;
    platform::ScriptFpMode fp;
    vmExecute(&ctx->vm);
    ctx->vm.liveLink = nullptr;
}

// Starts an idle context or resumes a suspended one through the same path. Nothing is returned;
// the caller reads state, errorNumber and line from the context.
void rtRun(ScriptContext* ctx)
{
    // Re-entry from inside one of the run's own callbacks does nothing.
    if (!ctx || ctx->state == QL_STATE_RUNNING || !ctx->stack) return;
    VmState& vm = ctx->vm;
    if (!vm.trapStack && !trapStackCreate(&vm)) {
        ctx->errorNumber = ERR_OUT_OF_MEMORY;
        return;
    }
    // Stays in scope until the function returns, so it also covers copying the result to the host.
    platform::ScriptFpMode fp;
    char saved[4096];
    // The working directory belongs to the whole process, so a run switches to the context's own
    // directory and afterwards goes back to the caller's.
    bool restore = getcwd(saved, sizeof saved) != nullptr;
    if (ctx->directory[0] && chdir(ctx->directory) != 0) restore = false;

    ctx->errorNumber = 0;
    ctx->customErrorText[0] = 0;
    ctx->line = 0;
    vm.lineOverride = NO_LINE_OVERRIDE;
    vm.errorCallback = ctx->instance->errorCallback;
    vm.errorUserData = ctx->instance->errorUserData;
    if (ctx->state == QL_STATE_IDLE) {
        // The string space may have been replaced since the context was
        // made; a suspended run keeps what it holds. So may the public data
        // pool, made by a later load.
        vm.heap = ctx->instance->heap;
        enterModule(&vm, ctx->module);
    }
    ctx->state = QL_STATE_RUNNING;
    // One countdown serves both the break check and the idle callback, so either flag starts it at
    // 40; with neither flag it starts at 0.
    vm.breakCountdown = (ctx->flags & (QL_CONTEXT_BREAK_CHECK | QL_CONTEXT_IDLE_POLL)) ? POLL_INTERVAL : 0;
    breakKeyPressed();  // an earlier press does not break this run

    int r = vmExecute(&vm);

    vm.liveLink = nullptr;
    vm.request = 0;
    // Must come before the change back to the caller's directory, or the context would remember
    // that one instead of where the script ended up.
    currentDirectory(ctx->directory, sizeof ctx->directory);
    if (restore && chdir(saved) != 0) {
        // The caller's directory is gone; nothing sensible remains to do.
    }
    switch (r) {
        case RUN_FAILED:
            // The failure's line and number are copied to the context before the reset rewinds the
            // state.
            ctx->line = vm.reportedLine;
            ctx->errorNumber = vm.errorNumber;
            resetContext(ctx);
            break;
        case RUN_STOPPED:
        case RUN_BREAK:
            // There is no reset on this path: the stack, traps and instruction offset stay as they
            // are, because the next rtRun continues from them.
            ctx->line = vmCurrentLine(&vm);
            ctx->errorNumber = 0;
            ctx->state = QL_STATE_SUSPENDED;
            break;
        default:
            ctx->errorNumber = 0;
            ctx->line = 0;
            // Has to precede resetContext, which rewinds the stack and frame offsets of the
            // finished run. A return type of 0 means there is no result to copy.
            if (ctx->returnType != 0) copyResultToHost(&vm);
            resetContext(ctx);
            break;
    }
}

void rtDestroyContext(ScriptContext* ctx)
{
    // A null stack marks a context that was never made or is already destroyed, so a second call
    // does nothing.
    if (!ctx || !ctx->stack) return;
    // A context cannot be destroyed from inside its own run.
    if (ctx->state == QL_STATE_RUNNING) return;
    if (ctx->state == QL_STATE_SUSPENDED) {
        abortSuspendedRun(ctx);
        resetContext(ctx);
    }
    // Breakpoints set on a context that never ran are still listed.
    clearContextBreakpoints(ctx);
    // The argument frame was built inside the stack, so the arguments are released while the stack
    // still exists.
    freeCallArgs(ctx);
    freeArea(ctx->stack);
    ctx->stack = nullptr;
    trapStackDestroy(&ctx->vm);
    // Services without the flag belong to the instance and may be in use by its other contexts;
    // the context only drops its pointers to them.
    if (ctx->flags & QL_CONTEXT_OWNS_SERVICES) freeScriptServices(ctx->services);
    ctx->services = nullptr;
    ctx->vm.services = nullptr;
}

}  // namespace runtime
