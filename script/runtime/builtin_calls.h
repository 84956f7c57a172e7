// The calling convention of built-in and host routines. A routine takes the
// execution state and finds its arguments in the slot words at the stack
// top: slot 0 at the top, slot -1 the count word (low byte the arguments,
// high byte the slots of a host call), slot -2 the result flag of host
// calls. An odd slot word is an immediate (word >> 1), an even one the
// OperandAddress of the argument. A function's slot 0 is its result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/runtime/string_values.h"

namespace runtime {

using BuiltinRoutine = int (*)(VmState* st);

constexpr unsigned BUILTIN_COUNT = 394;
// Indexed by the routine numbers the compiler emits.
extern const std::array<BuiltinRoutine, BUILTIN_COUNT> BUILTIN_ROUTINES;

// Numbers that no routine uses: does nothing.
int builtinNoop(VmState* st);
// Routines this runtime does not offer: raises 5.
int builtinUnavailable(VmState* st);

std::uint16_t vmArgSlot(VmState* st, int index);
int vmArgCount(VmState* st);
unsigned char* vmArgAddress(VmState* st, int index);
std::uint16_t vmArgImmediate(VmState* st, int index);
std::int16_t vmArgInt(VmState* st, int index);
std::int32_t vmArgLong(VmState* st, int index);
void vmArgSingle(VmState* st, int index, float* out);
void vmArgDouble(VmState* st, int index, double* out);
unsigned char* vmSetHandle(VmState* st, int index, std::uint16_t value);
void vmSetInt(VmState* st, int index, std::int16_t value);
void vmSetLong(VmState* st, int index, std::int32_t value);
void vmSetSingle(VmState* st, int index, float value);
void vmSetDouble(VmState* st, int index, const double* value);
// A new heap string of the text as the function's result (slot 0); the
// empty text is handle 0. Raises 14 when the string space has no room. 0.
int vmReturnText(VmState* st, std::string_view text);

// The text of the String argument in slot `index` (0 to 4), locked and
// remembered in that temporary slot until released. Release the texts before
// calling anything that can run script code: the slots are process-wide.
const char* vmArgString(VmState* st, int index);
void vmReleaseArgString(int index);
void vmReleaseArgStrings(int count, ...);

// The text of the String argument whose variable slot `slot` names, locked
// while the object lives (also when a routine raises).
class StringArg : public LockedStringText {
public:
    StringArg(VmState* st, int slot) : LockedStringText(st, platform::get16(vmArgAddress(st, slot))) {}
};
// A copy of that text.
std::string vmArgText(VmState* st, int slot);

// Routine `number` of the table with the current state; above 393: error 5.
void vmCallBuiltin(VmState* st, unsigned number);
// Builds the argument array from the slots and calls the host dispatcher
// with (running context, extension, routine, argument count, array).
void vmCallHostRoutine(VmState* st, std::uint16_t extension, std::uint32_t routine);

// The process-wide host callbacks given to rtInit.
struct HostCallbacks {
    QlHostDispatcher dispatcher;
    QlExtensionLoader loader;
    QlExtensionUnloader unloader;
};
HostCallbacks& hostCallbacks();

}  // namespace runtime
