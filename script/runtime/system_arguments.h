// Arguments and results of the system, file-system and clock built-ins.
// A function's result is slot 0 and its arguments follow from slot 1; a
// statement's arguments start at slot 0.
#pragma once

#include <string>
#include <string_view>

#include "platform/byte_codec.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/string_values.h"
#include "script/support/sys_error.h"

namespace runtime {

// Whether the call passed at least `count` arguments.
inline bool argumentsGiven(VmState* st, int count)
{
    return vmArgCount(st) >= count;
}

// Raises the runtime error of a failure of the file layer; nothing for 0.
void checkSys(VmState* st, support::SysError error);

// A file name as the layer takes it. A NUL inside would cut the name short
// at the system call, so such a text is refused with 64.
std::string pathArgument(VmState* st, int slot);
// The full path of a file name; a failure is raised.
std::string fullPathOf(VmState* st, const std::string& path);
inline std::string fullPathArgument(VmState* st, int slot)
{
    return fullPathOf(st, pathArgument(st, slot));
}

}  // namespace runtime
