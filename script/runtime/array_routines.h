// The array and pattern routines that the instruction set calls: ReDim
// Preserve (OP_REDIM) and the Like operator (OP_LIKE, OP_LIKE_TEXT).
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// ReDim Preserve of the array `handle` with `dimensions` bound pairs on the
// stack (header dimension 0 on top, each its upper then its lower bound).
// Returns the array's handle afterwards, which the interpreter stores back
// into the variable: the same one when the array had no dimensions or loses
// them, a new block when the elements are rearranged. The pairs are removed
// from the stack. A failure raises and leaves the old array untouched.
std::uint16_t redimArray(VmState* st, std::uint16_t handle, unsigned dimensions);
// -1 when the text matches the pattern, else 0; raises 93 for a bad pattern.
std::int16_t matchLikePattern(VmState* st, std::uint16_t text, std::uint16_t pattern, bool binary);

}  // namespace runtime
