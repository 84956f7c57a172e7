// Replacing an instance's string space (instance property 0): a new handle
// heap of the requested size, with the public data and the module variable
// areas made again over it.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// A heap of ceil(bytes / 65535) segments replaces the instance's heap. The
// new heap is made first: when it cannot be (no memory, or a size of 0 or
// beyond the heap's 65535 segments) the result is 0 and nothing changes.
// Otherwise the public data and the linker pools are released (the
// extensions unloaded), every heap value that the module variable areas hold
// is dropped (strings become empty, module arrays are made again as at load;
// numbers and object references keep their values), the old heap goes and
// every module is linked again. A module whose arrays or links cannot be
// made again keeps the result in relinkResult, and no context is created for
// it. Result 1.
//
// Contexts that hold heap values (the strings and arrays of their entry
// arguments) must be gone first: their values belong to the old heap.
intptr_t setStringSpace(ScriptInstance* instance, intptr_t bytes);

}  // namespace runtime
