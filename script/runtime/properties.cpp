/*
 * Routes a numbered property request to the handler for the kind of object it is made on, and
 * reads or changes the state of an instance, module or context. rtProperty checks the index
 * against the kind's range and, for instances and contexts, calls through a table in which the
 * position is the property number. Many handlers store or copy single fields; the larger ones
 * resize a stack, choose the entry procedure and build its frame, or interrupt a run. Those depend
 * on the context's state: the stack size and the entry can be set only while it is idle.
 */
#include "script/runtime/properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/call_frame.h"
#include "script/runtime/instance_services.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/intl_settings.h"
#include "script/runtime/lifecycle.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/module_validator.h"
#include "script/runtime/object_access.h"
#include "script/runtime/public_data.h"
#include "script/runtime/script_services.h"
#include "script/runtime/string_space.h"
#include "script/runtime/vm_state.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// The largest stack a host may ask for, in bytes; a larger request is refused, not clipped.
constexpr std::uint32_t MAX_STACK_SIZE = 8192;

template <typename T>
T* out(intptr_t p)
{
    return reinterpret_cast<T*>(p);
}

// ---- Instance -------------------------------------------------------------------

using InstanceProperty = intptr_t (*)(ScriptInstance*, intptr_t, intptr_t);

intptr_t instSetStringSpace(ScriptInstance* in, intptr_t a, intptr_t)
{
    return setStringSpace(in, a);
}

// Hands back the resolver it replaces, so that a host can restore it later or pass calls on to it.
intptr_t instSwapResolver(ScriptInstance* in, intptr_t, intptr_t b)
{
    QlProcedureResolver previous = in->resolver;
    in->resolver = reinterpret_cast<QlProcedureResolver>(b);
    return reinterpret_cast<intptr_t>(previous);
}

intptr_t instSetErrorHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    in->errorUserData = a;
    in->errorCallback = reinterpret_cast<QlErrorCallback>(b);
    return 0;
}

intptr_t instSwapHostValue(ScriptInstance* in, intptr_t, intptr_t b)
{
    intptr_t previous = in->hostValue;
    in->hostValue = b;
    return previous;
}

intptr_t instSetContextValue(ScriptInstance* in, intptr_t, intptr_t b)
{
    in->contextValue = b;
    return 0;
}

// Only the low 16 bits of a count as the selector, and anything but 0 there is refused with 0;
// 0x10000 is therefore accepted. The getter applies the same test.
intptr_t instSetProcessHandle(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if ((a & 0xFFFF) != 0) return 0;
    in->shellValue = b;
    return 1;
}

// A second call keeps the services already there and still answers 1; 0 means that they could not
// be made.
intptr_t instCreateServices(ScriptInstance* in, intptr_t, intptr_t)
{
    if (!in->services) in->services = newScriptServices();
    return in->services ? 1 : 0;
}

intptr_t instGetProcessHandle(ScriptInstance* in, intptr_t a, intptr_t)
{
    return (a & 0xFFFF) == 0 ? in->shellValue : 0;
}

intptr_t instSetHostPair(ScriptInstance* in, intptr_t a, intptr_t b)
{
    in->hostPairSecond = b;
    in->hostPairFirst = a;
    return 0;
}

// Either address may be null, so that a host can ask for one half of the pair.
intptr_t instGetHostPair(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if (b) *out<intptr_t>(b) = in->hostPairSecond;
    if (a) *out<intptr_t>(a) = in->hostPairFirst;
    return 0;
}

intptr_t instGetErrorHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if (a) *out<intptr_t>(a) = in->errorUserData;
    if (b) *out<QlErrorCallback>(b) = in->errorCallback;
    return 0;
}

intptr_t instSetIdleHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    in->idleUserData = a;
    in->idleCallback = reinterpret_cast<QlIdleCallback>(b);
    return 0;
}

intptr_t instGetIdleHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if (a) *out<intptr_t>(a) = in->idleUserData;
    if (b) *out<QlIdleCallback>(b) = in->idleCallback;
    return 0;
}

intptr_t instReserved(ScriptInstance*, intptr_t, intptr_t)
{
    return 0;
}

// At most size - 1 characters and a NUL; a size below 1 writes nothing. The
// result tells whether there is a message.
intptr_t instGetLastMessage(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if (!in->lastMessage) return 0;
    // With a size of 0 or a null buffer a host can just ask whether there is a message.
    if (a > 0 && b) support::copyBounded(out<char>(b), in->lastMessage, static_cast<std::size_t>(a));
    return 1;
}

// The settings move as their 768-byte exchange form, exactly as a host gave
// them.
intptr_t instGetIntl(ScriptInstance* in, intptr_t, intptr_t b)
{
    if (b) encodeIntlSettings(in->intlSettings, out<unsigned char>(b));
    return 0;
}

intptr_t instSetIntl(ScriptInstance* in, intptr_t, intptr_t b)
{
    // The notify window belongs to settings that do not come from the host. Removing it first
    // covers both paths: host settings have no use for it, and the null path creates a new one
    // without leaving a second behind.
    if (!in->intlFromHost) destroyNotifyWindow(in);
    if (b) {
        in->intlSettings = decodeIntlSettings(out<const unsigned char>(b));
        in->intlFromHost = 1;
        return 1;
    }
    in->intlFromHost = 0;
    return createNotifyWindow(in) ? 1 : 0;
}

intptr_t instSetOutputHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    in->outputUserData = a;
    in->outputCallback = reinterpret_cast<QlOutputCallback>(b);
    return 0;
}

intptr_t instGetOutputHandler(ScriptInstance* in, intptr_t a, intptr_t b)
{
    if (a) *out<intptr_t>(a) = in->outputUserData;
    if (b) *out<QlOutputCallback>(b) = in->outputCallback;
    return 0;
}

// The position is the property number a host passes, from 0 for the string space to 18 for the
// output handler getter, so entries must not be reordered. Too short a list would compile and
// leave null handlers at the end.
constexpr InstanceProperty INSTANCE_TABLE[INSTANCE_PROPERTIES] = {
    instSetStringSpace,   instSwapResolver,   instSetErrorHandler,  instSwapHostValue,    instSetContextValue,
    instSetProcessHandle, instCreateServices, instGetProcessHandle, instSetHostPair,      instGetHostPair,
    instGetErrorHandler,  instSetIdleHandler, instGetIdleHandler,   instReserved,         instGetLastMessage,
    instGetIntl,          instSetIntl,        instSetOutputHandler, instGetOutputHandler,
};

// ---- Module -------------------------------------------------------------------------

intptr_t modGetInstance(ScriptModule* m, intptr_t, intptr_t)
{
    return reinterpret_cast<intptr_t>(m->instance);
}

// ---- Context ----------------------------------------------------------------------------

using ContextProperty = intptr_t (*)(ScriptContext*, intptr_t, intptr_t);

intptr_t ctxSetUserValue(ScriptContext* c, intptr_t, intptr_t b)
{
    c->userValue = b;
    return 0;
}

intptr_t ctxGetLine(ScriptContext* c, intptr_t, intptr_t)
{
    return c->line;
}
intptr_t ctxGetError(ScriptContext* c, intptr_t, intptr_t)
{
    return static_cast<intptr_t>(c->errorNumber);
}
intptr_t ctxGetState(ScriptContext* c, intptr_t, intptr_t)
{
    return static_cast<intptr_t>(c->state);
}

unsigned char* hostData(ScriptContext* c, intptr_t offset)
{
    return static_cast<unsigned char*>(c->hostData) + offset;
}

// The 32 bits are read as signed, so FFFFFFFF comes back as -1. Without host data the answer is 0,
// which a caller cannot tell from a stored 0.
intptr_t ctxReadLong(ScriptContext* c, intptr_t a, intptr_t)
{
    return c->hostData ? static_cast<std::int32_t>(platform::get32(hostData(c, a))) : 0;
}

// The result is b cut to 32 bits and sign-extended, given even when there is no host data to write
// to.
intptr_t ctxWriteLong(ScriptContext* c, intptr_t a, intptr_t b)
{
    if (c->hostData) platform::put32(hostData(c, a), static_cast<std::uint32_t>(b));
    return static_cast<std::int32_t>(b);
}

intptr_t ctxReadInt(ScriptContext* c, intptr_t a, intptr_t)
{
    return c->hostData ? platform::get16(hostData(c, a)) : 0;
}

intptr_t ctxWriteInt(ScriptContext* c, intptr_t a, intptr_t b)
{
    if (c->hostData) platform::put16(hostData(c, a), static_cast<std::uint16_t>(b));
    return 0;
}

intptr_t ctxGetInstance(ScriptContext* c, intptr_t, intptr_t)
{
    return reinterpret_cast<intptr_t>(c->instance);
}

// The entry call's frame lies at the end of the stack block, from the return
// word at the stack top up; a new size moves it with the end of the block,
// and the slot words that locate its values move with it.
intptr_t ctxSetStackSize(ScriptContext* c, intptr_t a, intptr_t)
{
    // The VM state works in this block during a run, so it is replaced only while the context is
    // idle. A size of 0 asks for the default.
    if (c->state != QL_STATE_IDLE || !c->stack || a < 0 || a > MAX_STACK_SIZE) return 0;
    const std::uint32_t size = a == 0 ? DEFAULT_STACK_SIZE : static_cast<std::uint32_t>(a);
    if (size == c->stackSize) return 1;
    // What must survive is everything from the entry's stack top to the end of the block. Growing
    // 1024 to 2048 with the top at 1000 keeps 24 bytes and puts the new top at 2024; a slot word
    // of 1010 then becomes 1010 - 1000 + 2024 = 2034.
    const std::uint32_t used = c->stackSize - c->entryStackTop;
    if (used > size) return 0;
    unsigned char* stack = allocArea(size);
    if (!stack) return 0;

    const std::uint32_t top = size - used;
    std::memcpy(stack + top, c->stack + c->entryStackTop, used);
    // The words after the return word are offsets into the block: one for the result if there is a
    // return type, then one per argument up to the entry limit.
    const std::uint32_t slotWords =
        (c->returnType != 0 ? 1u : 0u) + std::min<std::uint32_t>(c->argumentCount, QL_MAX_ENTRY_ARGUMENTS);
    for (std::uint32_t i = 0; i < slotWords; ++i) {
        unsigned char* slot = stack + top + 2 + 2 * i;
        // A slot without a value (an argument a host cannot pass) stays 0.
        if (std::uint16_t offset = platform::get16(slot))
            platform::put16(slot, static_cast<std::uint16_t>(offset - c->entryStackTop + top));
    }
    // The old block goes only after its frame was copied, and each refusal above leaves the
    // context unchanged. The VM state holds its own base, size and top, which have to follow the
    // new block.
    freeArea(c->stack);
    c->stack = stack;
    c->stackSize = size;
    c->entryStackTop = top;
    c->vm.stackBase = stack;
    c->vm.stackSize = size;
    setStackTop(c->vm, top);
    return 1;
}

// Break checking and idle polling share one countdown, so it stops only when both flags are off.
void setCountdown(ScriptContext* c, VmState* st)
{
    st->breakCountdown = (c->flags & (QL_CONTEXT_BREAK_CHECK | QL_CONTEXT_IDLE_POLL)) ? POLL_INTERVAL : 0;
}

intptr_t ctxSetBreakCheck(ScriptContext* c, intptr_t a, intptr_t)
{
    intptr_t previous = (c->flags & QL_CONTEXT_BREAK_CHECK) ? 1 : 0;
    if (a)
        c->flags |= QL_CONTEXT_BREAK_CHECK;
    else
        c->flags &= static_cast<std::uint16_t>(~QL_CONTEXT_BREAK_CHECK);
    setCountdown(c, &c->vm);
    // The state in execution can be another one than the context's own; without this a run in
    // progress would keep its old countdown.
    if (VmState* live = objExecState(c); live != &c->vm) setCountdown(c, live);
    return previous;
}

// In a running context mode 1 raises the error given in value and mode 0 breaks; both only leave a
// request in the live state and answer 1. A suspended context takes mode 1 as an error to raise on
// resume, while any other mode ends the run and resets the context, and both answer 0. In other
// states nothing happens.
intptr_t ctxInterrupt(ScriptContext* c, intptr_t mode, intptr_t value)
{
    if (c->state == QL_STATE_RUNNING) {
        VmState* live = objExecState(c);
        if (mode == 1) {
            live->errorNumber = static_cast<std::uint16_t>(value);
            live->errorKind = 0;
            live->request = REQUEST_RAISE;
            return 1;
        }
        if (mode == 0) {
            live->request = REQUEST_BREAK;
            return 1;
        }
        return 0;
    }
    if (c->state == QL_STATE_SUSPENDED) {
        if (mode == 1) {
            c->vm.request = REQUEST_RAISE_ON_RESUME;
            c->vm.errorNumber = static_cast<std::uint16_t>(value);
            c->vm.errorKind = 0;
            return 0;
        }
        abortSuspendedRun(c);
        resetContext(c);
    }
    return 0;
}

intptr_t ctxPoll(ScriptContext* c, intptr_t, intptr_t)
{
    if (c->state != QL_STATE_RUNNING) return 0;
    VmState* live = objExecState(c);
    vmPoll(live);
    return live->request;
}

// Results are 0 for success, 30 when the context is not idle, 2 when the request, module or
// procedure cannot be used, and 7 when the arguments do not fit on the stack.
intptr_t ctxSetEntry(ScriptContext* c, intptr_t, intptr_t b)
{
    const auto* request = out<const EntryRequest>(b);
    if (c->state != QL_STATE_IDLE) return 30;
    if (!request || !c->module || !c->stack || !c->module->instructionMap) return 2;
    // The lookup packs two values: the code offset in the low 16 bits and the return type in the
    // high 16. 0x00020140 is offset 0x140 with return type 2, and 0 as a whole means not found.
    std::uint32_t entry = findProcedure(c->module, request);
    auto offset = static_cast<std::uint16_t>(entry);
    if (entry == 0 || !isInstructionStart(c->module->instructionMap, c->module->compiled.codeSize, offset)) return 2;
    // The earlier entry's arguments are released before the new frame overwrites the stack, and
    // only after the checks, so a request refused with 30 or 2 leaves that entry as it was.
    freeCallArgs(c);
    c->returnType = static_cast<std::uint16_t>(entry >> 16);
    c->resultBuffer = request->resultBuffer;
    c->resultSize = request->resultSize;
    c->entryOffset = offset;
    const auto* image = static_cast<const unsigned char*>(c->module->compiled.moduleImage);
    std::int16_t count = request->argumentCount;
    std::int32_t top = buildCallFrame(c->stack, c->stackSize, c->instance->heap, count, request->arguments,
                                      c->returnType, c->argumentTypes, image);
    int result = 0;
    // Below 2 there is no room left for the return word under the frame.
    if (top < 2) {
        // Without room for the arguments the entry keeps an empty frame.
        count = 0;
        top = buildCallFrame(c->stack, c->stackSize, c->instance->heap, 0, nullptr, c->returnType, c->argumentTypes,
                             image);
        result = 7;
    }
    // A request may carry a negative count, which buildCallFrame receives as it is; the context
    // keeps the magnitude, so -3 is stored as 3.
    c->argumentCount = static_cast<std::uint32_t>(count < 0 ? -count : count);
    c->entryStackTop = static_cast<std::uint32_t>(top - 2);
    resetContext(c);
    return result;
}

// The terminating NUL takes part in the comparison, so neither "App" nor "Applications" matches,
// while "APPLICATION" does.
bool isApplication(const char* name)
{
    static constexpr char APPLICATION[] = "Application";
    for (std::size_t i = 0;; ++i) {
        if (support::asciiUpper(static_cast<unsigned char>(name[i])) !=
            support::asciiUpper(static_cast<unsigned char>(APPLICATION[i])))
            return false;
        if (name[i] == 0) return true;
    }
}

// The index of a name in the image is also the index of its object slot. The first match wins, and
// 0 means that the module has no such name or no slots.
intptr_t ctxGetApplication(ScriptContext* c, intptr_t, intptr_t)
{
    ScriptModule* m = c->module;
    if (!m || !m->objectSlots || !m->instructionMap) return 0;
    const auto* image = static_cast<const unsigned char*>(m->compiled.moduleImage);
    for (unsigned i = 0; i < nameCount(image); ++i)
        if (isApplication(imageName(image, i))) return static_cast<intptr_t>(m->objectSlots[i].object);
    return 0;
}

// Unlike the getter this does not stop at the first match: each slot with that name gets the low
// 32 bits of b.
intptr_t ctxSetApplication(ScriptContext* c, intptr_t, intptr_t b)
{
    ScriptModule* m = c->module;
    if (!m || !m->objectSlots || !m->instructionMap) return 0;
    const auto* image = static_cast<const unsigned char*>(m->compiled.moduleImage);
    for (unsigned i = 0; i < nameCount(image); ++i)
        if (isApplication(imageName(image, i))) m->objectSlots[i].object = static_cast<std::uint32_t>(b);
    return 0;
}

constexpr ContextProperty CONTEXT_TABLE[CONTEXT_PROPERTIES] = {
    ctxSetUserValue, ctxGetLine,  ctxGetError,       ctxGetState,       ctxReadLong,      ctxWriteLong,
    ctxReadInt,      ctxWriteInt, ctxGetInstance,    ctxSetStackSize,   ctxSetBreakCheck, ctxInterrupt,
    ctxPoll,         ctxSetEntry, ctxGetApplication, ctxSetApplication,
};

}  // namespace

// The index is tested for below 0 here and for the upper end per kind, before it reaches a table.
// A module has a single property, so index 0 calls its handler directly.
intptr_t rtProperty(void* object, int index, intptr_t a, intptr_t b)
{
    if (index < 0) return 0;
    switch (objKind(object)) {
        case QL_KIND_INSTANCE:
            return index < INSTANCE_PROPERTIES ? INSTANCE_TABLE[index](static_cast<ScriptInstance*>(object), a, b) : 0;
        case QL_KIND_MODULE:
            return index < MODULE_PROPERTIES ? modGetInstance(static_cast<ScriptModule*>(object), a, b) : 0;
        case QL_KIND_CONTEXT:
            return index < CONTEXT_PROPERTIES ? CONTEXT_TABLE[index](static_cast<ScriptContext*>(object), a, b) : 0;
        default:
            return 0;
    }
}

}  // namespace runtime
