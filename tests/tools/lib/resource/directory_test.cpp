// Reading the directory: type table, index chunks, lookups and counts, and
// files whose directory is damaged.
#include <filesystem>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// A file of one type whose index holds the given ids, every entry naming the
// same 4-byte block.
std::string fileWithIds(const std::vector<std::int32_t>& ids, std::uint32_t deletedEvery = 0)
{
    // The index follows the 340-byte header and the 4 bytes of "data".
    std::uint32_t indexAt = 344;
    std::string index;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Zero for deletedEvery marks none and also keeps the modulo from dividing by zero. With
        // 3, positions 0, 3, 6 and so on are marked, so the first entry is among them.
        std::uint32_t deleted = deletedEvery && i % deletedEvery == 0 ? 1 : 0;
        index += indexEntry(ids[i], 340, 4, std::string(16, '\0'), deleted);
    }
    std::uint32_t tableAt = indexAt + static_cast<std::uint32_t>(index.size());
    // The type entry counts the deleted entries too, since they take up room in the stored index.
    return plainHeader(tableAt, 1) + "data" + index + typeEntry(TYPE_TEST, static_cast<std::uint32_t>(ids.size()), indexAt);
}

std::vector<std::int32_t> distinctIds(std::int32_t n, std::int32_t first = 0)
{
    std::vector<std::int32_t> ids;
    // The ids rise by one from first, which gives the ascending order that an index must have.
    for (std::int32_t i = 0; i < n; ++i) ids.push_back(first + i);
    return ids;
}

std::vector<std::uint32_t> chunkSizes(std::int32_t handle)
{
    std::vector<std::uint32_t> sizes;
    // findType is used unchecked, so the file must hold TYPE_TEST.
    for (const auto& chunk : findType(handle, TYPE_TEST)->chunks) sizes.push_back(chunk->storedCount);
    return sizes;
}

class Directory : public ResourceTest {};

TEST_F(Directory, DistinctIdsGiveFullChunksThatPassTheirLastEntryOn)
{
    std::string p = path("d.rsc");
    write(p, fileWithIds(distinctIds(300)));
    std::int32_t h = open(p, 0);
    // A chunk has room for 128 entries but hands the last one to its successor, so a full one
    // keeps 127: 300 - 127 - 127 = 46 remain for the third.
    EXPECT_EQ(chunkSizes(h), (std::vector<std::uint32_t>{127, 127, 46}));
    const auto& chunks = findType(h, TYPE_TEST)->chunks;
    // The outer bounds are stretched to the ends of the id range and the inner ones meet without a
    // gap, 126 then 127. Each possible id therefore belongs to one chunk, even one the file does
    // not hold yet.
    EXPECT_EQ(chunks[0]->low, INT32_MIN);
    EXPECT_EQ(chunks[0]->high, 126);
    EXPECT_EQ(chunks[1]->low, 127);
    EXPECT_EQ(chunks[2]->high, INT32_MAX);
    EXPECT_EQ(countResources(h, TYPE_TEST), 300);
    EXPECT_EQ(loadText(h, 299), "data");
    // Id 300 lies within the last chunk's bounds but has no entry there.
    EXPECT_EQ(loadText(h, 300), "<error -912>");
}

TEST_F(Directory, LongRunOfOneIdDoublesTheChunk)
{
    std::vector<std::int32_t> ids(200, 7);
    for (std::int32_t i = 0; i < 100; ++i) ids.push_back(100 + i);
    std::string p = path("run.rsc");
    write(p, fileWithIds(ids));
    std::int32_t h = open(p, 0);
    // Equal ids must stay in one chunk. The 200 sevens overrun 128 entries, so the room doubles to
    // 256, of which 255 are kept: the sevens and 55 others. The remaining 45 go to the second
    // chunk.
    EXPECT_EQ(chunkSizes(h), (std::vector<std::uint32_t>{255, 45}));
}

TEST_F(Directory, RunsOfSixtyFiveThousandEqualIdsKeepTheirCount)
{
    // The chunk's count is not held to 16 bits: a write would lose them all.
    std::vector<std::int32_t> ids(70000, 3);
    ids.push_back(4);
    std::string p = path("big.rsc");
    write(p, fileWithIds(ids));
    std::int32_t h = open(p);
    // Doubling from 128 passes 65536 and reaches 131072 before the run fits, and then the last id
    // fits as well. Held to 16 bits, the count would read 70001 - 65536 = 4465.
    EXPECT_EQ(chunkSizes(h), (std::vector<std::uint32_t>{70001}));
    // The add changes the chunk, so the close has to write out the whole of it, which is where a
    // shortened count would drop entries.
    ASSERT_EQ(add(h, 5, "five"), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(countResources(h, TYPE_TEST), 70002);
}

TEST_F(Directory, DamagedDirectoriesAreRefused)
{
    std::string good = fileWithIds(distinctIds(10));
    // Works on a copy, so the cases do not add up: a patched file differs from the good one in
    // four bytes only.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string b = good;
        b.replace(at, 4, le32(value));
        return b;
    };
    // Ten entries of 32 bytes after offset 344 put the type table at 664.
    std::uint32_t table = 344 + 10 * 32;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Header bytes 76 and 80 hold the table's offset and count; bytes 8 and 12 of a type entry
    // hold its index count and offset. Large values probe the arithmetic: 0xFFFFFFF0 + 320 wraps
    // in 32 bits to 304, which would look like a place inside the file. The out-of-order case
    // gives the sixth entry id 1, after id 4.
    const Case cases[] = {
        {"truncated header", good.substr(0, 100)},
        {"type table past the end", patched(76, 0xFFFFFF00)},
        {"type table count too large", patched(80, 0x10000000)},
        {"index count too large", patched(table + 8, 0x7FFFFFFF)},
        {"index offset past the end", patched(table + 12, 0xFFFFFFF0)},
        {"ids out of order", patched(344 + 5 * 32 + 4, 1)},
        {"truncated index", good.substr(0, 344 + 5 * 32)},
    };
    for (const Case& c : cases) {
        std::string p = path("bad.rsc");
        write(p, c.bytes);
        // Preset to a value other than zero, so the check below shows that a failed open clears
        // it.
        std::int32_t h = 9;
        EXPECT_EQ(openResourceFile(&h, p.c_str(), 0), RSC_BAD_FILE) << c.what;
        EXPECT_EQ(h, 0) << c.what;
    }
    // A refused open must also give up its file record, or the later cases on the same path would
    // meet it.
    EXPECT_EQ(resourceStatistics().openFiles, 0u);
}

TEST_F(Directory, UnsortedIdsAtAChunkBoundaryAreRefused)
{
    // A high id kept at the end of the id range, followed by more entries.
    std::vector<std::int32_t> ids = distinctIds(127);
    ids.push_back(INT32_MAX);
    ids.push_back(INT32_MAX);
    ids.push_back(5);
    std::string p = path("wrap.rsc");
    write(p, fileWithIds(ids));
    std::int32_t h = 0;
    EXPECT_EQ(openResourceFile(&h, p.c_str(), 0), RSC_BAD_FILE);
}

TEST_F(Directory, DeletedEntriesFromDiskAreNotCountedAndNotWrittenBack)
{
    std::string p = path("del.rsc");
    write(p, fileWithIds(distinctIds(10), 3));  // ids 0, 3, 6, 9 deleted
    std::int32_t h = open(p);
    EXPECT_EQ(countResources(h, TYPE_TEST), 6);
    EXPECT_EQ(loadText(h, 3), "<error -912>");
    // Positions count from zero and skip deleted entries. The live ids are 1, 2, 4, 5, 7 and 8, so
    // position 3 is id 5.
    IndexRecord* fourth = findResourceByIndex(h, *findType(h, TYPE_TEST), 3);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->id, 5);
    // A deleted record is reused by an add of its id.
    ASSERT_EQ(add(h, 3, "back"), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(countResources(h, TYPE_TEST), 7);
    // Six live entries and the revived id 3 make seven; the three that stayed deleted are not
    // written.
    EXPECT_EQ(chunkSizes(h), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(loadText(h, 3), "back");
    // The deleted entries name the same block as the live ones, so its bytes must survive the
    // close.
    EXPECT_EQ(loadText(h, 5), "data");
}

TEST_F(Directory, OnlyEightyChunksStayLoadedAndChangedOnesStay)
{
    std::string p = path("many.rsc");
    // These 10414 ids make 82 chunks of 127, two more than may stay loaded.
    write(p, fileWithIds(distinctIds(127 * 82)));
    std::int32_t h = open(p);
    ASSERT_EQ(findType(h, TYPE_TEST)->chunks.size(), 82u);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 0), RSC_OK);  // chunk 0 changed
    // Id c * 127 is the first id of chunk c, so one load per chunk brings them in from 1 to 81.
    for (std::int32_t c = 1; c < 82; ++c) EXPECT_EQ(loadText(h, c * 127), "data");
    EXPECT_EQ(resourceStatistics().loadedChunks, 80u);
    const auto& chunks = findType(h, TYPE_TEST)->chunks;
    // Chunk 0 was touched first, but its delete is not in the file yet. Dropping it would lose the
    // change, so the unchanged chunk 1 goes instead.
    EXPECT_TRUE(chunks[0]->loaded);
    EXPECT_FALSE(chunks[1]->loaded);
    EXPECT_TRUE(chunks[81]->loaded);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(countResources(h, TYPE_TEST), 127 * 82 - 1);
}

TEST_F(Directory, FilteredOpenIndexesOnlyTheListedTypes)
{
    std::string p = create("f.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "t"), RSC_OK);
    ASSERT_EQ(add(h, 1, "o", nullptr, TYPE_OTHER), RSC_OK);
    // The close stores both types, so TYPE_OTHER and TYPE_TEST are in the file when the filtered
    // open reads it.
    closeFile(h);
    const ResourceType only[] = {TYPE_OTHER};
    ASSERT_EQ(openFileFiltered(&h, p.c_str(), only), RSC_OK);
    EXPECT_EQ(loadText(h, 1, nullptr, TYPE_OTHER), "o");
    // The type is in the file but not in the list, so it is reported as missing.
    EXPECT_EQ(loadText(h, 1), "<error -912>");
}

TEST_F(Directory, OwnerWideCountsAndPositions)
{
    std::string a = create("a.rsc");
    std::string b = create("b.rsc");
    std::int32_t ha = open(a);
    ASSERT_EQ(add(ha, 1, "a1"), RSC_OK);
    ASSERT_EQ(add(ha, 2, "a2"), RSC_OK);
    std::int32_t hb = open(b);
    ASSERT_EQ(add(hb, 9, "b9"), RSC_OK);
    // Handle 0 stands for the owner's open files together: two resources in a and one in b. They
    // count before a flush has written them.
    EXPECT_EQ(countResources(0, TYPE_TEST), 3);
    // Newest first: b, then a.
    FoundResource found;
    ASSERT_EQ(nthResourceOfOwner(found, 0, TYPE_TEST, 0), RSC_OK);
    EXPECT_EQ(found.handle, hb);
    // Positions run on across files from zero: b9 is 0, a1 is 1 and a2 is 2.
    ASSERT_EQ(nthResourceOfOwner(found, 0, TYPE_TEST, 2), RSC_OK);
    EXPECT_EQ(found.handle, ha);
    EXPECT_EQ(found.record->id, 2);
    EXPECT_EQ(nthResourceOfOwner(found, 0, TYPE_TEST, 3), RSC_NOT_FOUND);
    // A file opened twice counts twice.
    open(a, 0);
    // The one resource of b plus twice the two of a gives 5.
    EXPECT_EQ(countResources(0, TYPE_TEST), 5);

    ResourceLocation where;
    EXPECT_EQ(locateResource(where, 0, TYPE_TEST, 9), RSC_OK);
    EXPECT_EQ(where.handle, hb);
    EXPECT_EQ(where.storedSize, 2u);
    // A search over the owner's files and a search in one file fail with different codes, so
    // callers must check for the code that suits the handle they passed.
    EXPECT_EQ(locateResource(where, 0, TYPE_TEST, 8), RSC_NO_FILE);
    EXPECT_EQ(locateResource(where, ha, TYPE_TEST, 9), RSC_NOT_FOUND);
}

}  // namespace
