// Loading resources: shared buffers, the users of a loaded resource, the
// search over an owner's files, and the read cache.
#include <cstdlib>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Builds small resource files, closes them, reopens them under the mode each test needs, and
// checks what loading does to shared state. A loaded buffer is reached from its address through
// loadedResourceOf, while resourceStatistics gives totals for the whole manager, which the
// fixture's TearDown resets by shutting it down. The tests follow a buffer from load through
// resize and write to free or close, and also cover handle 0, which searches the owner's files,
// and the cache of raw reads by file offset.
class Loads : public ResourceTest {
protected:
    // Writes the items in the given order and closes the file, so nothing stays open or loaded
    // when the caller reopens the path. It uses EXPECT because gtest's ASSERT macros need a
    // function returning void.
    std::string withResources(const std::string& name, const std::vector<std::pair<ResourceId, std::string>>& items)
    {
        std::string p = create(name);
        std::int32_t h = open(p);
        for (const auto& [id, data] : items) EXPECT_EQ(add(h, id, data), RSC_OK);
        closeFile(h);
        return p;
    }
};

TEST_F(Loads, SecondLoadSharesTheBufferUntilTheLastFree)
{
    std::int32_t h = open(withResources("s.rsc", {{1, "shared"}}), 0);
    void* first = load(h, TYPE_TEST, 1);
    void* second = load(h, TYPE_TEST, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The user list has one entry per load, not per handle: h appears twice, while the buffer
    // counts once in the statistics.
    EXPECT_EQ(loadedResourceOf(first)->users.size(), 2u);
    EXPECT_EQ(resourceStatistics().loadedResources, 1u);
    EXPECT_EQ(freeResource(first), RSC_OK);
    EXPECT_NE(loadedResourceOf(first), nullptr);
    EXPECT_EQ(freeResource(first), RSC_OK);
    // The address is stale here and serves only as a lookup key; it must not be dereferenced.
    EXPECT_EQ(loadedResourceOf(first), nullptr);
    EXPECT_EQ(resourceStatistics().loadedResources, 0u);
}

TEST_F(Loads, FreeOfAnyOtherAddressIsRefusedWithoutTouchingIt)
{
    char local[64] = {};
    void* heap = std::malloc(64);
    // An address inside an array, a foreign heap block and null must all give the same code, so
    // the manager has to recognise an address before it reads anything near it.
    EXPECT_EQ(freeResource(local + 16), RSC_NOT_LOADED);
    EXPECT_EQ(freeResource(heap), RSC_NOT_LOADED);
    EXPECT_EQ(freeResource(nullptr), RSC_NOT_LOADED);
    EXPECT_EQ(writeResource(heap), RSC_NOT_LOADED);
    // This call returns a pointer, so failure shows as null and the code has to be fetched from
    // resourceError.
    EXPECT_EQ(resizeResource(heap, 10), nullptr);
    EXPECT_EQ(resourceError(), RSC_NOT_LOADED);
    std::uint32_t size = 0;
    EXPECT_EQ(queryResource(&size, sizeof size, heap, QUERY_SIZE_IN_MEMORY), RSC_NOT_LOADED);
    std::free(heap);
}

TEST_F(Loads, OwnerSearchTriesPriorityFilesFirstAndSkipsUnsearchedOnes)
{
    std::string normal = withResources("n.rsc", {{1, "normal"}, {2, "only normal"}});
    std::string priority = withResources("p.rsc", {{1, "priority"}});
    std::string hidden = withResources("h.rsc", {{1, "hidden"}, {3, "hidden only"}});
    open(normal, 0);
    open(priority, RF_MODE_PRIORITY);
    std::int32_t hid = open(hidden, RF_MODE_NOT_SEARCHED);
    // Id 1 is in all three files and the priority file supplies it. Id 2 falls through to the
    // normal file, and id 3 stays out of reach until its file is made searchable.
    EXPECT_EQ(loadText(0, 1), "priority");
    EXPECT_EQ(loadText(0, 2), "only normal");
    EXPECT_EQ(loadText(0, 3), "<error -903>");
    ASSERT_EQ(setSearchable(hid, true), RSC_OK);
    EXPECT_EQ(loadText(0, 3), "hidden only");
}

TEST_F(Loads, ClosingAHandleDropsOnlyItsOwnUses)
{
    std::string p = withResources("u.rsc", {{1, "shared"}});
    std::int32_t mine = open(p, RF_MODE_WRITE);
    std::int32_t theirs = open(p, 0, &ownerA);
    void* a = load(mine, TYPE_TEST, 1);
    void* b = load(theirs, TYPE_TEST, 1);
    // The two handles belong to different owners but name the same file, so they share one buffer.
    ASSERT_EQ(a, b);
    closeFile(theirs);
    // The resource keeps the open handle as its user, not the closed one.
    LoadedResource* loaded = loadedResourceOf(a);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->users, (std::vector<std::int32_t>{mine}));
    std::int32_t holder = 0;
    EXPECT_EQ(queryResource(&holder, sizeof holder, a, QUERY_HOLDER), RSC_OK);
    EXPECT_EQ(holder, mine);
    // Resizing may move the buffer, so the returned pointer replaces the old one before the write
    // and the free.
    a = resizeResource(a, 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(writeResource(a), RSC_OK);
    EXPECT_EQ(freeResource(a), RSC_OK);
    closeFile(mine);
    std::int32_t h = open(p, 0);
    // The length 10 is spelled out because a string built from the bare literal would stop at the
    // first zero. Growing from 6 to 10 bytes must store four zeros.
    EXPECT_EQ(loadText(h, 1), std::string("shared\0\0\0\0", 10));
}

TEST_F(Loads, ClosingTheLastHandleFreesWhatItLoaded)
{
    std::int32_t h = open(withResources("c.rsc", {{1, "one"}, {2, "two"}}), 0);
    void* one = load(h, TYPE_TEST, 1);
    load(h, TYPE_TEST, 1);
    load(h, TYPE_TEST, 2);
    ASSERT_NE(one, nullptr);
    // Three loads are still outstanding, two of them on id 1; the close has to release them all.
    closeFile(h);
    EXPECT_EQ(resourceStatistics().loadedResources, 0u);
    EXPECT_EQ(loadedResourceOf(one), nullptr);
}

TEST_F(Loads, LoadErrors)
{
    std::int32_t h = open(withResources("e.rsc", {{1, "one"}}), 0);
    // A type the file lacks is told apart from a missing id within a type that exists.
    EXPECT_EQ(load(h, TYPE_OTHER, 1), nullptr);
    EXPECT_EQ(resourceError(), RSC_NO_TYPE);
    EXPECT_EQ(load(h, TYPE_TEST, 2), nullptr);
    EXPECT_EQ(resourceError(), RSC_NOT_FOUND);
    EXPECT_EQ(load(99, TYPE_TEST, 1), nullptr);
    EXPECT_EQ(resourceError(), RSC_BAD_HANDLE);
}

TEST_F(Loads, StoredSizeBeyondTheFileIsRefusedBeforeAllocating)
{
    std::string p = withResources("big.rsc", {{1, "tiny"}});
    // The header takes 340 bytes and "tiny" 4, so the index starts at 344. An entry begins with
    // the deleted, id and offset words, which puts the size word at 344 + 12 = 356.
    std::string b = bytes(p);
    // The index follows the 4 data bytes; its entry's size word.
    b.replace(344 + 12, 4, le32(0xFFFFFFF0));
    write(p, b);
    std::int32_t h = open(p, 0);
    // Offset 340 plus size 0xFFFFFFF0 wraps to 324 in 32 bits, which lies inside the file, so a
    // bounds check on a wrapped sum would let this entry through.
    EXPECT_EQ(loadText(h, 1), "<error -901>");
    EXPECT_EQ(resourceStatistics().allocatedBytes, 0u);
}

TEST_F(Loads, ReadCacheServesSmallReadsAndForgetsWrittenRanges)
{
    // Ten resources of 1000 bytes from offset 340 on.
    std::vector<std::pair<ResourceId, std::string>> items;
    // Resource i fills offsets 340 + 1000 * i onwards with one letter, so the letter read back
    // proves the offset. Offset 5000 falls in resource 4, hence 'e'.
    for (int i = 0; i < 10; ++i) items.push_back({i, std::string(1000, static_cast<char>('a' + i))});
    std::string p = withResources("cache.rsc", items);
    std::int32_t h = open(p);
    ASSERT_EQ(initReadCache(6000), RSC_OK);
    EXPECT_EQ(resourceStatistics().cacheBlocks, 3u);
    char buffer[100];
    ASSERT_EQ(cachedRead(buffer, 100, h, 5000), RSC_OK);
    EXPECT_EQ(resourceStatistics().cacheBlocksInUse, 1u);
    EXPECT_EQ(std::string(buffer, 100), std::string(100, 'e'));
    // Served from the block that starts at 4050.
    ASSERT_EQ(cachedRead(buffer, 100, h, 5500), RSC_OK);
    EXPECT_EQ(resourceStatistics().cacheBlocksInUse, 1u);
    // The write hits the cached range, so the block must be dropped. If it were kept, the next
    // read would return "eeeeee" instead of "eeXXXX".
    ASSERT_EQ(writeAt("XXXX", 4, h, 5000, WRITE_AT_OFFSET), RSC_OK);
    EXPECT_EQ(resourceStatistics().cacheBlocksInUse, 0u);
    ASSERT_EQ(cachedRead(buffer, 100, h, 4998), RSC_OK);
    EXPECT_EQ(std::string(buffer, 6), "eeXXXX");
    // Near the header the block starts at 340; a request below it is read
    // plainly rather than from a block that does not hold it.
    ASSERT_EQ(cachedRead(buffer, 100, h, 1000), RSC_OK);
    EXPECT_EQ(std::string(buffer, 100), std::string(100, 'a'));
    ASSERT_EQ(cachedRead(buffer, 100, h, 300), RSC_OK);
    // Offsets 300 to 339 are header bytes, so only the first 40 bytes are compared with the file.
    EXPECT_EQ(std::string(buffer, 40), bytes(p).substr(300, 40));
    EXPECT_EQ(initReadCache(1999), RSC_BAD_VALUE);
}

TEST_F(Loads, StatisticsOfLoadedResources)
{
    std::int32_t h = open(withResources("st.rsc", {{1, "one"}, {2, "twotwo"}}), 0);
    void* a = load(h, TYPE_TEST, 1);
    void* b = load(h, TYPE_TEST, 2);
    LoadedStatistics stats;
    ASSERT_EQ(loadedStatistics(stats, h), RSC_OK);
    EXPECT_EQ(stats.loadedResources, 2u);
    // The size is that of the most recent load, "twotwo"; the allocated total below is 3 + 6 = 9.
    EXPECT_EQ(stats.lastSize, 6u);
    EXPECT_EQ(stats.path, path("st.rsc"));
    EXPECT_EQ(loadedStatistics(stats, 50), RSC_NO_FILE);
    EXPECT_EQ(resourceStatistics().allocatedBytes, 9u);
    freeResource(a);
    freeResource(b);
}

}  // namespace
