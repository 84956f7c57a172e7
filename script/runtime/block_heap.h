// The handle heap: every string and array of an instance's scripts lives in
// a movable block named by an odd 16-bit handle (entry index * 2 + 1). A
// block's address is valid only while it is locked, because the heap slides
// unlocked blocks together when a request does not fit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime {

struct BlockHeap;

// Largest request: its block size (rounded to even, plus the 16-byte header)
// must fit 16 bits.
constexpr std::size_t BLOCK_HEAP_MAX_REQUEST = 65518;
constexpr std::size_t BLOCK_HEAP_SEGMENT = 65536;
// Handles are 16 bits and odd, so the handle table holds at most this many.
constexpr std::uint32_t BLOCK_HEAP_MAX_HANDLES = 32768;

// A heap of `segments` reserved 64 KB segments; null when the memory cannot
// be had.
BlockHeap* blockHeapCreate(unsigned segments);
void blockHeapDestroy(BlockHeap* heap);

// A new block of at least `bytes` bytes (lock count 0); 0 when there is no
// free handle or no room.
std::uint16_t blockHeapAlloc(BlockHeap* heap, std::size_t bytes);
// Resizes in place or moves the block (the handle stays); false leaves the
// block as it was. Addresses from earlier locks are invalid afterwards.
bool blockHeapRealloc(BlockHeap* heap, std::uint16_t handle, std::size_t bytes);
void blockHeapFree(BlockHeap* heap, std::uint16_t handle);
unsigned char* blockHeapLock(BlockHeap* heap, std::uint16_t handle);
void blockHeapUnlock(BlockHeap* heap, std::uint16_t handle);
// Bytes of the free blocks plus the reserved bytes not yet committed.
std::size_t blockHeapFreeBytes(const BlockHeap* heap);

// The handle functions above trust their callers. Handles that come from a
// host are checked first: odd, inside the table, in use and named by the
// block they point at.
bool blockHeapIsLive(const BlockHeap* heap, std::uint16_t handle);
// Usable bytes of a live block (its span less the header).
std::size_t blockHeapDataSize(const BlockHeap* heap, std::uint16_t handle);

}  // namespace runtime
