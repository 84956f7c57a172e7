/*
 * Keeps stretches of resource files in one shared buffer, so that small reads close to each other
 * need no further file access. cachedRead looks for a block that holds the whole request,
 * otherwise loads one around it, and falls back to a plain readAt when the cache is off or cannot
 * help. A hit is not compared with the file, so whoever changes bytes there has to drop the blocks
 * that cover them.
 */
#include "tools/lib/resource/read_cache.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"

namespace tools {

namespace {

struct CacheBlock {
    const ResourceFileRecord* file = nullptr;  // null = free
    std::uint64_t offset = 0;
};

// Block i of blocks describes the bytes of memory from i * CACHE_BLOCK_SIZE on. An index stands in
// used exactly while its block names a file.
struct ReadCache {
    std::vector<unsigned char> memory;
    std::vector<CacheBlock> blocks;
    std::deque<std::size_t> used;  // in order of loading
};

ReadCache& cache()
{
    static ReadCache instance;
    return instance;
}

unsigned char* blockMemory(std::size_t index) { return cache().memory.data() + index * CACHE_BLOCK_SIZE; }

void updateStatistics()
{
    ReadCache& c = cache();
    ResourceStatistics& stats = manager().stats;
    stats.cacheBytes = static_cast<std::uint32_t>(c.memory.size());
    stats.cacheBlocks = static_cast<std::uint32_t>(c.blocks.size());
    stats.cacheBlocksInUse = static_cast<std::uint32_t>(c.used.size());
}

template <typename Drop>
void dropBlocks(Drop drop)
{
    ReadCache& c = cache();
    for (auto it = c.used.begin(); it != c.used.end();) {
        if (drop(c.blocks[*it])) {
            // Clearing the file pointer is enough to free the block; its old bytes stay in memory
            // but no lookup matches them. erase returns the next position, so the iterator moves
            // on by itself in this branch.
            c.blocks[*it] = CacheBlock{};
            it = c.used.erase(it);
        } else {
            ++it;
        }
    }
    updateStatistics();
}

}  // namespace

std::int32_t initReadCache(std::size_t size)
{
    if (size < CACHE_BLOCK_SIZE) return RSC_BAD_VALUE;
    resetReadCache();
    ReadCache& c = cache();
    // Rounds down to whole blocks: a size of 5000 gives 2 blocks and 4000 bytes.
    std::size_t n = size / CACHE_BLOCK_SIZE;
    try {
        c.memory.resize(n * CACHE_BLOCK_SIZE);
        c.blocks.resize(n);
    } catch (const std::bad_alloc&) {
        // An empty blocks vector is what marks the cache as off, so a half-finished allocation is
        // undone completely.
        resetReadCache();
        return RSC_NO_MEMORY;
    }
    updateStatistics();
    return RSC_OK;
}

void resetReadCache()
{
    ReadCache& c = cache();
    c.memory = {};
    c.blocks = {};
    c.used = {};
    updateStatistics();
}

std::int32_t cachedRead(void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset)
{
    ReadCache& c = cache();
    const ResourceFileRecord* file = fileOf(handle);
    if (c.blocks.empty() || length > CACHE_BLOCK_SIZE || !file) return readAt(buffer, length, handle, offset);
    for (std::size_t index : c.used) {
        const CacheBlock& block = c.blocks[index];
        // A request that straddles two blocks is a miss: a block at 1000 ends before 3000, so 10
        // bytes at 2995 are not served from it.
        if (block.file == file && block.offset <= offset && offset + length <= block.offset + CACHE_BLOCK_SIZE) {
            std::memcpy(buffer, blockMemory(index) + (offset - block.offset), length);
            return RSC_OK;
        }
    }
    // The block is centred on the request but never starts inside the
    // header; when that leaves the request outside the block, read it plainly.
    std::uint64_t back = (CACHE_BLOCK_SIZE - length) / 2;
    // For 100 bytes at offset 5000, back is 950 and the block covers 4050 to 6049, provided the
    // header ends before 4050.
    std::uint64_t start = std::max<std::uint64_t>(offset > back ? offset - back : 0, HEADER_SIZE);
    if (start > offset) return readAt(buffer, length, handle, offset);

    std::size_t index;
    if (c.used.size() == c.blocks.size()) {
        // The block loaded longest ago goes first; a hit does not renew its place.
        index = c.used.front();
        c.used.pop_front();
        // Cleared before the read below overwrites its memory, so a failed read leaves a free
        // block, not one that claims its former contents.
        c.blocks[index] = CacheBlock{};
    } else {
        index = static_cast<std::size_t>(
            std::find_if(c.blocks.begin(), c.blocks.end(), [](const CacheBlock& b) { return !b.file; }) -
            c.blocks.begin());
    }
    if (readAt(blockMemory(index), CACHE_BLOCK_SIZE, handle, start) != RSC_OK) {
        updateStatistics();
        return readAt(buffer, length, handle, offset);
    }
    c.blocks[index] = CacheBlock{file, start};
    c.used.push_back(index);
    updateStatistics();
    std::memcpy(buffer, blockMemory(index) + (offset - start), length);
    return RSC_OK;
}

void dropCachedBlocks(const ResourceFileRecord& file, std::uint64_t offset, std::uint64_t length)
{
    dropBlocks([&](const CacheBlock& block) {
        // Both ranges exclude their end: a change starting at 6050 leaves a block at 4050 alone.
        return block.file == &file && block.offset < offset + length && offset < block.offset + CACHE_BLOCK_SIZE;
    });
}

void dropAllCachedBlocks(const ResourceFileRecord& file)
{
    dropBlocks([&](const CacheBlock& block) { return block.file == &file; });
}

}  // namespace tools
