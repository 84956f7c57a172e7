// A pool of fixed-size records inside one region of just under 64 KB, with a
// free list and in-use marks, so that the records can be walked in index order
// whatever the order they were made in.
//
// Layout (every field a little-endian u16, offsets from the base):
//   0 slot size (record size + 2)   2 capacity (slots committed)
//   4 head of the free list (a slot index; RECORD_POOL_END when empty)
// Slot i lies at 6 + i x slot size: a u16 link, then the record. The link is
// the next free slot's index (RECORD_POOL_END ends the list) while the slot is
// free, RECORD_POOL_IN_USE while it holds a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace support {

// Never defined: a RecordPool is the address of its region.
struct RecordPoolRegion;
using RecordPool = RecordPoolRegion*;

constexpr std::uint32_t RECORD_POOL_RESERVE = 0xFFFE;
constexpr std::uint16_t RECORD_POOL_END = 0xFFFE;
constexpr std::uint16_t RECORD_POOL_IN_USE = 0xFFFF;
// Slots committed when the pool is made, and at each growth.
constexpr std::uint16_t RECORD_POOL_FIRST_SLOTS = 20;
constexpr std::uint16_t RECORD_POOL_GROWTH = 10;

// Nullptr when the region cannot be reserved or committed, or when not even
// the first 20 records of this size fit into it.
RecordPool createRecordPool(std::size_t recordSize);
// Releases the region with every record in it; nullptr is ignored.
void destroyRecordPool(RecordPool pool);

// The most recently freed slot first; growth commits 10 more slots. Nullptr
// when the pool is full and cannot grow; it stays usable.
unsigned char* recordPoolAlloc(RecordPool pool);
// `record` must be a record of this pool that is in use.
void recordPoolFree(RecordPool pool, void* record);

// Walks the records in use in index order: the first (nullptr for a null
// pool or when none is in use), the one after `record`, or the first whose
// index is above `index` (-1 starts at the beginning). Nullptr at the end.
unsigned char* recordPoolFirst(RecordPool pool);
unsigned char* recordPoolNext(RecordPool pool, const void* record);
unsigned char* nextUsedRecord(RecordPool pool, std::int32_t index);

// `record` must belong to the pool; recordPoolAt does no range check.
std::uint16_t recordPoolIndex(RecordPool pool, const void* record);
unsigned char* recordPoolAt(RecordPool pool, std::uint16_t index);

// Owns a pool and destroys it with every record in it.
struct RecordPoolDeleter {
    void operator()(RecordPoolRegion* pool) const { destroyRecordPool(pool); }
};
using RecordPoolOwner = std::unique_ptr<RecordPoolRegion, RecordPoolDeleter>;

}  // namespace support
