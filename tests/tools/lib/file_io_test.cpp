/*
 * Exercises the file routines on real files in a temporary directory, checking return codes, file
 * contents and reported messages together. The fixture installs record as the error callback
 * before each test and puts the former one back afterwards. Messages gather in one list shared by
 * the tests, so SetUp empties it first. Failing writes are provoked with /dev/full and with a
 * stream opened only for reading.
 */
#include "tools/lib/file_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tools/lib/messages.h"
#include "tools/lib/result_codes.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::vector<std::string> messages;
void record(const char* text)
{
    messages.emplace_back(text);
}

// unique_ptr doesn't call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Collects what the file routines pass on, for the length of one test.
class FileIo : public testing::Test {
protected:
    void SetUp() override
    {
        messages.clear();
        previous_ = tools::setErrorCallback(record);
    }
    void TearDown() override { tools::setErrorCallback(previous_); }

    tools_test::TempDir dir_;

private:
    tools::MessageCallback previous_ = nullptr;
};

}  // namespace

TEST_F(FileIo, ReadAtOffsetSeeksAsTheOffsetSays)
{
    File f(std::fopen(dir_.write("data", "0123456789").c_str(), "rb"));
    char buffer[4] = {};
    ASSERT_EQ(tools::readAtOffset(buffer, 3, f.get(), 5), 0);
    EXPECT_EQ(std::string(buffer, 3), "567");
    // The read before took three bytes from offset 5 and left the position at 8, so reading from
    // the current position yields "89".
    ASSERT_EQ(tools::readAtOffset(buffer, 2, f.get(), tools::AT_CURRENT_POSITION), 0);
    EXPECT_EQ(std::string(buffer, 2), "89");
    ASSERT_EQ(tools::readAtOffset(buffer, 2, f.get(), 0), 0);
    EXPECT_EQ(std::string(buffer, 2), "01");
    EXPECT_TRUE(messages.empty());

    // Reading at the end of the file is an error with errno 0, since reaching the end sets no
    // error number. A negative offset that is no special value gives the same code, and only the
    // message tells that the seek failed.
    EXPECT_EQ(tools::readAtOffset(buffer, 1, f.get(), tools::AT_END_OF_FILE), tools::FILE_READ_ERROR);
    EXPECT_EQ(tools::readAtOffset(buffer, 1, f.get(), -7), tools::FILE_READ_ERROR);
    EXPECT_EQ(messages, (std::vector<std::string>{"Read failed, errno = 0.", "Seek error on read."}));
}

TEST_F(FileIo, WriteAtOffsetWritesThroughAndReportsShortWrites)
{
    std::string path = dir_.write("data", "abcdef");
    {
        File f(std::fopen(path.c_str(), "r+b"));
        EXPECT_EQ(tools::writeAtOffset("XY", 2, f.get(), 1), 0);
        EXPECT_EQ(tools::writeAtOffset("!", 1, f.get(), tools::AT_END_OF_FILE), 0);
        // Flushed: the bytes are in the file while the stream is still open.
        EXPECT_EQ(tools_test::readWholeFile(path), "aXYdef!");
    }
    // Linux lets /dev/full be opened but fails each write with error 28, no space left. The stream
    // buffers five bytes without trouble, so the failure shows only because writeAtOffset flushes.
    File full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(full);
    CaptureStderr();
    EXPECT_EQ(tools::writeAtOffset("12345", 5, full.get(), 0), tools::FILE_WRITE_ERROR);
    EXPECT_EQ(GetCapturedStderr(), "5 bytes requested, 0 bytes written.\n");
    EXPECT_EQ(messages, std::vector<std::string>{"Error 28 on write error."});
}

TEST_F(FileIo, TruncateKeepsThePositionUnlessItFallsPastTheEnd)
{
    std::string path = dir_.write("data", "0123456789");
    File f(std::fopen(path.c_str(), "r+b"));
    // Position 3 lies inside the 8 bytes kept and stays. Cutting to 2 would leave it past the end,
    // so it moves to 2.
    std::fseek(f.get(), 3, SEEK_SET);
    ASSERT_EQ(tools::truncateFile(f.get(), 8), 0);
    EXPECT_EQ(std::ftell(f.get()), 3);
    ASSERT_EQ(tools::truncateFile(f.get(), 2), 0);
    EXPECT_EQ(std::ftell(f.get()), 2);
    EXPECT_EQ(tools_test::readWholeFile(path), "01");
}

TEST_F(FileIo, CopyFileCopiesAndReportsEveryFailure)
{
    // The contents include zero bytes and run through all byte values, so a copy that stops at a
    // terminator or alters single bytes would differ.
    std::string big(40000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::string source = dir_.write("source", big);
    std::string copy = dir_.file("copy");
    EXPECT_EQ(tools::copyFile(copy.c_str(), source.c_str()), 0);
    EXPECT_EQ(tools_test::readWholeFile(copy), big);

    EXPECT_EQ(tools::copyFile(copy.c_str(), dir_.file("missing").c_str()), tools::TOOLS_FAILURE);
    EXPECT_EQ(tools::copyFile(dir_.file("no/such/dir").c_str(), source.c_str()), tools::TOOLS_FAILURE);
    // Onto itself, also through a link: refused, and the file is not emptied.
    ASSERT_EQ(symlink(source.c_str(), dir_.file("link").c_str()), 0);
    EXPECT_EQ(tools::copyFile(dir_.file("link").c_str(), source.c_str()), tools::TOOLS_FAILURE);
    EXPECT_EQ(tools_test::readWholeFile(source), big);
    // A failing write is a failure, not a success.
    EXPECT_EQ(tools::copyFile("/dev/full", source.c_str()), tools::FILE_WRITE_ERROR);
}

TEST_F(FileIo, PadFileWritesZerosFromTheOffset)
{
    std::string path = dir_.write("data", "abc");
    {
        File f(std::fopen(path.c_str(), "r+b"));
        // Padding starts at offset 1, so it overwrites "bc" and then extends the file to 1 + 600 =
        // 601 bytes.
        EXPECT_EQ(tools::pad_file(f.get(), 1, 600), 0);
    }
    std::string expected = "a" + std::string(600, '\0');
    EXPECT_EQ(tools_test::readWholeFile(path), expected);

    // Writing to a stream opened for reading fails with error 9, bad file descriptor, and the
    // message has to carry that number.
    File readOnly(std::fopen(path.c_str(), "rb"));
    EXPECT_EQ(tools::pad_file(readOnly.get(), 0, 10), tools::FILE_WRITE_ERROR);
    EXPECT_EQ(messages, std::vector<std::string>{"pad_file :write error on output file. Errno = 9."});
}

TEST_F(FileIo, DiskFreeSpaceAndAccess)
{
    std::uint32_t bytes = 0;
    // Drive numbers 0 and 3 are accepted even on Linux, while 27 and -1 are out of range and fail.
    EXPECT_EQ(tools::diskFreeSpace(&bytes, 0), 0);
    EXPECT_EQ(tools::diskFreeSpace(&bytes, 3), 0);
    EXPECT_EQ(tools::diskFreeSpace(&bytes, 27), tools::TOOLS_FAILURE);
    EXPECT_EQ(tools::diskFreeSpace(&bytes, -1), tools::TOOLS_FAILURE);

    std::string path = dir_.write("data", "x");
    EXPECT_EQ(tools::fileAccess(path.c_str(), F_OK), 0);
    EXPECT_EQ(tools::fileAccess(dir_.file("missing").c_str(), F_OK), -1);
    // The drive has to be dropped and the backslashes turned before the system sees the name, or
    // the existing file would not be found.
    std::string windowsStyle = "c:" + path;
    for (char& c : windowsStyle) c = c == '/' ? '\\' : c;
    EXPECT_EQ(tools::fileAccess(windowsStyle.c_str(), R_OK), 0);
}
