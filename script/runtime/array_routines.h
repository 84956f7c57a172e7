// The array and pattern routines that the instruction set calls: ReDim
// Preserve and the Like operator. They are not offered yet and raise
// "Illegal function call".
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// New array handle for ReDim Preserve of `handle` with `dimensions` bound
// pairs on the stack.
std::uint16_t redimArray(VmState* st, std::uint16_t handle, unsigned dimensions);
// -1 when the text matches the pattern, else 0.
std::int16_t matchLikePattern(VmState* st, std::uint16_t text, std::uint16_t pattern, bool binary);

}  // namespace runtime
