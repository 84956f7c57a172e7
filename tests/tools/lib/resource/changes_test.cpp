// Changing files: rewriting loaded resources, the directory write and its
// failures, and compression that never loses what the file refers to.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Runs resource changes against real files and then checks the bytes, the sizes or a fresh open of
// the result. Changes to the directory stay in memory until a flush or a close, while data blocks
// reach the file at once, so a case usually changes something, closes, and reads back through a
// new handle. threeResources supplies the common starting file, and FileSizeLimit makes writes
// fail at a chosen byte. Many of the expected sizes rest on one sum: a 340-byte header, the data,
// 32 bytes for an index entry and 24 for a type.
class Changes : public ResourceTest {
protected:
    std::string threeResources(const std::string& name)
    {
        // The result is 484 bytes long: blocks at 340, 344 and 352, the index at 364 and the type
        // table at 460. The cases below rely on these offsets.
        std::string p = create(name);
        std::int32_t h = open(p);
        EXPECT_EQ(add(h, 1, "aaaa"), RSC_OK);
        EXPECT_EQ(add(h, 2, "bbbbbbbb"), RSC_OK);
        EXPECT_EQ(add(h, 3, "cccccccccccc"), RSC_OK);
        // The close writes the directory, so callers start from a complete file with no handle
        // left on it.
        closeFile(h);
        return p;
    }
};

// Writes past the given size fail (with EFBIG) while the guard lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without this, the first write past the limit would raise SIGXFSZ, whose default action
        // ends the process. Ignored, it lets the write return an error.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit drops. The hard limit keeps its saved value, so the destructor can
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so SIGXFSZ is still ignored for as long as the low limit
        // holds. Both settings belong to the whole process, so keep the guard's scope small.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(Changes, AddChecks)
{
    std::string p = create("a.rsc");
    std::int32_t h = open(p);
    // The refused add must not leave an entry behind: the next line adds the same id and succeeds.
    EXPECT_EQ(add(h, 1, ""), RSC_EMPTY_RESOURCE);
    EXPECT_EQ(add(h, 1, "x"), RSC_OK);
    EXPECT_EQ(add(h, 1, "y"), RSC_ALREADY_PRESENT);
    EXPECT_EQ(add(77, 1, "y"), RSC_BAD_HANDLE);
    std::int32_t reader = open(create("b.rsc"), 0);
    EXPECT_EQ(add(reader, 1, "y"), RSC_NO_WRITE_ACCESS);
    EXPECT_EQ(deleteResourceById(reader, TYPE_TEST, 1), RSC_NO_WRITE_ACCESS);
    // A missing id in a known type and a type the file does not have give the same code.
    EXPECT_EQ(deleteResourceById(h, TYPE_TEST, 2), RSC_NOT_FOUND);
    EXPECT_EQ(deleteResourceById(h, TYPE_OTHER, 1), RSC_NOT_FOUND);
}

TEST_F(Changes, WriteBackInPlaceAndRelocated)
{
    std::string p = threeResources("w.rsc");
    std::int32_t h = open(p);
    void* data = load(h, TYPE_TEST, 2);
    ASSERT_NE(data, nullptr);
    std::memcpy(data, "BBBBBBBB", 8);
    EXPECT_EQ(writeResource(data), RSC_OK);
    std::uint64_t sizeAfterInPlace = fileSize(h);
    // Block 2 starts at 344, after the header and the 4 bytes of id 1. The file is read by path
    // while the handle is still open, so the write must already have reached it.
    EXPECT_EQ(bytes(p).substr(344, 8), "BBBBBBBB");
    // The old pointer is given up here; from now on only the returned one is used. The first 8
    // bytes are carried over, as the text read back below shows.
    void* bigger = resizeResource(data, 20);
    ASSERT_NE(bigger, nullptr);
    std::memcpy(static_cast<char*>(bigger) + 8, "+twelve more", 12);
    EXPECT_EQ(writeResource(bigger), RSC_OK);
    // Twenty bytes no longer fit the 8-byte block, so the data goes to the end of the file and the
    // old block stays as a gap until the close.
    EXPECT_EQ(fileSize(h), sizeAfterInPlace + 20);
    std::uint32_t stored = 0;
    EXPECT_EQ(queryResource(&stored, sizeof stored, bigger, QUERY_STORED_SIZE), RSC_OK);
    EXPECT_EQ(stored, 20u);
    // The loaded copy still counts as a user, so the delete is refused until freeResource gives it
    // up.
    EXPECT_EQ(deleteResourceById(h, TYPE_TEST, 2), RSC_IN_USE);
    freeResource(bigger);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 2), "BBBBBBBB+twelve more");
    EXPECT_EQ(loadText(h, 3), "cccccccccccc");
    // The old block went: header, 4 + 12 + 20 bytes of data, index, table.
    EXPECT_EQ(std::filesystem::file_size(p), 340u + 36 + 96 + 24);
}

TEST_F(Changes, ResizeRules)
{
    std::string p = threeResources("r.rsc");
    std::int32_t h = open(p);
    void* data = load(h, TYPE_TEST, 1);
    // An unchanged size hands back the same pointer, with nothing moved.
    EXPECT_EQ(resizeResource(data, 4), data);
    // The second load adds a user to the same copy. Resizing could move the data under that user,
    // so it is refused until one of the two is freed.
    load(h, TYPE_TEST, 1);
    EXPECT_EQ(resizeResource(data, 8), nullptr);
    EXPECT_EQ(resourceError(), RSC_IN_USE);
    freeResource(data);
    void* smaller = resizeResource(data, 2);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(smaller), 2), "aa");
    freeResource(smaller);
    // Another owner is needed here: the default owner would share h, which may write, and the
    // access check would not be reached.
    std::int32_t reader = open(p, 0, &ownerA);
    void* shared = load(reader, TYPE_TEST, 3);
    EXPECT_EQ(resizeResource(shared, 1), nullptr);
    EXPECT_EQ(resourceError(), RSC_NO_WRITE_ACCESS);
    freeResource(shared);
}

TEST_F(Changes, FlushEachWritesTheDirectoryAtOnce)
{
    std::string p = create("fe.rsc");
    std::int32_t h = open(p, RF_MODE_WRITE | RF_MODE_FLUSH_EACH);
    ASSERT_EQ(add(h, 1, "abcd"), RSC_OK);
    // Compared while the handle is still open, so the add alone must have written the directory.
    // The table offset is 340 + 4 + 32 = 376.
    EXPECT_EQ(bytes(p), plainHeader(376, 1) + "abcd" + indexEntry(1, 340, 4) + typeEntry(TYPE_TEST, 1, 344));
    std::uint64_t size = fileSize(h);
    EXPECT_EQ(flushDirectory(h), RSC_OK);
    // A directory write appends to the file, so an unchanged size shows that a flush with nothing
    // pending writes nothing.
    EXPECT_EQ(fileSize(h), size);
}

TEST_F(Changes, FailedDirectoryWriteLeavesTheFileAsItWas)
{
    std::string p = threeResources("fail.rsc");
    std::string before = bytes(p);
    std::int32_t h = open(p);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 2), RSC_OK);
    {
        // The limit is the present length: old bytes could still be overwritten, but not one byte
        // can be appended.
        FileSizeLimit limit(before.size());
        EXPECT_NE(flushDirectory(h), RSC_OK);
        // The close writes nothing either, and must not compress: the header
        // still names the old index and type table.
        closeFile(h);
    }
    EXPECT_EQ(bytes(p), before);
    h = open(p, 0);
    // The delete lived only in memory, so the directory on disk still names id 2.
    EXPECT_EQ(loadText(h, 2), "bbbbbbbb");
}

TEST_F(Changes, FailedHeaderWriteIsRetriedByTheNextFlush)
{
    std::string p = threeResources("retry.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 1), RSC_OK);
    {
        // Room for the new index but not for the type table after it.
        FileSizeLimit limit(bytes(p).size() + 64 + 10);
        // The file has 484 bytes, so the limit is 558. The two index entries end at 548, but the
        // 24-byte table would end at 572 and breaks off.
        EXPECT_NE(flushDirectory(h), RSC_OK);
    }
    // The change must still count as pending after the failure, or this flush would do nothing and
    // the delete would be lost at the close.
    EXPECT_EQ(flushDirectory(h), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(countResources(h, TYPE_TEST), 2);
    EXPECT_EQ(loadText(h, 3), "cccccccccccc");
    // The bytes of the failed attempt went with the compression too.
    EXPECT_EQ(std::filesystem::file_size(p), 340u + 20 + 64 + 24);
}

TEST_F(Changes, CompressionKeepsModeAndReplacesTheFile)
{
    std::string p = threeResources("mode.rsc");
    ::chmod(p.c_str(), 0640);
    struct stat before {};
    ::stat(p.c_str(), &before);
    std::int32_t h = open(p);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 3), RSC_OK);
    ASSERT_EQ(compressFile(h), RSC_OK);
    struct stat compressed {};
    ::stat(p.c_str(), &compressed);
    // A new inode shows that the compacted copy is another file put under the old name, not the
    // old one rewritten in place.
    EXPECT_NE(compressed.st_ino, before.st_ino);
    // The open file follows its compacted replacement.
    EXPECT_EQ(loadText(h, 1), "aaaa");
    // An add through the same handle must land in the replacement. Written to the replaced file,
    // it would be gone at the reopen.
    ASSERT_EQ(add(h, 4, "dd"), RSC_OK);
    closeFile(h);
    struct stat after {};
    ::stat(p.c_str(), &after);
    // The mask strips the file type bits. The replacement is a new file, so its mode has to be
    // carried over from the old one.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 4), "dd");
    EXPECT_EQ(loadText(h, 2), "bbbbbbbb");
    // The data is 4 + 8 + 2 = 14 bytes: id 3 has been squeezed out and id 4 added.
    EXPECT_EQ(std::filesystem::file_size(p), 340u + 14 + 96 + 24);
}

TEST_F(Changes, FreedBlockThatIsStillReferredToStopsCompression)
{
    // Two entries name one block: deleting one must not squeeze out the
    // bytes of the other.
    std::string image = plainHeader(340 + 8 + 64, 1) + "sharedxx" + indexEntry(1, 340, 8) + indexEntry(2, 340, 8) +
                        typeEntry(TYPE_TEST, 2, 348);
    // The image is written by hand, with both index entries giving offset 340 and length 8.
    std::string p = path("shared.rsc");
    write(p, image);
    std::int32_t h = open(p);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 1), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 2), "sharedxx");
    // loadText returns the error code as text when a load fails, so a missing resource can be
    // compared like any other.
    EXPECT_EQ(loadText(h, 1), "<error -912>");
}

TEST_F(Changes, UnreferencedBlockOfAFailedAddIsReclaimed)
{
    std::string p = create("orphan.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "one"), RSC_OK);
    // A new type whose chunk cannot be had: the block is written first.
    ASSERT_EQ(add(h, 1, "dup", nullptr), RSC_ALREADY_PRESENT);
    closeFile(h);
    // The data part is the 3 bytes of "one" alone, so nothing of the refused "dup" is left.
    EXPECT_EQ(std::filesystem::file_size(p), 340u + 3 + 32 + 24);
}

TEST_F(Changes, DeletingEveryResourceOfATypeDropsTheType)
{
    std::string p = threeResources("all.rsc");
    std::int32_t h = open(p);
    for (ResourceId id : {1, 2, 3}) ASSERT_EQ(deleteResourceById(h, TYPE_TEST, id), RSC_OK);
    // findType still returns the type once its last resource is gone, so callers have to check
    // deleted() as well.
    EXPECT_TRUE(findType(h, TYPE_TEST)->deleted());
    ASSERT_EQ(add(h, 1, "o", nullptr, TYPE_OTHER), RSC_OK);
    closeFile(h);
    // The type table holds one entry, TYPE_OTHER. The index starts at the odd offset 341, since
    // nothing is padded after the one-byte block.
    EXPECT_EQ(bytes(p), plainHeader(340 + 1 + 32, 1) + "o" + indexEntry(1, 340, 1) + typeEntry(TYPE_OTHER, 1, 341));
    h = open(p);
    // A deleted type comes back with its next resource.
    ASSERT_EQ(add(h, 5, "t"), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 5), "t");
}

}  // namespace
