// The private heap of an open constant table: value records in one block of
// at most 64 KB, addressed by offsets from the block's start so that the
// block may move when it grows. Each record carries a 32-bit size prefix.
#pragma once

#include <cstdint>

#include "include/quil_global_memory.h"

namespace compiler {

// Largest heap block.
inline constexpr std::uint32_t CONSTANT_HEAP_LIMIT = 0xFFFC;

// A new heap of 1024 bytes, or null.
QlGlobalHandle heapCreate();
void heapDestroy(QlGlobalHandle heap);
// A zero-filled record of `size` bytes; its offset, or 0 when the heap is
// full or cannot grow. The heap handle is updated when the block moves.
std::uint32_t heapAlloc(QlGlobalHandle& heap, std::uint32_t size);
void heapFree(QlGlobalHandle heap, std::uint32_t offset);
// The size recorded for a record.
std::uint32_t heapSize(QlGlobalHandle heap, std::uint32_t offset);

}  // namespace compiler
