/*
 * Gives built-in and host routines their arguments and results. Accessors read a slot word
 * relative to the stack top, turn it into an address and load or store the value there. String
 * arguments are locked and noted in a small process-wide table until released, so nested use of
 * the same index must be avoided. Calls go either through the table of built-ins or, with the
 * slots unpacked into an array, to the host's dispatcher.
 */
#include "script/runtime/builtin_calls.h"

#include <array>
#include <cassert>
#include <cstdarg>

#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"

namespace runtime {

namespace {

// Keeps what a release needs, so that callers pass only the index. A null state means the slot
// holds nothing.
struct TempStringSlot {
    VmState* state;
    std::uint16_t handle;
};
constexpr int TEMP_STRING_SLOTS = 5;
TempStringSlot tempStrings[TEMP_STRING_SLOTS];

}  // namespace

HostCallbacks& hostCallbacks()
{
    static HostCallbacks callbacks{};
    return callbacks;
}

int builtinNoop(VmState*)
{
    return 0;
}

int builtinUnavailable(VmState* st)
{
    vmRaiseError(st, ERR_ILLEGAL_CALL);
}

std::uint16_t vmArgSlot(VmState* st, int index)
{
    return vmStackWord(st, index);
}
int vmArgCount(VmState* st)
{
    return vmStackWord(st, -1) & 0xFF;
}
unsigned char* vmArgAddress(VmState* st, int index)
{
    return vmSlotAddress(st, vmArgSlot(st, index));
}
// Meant for odd slot words only: the word 7 gives 3. The result lies between 0 and 32767.
std::uint16_t vmArgImmediate(VmState* st, int index)
{
    return vmArgSlot(st, index) >> 1;
}
std::int16_t vmArgInt(VmState* st, int index)
{
    return static_cast<std::int16_t>(platform::get16(vmArgAddress(st, index)));
}
std::int32_t vmArgLong(VmState* st, int index)
{
    return static_cast<std::int32_t>(platform::get32(vmArgAddress(st, index)));
}
void vmArgSingle(VmState* st, int index, float* out)
{
    *out = platform::getFloat(vmArgAddress(st, index));
}
void vmArgDouble(VmState* st, int index, double* out)
{
    *out = platform::getDouble(vmArgAddress(st, index));
}

unsigned char* vmSetHandle(VmState* st, int index, std::uint16_t value)
{
    unsigned char* p = vmArgAddress(st, index);
    platform::put16(p, value);
    return p;
}

void vmSetInt(VmState* st, int index, std::int16_t value)
{
    // Slot -1 is the count word, not an argument, so this index means that there is nowhere to
    // store the value.
    if (index == -1) return;
    platform::put16(vmArgAddress(st, index), static_cast<std::uint16_t>(value));
}

void vmSetLong(VmState* st, int index, std::int32_t value)
{
    if (index == -1) return;
    platform::put32(vmArgAddress(st, index), static_cast<std::uint32_t>(value));
}

void vmSetSingle(VmState* st, int index, float value)
{
    platform::putFloat(vmArgAddress(st, index), value);
}
void vmSetDouble(VmState* st, int index, const double* value)
{
    platform::putDouble(vmArgAddress(st, index), *value);
}

const char* vmArgString(VmState* st, int index)
{
    assert(index >= 0 && index < TEMP_STRING_SLOTS && "a built-in reads at most five string arguments");
    std::uint16_t handle = platform::get16(vmArgAddress(st, index));
    const char* text = vmStringText(st, handle);
    // The handle is noted so that the release reaches the string that was locked, even if the
    // variable has been given another one since.
    if (index >= 0 && index < TEMP_STRING_SLOTS) tempStrings[index] = {st, handle};
    return text;
}

void vmReleaseArgString(int index)
{
    if (index < 0 || index >= TEMP_STRING_SLOTS) return;
    TempStringSlot& slot = tempStrings[index];
    if (slot.state) vmStringRelease(slot.state, slot.handle);
    slot = {};
}

void vmReleaseArgStrings(int count, ...)
{
    std::va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) vmReleaseArgString(va_arg(args, int));
    va_end(args);
}

void vmCallBuiltin(VmState* st, unsigned number)
{
    // vmRaiseError does not return, which keeps the table lookup within 0 to 393.
    if (number >= BUILTIN_COUNT) vmRaiseError(st, ERR_ILLEGAL_CALL);
    BUILTIN_ROUTINES[number](st);
}

void vmCallHostRoutine(VmState* st, std::uint16_t extension, std::uint32_t routine)
{
    std::uint16_t count = vmStackWord(st, -1);
    unsigned arguments = count & 0xFF;
    unsigned slots = count >> 8;
    bool hasResult = vmStackWord(st, -2) == 1;
    // A slot count is one byte, so the array never needs more than 256
    // entries; it is sized for them instead of trusting a smaller limit.
    std::array<QlArgument, 257> args{};
    unsigned n = 0;
    // Entry 0 is kept for the result, so arguments start at entry 1 either way. With two slots, a
    // function fills entries 0 to 2 from slots 0 to 2; otherwise entry 0 is 0 and slots 0 and 1 go
    // to entries 1 and 2.
    if (!hasResult) args[n++] = 0;
    unsigned total = hasResult ? slots + 1 : slots;
    for (unsigned i = 0; i < total; ++i) {
        std::uint16_t slot = vmArgSlot(st, static_cast<int>(i));
        args[n++] =
            slot & 1 ? static_cast<QlArgument>(slot >> 1) : reinterpret_cast<QlArgument>(vmSlotAddress(st, slot));
    }
    if (QlHostDispatcher dispatcher = hostCallbacks().dispatcher)
        dispatcher(st->context, extension, routine, arguments, args.data());
}

std::string vmArgText(VmState* st, int slot)
{
    // The lock ends with this object, after the returned copy has been made.
    StringArg text(st, slot);
    return std::string(text.view());
}

int vmReturnText(VmState* st, std::string_view text)
{
    std::uint16_t handle = 0;
    if (!text.empty()) {
        // Only text that is not empty gets here, so handle 0 can only mean failure. Slot 0 is
        // written afterwards and keeps its old content when the error is raised.
        handle = makeString(st->heap, text.data(), text.size());
        if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
    }
    vmSetHandle(st, 0, handle);
    return 0;
}

}  // namespace runtime
