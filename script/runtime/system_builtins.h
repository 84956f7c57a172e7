// The built-ins on the environment and processes (environ$, shell,
// command$), the error values (err, erl, error, Error$), val, beep, null and
// the constant-like members of the built-in object basic.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// The runtime's build number, shown after its version text.
constexpr int RUNTIME_BUILD = 1643;

int builtinEnviron(VmState* st);        // 49 name
int builtinShell(VmState* st);          // 54 command line[, window style]
int builtinVal(VmState* st);            // 95 text
int builtinBeep(VmState* st);           // 143
int builtinEnvironEntry(VmState* st);   // 166 n
int builtinNull(VmState* st);           // 170
int builtinErr(VmState* st);            // 171
int builtinErrStatement(VmState* st);   // 172 n
int builtinErl(VmState* st);            // 173
int builtinError(VmState* st);          // 174 n
int builtinErrorText(VmState* st);      // 175 [n]
int builtinVersion(VmState* st);        // 255
int builtinOs(VmState* st);             // 261
int builtinCommand(VmState* st);        // 264
int builtinFreeMemory(VmState* st);     // 303
int builtinPathSeparator(VmState* st);  // 362
int builtinEndOfLine(VmState* st);      // 363
int builtinCapability(VmState* st);     // 364 (object, n)

}  // namespace runtime
