/*
 * Places a header before each block and hands out the address just past it; headerOf steps back
 * over it to reach the owner and size. Addresses passed in must therefore come from this
 * allocator, except in freeBlock with a false flag. allocBlock adds the requested size, without
 * the header, to the manager's statistics, and freeBlock takes it off again.
 */
#include "tools/lib/resource/block_allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "tools/lib/resource/resource_records.h"

namespace tools {

namespace {

struct BlockHeader {
    LoadedResource* owner;
    std::size_t size;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps blocks 16-byte aligned");

BlockHeader* headerOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(const_cast<void*>(block)) - sizeof(BlockHeader));
}

void count(std::size_t size, bool add)
{
    std::uint32_t& total = manager().stats.allocatedBytes;
    auto bytes = static_cast<std::uint32_t>(size);
    total = add ? total + bytes : total - bytes;
}

}  // namespace

void* allocBlock(std::size_t size)
{
    // Without this test the sum below could wrap around and malloc would return a block that is
    // too small.
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    void* raw = std::malloc(sizeof(BlockHeader) + size);
    if (!raw) return nullptr;
    new (raw) BlockHeader{nullptr, size};
    count(size, true);
    return static_cast<unsigned char*>(raw) + sizeof(BlockHeader);
}

void* allocZeroed(std::size_t size)
{
    void* block = allocBlock(size);
    if (block && size) std::memset(block, 0, size);
    return block;
}

void* reallocBlock(void* block, std::size_t size)
{
    if (!block) return allocZeroed(size);
    // The data always moves to a new block, so on success the old address is dead. Until the old
    // block is freed both count in the statistics.
    void* fresh = allocBlock(size);
    if (!fresh) return nullptr;
    BlockHeader* old = headerOf(block);
    std::size_t kept = old->size < size ? old->size : size;
    if (kept) std::memcpy(fresh, block, kept);
    if (size > kept) std::memset(static_cast<unsigned char*>(fresh) + kept, 0, size - kept);
    headerOf(fresh)->owner = old->owner;
    freeBlock(block);
    return fresh;
}

void freeBlock(void* block, bool isAllocatorBlock)
{
    if (!block) return;
    if (!isAllocatorBlock) {
        // Such a block has no header, so its size is unknown and the statistics stay as they are.
        std::free(block);
        return;
    }
    BlockHeader* header = headerOf(block);
    count(header->size, false);
    std::free(header);
}

std::size_t blockSize(const void* block) { return block ? headerOf(block)->size : 0; }
LoadedResource* blockOwner(const void* block) { return block ? headerOf(block)->owner : nullptr; }
void setBlockOwner(void* block, LoadedResource* owner)
{
    if (block) headerOf(block)->owner = owner;
}

}  // namespace tools
