/*
 * Hands out memory by moving a position through the current chunk and lists every chunk and
 * separate block, so that freeAll can release them together. Single records cannot be given back.
 * The free functions at the end share one program-wide pool.
 */
#include "tools/lib/pool.h"

#include <cstdlib>

#include "tools/lib/checked_alloc.h"

namespace tools {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

std::size_t roundUp(std::size_t size)
{
    if (size > static_cast<std::size_t>(-1) - kAlignment) callFatalRoutine("Insufficient memory");
    // The mask works because the alignment is a power of two: with 16, a size of 20 becomes 32.
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

}  // namespace

void* Pool::allocate(std::size_t size)
{
    size = roundUp(size);
    if (position_ != nullptr && size < static_cast<std::size_t>(end_ - position_)) {
        void* record = position_;
        position_ += size;
        return record;
    }
    if (size >= kChunkUsable) {
        // Served from a block of its own; the current chunk stays current.
        blocks_.push_back(nullptr);
        return blocks_.back() = xmallocRaw(size);
    }
    // The list grows before the memory is requested, so a failing push_back cannot lose a chunk.
    blocks_.push_back(nullptr);
    auto* chunk = static_cast<unsigned char*>(blocks_.back() = xmallocRaw(kChunkSize));
    position_ = chunk + size;
    end_ = chunk + kChunkUsable;
    return chunk;
}

void Pool::freeAll()
{
    for (void* block : blocks_) std::free(block);
    blocks_.clear();
    position_ = nullptr;
    end_ = nullptr;
}

Pool& programPool()
{
    static Pool pool;
    return pool;
}

void* poolAlloc(std::size_t size)
{
    return programPool().allocate(size);
}

void poolFreeAll()
{
    programPool().freeAll();
}

}  // namespace tools
