/*
 * Pins down the byte order of the codec functions and how the reader, writer and buffer classes
 * behave at their limits. Most cases use odd offsets or lengths one byte short, where a wrong
 * width or bound would show.
 */
#include "platform/byte_codec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

TEST(ByteCodec, LittleEndianAtAnyAlignment)
{
    unsigned char buf[16] = {};
    put16(buf + 1, 0xBEEF);
    put32(buf + 3, 0x12345678);
    EXPECT_EQ(buf[1], 0xEF);
    EXPECT_EQ(buf[2], 0xBE);
    EXPECT_EQ(buf[3], 0x78);
    EXPECT_EQ(buf[6], 0x12);
    EXPECT_EQ(get16(buf + 1), 0xBEEF);
    EXPECT_EQ(get32(buf + 3), 0x12345678u);

    putDouble(buf + 7, -1.5);
    EXPECT_EQ(getDouble(buf + 7), -1.5);
    // This overlaps the first two bytes of the double at 7, so the double has to be checked before
    // this write. Both values are exact in binary, so plain equality holds.
    putFloat(buf + 5, 3.25f);
    EXPECT_EQ(getFloat(buf + 5), 3.25f);
}

TEST(ByteCodec, BigEndianFieldsPutTheHighByteFirst)
{
    unsigned char buf[5] = {};
    putBig32(buf + 1, 0x12345678);
    EXPECT_EQ(buf[1], 0x12);
    EXPECT_EQ(buf[4], 0x78);
    EXPECT_EQ(getBig32(buf + 1), 0x12345678u);
}

TEST(ByteCodec, ReaderStopsAtTheEndAndStaysFailed)
{
    const unsigned char data[] = {1, 0, 2, 0, 0, 0, 9};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u32(), 2u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // failure is sticky: the last byte is not read
    // The position stays at 2 + 4 = 6; neither failed read moved it.
    EXPECT_EQ(r.position(), 6u);
}

TEST(ByteCodec, ReaderSeekAndViewAreChecked)
{
    const char text[] = "abcdef";
    ByteReader r(text, 6);
    r.seek(2);
    EXPECT_EQ(r.view(3), "cde");
    // The length given is 6, without the array's terminator, so 7 is one past the last allowed
    // position.
    r.seek(7);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.view(1).empty());
}

TEST(ByteCodec, WriterNeverWritesPastItsBuffer)
{
    unsigned char buf[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // The writer is told of 5 of the 6 bytes. After the u32 one byte is left, so the u16 must
    // write neither half: buf[4] would reveal a partial write, buf[5] an overrun.
    ByteWriter w(buf, 5);
    w.u32(0x01020304);
    w.u16(0xFFFF);  // does not fit
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(buf[4], 0xAA);
    EXPECT_EQ(buf[5], 0xAA);
}

TEST(ByteCodec, BufferAppendsAndPatches)
{
    ByteBuffer b;
    b.u16(0);
    b.u32(0xA1B2C3D4);
    // Fills in the placeholder written first, without changing the size.
    b.patch16(0, 6);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(get16(b.data().data()), 6);
    EXPECT_EQ(get32(b.data().data() + 2), 0xA1B2C3D4u);
}
