// The array built-ins: erase, lbound, ubound, ArrayDims and ArraySort, and
// the resizing of a one-dimensional String array for routines that fill
// one (DiskDrives). An array argument's slot names the variable holding the
// array's handle.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

int builtinErase(VmState* st);         // 360: 1 to 30 arrays
int builtinLBound(VmState* st);        // 68 (array, dimension)
int builtinUBound(VmState* st);        // 67
int builtinArrayDims(VmState* st);     // 26
int builtinSortStrings(VmState* st);   // 224
int builtinSortIntegers(VmState* st);  // 225
int builtinSortLongs(VmState* st);     // 226
int builtinSortDoubles(VmState* st);   // 250
int builtinSortSingles(VmState* st);   // 251

// Frees the array's strings and gives it `count` empty elements in one
// dimension from its old lower bound (0 when it had none); 0 leaves it
// without dimensions. Returns 0 or the error for the caller to raise: 5 for
// handle 0 or a bound that does not fit, 825 for a fixed array, 801 for
// more than one dimension, 7 when the block cannot have that size. After a
// failure past the checks the array is left without dimensions.
int resizeStringArray(VmState* st, std::uint16_t handle, std::int32_t count);

}  // namespace runtime
