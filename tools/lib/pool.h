// Pool allocator for many small records that are released all together.
//
// Chunks are 10000 bytes; a request is served from the current chunk while it
// fits below the chunk's end mark (start + 9999), otherwise from a new chunk,
// and the rest of the old chunk is left unused. A request too large for a
// chunk gets a block of its own. Requests are rounded up to the alignment of
// any object, so that every record may hold pointers. Memory comes from the
// checked allocator: a failure calls the fatal routine.
#pragma once

#include <cstddef>
#include <vector>

namespace tools {

class Pool {
public:
    static constexpr std::size_t kChunkSize = 10000;
    static constexpr std::size_t kChunkUsable = kChunkSize - 1;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { freeAll(); }

    void* allocate(std::size_t size);
    void freeAll();
    // Chunks and blocks of their own held at present.
    std::size_t chunkCount() const { return blocks_.size(); }

private:
    unsigned char* position_ = nullptr;
    unsigned char* end_ = nullptr;
    std::vector<void*> blocks_;
};

// The program's pool.
void* poolAlloc(std::size_t size);
void poolFreeAll();
Pool& programPool();

}  // namespace tools
