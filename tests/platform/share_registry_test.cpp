#include "platform/share_registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/windows_errors.h"
#include "tests/platform/scratch_dir.h"

using namespace platform;
using testing_support::ScratchDir;

namespace {

constexpr unsigned R = FILE_USE_READ;
constexpr unsigned W = FILE_USE_WRITE;
constexpr unsigned RW = FILE_USE_READ | FILE_USE_WRITE;
constexpr unsigned NONE = FILE_SHARE_NONE;
constexpr unsigned SR = FILE_SHARE_READ;
constexpr unsigned SW = FILE_SHARE_WRITE;
constexpr unsigned SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct Fd {
    int fd;
    explicit Fd(const std::string& path) : fd(open(path.c_str(), O_RDWR)) {}
    ~Fd()
    {
        unregisterOpenFile(fd);
        close(fd);
    }
};

}  // namespace

TEST(ShareRegistry, SecondOpenIsCheckedAgainstTheFirst)
{
    ScratchDir dir;
    const std::string file = dir.write("f");
    const struct {
        unsigned firstUse, firstShare, secondUse, secondShare;
        bool allowed;
    } cases[] = {
        {R, SRW, R, SRW, true}, {RW, SRW, RW, SRW, true}, {R, NONE, R, SRW, false}, {R, SR, R, SRW, true},
        {R, SR, W, SRW, false}, {W, SRW, R, SR, false},   {R, SW, R, SRW, false},   {R, SW, W, SRW, true},
        {W, SR, R, SRW, true},  {R, SRW, R, NONE, false}, {W, SW, W, SW, true},     {RW, SR, R, SR, false},
    };
    for (const auto& c : cases) {
        Fd first(file);
        Fd second(file);
        ASSERT_TRUE(registerOpenFile(first.fd, c.firstUse, c.firstShare));
        setLastError(ERROR_SUCCESS);
        EXPECT_EQ(registerOpenFile(second.fd, c.secondUse, c.secondShare), c.allowed)
            << c.firstUse << '/' << c.firstShare << " then " << c.secondUse << '/' << c.secondShare;
        EXPECT_EQ(isRegisteredFile(second.fd), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(lastError(), ERROR_SHARING_VIOLATION);
        }
    }
}

TEST(ShareRegistry, FilesAreKnownByIdentityNotByName)
{
    ScratchDir dir;
    const std::string file = dir.write("f");
    const std::string other = dir.write("g");
    ASSERT_EQ(link(file.c_str(), dir.path("alias").c_str()), 0);
    Fd first(file);
    Fd alias(dir.path("alias"));
    Fd unrelated(other);
    ASSERT_TRUE(registerOpenFile(first.fd, RW, NONE));
    EXPECT_FALSE(registerOpenFile(alias.fd, R, SRW));
    EXPECT_TRUE(registerOpenFile(unrelated.fd, RW, NONE));

    struct stat st;
    ASSERT_EQ(stat(dir.path("alias").c_str(), &st), 0);
    EXPECT_TRUE(isOpenInProcess(st));
    EXPECT_TRUE(sharingConflicts(st, R, SRW));

    // Once the first is closed the file is free again.
    unregisterOpenFile(first.fd);
    EXPECT_FALSE(isOpenInProcess(st));
    EXPECT_TRUE(registerOpenFile(alias.fd, R, SRW));
}

TEST(ShareRegistry, UnknownDescriptorsAreNotRegistered)
{
    EXPECT_FALSE(isRegisteredFile(0));
    unregisterOpenFile(12345);  // ignored
    setLastError(ERROR_SUCCESS);
    EXPECT_FALSE(registerOpenFile(-1, R, SRW));
    EXPECT_EQ(lastError(), ERROR_INVALID_HANDLE);
}
