// The manager's block allocator. A hidden header before every block holds
// the loaded resource the block belongs to and the size asked for, so a
// buffer handed to a caller leads back to its record. Nothing of the header
// ever reaches a file.
#pragma once

#include <cstddef>

namespace tools {

struct LoadedResource;

// Null when memory runs out. Blocks are 16-byte aligned.
void* allocBlock(std::size_t size);
void* allocZeroed(std::size_t size);
// Copies min(old, new) bytes, zeroes the growth and keeps the owner; null
// on failure with the old block intact.
void* reallocBlock(void* block, std::size_t size);
// With isAllocatorBlock false the address came from other code and goes
// straight to the standard library's free.
void freeBlock(void* block, bool isAllocatorBlock = true);

std::size_t blockSize(const void* block);
LoadedResource* blockOwner(const void* block);
void setBlockOwner(void* block, LoadedResource* owner);

}  // namespace tools
