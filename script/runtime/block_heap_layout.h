// Byte layout of the handle heap inside its reservation, shared by the heap
// and the tests that check its invariants. Positions are 32-bit offsets from
// the reservation's base; 0 is never a block (the heap header lies there), so
// it stands for "none".
//
// Block header (16 bytes, before the block's data):
//   +0  u32 next block in address order (0: the last block, which reaches the
//       committed end)
//   +4  u32 previous block in address order (0: the first block)
//   +8  u32 flags: bit 0 free, bit 1 locked
//   +12 used: u16 lock count, u16 handle index; free: u32 next free block
//   +16 free only: u32 previous free block (the first data bytes)
//
// Handle table entries are u32: a used entry holds the offset of its block,
// a free entry FREE_ENTRY_TAG | the index of the next free entry
// (FREE_ENTRY_END ends the chain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/quil_global_memory.h"
#include "platform/byte_codec.h"

namespace runtime {

constexpr std::uint32_t BLOCK_HEADER_SIZE = 16;
constexpr std::uint32_t MIN_BLOCK_SIZE = 20;
constexpr std::uint32_t BLOCK_FREE = 1;
constexpr std::uint32_t BLOCK_LOCKED = 2;
constexpr std::uint32_t FREE_ENTRY_TAG = 0x80000000u;
constexpr std::uint32_t FREE_ENTRY_END = 0xFFFFFFFFu;
constexpr std::uint32_t NO_FREE_ENTRY = 0xFFFFFFFFu;
constexpr std::uint32_t INITIAL_COMMIT = 8120;
constexpr std::uint32_t INITIAL_HANDLES = 500;
constexpr std::uint32_t HANDLE_GROWTH = 100;
constexpr std::uint32_t COMMIT_STEP = 4096;

// The heap's own header, at the start of its reservation.
struct BlockHeap {
    QlGlobalHandle tableBlock;  // the handle table (locked while the heap exists)
    std::uint32_t* table;
    std::uint32_t firstFreeEntry;  // NO_FREE_ENTRY when every entry is in use
    std::uint32_t capacity;        // entries
    std::uint32_t committed;       // bytes from the base
    std::uint32_t reserved;        // segments * 65536
    std::uint32_t firstFreeBlock;
    std::uint32_t firstBlock;
    std::uint32_t lastBlock;
    // The last handle blockHeapPeek found live, its block and the block's
    // usable bytes. Only allocating, resizing and freeing move, split, merge
    // or release blocks or reuse handles, and each of them forgets the
    // handle, so a hit needs none of the checks of blockIsLive. An array
    // element access peeks its array twice, and a loop the same array again
    // and again.
    std::uint16_t peekedHandle;  // 0: none (live handles are odd)
    std::uint32_t peekedAt;
    std::uint32_t peekedBytes;
};

inline void forgetPeekedBlock(BlockHeap* heap)
{
    heap->peekedHandle = 0;
}

// The first block begins after the header, at an even offset.
constexpr std::uint32_t FIRST_BLOCK_OFFSET = (sizeof(BlockHeap) + 1) & ~1u;

struct BlockView {
    unsigned char* base;
    std::uint32_t at;

    unsigned char* p() const { return base + at; }
    std::uint32_t next() const { return platform::get32(p()); }
    std::uint32_t prev() const { return platform::get32(p() + 4); }
    std::uint32_t flags() const { return platform::get32(p() + 8); }
    std::uint16_t lockCount() const { return platform::get16(p() + 12); }
    std::uint16_t handleIndex() const { return platform::get16(p() + 14); }
    std::uint32_t nextFree() const { return platform::get32(p() + 12); }
    std::uint32_t prevFree() const { return platform::get32(p() + 16); }
    bool isFree() const { return flags() & BLOCK_FREE; }
    bool isLocked() const { return flags() & BLOCK_LOCKED; }

    void setNext(std::uint32_t v) const { platform::put32(p(), v); }
    void setPrev(std::uint32_t v) const { platform::put32(p() + 4, v); }
    void setFlags(std::uint32_t v) const { platform::put32(p() + 8, v); }
    void setLockCount(std::uint16_t v) const { platform::put16(p() + 12, v); }
    void setHandleIndex(std::uint16_t v) const { platform::put16(p() + 14, v); }
    void setNextFree(std::uint32_t v) const { platform::put32(p() + 12, v); }
    void setPrevFree(std::uint32_t v) const { platform::put32(p() + 16, v); }
    unsigned char* data() const { return p() + BLOCK_HEADER_SIZE; }
};

inline unsigned char* heapBase(const BlockHeap* heap)
{
    return reinterpret_cast<unsigned char*>(const_cast<BlockHeap*>(heap));
}

inline BlockView blockAt(const BlockHeap* heap, std::uint32_t at)
{
    return BlockView{heapBase(heap), at};
}

// Distance from a block's header to the next one (or to the committed end).
inline std::uint32_t blockSpan(const BlockHeap* heap, std::uint32_t at)
{
    std::uint32_t next = blockAt(heap, at).next();
    return (next ? next : heap->committed) - at;
}

// A handle that names a live block: odd, inside the table, in use and named
// by the block it points at. Inline, since every element access asks.
inline bool blockIsLive(const BlockHeap* heap, std::uint16_t handle)
{
    if (!heap || !(handle & 1)) return false;
    std::uint32_t index = handle >> 1;
    if (index >= heap->capacity) return false;
    std::uint32_t at = heap->table[index];
    if (at & FREE_ENTRY_TAG) return false;
    if (at < FIRST_BLOCK_OFFSET || at % 2 || at > heap->committed - MIN_BLOCK_SIZE) return false;
    BlockView b = blockAt(heap, at);
    return !b.isFree() && b.handleIndex() == index;
}

// The data of a live block and its usable bytes, without a lock: valid only
// until the heap next allocates, resizes or frees. Null when the handle
// names no live block. The handle asked for last is answered inline, any
// other by blockHeapPeekAndRemember.
unsigned char* blockHeapPeekAndRemember(BlockHeap* heap, std::uint16_t handle, std::size_t& bytes);

[[gnu::always_inline]] inline unsigned char* blockHeapPeek(BlockHeap* heap, std::uint16_t handle, std::size_t& bytes)
{
    if (!heap || handle != heap->peekedHandle || !(handle & 1)) [[unlikely]]
        return blockHeapPeekAndRemember(heap, handle, bytes);
    bytes = heap->peekedBytes;
    return blockAt(heap, heap->peekedAt).data();
}

}  // namespace runtime
