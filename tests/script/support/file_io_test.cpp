/*
 * Exercises the script file layer on real files in a scratch directory, from creating and reading
 * to sharing and byte-range locks. A successful open gives a number of at least 0, and the reason
 * for a failure comes back as a SysError. The Handle wrapper opens in its constructor and closes
 * in its destructor, so a test that closes a handle itself then sets value to -1. Sharing and
 * locks are tested between handles of one process, each of which counts as a holder of its own.
 */
#include "script/support/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/platform/scratch_dir.h"

using namespace support;
using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

// A handle that is closed at the end of the test whatever happens.
struct Handle {
    SysError error = SYS_OTHER;  // before value, which the open fills it with
    std::int32_t value;
    Handle(const std::string& path, std::int32_t mode) : value(fileOpen(path.c_str(), mode, error)) {}
    explicit Handle(const std::string& path) : value(fileCreate(path.c_str(), error)) {}
    ~Handle()
    {
        // Skips failed opens and handles the test has already closed and marked with -1.
        if (value >= 0) fileClose(value);
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::string readAll(std::int32_t handle, std::int32_t count)
{
    std::string text(static_cast<std::size_t>(count), '\0');
    SysError error = SYS_OTHER;
    const std::int32_t got = fileRead(handle, text.data(), count, error);
    EXPECT_EQ(error, SYS_OK);
    // One read may return fewer bytes than asked for, so the string is cut to what arrived. A
    // failed read gives -1, which as a size_t would ask for a huge string.
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return text;
}

}  // namespace

TEST(FileIo, CreateWriteSeekRead)
{
    ScratchDir dir;
    const std::string file = dir.write("f", "old contents that are longer");
    Handle h(file);
    ASSERT_GE(h.value, 0);
    EXPECT_EQ(h.error, SYS_OK);
    EXPECT_EQ(readFile(file), "");  // truncated

    SysError error = SYS_OTHER;
    EXPECT_EQ(fileWrite(h.value, "hello world", 11, error), 11);
    EXPECT_EQ(error, SYS_OK);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The rows
    // depend on their order: -5 from the end of 11 bytes gives 6, and 2 further on is 8. Position
    // 20 is past the end, which is allowed and does not lengthen the file.
    const struct {
        std::int32_t offset, origin, position;
    } seeks[] = {{0, 0, 0}, {6, 0, 6}, {-5, 2, 6}, {2, 1, 8}, {0, 2, 11}, {20, 0, 20}};
    for (const auto& s : seeks) {
        EXPECT_EQ(fileSeek(h.value, s.offset, s.origin, error), s.position) << s.offset << "/" << s.origin;
        EXPECT_EQ(error, SYS_OK);
    }
    EXPECT_EQ(fileSeek(h.value, 0, 0, error), 0);
    EXPECT_EQ(readAll(h.value, 5), "hello");
    EXPECT_EQ(fileSeek(h.value, -5, 2, error), 6);
    EXPECT_EQ(readAll(h.value, 100), "world");  // fewer bytes at the end
    EXPECT_EQ(readAll(h.value, 100), "");

    // A bad seek fails and leaves the position where it was.
    EXPECT_EQ(fileSeek(h.value, -100, 1, error), -1);
    EXPECT_EQ(error, SYS_OTHER);
    EXPECT_EQ(fileSeek(h.value, 0, 3, error), -1);
    // Moving by 0 from the current position just reports it: 11, where the last read ended.
    EXPECT_EQ(fileSeek(h.value, 0, 1, error), 11);

    EXPECT_EQ(fileClose(h.value), SYS_OK);
    EXPECT_EQ(fileClose(h.value), SYS_OTHER);  // not open any more
    h.value = -1;
    EXPECT_EQ(readFile(file), "hello world");
}

TEST(FileIo, OpenRefusals)
{
    ScratchDir dir;
    dir.write("plain", "x");
    dir.write("readonly", "kept", 0444);
    dir.mkdir("sub");
    // The first two rows differ in what is missing: "absent" would lie in an existing directory,
    // while "missing/absent" lacks the directory itself.
    const struct {
        const char* name;
        std::int32_t mode;
        SysError expected;
    } cases[] = {
        {"absent", OF_READ, SYS_NOT_FOUND},
        {"missing/absent", OF_READ, SYS_PATH_NOT_FOUND},
        {"sub", OF_READ, SYS_ACCESS_DENIED},
        {"readonly", OF_WRITE, SYS_ACCESS_DENIED},  // by the mode bits, also for root
        {"readonly", OF_READWRITE, SYS_ACCESS_DENIED},
        {"plain", 3, SYS_OTHER},               // no such access
        {"plain", OF_READ | 0x50, SYS_OTHER},  // no such sharing
    };
    for (const auto& c : cases) {
        Handle h(dir.path(c.name), c.mode);
        EXPECT_EQ(h.value, FILE_HANDLE_ERROR) << c.name << " " << c.mode;
        EXPECT_EQ(h.error, c.expected) << c.name << " " << c.mode;
    }
    Handle reader(dir.path("readonly"), OF_READ);
    EXPECT_GE(reader.value, 0);

    // Creating over a read-only file is refused and leaves it alone.
    Handle create(dir.path("readonly"));
    EXPECT_EQ(create.value, FILE_HANDLE_ERROR);
    EXPECT_EQ(create.error, SYS_ACCESS_DENIED);
    EXPECT_EQ(readFile(dir.path("readonly")), "kept");
    Handle createDir(dir.path("sub"));
    EXPECT_EQ(createDir.error, SYS_ACCESS_DENIED);
}

TEST(FileIo, WrongDirectionAndUnknownHandles)
{
    ScratchDir dir;
    const std::string file = dir.write("f", "abc");
    Handle reader(file, OF_READ);
    Handle writer(file, OF_WRITE);
    ASSERT_GE(reader.value, 0);
    ASSERT_GE(writer.value, 0);
    char buffer[4];
    SysError error = SYS_OK;
    EXPECT_EQ(fileWrite(reader.value, "x", 1, error), -1);
    EXPECT_EQ(error, SYS_ACCESS_DENIED);
    EXPECT_EQ(fileRead(writer.value, buffer, 1, error), -1);
    EXPECT_EQ(error, SYS_ACCESS_DENIED);
    EXPECT_EQ(fileRead(reader.value, buffer, -1, error), -1);
    EXPECT_EQ(error, SYS_OTHER);

    // Descriptors the layer did not open are no handles of it.
    for (const std::int32_t handle : {-1, 0, 1, 2, 9999}) {
        EXPECT_EQ(fileRead(handle, buffer, 1, error), -1);
        EXPECT_EQ(error, SYS_OTHER);
        EXPECT_EQ(fileWrite(handle, "x", 1, error), -1);
        EXPECT_EQ(fileSeek(handle, 0, 0, error), -1);
        EXPECT_EQ(lockRange(handle, 0, 1, 0), SYS_OTHER);
        EXPECT_EQ(fileClose(handle), SYS_OTHER);
    }
}

TEST(FileIo, SharingBetweenOpens)
{
    ScratchDir dir;
    const std::string file = dir.write("f", "data");
    // Two opens go together only if each one's access is permitted by the other's sharing, so the
    // check runs both ways. A reader that denies writing keeps a later writer out, and an existing
    // writer keeps out a later open that denies writing. In the last row the first open writes
    // itself, so the second cannot have its denial.
    const struct {
        std::int32_t first, second;
        bool allowed;
    } cases[] = {
        {OF_READ | OF_SHARE_COMPAT, OF_READWRITE | OF_SHARE_COMPAT, true},
        {OF_READ | OF_SHARE_DENY_NONE, OF_WRITE | OF_SHARE_DENY_NONE, true},
        {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | OF_SHARE_DENY_NONE, false},
        {OF_READ | OF_SHARE_DENY_NONE, OF_READ | OF_SHARE_EXCLUSIVE, false},
        {OF_READ | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_NONE, true},
        {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE | OF_SHARE_DENY_NONE, false},
        {OF_WRITE | OF_SHARE_DENY_NONE, OF_READ | OF_SHARE_DENY_WRITE, false},
        {OF_READ | OF_SHARE_DENY_READ, OF_READ | OF_SHARE_DENY_NONE, false},
        {OF_READ | OF_SHARE_DENY_READ, OF_WRITE | OF_SHARE_DENY_NONE, true},
        {OF_READWRITE | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_WRITE, false},
    };
    for (const auto& c : cases) {
        // Both handles close at the end of the row, so the next row starts with the file free.
        Handle first(file, c.first);
        ASSERT_GE(first.value, 0);
        Handle second(file, c.second);
        EXPECT_EQ(second.value >= 0, c.allowed) << std::hex << c.first << " then " << c.second;
        EXPECT_EQ(second.error, c.allowed ? SYS_OK : SYS_SHARING) << std::hex << c.first << " then " << c.second;
    }

    // A create is refused as well, before it truncates anything; once the
    // first open is closed the file is free.
    {
        Handle exclusive(file, OF_READ | OF_SHARE_EXCLUSIVE);
        Handle create(file);
        EXPECT_EQ(create.error, SYS_SHARING);
        EXPECT_EQ(readFile(file), "data");
    }
    Handle again(file, OF_READ | OF_SHARE_EXCLUSIVE);
    EXPECT_GE(again.value, 0);
}

TEST(FileIo, ByteRangeLocks)
{
    ScratchDir dir;
    const std::string file = dir.write("f", "0123456789");
    Handle a(file, OF_READWRITE);
    Handle b(file, OF_READWRITE);
    ASSERT_GE(a.value, 0);
    ASSERT_GE(b.value, 0);
    // The arguments are offset, length and 0 to lock or 1 to unlock. This lock covers bytes 0 to
    // 9, so the one starting at 10 touches it without a conflict.
    EXPECT_EQ(lockRange(a.value, 0, 10, 0), SYS_OK);
    EXPECT_EQ(lockRange(b.value, 5, 1, 0), SYS_LOCKED);
    EXPECT_EQ(lockRange(b.value, 10, 100, 0), SYS_OK);  // beyond the end of the file is fine
    EXPECT_EQ(lockRange(b.value, 0, 0, 0), SYS_OK);     // nothing at all
    EXPECT_EQ(lockRange(a.value, 0, 10, 1), SYS_OK);
    EXPECT_EQ(lockRange(b.value, 5, 1, 0), SYS_OK);
    // Refused because the other handle still holds byte 5 and bytes 10 to 109.
    EXPECT_EQ(lockRange(a.value, 0, 0xFFFFFFFF, 0), SYS_LOCKED);  // the whole file

    // Closing a handle gives its locks up.
    EXPECT_EQ(fileClose(b.value), SYS_OK);
    b.value = -1;
    EXPECT_EQ(lockRange(a.value, 0, 0xFFFFFFFF, 0), SYS_OK);

    // Read-only handles take shared locks: readers may share a range, a
    // writer's lock is refused.
    EXPECT_EQ(lockRange(a.value, 0, 0xFFFFFFFF, 1), SYS_OK);
    Handle r1(file, OF_READ);
    Handle r2(file, OF_READ);
    EXPECT_EQ(lockRange(r1.value, 0, 4, 0), SYS_OK);
    // Bytes 0 to 3 and 2 to 5 overlap in 2 and 3, which both readers now hold.
    EXPECT_EQ(lockRange(r2.value, 2, 4, 0), SYS_OK);
    EXPECT_EQ(lockRange(a.value, 3, 1, 0), SYS_LOCKED);
}

TEST(FileIo, UnreadableFileIsAccessDenied)
{
    ScratchDir dir;
    // The other user must be able to pass through the directory; otherwise the refusal could come
    // from there and not from the file's mode.
    chmod(dir.root().c_str(), 0755);
    const std::string file = dir.write("secret", "x", 0);
    // Permission bits do not hold root back, so the open runs as another user and its error comes
    // back as a plain number. 255 stands for an open that succeeded, and a negative result means
    // it could not be run that way.
    const int result = testing_support::runUnprivileged([&] {
        SysError error = SYS_OK;
        return fileOpen(file.c_str(), OF_READ, error) == FILE_HANDLE_ERROR ? static_cast<int>(error) : 255;
    });
    if (result < 0) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, SYS_ACCESS_DENIED);
}
