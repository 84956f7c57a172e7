// Every block the compiler allocates comes from here: the 16-bit size limit
// of the compiler's blocks is enforced in one place, and tests can make the
// n-th allocation fail to reach the out-of-memory paths.
#pragma once

#include <cstddef>

#include "include/quil_global_memory.h"
#include "platform/global_block.h"

namespace compiler {

struct CompilerContext;

// Every block of the compiler has a 16-bit size; a larger request is refused
// rather than wrapped.
inline constexpr std::size_t MAX_BLOCK_SIZE = 0xFFFF;

// A zero-filled movable shareable block; empty when memory is short or the
// size is above MAX_BLOCK_SIZE.
platform::GlobalBlock newBlock(std::size_t size);
// Grows (zero-filled) or shrinks a block, allocating it when empty; false
// with the block unchanged when memory is short or the size is too large.
bool resizeBlock(platform::GlobalBlock& block, std::size_t size);

// The same for blocks whose handle is kept in a record (symbol-set parts):
// null on failure, the old block then untouched.
QlGlobalHandle newRawBlock(std::size_t size);
QlGlobalHandle resizeRawBlock(QlGlobalHandle block, std::size_t size);

// Zero-filled heap block; message 24 and the compilation abandoned on failure.
void* allocOrAbort(CompilerContext& context, std::size_t size);
// Zero-filled heap block, or null after message 24.
void* allocOrReport(CompilerContext& context, std::size_t size);
void freeIfSet(CompilerContext& context, void* block);

// Whether the allocation about to be made may succeed; counts down the test
// hook. Only allocators call it.
bool allocationAllowed();

namespace testing {
// The next `successes` allocations succeed, then `failures` fail (all when
// not given); later ones succeed again.
void failAllocationsAfter(int successes, int failures = -1);
void stopAllocationFailures();
}  // namespace testing

}  // namespace compiler
