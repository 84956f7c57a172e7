// get and put: variables in their binary form to and from Random channels
// (through the channel's buffer as the current record) and Binary channels
// (straight to the file at the channel's position).
#pragma once

#include "include/quilrun.h"

namespace runtime {

// Slot 0 the file number; slots 1 to 3 the variable (type word immediate,
// type index immediate, address); slot 4 (argument count 3) the Long record
// or byte number, counted from 1.
int builtinGet(VmState* st);
int builtinPut(VmState* st);

}  // namespace runtime
