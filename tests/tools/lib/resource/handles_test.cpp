// Opening, sharing, creating and closing files; the pool of OS files.
#include <sys/stat.h>

#include <filesystem>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Covers three layers: handles that belong to an owner, file records that handles share, and a
// limited pool of OS files beneath the records. One owner opening a path again gets the same
// handle with a higher open count, while another owner gets a new handle on the same record.
// Access is decided when a file is opened, against the handles and records already there. Failed
// opens are checked for what they leave behind as well as for their error code.
class Handles : public ResourceTest {};

TEST_F(Handles, SameOwnerSharesTheHandleAndCountsOpens)
{
    std::string p = create("a.rsc");
    std::int32_t first = open(p, 0);
    std::int32_t second = open(p, RF_MODE_WRITE);
    EXPECT_EQ(first, second);
    EXPECT_EQ(handleEntry(first)->openCount, 2u);
    // The read-only open still opened the file for update, so the write open
    // upgrades the handle.
    EXPECT_TRUE(handleEntry(first)->flags & RH_WRITE);
    EXPECT_TRUE(handleEntry(first)->flags & RH_FLUSH_AT_CLOSE);
    // One close undoes one open, so the handle stays valid until the second.
    closeFile(first);
    EXPECT_EQ(checkHandle(first), RSC_OK);
    closeFile(first);
    EXPECT_EQ(checkHandle(first), RSC_BAD_HANDLE);
    EXPECT_EQ(resourceStatistics().openFiles, 0u);
}

TEST_F(Handles, AnotherOwnerGetsItsOwnHandleOnTheSameRecord)
{
    std::string p = create("a.rsc");
    ResourceOwner& other = ownerA;
    std::int32_t mine = open(p, RF_MODE_WRITE);
    std::int32_t theirs = open(p, 0, &other);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(handleEntry(mine)->file, handleEntry(theirs)->file);
    EXPECT_EQ(handleEntry(mine)->file->shareCount, 2u);
    // The other owner opened the file before this add, yet sees it below: the directory belongs to
    // the shared record, not to the handle.
    ASSERT_EQ(add(mine, 1, "x"), RSC_OK);
    closeFile(mine);
    EXPECT_EQ(loadText(theirs, 1), "x");
    closeFile(theirs);
}

TEST_F(Handles, TwoSpellingsOfOnePathAreOneFile)
{
    std::string p = create("a.rsc");
    // The path text differs but names the same file. Two records for it would write over each
    // other's directories.
    std::string other = dir.path().string() + "/./a.rsc";
    std::int32_t h1 = open(p);
    std::int32_t h2 = open(other);
    EXPECT_EQ(h1, h2);
    // Creating writes a bare header, which would wipe a file in use. The create is refused, and
    // the size below shows the file untouched.
    EXPECT_EQ(createResourceFile(other.c_str(), nullptr, 0, 0), RSC_ALREADY_PRESENT);
    EXPECT_EQ(std::filesystem::file_size(p), 340u);
}

TEST_F(Handles, NamesThatDifferInCaseAreTwoFiles)
{
    std::string upper = create("A.rsc");
    std::string lower = create("a.rsc");
    std::int32_t h1 = open(upper);
    std::int32_t h2 = open(lower);
    EXPECT_NE(h1, h2);
    EXPECT_NE(handleEntry(h1)->file, handleEntry(h2)->file);
    ASSERT_EQ(add(h1, 1, "upper"), RSC_OK);
    closeFile(h1);
    closeFile(h2);
    // The add went to the other file alone, so this one is still a bare header. The check needs a
    // file system that tells upper and lower case apart.
    EXPECT_EQ(std::filesystem::file_size(lower), 340u);
}

TEST_F(Handles, WriteOpenOfReadOnlyFileIsRefusedAndLeavesNoHandle)
{
    std::string p = create("ro.rsc");
    ::chmod(p.c_str(), 0444);
    std::int32_t handle = 7;
    EXPECT_EQ(openResourceFile(&handle, p.c_str(), RF_MODE_WRITE), RSC_WRITE_REFUSED);
    // The variable held 7, so zero shows that the refused open cleared it.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(resourceStatistics().handlesInUse, 0u);
    std::int32_t reader = open(p, 0);
    // An open without the write flag falls back to read-only access when the file cannot be opened
    // for update.
    EXPECT_STREQ(handleEntry(reader)->file->access, "rb");
    // A second open for writing through the same record is refused too.
    EXPECT_EQ(openResourceFile(&handle, p.c_str(), RF_MODE_WRITE), RSC_WRITE_REFUSED);
    // While the file is open the create is refused for that reason; after the close below, the
    // write protection is what refuses it.
    EXPECT_EQ(createResourceFile(p.c_str(), nullptr, 0, 0), RSC_ALREADY_PRESENT);
    closeFile(reader);
    EXPECT_EQ(createResourceFile(p.c_str(), nullptr, 0, 0), RSC_WRITE_REFUSED);
}

TEST_F(Handles, DenyWriteHoldsAgainstEveryOtherOwner)
{
    std::string p = create("d.rsc");
    ResourceOwner& a = ownerA;
    ResourceOwner& b = ownerB;
    std::int32_t denying = open(p, RF_MODE_DENY_WRITE, &a);
    // Denying writes does not keep others from reading.
    std::int32_t reader = open(p, 0, &b);
    std::int32_t handle = 0;
    // A new handle for writing, and a write upgrade of an existing one.
    EXPECT_EQ(openFileForOwner(&handle, p.c_str(), RF_MODE_WRITE, &b), RSC_WRITE_REFUSED);
    ResourceOwner& c = ownerC;
    EXPECT_EQ(openFileForOwner(&handle, p.c_str(), RF_MODE_WRITE, &c), RSC_WRITE_REFUSED);
    // The refused upgrade must leave the existing handle as it was, without the write flag.
    EXPECT_FALSE(handleEntry(reader)->flags & RH_WRITE);
    // The denying owner itself may write.
    EXPECT_EQ(openFileForOwner(&handle, p.c_str(), RF_MODE_WRITE, &a), RSC_OK);
    EXPECT_EQ(handle, denying);
}

TEST_F(Handles, PriorityReopenBySameOwnerIsRefused)
{
    std::string p = create("p.rsc");
    std::int32_t h = open(p, RF_MODE_PRIORITY);
    std::int32_t again = 0;
    // Unlike a normal reopen, this does not add to the open count, and the priority list keeps its
    // single entry.
    EXPECT_EQ(openResourceFile(&again, p.c_str(), RF_MODE_PRIORITY), RSC_ALREADY_PRESENT);
    EXPECT_EQ(getDefaultOwner()->priorityList.size(), 1u);
    closePriorityFiles();
    EXPECT_EQ(checkHandle(h), RSC_BAD_HANDLE);
}

TEST_F(Handles, OpenErrors)
{
    std::int32_t handle = 5;
    // Without a path the owner's default name is used, so RSC_NO_FILE means there is none. The
    // second half sets one and the same call succeeds.
    EXPECT_EQ(openResourceFile(&handle, nullptr, 0), RSC_NO_FILE);
    EXPECT_EQ(openResourceFile(&handle, path("missing.rsc").c_str(), 0), -1);
    // At 400 bytes the file is longer than a header, so its contents and not its size get it
    // refused.
    write(path("junk.rsc"), std::string(400, 'j'));
    EXPECT_EQ(openResourceFile(&handle, path("junk.rsc").c_str(), 0), RSC_BAD_FILE);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(resourceStatistics().openFiles, 0u);

    ResourceOwner& owner = ownerA;
    owner.defaultName = create("default.rsc");
    EXPECT_EQ(openFileForOwner(&handle, nullptr, 0, &owner), RSC_OK);
    // New handles go to the front of the owner's list, which is also the order in which searches
    // run.
    EXPECT_EQ(owner.normalList.front(), handle);
}

TEST_F(Handles, CloseAllLeavesStubsWithOneOpen)
{
    std::string p = create("s.rsc");
    std::string q = create("t.rsc");
    ResourceOwner& owner = ownerA;
    std::int32_t stub = open(p, RF_MODE_STUB, &owner);
    open(p, 0, &owner);
    open(p, 0, &owner);
    std::int32_t plain = open(q, RF_MODE_MARKED, &owner);
    // The plain reopens share the stub's handle, so three opens are counted on it.
    EXPECT_EQ(handleEntry(stub)->openCount, 3u);
    closeOwnerFiles(&owner);
    // Closing the owner's files takes the stub down to its last open instead of releasing it,
    // while the marked file closes fully.
    EXPECT_EQ(handleEntry(stub)->openCount, 1u);
    EXPECT_EQ(checkHandle(plain), RSC_BAD_HANDLE);
    EXPECT_EQ(owner.normalList.size(), 1u);
}

TEST_F(Handles, ThirteenFilesShareTwelveOsFiles)
{
    std::vector<std::int32_t> handles;
    for (int i = 0; i < 13; ++i) {
        std::string p = create("f" + std::to_string(i) + ".rsc");
        std::int32_t h = open(p);
        ASSERT_EQ(add(h, i, "file " + std::to_string(i)), RSC_OK);
        handles.push_back(h);
    }
    // The thirteenth open took the slot of the first active file.
    EXPECT_EQ(handleEntry(handles[0])->file->state, FH_DORMANT);
    // File 1 is now the oldest one active, so it would be next to give up its slot. The lock
    // passes that on to file 2.
    lockFile(handles[1]);
    // Touching the dormant file reopens it and puts another to sleep, never
    // the locked one.
    EXPECT_EQ(loadText(handles[0], 0), "file 0");
    EXPECT_EQ(handleEntry(handles[0])->file->state, FH_ACTIVE);
    EXPECT_EQ(handleEntry(handles[1])->file->state, FH_LOCKED);
    EXPECT_EQ(handleEntry(handles[2])->file->state, FH_DORMANT);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // The adds have not been written to the directory yet, so a file that is dormant now has
        // to be reopened for its own close.
        closeFile(handles[i]);
    }
    for (int i = 0; i < 13; ++i) {
        std::int32_t h = open(path("f" + std::to_string(i) + ".rsc"), 0);
        // Text and id differ from file to file, so a directory written through the wrong OS file
        // would show here.
        EXPECT_EQ(loadText(h, i), "file " + std::to_string(i));
        closeFile(h);
    }
}

TEST_F(Handles, HandleTableGrowsByTen)
{
    std::vector<std::int32_t> handles;
    for (int i = 0; i < 11; ++i) handles.push_back(open(create("g" + std::to_string(i) + ".rsc"), 0));
    // Handles are numbered from 1, since 0 means no handle. The eleventh no longer fits the first
    // ten entries and doubles the table to 20.
    EXPECT_EQ(handles.back(), 11);
    EXPECT_EQ(resourceStatistics().handleCapacity, 20u);
    // A second owner may still open a file when every entry is in use.
    ResourceOwner& other = ownerA;
    std::int32_t h = 0;
    for (int i = 11; i < 20; ++i) handles.push_back(open(create("g" + std::to_string(i) + ".rsc"), 0));
    // g0 is open already, so this needs a handle but no new file record. The path that shares a
    // record has to grow the table too.
    EXPECT_EQ(openFileForOwner(&h, path("g0.rsc").c_str(), 0, &other), RSC_OK);
    EXPECT_EQ(h, 21);
}

TEST_F(Handles, CreateWithPlatformAndUnknownPlatform)
{
    std::string p = path("n.rsc");
    ASSERT_EQ(createNativeResourceFile(p.c_str(), "T", 99), RSC_OK);
    std::string b = bytes(p);
    ASSERT_EQ(b.size(), 340u);
    EXPECT_EQ(b.substr(0, 2), "T\x1A");
    EXPECT_EQ(b.substr(64, 12), words({0x500, 99, 0x72466C35}));
    EXPECT_EQ(b.substr(84, 8), words({10, 1}));
    EXPECT_EQ(b.substr(92, 36), words({1, 2, 4, 4, 4, 8, 0, 0, 0}));
    std::string q = path("bad.rsc");
    EXPECT_EQ(createResourceFile(q.c_str(), nullptr, 0, 77), RSC_BAD_PLATFORM);
    // The platform is checked before the file is made, so a refused create leaves nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(q));
    EXPECT_EQ(isResourceFile(p.c_str()), 1);
    // Zeros of exactly the header's length: the size fits, but the signature does not.
    write(q, std::string(340, '\0'));
    EXPECT_EQ(isResourceFile(q.c_str()), 0);
    // A missing file gives a plain 0, the same answer as for a file of another kind.
    EXPECT_EQ(isResourceFile(path("none.rsc").c_str()), 0);
}

TEST_F(Handles, NoFlushCloseWritesNothing)
{
    std::string p = create("nf.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "kept"), RSC_OK);
    closeFile(h);
    std::string before = bytes(p);
    // The delete and the new index entry stay in memory and are dropped at the close. Only the
    // data of id 2 is written, because an add appends its block at once.
    h = open(p, RF_MODE_WRITE | RF_MODE_NO_FLUSH);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 1), RSC_OK);
    ASSERT_EQ(add(h, 2, "lost"), RSC_OK);
    closeFile(h);
    // The appended block stays, but the directory is the old one.
    std::string after = bytes(p);
    // The old bytes are an unchanged prefix, so the close neither replaced the header nor
    // compressed. Squeezing out the block of id 1 here would have broken the directory still on
    // disk.
    EXPECT_EQ(after.substr(0, before.size()), before);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 1), "kept");
    EXPECT_EQ(loadText(h, 2), "<error -912>");
}

}  // namespace
