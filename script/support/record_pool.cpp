/*
 * Hands out records by popping a free list threaded through the slot links, and commits more slots
 * only when that list is empty. Freeing pushes a slot back, while the walk ignores the list and
 * scans the in-use marks that allocation sets and freeing overwrites. The state lives in the
 * region itself, so each function wraps the handle in a temporary view.
 */
#include "script/support/record_pool.h"

#include "platform/byte_codec.h"
#include "script/support/reserved_memory.h"

namespace support {

namespace {

// Pool header fields.
constexpr std::uint32_t SLOT_SIZE = 0;
constexpr std::uint32_t CAPACITY = 2;
constexpr std::uint32_t FREE_HEAD = 4;
constexpr std::uint32_t FIRST_SLOT = 6;
constexpr std::uint32_t LINK_SIZE = 2;

// Typed access to the fields of one pool.
class Pool {
public:
    explicit Pool(RecordPool pool) : base_(reinterpret_cast<unsigned char*>(pool)) {}

    std::uint16_t slotSize() const { return platform::get16(base_ + SLOT_SIZE); }
    std::uint16_t capacity() const { return platform::get16(base_ + CAPACITY); }
    std::uint16_t freeHead() const { return platform::get16(base_ + FREE_HEAD); }
    void setSlotSize(std::uint16_t v) { platform::put16(base_ + SLOT_SIZE, v); }
    void setCapacity(std::uint16_t v) { platform::put16(base_ + CAPACITY, v); }
    void setFreeHead(std::uint16_t v) { platform::put16(base_ + FREE_HEAD, v); }

    unsigned char* slot(std::uint32_t index) const { return base_ + FIRST_SLOT + index * slotSize(); }
    std::uint16_t link(std::uint32_t index) const { return platform::get16(slot(index)); }
    void setLink(std::uint32_t index, std::uint16_t v) { platform::put16(slot(index), v); }
    unsigned char* record(std::uint32_t index) const { return slot(index) + LINK_SIZE; }
    std::uint16_t indexOf(const void* record) const
    {
        // Inverts record(): with a slot size of 12, record 3 starts at 6 + 36 + 2 = 44, and (44 -
        // 6 - 2) / 12 gives 3 again.
        auto offset = static_cast<std::uint32_t>(static_cast<const unsigned char*>(record) - base_);
        return static_cast<std::uint16_t>((offset - FIRST_SLOT - LINK_SIZE) / slotSize());
    }

    // Chains the slots first .. last - 1 in index order into a list of their own.
    void chain(std::uint16_t first, std::uint16_t last)
    {
        // Needs first < last, since the last slot is written even when the loop does not run.
        for (std::uint16_t i = first; i + 1 < last; ++i) setLink(i, static_cast<std::uint16_t>(i + 1));
        setLink(last - 1, RECORD_POOL_END);
    }

private:
    unsigned char* base_;
};

// Bytes a pool with `slots` slots of `slotSize` bytes commits, in 32 bits so
// that an impossible size is seen as such instead of wrapping.
std::uint32_t poolBytes(std::uint32_t slots, std::uint32_t slotSize)
{
    return FIRST_SLOT + slots * slotSize;
}

}  // namespace

RecordPool createRecordPool(std::size_t recordSize)
{
    // Tested before the narrowing to 32 bits, where a huge size could wrap to a small slot.
    if (recordSize > RECORD_POOL_RESERVE) return nullptr;
    const auto slotSize = static_cast<std::uint32_t>(recordSize + LINK_SIZE);
    const std::uint32_t bytes = poolBytes(RECORD_POOL_FIRST_SLOTS, slotSize);
    // Passing this also bounds the slot size to 3276 bytes, so it fits its 16-bit field.
    if (bytes > RECORD_POOL_RESERVE) return nullptr;
    void* region = reserveMemory(RECORD_POOL_RESERVE, bytes);
    if (region == nullptr) return nullptr;
    RecordPool handle = static_cast<RecordPool>(region);
    Pool pool(handle);
    pool.setSlotSize(static_cast<std::uint16_t>(slotSize));
    pool.setCapacity(RECORD_POOL_FIRST_SLOTS);
    pool.setFreeHead(0);
    pool.chain(0, RECORD_POOL_FIRST_SLOTS);
    return handle;
}

void destroyRecordPool(RecordPool pool)
{
    releaseMemory(pool);
}

unsigned char* recordPoolAlloc(RecordPool handle)
{
    Pool pool(handle);
    if (pool.freeHead() == RECORD_POOL_END) {
        const std::uint16_t old = pool.capacity();
        // A slot takes at least 2 bytes, so at most 32764 fit and no index can equal the end or
        // in-use values.
        const std::uint32_t grown = old + RECORD_POOL_GROWTH;
        const std::uint32_t bytes = poolBytes(grown, pool.slotSize());
        // The size counts from the base, existing slots included. No field changes before the
        // commit succeeds, so a failure leaves the pool as it was.
        if (bytes > RECORD_POOL_RESERVE || !commitMemory(handle, bytes)) return nullptr;
        pool.chain(old, static_cast<std::uint16_t>(grown));
        pool.setCapacity(static_cast<std::uint16_t>(grown));
        // The list was empty, so the new chain becomes all of it: growing from 20 links slots 20
        // to 29 and starts at 20.
        pool.setFreeHead(old);
    }
    const std::uint16_t index = pool.freeHead();
    // The successor must be read before the mark overwrites it in the same link.
    pool.setFreeHead(pool.link(index));
    pool.setLink(index, RECORD_POOL_IN_USE);
    // The record's bytes are not cleared; a reused slot can still show its former contents.
    return pool.record(index);
}

void recordPoolFree(RecordPool handle, void* record)
{
    Pool pool(handle);
    const std::uint16_t index = pool.indexOf(record);
    pool.setLink(index, pool.freeHead());
    pool.setFreeHead(index);
}

unsigned char* nextUsedRecord(RecordPool handle, std::int32_t index)
{
    Pool pool(handle);
    const std::uint32_t capacity = pool.capacity();
    // Compared as signed, so that -1 passes and starts the scan at slot 0.
    if (index >= static_cast<std::int32_t>(capacity)) return nullptr;
    for (std::uint32_t i = index < 0 ? 0 : static_cast<std::uint32_t>(index) + 1; i < capacity; ++i) {
        if (pool.link(i) == RECORD_POOL_IN_USE) return pool.record(i);
    }
    return nullptr;
}

unsigned char* recordPoolFirst(RecordPool pool)
{
    return pool == nullptr ? nullptr : nextUsedRecord(pool, -1);
}

unsigned char* recordPoolNext(RecordPool pool, const void* record)
{
    // The position comes from the address, not the link, so a walk can continue from a record that
    // was just freed.
    return nextUsedRecord(pool, recordPoolIndex(pool, record));
}

std::uint16_t recordPoolIndex(RecordPool pool, const void* record)
{
    return Pool(pool).indexOf(record);
}

unsigned char* recordPoolAt(RecordPool pool, std::uint16_t index)
{
    return Pool(pool).record(index);
}

}  // namespace support
