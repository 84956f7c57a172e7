// A general allocator of variable-sized blocks inside one region of just under
// 64 KB, so that every position in it is a 16-bit offset from its base. The
// runtime keeps the public data of linked scripts in one and reaches a value
// through a 16-bit operand added to subHeapBase.
//
// Layout (every field a little-endian u16, offsets from the base):
//   0 committed end (a multiple of 1024)   2 head of the free list (0: empty)
//   4 highest block                        6 spare
// Blocks tile the committed memory from offset 8 without gaps. A block starts
// with {next block, bit 0 set while the block is free; 0: it reaches the
// committed end} and {previous block; 0 for the first}. A free block keeps
// {next free, previous free} (0: none) in its first 4 data bytes. Block sizes
// are even and at least 8; the caller's data starts 4 bytes into the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace support {

// Never defined: a SubHeap is the address of its region.
struct SubHeapRegion;
using SubHeap = SubHeapRegion*;

// The reservation, and the most of it that may ever be committed.
constexpr std::uint32_t SUB_HEAP_RESERVE = 0xFFFE;
constexpr std::uint32_t SUB_HEAP_COMMIT_LIMIT = 0xFC00;
constexpr std::uint32_t SUB_HEAP_COMMIT_STEP = 1024;

// Nullptr when the region cannot be reserved or its first 1024 bytes committed.
SubHeap createSubHeap();
// Releases the region with every block in it; nullptr is ignored.
void destroySubHeap(SubHeap heap);

// First fit over the free list, growing the committed part in 1 KB steps.
// Nullptr when nothing fits and the heap cannot grow within its limit; the
// heap is then unchanged.
unsigned char* subHeapAlloc(SubHeap heap, std::size_t bytes);
// `address` must have come from subHeapAlloc on the same heap. The block is
// merged with free neighbours at once, so no two free blocks are adjacent.
void subHeapFree(SubHeap heap, void* address);
// The usable bytes of the block whose data start at `address` (the block's
// size less its 4-byte header; at least what was asked for).
std::uint16_t subHeapBlockSize(SubHeap heap, const void* address);
// The address that 16-bit offsets into the heap are added to.
unsigned char* subHeapBase(SubHeap heap);

// Owns a heap and destroys it with every block in it.
struct SubHeapDeleter {
    void operator()(SubHeapRegion* heap) const { destroySubHeap(heap); }
};
using SubHeapOwner = std::unique_ptr<SubHeapRegion, SubHeapDeleter>;

}  // namespace support
