/*
 * Exercises the allocator that hands out records inside one global block and names them by their
 * offset from the block's start. Offset 0 means that no room was left, so it is never a record.
 * The tests turn an offset into an address through the handle, and judge reuse, joining and the
 * size limit by comparing offsets.
 */
#include "script/compiler/constant_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace compiler {
namespace {

struct Heap {
    Heap() : handle(heapCreate()) {}
    ~Heap() { heapDestroy(handle); }
    unsigned char* at(std::uint32_t offset) const { return static_cast<unsigned char*>(handle) + offset; }
    QlGlobalHandle handle;
};

TEST(ConstantHeap, RecordsAreZeroFilledAndKeepTheirSize)
{
    Heap heap;
    std::uint32_t a = heapAlloc(heap.handle, 5);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(heapSize(heap.handle, a), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(heap.at(a)[i], 0);
    heap.at(a)[0] = 0xAA;
    std::uint32_t b = heapAlloc(heap.handle, 10);
    EXPECT_EQ(b % 4, 0u);
    EXPECT_GE(b, a + 5);
    EXPECT_EQ(heap.at(a)[0], 0xAA);
}

TEST(ConstantHeap, FreedRoomIsReusedAndJoined)
{
    Heap heap;
    std::uint32_t a = heapAlloc(heap.handle, 8);
    std::uint32_t b = heapAlloc(heap.handle, 8);
    std::uint32_t c = heapAlloc(heap.handle, 8);
    heapFree(heap.handle, a);
    EXPECT_EQ(heapAlloc(heap.handle, 6), a) << "first fit";
    heapFree(heap.handle, a);
    heapFree(heap.handle, b);
    // Two neighbouring free records make room for one of their joint size.
    std::uint32_t joined = heapAlloc(heap.handle, 20);
    // The freed a and b give 8 + 8 bytes, and the 4 bytes b needed besides its data make 20.
    EXPECT_EQ(joined, a);
    EXPECT_EQ(heapSize(heap.handle, joined), 20u);
    heapFree(heap.handle, c);
    EXPECT_EQ(heapAlloc(heap.handle, 40), c) << "a free tail goes back to the top";
}

TEST(ConstantHeap, GrowsUpTo64KBAndNoFurther)
{
    Heap heap;
    std::vector<std::uint32_t> records;
    for (;;) {
        std::uint32_t r = heapAlloc(heap.handle, 1000);
        if (r == 0) break;
        records.push_back(r);
    }
    // A 1000-byte record takes 1004 bytes, and 4 bytes of the limit are not available for records.
    EXPECT_EQ(records.size(), (CONSTANT_HEAP_LIMIT - 4) / 1004);
    heapFree(heap.handle, records[3]);
    EXPECT_EQ(heapAlloc(heap.handle, 1000), records[3]) << "still usable when full";
}

}  // namespace
}  // namespace compiler
