#include "script/support/sub_heap.h"

#include "platform/byte_codec.h"
#include "script/support/reserved_memory.h"

namespace support {

namespace {

// Heap header fields.
constexpr std::uint32_t COMMITTED_END = 0;
constexpr std::uint32_t FIRST_FREE = 2;
constexpr std::uint32_t LAST_BLOCK = 4;
constexpr std::uint16_t FIRST_BLOCK = 8;

// Block fields, from the block's start; the free-list links only in free blocks.
constexpr std::uint32_t NEXT = 0;
constexpr std::uint32_t PREV = 2;
constexpr std::uint32_t NEXT_FREE = 4;
constexpr std::uint32_t PREV_FREE = 6;
constexpr std::uint16_t BLOCK_HEADER = 4;
constexpr std::uint16_t MIN_BLOCK = 8;
constexpr std::uint16_t FREE_BIT = 1;

// Typed access to the fields of one heap. Offsets are computed in 32 bits and
// stored only once they are known to fit 16.
class Heap {
public:
    explicit Heap(SubHeap heap) : base_(reinterpret_cast<unsigned char*>(heap)) {}

    unsigned char* base() const { return base_; }

    std::uint16_t committedEnd() const { return get(COMMITTED_END); }
    std::uint16_t firstFree() const { return get(FIRST_FREE); }
    std::uint16_t lastBlock() const { return get(LAST_BLOCK); }
    void setCommittedEnd(std::uint16_t v) { set(COMMITTED_END, v); }
    void setFirstFree(std::uint16_t v) { set(FIRST_FREE, v); }
    void setLastBlock(std::uint16_t v) { set(LAST_BLOCK, v); }

    bool isFree(std::uint16_t block) const { return (get(block + NEXT) & FREE_BIT) != 0; }
    std::uint16_t next(std::uint16_t block) const { return static_cast<std::uint16_t>(get(block + NEXT) & ~FREE_BIT); }
    std::uint16_t prev(std::uint16_t block) const { return get(block + PREV); }
    std::uint16_t nextFree(std::uint16_t block) const { return get(block + NEXT_FREE); }
    std::uint16_t prevFree(std::uint16_t block) const { return get(block + PREV_FREE); }
    void setNext(std::uint16_t block, std::uint16_t next, bool free)
    {
        set(block + NEXT, static_cast<std::uint16_t>(next | (free ? FREE_BIT : 0)));
    }
    void setPrev(std::uint16_t block, std::uint16_t v) { set(block + PREV, v); }
    void setNextFree(std::uint16_t block, std::uint16_t v) { set(block + NEXT_FREE, v); }
    void setPrevFree(std::uint16_t block, std::uint16_t v) { set(block + PREV_FREE, v); }

    std::uint32_t size(std::uint16_t block) const
    {
        std::uint16_t end = next(block);
        return (end != 0 ? end : committedEnd()) - block;
    }

    // After a block changed its extent, the block that follows it (0: none)
    // names `owner` as its previous block; without one, `owner` is the highest.
    void relinkFollower(std::uint16_t follower, std::uint16_t owner)
    {
        if (follower != 0)
            setPrev(follower, owner);
        else
            setLastBlock(owner);
    }

    void unlinkFree(std::uint16_t block)
    {
        std::uint16_t before = prevFree(block);
        std::uint16_t after = nextFree(block);
        if (before != 0)
            setNextFree(before, after);
        else
            setFirstFree(after);
        if (after != 0) setPrevFree(after, before);
    }

    // `replacement` takes `old`'s place in the free list.
    void replaceFree(std::uint16_t old, std::uint16_t replacement)
    {
        std::uint16_t before = prevFree(old);
        std::uint16_t after = nextFree(old);
        setNextFree(replacement, after);
        setPrevFree(replacement, before);
        if (before != 0)
            setNextFree(before, replacement);
        else
            setFirstFree(replacement);
        if (after != 0) setPrevFree(after, replacement);
    }

    void pushFree(std::uint16_t block)
    {
        std::uint16_t head = firstFree();
        setNextFree(block, head);
        setPrevFree(block, 0);
        if (head != 0) setPrevFree(head, block);
        setFirstFree(block);
    }

    // Takes `size` bytes from the start of the free block, whole when the rest
    // would be too small to be a block of its own. False when it is too small.
    bool carve(std::uint16_t block, std::uint32_t size)
    {
        std::uint32_t have = this->size(block);
        if (have < size) return false;
        std::uint16_t following = next(block);
        if (have < size + MIN_BLOCK) {
            unlinkFree(block);
            setNext(block, following, false);
            return true;
        }
        auto rest = static_cast<std::uint16_t>(block + size);
        setNext(rest, following, true);
        setPrev(rest, block);
        replaceFree(block, rest);
        relinkFollower(following, rest);
        setNext(block, rest, false);
        return true;
    }

private:
    std::uint16_t get(std::uint32_t offset) const { return platform::get16(base_ + offset); }
    void set(std::uint32_t offset, std::uint16_t v) { platform::put16(base_ + offset, v); }

    unsigned char* base_;
};

std::uint32_t roundUpToStep(std::uint32_t n)
{
    return (n + SUB_HEAP_COMMIT_STEP - 1) / SUB_HEAP_COMMIT_STEP * SUB_HEAP_COMMIT_STEP;
}

std::uint16_t blockOf(const Heap& heap, const void* address)
{
    return static_cast<std::uint16_t>(static_cast<const unsigned char*>(address) - heap.base() - BLOCK_HEADER);
}

}  // namespace

SubHeap createSubHeap()
{
    void* region = reserveMemory(SUB_HEAP_RESERVE, SUB_HEAP_COMMIT_STEP);
    if (region == nullptr) return nullptr;
    SubHeap handle = static_cast<SubHeap>(region);
    Heap heap(handle);
    heap.setCommittedEnd(SUB_HEAP_COMMIT_STEP);
    heap.setFirstFree(FIRST_BLOCK);
    heap.setLastBlock(FIRST_BLOCK);
    heap.setNext(FIRST_BLOCK, 0, true);
    heap.setPrev(FIRST_BLOCK, 0);
    heap.setNextFree(FIRST_BLOCK, 0);
    heap.setPrevFree(FIRST_BLOCK, 0);
    return handle;
}

void destroySubHeap(SubHeap heap)
{
    releaseMemory(heap);
}

unsigned char* subHeapAlloc(SubHeap handle, std::size_t bytes)
{
    // Anything this large could never fit; refusing it here also keeps the
    // size arithmetic below far from wrapping.
    if (bytes > SUB_HEAP_COMMIT_LIMIT) return nullptr;
    Heap heap(handle);
    std::uint32_t size = (static_cast<std::uint32_t>(bytes) + BLOCK_HEADER + 1) & ~std::uint32_t{1};
    if (size < MIN_BLOCK) size = MIN_BLOCK;

    for (std::uint16_t block = heap.firstFree(); block != 0; block = heap.nextFree(block)) {
        if (heap.carve(block, size)) return heap.base() + block + BLOCK_HEADER;
    }

    // Grow: a free highest block stretches to the new end; otherwise a new
    // free block is made at the old end.
    const std::uint16_t last = heap.lastBlock();
    const std::uint16_t oldEnd = heap.committedEnd();
    const bool lastIsFree = heap.isFree(last);
    const std::uint32_t newEnd = roundUpToStep((lastIsFree ? last : oldEnd) + size);
    if (newEnd > SUB_HEAP_COMMIT_LIMIT || !commitMemory(handle, newEnd)) return nullptr;
    if (!lastIsFree) {
        heap.setNext(oldEnd, 0, true);
        heap.setPrev(oldEnd, last);
        heap.setNext(last, oldEnd, false);
        heap.pushFree(oldEnd);
        heap.setLastBlock(oldEnd);
    }
    heap.setCommittedEnd(static_cast<std::uint16_t>(newEnd));
    const std::uint16_t grown = heap.lastBlock();
    heap.carve(grown, size);  // fits: the new end was chosen for it
    return heap.base() + grown + BLOCK_HEADER;
}

void subHeapFree(SubHeap handle, void* address)
{
    Heap heap(handle);
    const std::uint16_t block = blockOf(heap, address);
    const std::uint16_t before = heap.prev(block);
    const std::uint16_t after = heap.next(block);
    const bool beforeFree = before != 0 && heap.isFree(before);
    const bool afterFree = after != 0 && heap.isFree(after);

    if (beforeFree && afterFree) {
        const std::uint16_t beyond = heap.next(after);
        heap.unlinkFree(after);
        heap.setNext(before, beyond, true);
        heap.relinkFollower(beyond, before);
    } else if (afterFree) {
        const std::uint16_t beyond = heap.next(after);
        heap.replaceFree(after, block);
        heap.setNext(block, beyond, true);
        heap.relinkFollower(beyond, block);
    } else if (beforeFree) {
        heap.setNext(before, after, true);
        heap.relinkFollower(after, before);
    } else {
        heap.setNext(block, after, true);
        heap.pushFree(block);
    }
}

std::uint16_t subHeapBlockSize(SubHeap handle, const void* address)
{
    Heap heap(handle);
    return static_cast<std::uint16_t>(heap.size(blockOf(heap, address)) - BLOCK_HEADER);
}

unsigned char* subHeapBase(SubHeap heap)
{
    return reinterpret_cast<unsigned char*>(heap);
}

}  // namespace support
