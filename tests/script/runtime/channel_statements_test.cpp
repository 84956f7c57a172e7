// open, close, reset, freefile, fileattr, eof, loc, lof, seek, width, lock,
// unlock and FileCopy.
#include <gtest/gtest.h>

#include <string>

#include "channel_fixture.h"

namespace {

using namespace testing_support;

class ChannelStatements : public ChannelFixture {};

TEST_F(ChannelStatements, FreeFileIsTheLowestNumberNotOpen)
{
    // Channel numbers start at 1. With 1 and 3 taken the answer is the gap at 2, not the number
    // after the highest one open.
    EXPECT_EQ(freeFile(), 1);
    ASSERT_EQ(open("a", OUTPUT, 1), 0u);
    ASSERT_EQ(open("b", OUTPUT, 3), 0u);
    EXPECT_EQ(freeFile(), 2);
    // Together with 1 and 3 this opens every number from 1 to 254. Number 255 is left closed, yet
    // the next request already fails. The helper hands back a failed call as 100000 plus the
    // error, so 100067 stands for error 67.
    for (std::int16_t n = 2; n <= 254; ++n) {
        if (n == 3) continue;
        ASSERT_EQ(open("f" + std::to_string(n), BINARY, n), 0u) << n;
    }
    EXPECT_EQ(freeFile(), 100067);  // Too many files
}

TEST_F(ChannelStatements, OpenRefusals)
{
    writeFile("there", "x");
    // This one channel serves two cases below: it makes number 7 taken, and since it was opened
    // without a sharing argument it makes a second open of the same file fail with 70.
    ASSERT_EQ(open("there", INPUT, 7), 0u);
    struct Case {
        const char* what;
        const char* name;
        std::uint16_t mode;
        std::int16_t number;
        unsigned error;
    } cases[] = {
        {"number 0", "n", OUTPUT, 0, 52},
        {"number 256", "n", OUTPUT, 256, 52},
        {"number already open", "n", OUTPUT, 7, 52},
        {"unknown mode", "n", 3, 1, 54},
        {"missing input file", "missing", INPUT, 1, 53},
        {"missing directory", "no/such", OUTPUT, 1, 76},
        {"opened exclusively already", "there", INPUT, 2, 70},
    };
    // Number 1 can be tried again from case to case because a refused open must not leave the
    // number in use.
    for (const Case& c : cases) EXPECT_EQ(open(c.name, c.mode, c.number), c.error) << c.what;
    EXPECT_EQ(openWithLength("n", RANDOM, 1, 0), 5u);
    EXPECT_EQ(openWithLength("n", INPUT, 1, -1), 5u);
    // Several refused calls asked for "n" in OUTPUT mode, which would have made the file, so each
    // refusal has to come before anything is created. The count of 1 is channel 7 alone.
    EXPECT_FALSE(exists("n"));
    EXPECT_EQ(services->channelCount, 1);
}

TEST_F(ChannelStatements, OutputIsBufferedAndLofCountsWhatWaits)
{
    ASSERT_EQ(open("out", OUTPUT, 1), 0u);
    ASSERT_EQ(printText(1, {"0123456789"}, ';'), 0u);
    EXPECT_EQ(longOf(R_LOF, 1), 10);
    // Positions are counted from 1 and name the next byte, so after 10 bytes the answer is 11,
    // although none of them has reached the file yet.
    EXPECT_EQ(longOf(R_SEEK_FUNCTION, 1), 11);
    EXPECT_EQ(readFile("out"), "");
    std::string long_(300, 'x');
    ASSERT_EQ(printText(1, {long_}, ';'), 0u);
    // A buffer holds 128 bytes. Of the 310 printed, 2 * 128 = 256 have been written and 54 wait
    // for the close. LOF adds both parts, and LOC counts in 128-byte units, which gives 2.
    EXPECT_EQ(readFile("out").size(), 256u);  // two full buffers
    EXPECT_EQ(longOf(R_LOF, 1), 310);
    EXPECT_EQ(longOf(R_LOC, 1), 2);
    ASSERT_EQ(close({1}), 0u);
    EXPECT_EQ(readFile("out"), "0123456789" + long_);
}

TEST_F(ChannelStatements, OutputTruncatesAndAppendAddsAfterTheLastByteOrOnATrailingCtrlZ)
{
    // A Ctrl-Z (0x1a) as the very last byte is overwritten by the appended text, while one further
    // in is kept as data. The literal is split after \x1a because a hex escape would otherwise
    // take in the following "b" as another digit.
    struct Case {
        std::uint16_t mode;
        const char* before;
        const char* after;
    } cases[] = {
        {OUTPUT, "old text", "new"},
        {APPEND, "ab", "abnew"},
        {APPEND, "ab\x1a", "abnew"},
        {APPEND,
         "a\x1a"
         "b",
         "a\x1a"
         "bnew"},
        {APPEND, "", "new"},
    };
    for (const Case& c : cases) {
        writeFile("f", c.before);
        ASSERT_EQ(open("f", c.mode, 1), 0u);
        ASSERT_EQ(printText(1, {"new"}, ';'), 0u);
        // The close has to come before the file is read back, since three characters do not fill a
        // buffer and would still be waiting.
        ASSERT_EQ(close({1}), 0u);
        EXPECT_EQ(readFile("f"), c.after) << c.before;
    }
    // APPEND makes a file that is missing instead of failing with 53 as INPUT does. Attribute 1
    // reports the mode, 8 for APPEND.
    ASSERT_EQ(open("made", APPEND, 1), 0u);
    EXPECT_EQ(fileAttr(1, 1), 8);
    ASSERT_EQ(close({}), 0u);
    EXPECT_TRUE(exists("made"));
}

TEST_F(ChannelStatements, EofComesWithTheLastCharacterAndReadingOnRaises62)
{
    writeFile("empty", "");
    writeFile("two", "ab");
    writeFile("ctrlz",
              "ab\x1a"
              "cd");
    ASSERT_EQ(open("empty", INPUT, 1, NO_ACCESS, SHARED), 0u);
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    EXPECT_EQ(lineInput(1), "<error 62>");

    ASSERT_EQ(open("two", INPUT, 2), 0u);
    // EOF looks ahead. It stays 0 while a character is left and turns -1 as soon as "b" has been
    // taken, before any read has failed.
    EXPECT_EQ(intOf(R_EOF, 2), 0);
    EXPECT_EQ(inputText(1, 2), "a");
    EXPECT_EQ(intOf(R_EOF, 2), 0);
    EXPECT_EQ(inputText(1, 2), "b");
    EXPECT_EQ(intOf(R_EOF, 2), -1);

    ASSERT_EQ(open("ctrlz", INPUT, 3), 0u);
    // Ten characters are asked for and two come back without an error. Ctrl-Z ends the input, so
    // "cd" behind it is not reached.
    EXPECT_EQ(inputText(10, 3), "ab");
    EXPECT_EQ(intOf(R_EOF, 3), -1);
    // Number 4 is not open, so error 52 comes back as 100052.
    EXPECT_EQ(intOf(R_EOF, 4), 100052);
}

TEST_F(ChannelStatements, CloseOfAListStopsAtTheFirstNumberNotOpen)
{
    ASSERT_EQ(open("a", OUTPUT, 1), 0u);
    ASSERT_EQ(open("b", OUTPUT, 3), 0u);
    // Number 1 is closed, 2 raises 52, and 3 is not reached. The next lines show it: 1 is free
    // again and one channel remains, which the reset then closes.
    EXPECT_EQ(close({1, 2, 3}), 52u);
    EXPECT_EQ(freeFile(), 1);
    EXPECT_EQ(services->channelCount, 1);
    EXPECT_EQ(call(R_RESET, {}, 0), 0u);
    EXPECT_EQ(services->channelCount, 0);
    EXPECT_EQ(close({3}), 52u);
}

// A device that refuses every write as a full disk does.
class FullDisk : public ChannelStatements {
protected:
    unsigned openFull(std::int16_t number)
    {
        // The sharing part sits above bit 11 of the mode word. It is needed because one test holds
        // the device open on two channels at once.
        return call(R_OPEN, {immediate(OUTPUT | SHARED << 12), stringArg("/dev/full"), intArg(number)}, 2);
    }
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so systems without the device
        // report a skip and not a failure.
        if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    }
};

TEST_F(FullDisk, AFailedWriteStaysPendingOnTheChannel)
{
    ASSERT_EQ(openFull(1), 0u);
    EXPECT_EQ(printText(1, {std::string(100, 'x')}, ';'), 0u);  // still in the buffer
    // The second 100 characters take the total past the 128-byte buffer, so this is the first call
    // that has to write and the first that can fail.
    const unsigned error = printText(1, {std::string(100, 'x')}, ';');
    EXPECT_NE(error, 0u);
    // The channel remembers its error: even a short text that would fit in a buffer gets the same
    // number back.
    EXPECT_EQ(printText(1, {"more"}), error);
    EXPECT_EQ(close({1}), 0u);  // what failed was reported already
}

TEST_F(FullDisk, CloseReportsBytesItCouldNotWrite)
{
    ASSERT_EQ(openFull(1), 0u);
    ASSERT_EQ(openFull(2), 0u);
    // The text and its line end are 6 bytes and stay in the buffer, so the print succeeds and the
    // first write is tried by the close, the last place where the loss can be reported.
    ASSERT_EQ(printText(1, {"lost"}), 0u);
    EXPECT_NE(close({1}), 0u);
    EXPECT_EQ(services->channelCount, 1);  // closed all the same
    ASSERT_EQ(printText(2, {"lost"}), 0u);
    // Reset follows the same rule as close: it reports the failed write and still gives up the
    // channel.
    EXPECT_NE(call(R_RESET, {}, 0), 0u);
    EXPECT_EQ(services->channelCount, 0);
}

TEST_F(ChannelStatements, TheEndOfTheRunWritesAndClosesEveryChannel)
{
    ASSERT_EQ(open("a", OUTPUT, 1), 0u);
    ASSERT_EQ(printText(1, {"kept"}), 0u);
    // The 6 bytes "kept" plus CR LF are still buffered here, so the file content checked below
    // shows that ending the services flushes as well as closes.
    runtime::vmEndServices(&st);
    EXPECT_EQ(services->channelCount, 0);
    EXPECT_EQ(readFile("a"), "kept\r\n");
    EXPECT_EQ(open("a", INPUT, 1), 0u);  // no longer held exclusively
}

TEST_F(ChannelStatements, FileAttrGivesTheModeAsOpenedAndTheHandle)
{
    ASSERT_EQ(open("r", RANDOM, 1), 0u);
    ASSERT_EQ(open("b", BINARY, 2), 0u);
    EXPECT_EQ(fileAttr(1, 1), 4);
    EXPECT_EQ(fileAttr(2, 1), 32);
    std::uint16_t out = result();
    // Selector 2 asks for the handle. Its value is up to the system, so the test asks no more than
    // that it is positive. Selector 3 is refused with 5.
    EXPECT_EQ(callFunction(R_FILEATTR, out, {intArg(1), intArg(2)}), 0u);
    EXPECT_GT(intAt(out), 0);
    EXPECT_EQ(callFunction(R_FILEATTR, out, {intArg(1), intArg(3)}), 5u);
    EXPECT_EQ(callFunction(R_FILEATTR, out, {intArg(9), intArg(1)}), 52u);
}

TEST_F(ChannelStatements, SeekMovesInputOutputAndRecordChannels)
{
    writeFile("in", "abcdefgh");
    ASSERT_EQ(open("in", INPUT, 1), 0u);
    EXPECT_EQ(inputText(2, 1), "ab");
    // Two characters were taken, so the next is number 3. LOC is still 0 because less than one
    // 128-byte unit has been read, and LOF is the whole file whatever the position.
    EXPECT_EQ(longOf(R_SEEK_FUNCTION, 1), 3);
    EXPECT_EQ(longOf(R_LOC, 1), 0);
    EXPECT_EQ(longOf(R_LOF, 1), 8);
    // Position 6 is "f", counting "a" as 1. Text already read ahead must not be used after the
    // move, or the next read would go on with "cd".
    ASSERT_EQ(call(R_SEEK, {intArg(1), longArg(6)}, 2), 0u);
    EXPECT_EQ(inputText(2, 1), "fg");
    EXPECT_EQ(call(R_SEEK, {intArg(1), longArg(0)}, 2), 63u);
    EXPECT_EQ(call(R_SEEK, {intArg(9), longArg(0)}, 2), 63u);  // the position is tested first
    EXPECT_EQ(call(R_SEEK, {intArg(9), longArg(1)}, 2), 52u);

    ASSERT_EQ(open("out", OUTPUT, 2), 0u);
    ASSERT_EQ(printText(2, {"xxxxxx"}, ';'), 0u);
    // The six characters are still in the buffer when the position moves. They must go to the file
    // at their old place first, then "Y" replaces the third byte and the rest stays.
    ASSERT_EQ(call(R_SEEK, {intArg(2), longArg(3)}, 2), 0u);
    ASSERT_EQ(printText(2, {"Y"}, ';'), 0u);
    ASSERT_EQ(close({2}), 0u);
    EXPECT_EQ(readFile("out"), "xxYxxx");

    ASSERT_EQ(open("bin", BINARY, 3), 0u);
    // The file is empty, so this moves past its end, which is allowed. On a binary channel LOC is
    // the byte before the next one, 5 - 1 = 4, and not a count of 128-byte units.
    ASSERT_EQ(call(R_SEEK, {intArg(3), longArg(5)}, 2), 0u);
    EXPECT_EQ(longOf(R_SEEK_FUNCTION, 3), 5);
    EXPECT_EQ(longOf(R_LOC, 3), 4);
}

TEST_F(ChannelStatements, WidthIsCheckedAndOnlyForOutput)
{
    writeFile("in", "x");
    ASSERT_EQ(open("in", INPUT, 1), 0u);
    // An APPEND channel counts as output here: it accepts width 255 and refuses -1 with 5, while
    // the input channel refuses even a width of 10 with 54.
    ASSERT_EQ(open("out", APPEND, 2), 0u);
    EXPECT_EQ(call(R_WIDTH, {intArg(9), intArg(256)}, 2), 5u);  // the width is tested first
    EXPECT_EQ(call(R_WIDTH, {intArg(2), intArg(-1)}, 2), 5u);
    EXPECT_EQ(call(R_WIDTH, {intArg(1), intArg(10)}, 2), 54u);
    EXPECT_EQ(call(R_WIDTH, {intArg(2), intArg(255)}, 2), 0u);
}

class ChannelLocks : public ChannelStatements {
protected:
    // lock (or unlock) with the argument count of the range's form: 1 none,
    // 2 one record, 3 "to last" (the start passed as 0), 4 "first to last".
    unsigned lock(std::int16_t number, int count, std::int32_t first = 0, std::int32_t last = 0, bool unlock = false)
    {
        unsigned routine = unlock ? R_UNLOCK : R_LOCK;
        if (count == 1) return call(routine, {intArg(number)}, 1);
        if (count == 2) return call(routine, {intArg(number), longArg(first)}, 2);
        // Forms 3 and 4 pass the same three values, and the count alone tells them apart. A start
        // of 0 means "from the beginning" in form 3 but is error 63 in form 4.
        return call(routine, {intArg(number), longArg(first), longArg(last)}, count);
    }
    unsigned unlock(std::int16_t number, int count, std::int32_t first = 0, std::int32_t last = 0)
    {
        return lock(number, count, first, last, true);
    }
};

TEST_F(ChannelLocks, RandomRangesAreRecordsAndConflictWithOtherOpens)
{
    writeFile("data", std::string(100, 'd'));
    // With records of 10 bytes the 100-byte file has records 1 to 10, and record n covers bytes (n
    // - 1) * 10 to n * 10 - 1.
    ASSERT_EQ(openWithLength("data", RANDOM, 1, 10, NO_ACCESS, SHARED), 0u);
    ASSERT_EQ(openWithLength("data", RANDOM, 2, 10, NO_ACCESS, SHARED), 0u);
    EXPECT_EQ(lock(1, 2, 2), 0u);   // bytes 10-19
    EXPECT_EQ(lock(2, 2, 2), 70u);  // Permission denied
    // Records 1 and 3 are free, but the range includes record 2, which channel 1 holds, so the
    // whole request is refused.
    EXPECT_EQ(lock(2, 4, 1, 3), 70u);
    EXPECT_EQ(lock(2, 3, 0, 1), 0u);  // bytes 0-9
    EXPECT_EQ(lock(2, 2, 3), 0u);     // a refused lock leaves the channel usable
    EXPECT_EQ(unlock(1, 2, 2), 0u);
    EXPECT_EQ(lock(2, 2, 2), 0u);
    EXPECT_EQ(lock(1, 1), 70u);  // the whole file

    struct Case {
        int count;
        std::int32_t first, last;
    } bad[] = {{2, 0, 0}, {2, -1, 0}, {3, 0, 0}, {4, 0, 5}, {4, 3, 2}};
    // Refused are a record below 1, a last record of 0, and a range that ends before it starts,
    // such as 3 to 2.
    for (const Case& c : bad) EXPECT_EQ(lock(2, c.count, c.first, c.last), 63u) << c.count << " " << c.first;
    EXPECT_EQ(lock(5, 1), 52u);
}

TEST_F(ChannelLocks, InputAndOutputChannelsLockTheWholeFileWhateverTheRange)
{
    writeFile("data", std::string(100, 'd'));
    ASSERT_EQ(openWithLength("data", RANDOM, 1, 10, NO_ACCESS, SHARED), 0u);
    ASSERT_EQ(open("data", INPUT, 2, NO_ACCESS, SHARED), 0u);
    ASSERT_EQ(lock(1, 2, 5), 0u);   // bytes 40-49
    // Byte 0 is not locked by anyone. The refusal shows that the input channel asked for the whole
    // file and met bytes 40-49.
    EXPECT_EQ(lock(2, 2, 1), 70u);  // not byte 0 alone
    EXPECT_EQ(lock(2, 1), 70u);
    ASSERT_EQ(unlock(1, 2, 5), 0u);
    EXPECT_EQ(lock(2, 2, 1), 0u);
    EXPECT_EQ(lock(1, 2, 10), 70u);  // the input lock holds the last record too
    // The lock was taken with a record given and is released without one. Both forms mean the
    // whole file on this channel, so they match.
    EXPECT_EQ(unlock(2, 1), 0u);
    EXPECT_EQ(lock(1, 2, 10), 0u);
}

TEST_F(ChannelStatements, FileCopyReplacesTheDestinationUnlessFlag1FindsIt)
{
    writeFile("src", "new");
    writeFile("dst", "old");
    // Leaving the destination alone is not an error: the result is 0 as for a copy, and the
    // unchanged content is the sole sign of it.
    EXPECT_EQ(call(R_FILECOPY, {stringArg(path("src")), stringArg(path("dst")), intArg(1)}, 3), 0u);
    EXPECT_EQ(readFile("dst"), "old");
    EXPECT_EQ(call(R_FILECOPY, {stringArg(path("src")), stringArg(path("dst"))}, 2), 0u);
    EXPECT_EQ(readFile("dst"), "new");
    EXPECT_EQ(call(R_FILECOPY, {stringArg(path("src")), stringArg(path("fresh")), intArg(1)}, 3), 0u);
    EXPECT_EQ(readFile("fresh"), "new");
    EXPECT_EQ(call(R_FILECOPY, {stringArg(path("missing")), stringArg(path("x"))}, 2), 53u);
}

}  // namespace
