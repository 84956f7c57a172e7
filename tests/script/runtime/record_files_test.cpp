// get and put on Random and Binary channels.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "channel_fixture.h"
#include "module_builder.h"

namespace {

using namespace testing_support;
using namespace pcode;

// No record number: the channel's position.
constexpr std::int32_t NEXT = INT32_MIN;

class RecordFiles : public ChannelFixture {
protected:
    // get or put of the variable in `variable` (of type code `type`).
    unsigned transfer(unsigned routine, std::int16_t number, std::uint16_t type, std::uint16_t variable,
                      std::int32_t record = NEXT, std::uint16_t typeIndex = 0)
    {
        // Type code, type index and variable are three slots for one item, so the count passed is
        // 2 without a record and 3 with one, not the number of slots. NEXT itself never reaches
        // the routine; it selects the shorter call.
        if (record == NEXT) return call(routine, {intArg(number), immediate(type), immediate(typeIndex), variable}, 2);
        return call(routine, {intArg(number), immediate(type), immediate(typeIndex), variable, longArg(record)}, 3);
    }
    unsigned putItem(std::int16_t number, std::uint16_t type, std::uint16_t variable, std::int32_t record = NEXT,
                     std::uint16_t typeIndex = 0)
    {
        return transfer(R_PUT, number, type, variable, record, typeIndex);
    }
    unsigned getItem(std::int16_t number, std::uint16_t type, std::uint16_t variable, std::int32_t record = NEXT,
                     std::uint16_t typeIndex = 0)
    {
        return transfer(R_GET, number, type, variable, record, typeIndex);
    }
};

TEST_F(RecordFiles, AnItemMustFitTheRandomRecord)
{
    ASSERT_EQ(openWithLength("r", RANDOM, 1, 2), 0u);
    // 0x4142 is stored low byte first, so the file holds 0x42, 0x41: B, then A.
    EXPECT_EQ(putItem(1, TYPE_INTEGER, intArg(0x4142)), 0u);
    EXPECT_EQ(readFile("r"), "BA");
    // Four bytes do not fit the record length of 2. The put is refused before any byte is written,
    // so the file is unchanged.
    EXPECT_EQ(putItem(1, TYPE_LONG, longArg(1)), 59u);
    EXPECT_EQ(readFile("r"), "BA");
    ASSERT_EQ(close({1}), 0u);

    ASSERT_EQ(openWithLength("r", RANDOM, 1, 2), 0u);
    std::uint16_t l = longArg(-1);
    EXPECT_EQ(getItem(1, TYPE_LONG, l, 1), 59u);
    EXPECT_EQ(longAt(l), -1);
}

TEST_F(RecordFiles, RandomRecordsFollowThePositionAndLeaveTheRestOfARecordAlone)
{
    writeFile("r", "1111222233334444");
    ASSERT_EQ(openWithLength("r", RANDOM, 1, 4), 0u);
    // Record 3 starts at offset (3 - 1) * 4 = 8; the two bytes written replace the first half of
    // the record and the other half stays.
    EXPECT_EQ(putItem(1, TYPE_INTEGER, intArg(0x5858), 3), 0u);  // "XX"
    std::uint16_t i = intArg(0);
    EXPECT_EQ(getItem(1, TYPE_INTEGER, i), 0u);  // record 4
    EXPECT_EQ(intAt(i), 0x3434);
    EXPECT_EQ(longOf(R_LOC, 1), 4);
    EXPECT_EQ(getItem(1, TYPE_INTEGER, i, 3), 0u);
    EXPECT_EQ(intAt(i), 0x5858);
    // R_LOC gives the record last transferred and R_SEEK_FUNCTION the one after it, while R_LOF
    // counts bytes: 4 records of 4.
    EXPECT_EQ(longOf(R_LOC, 1), 3);
    EXPECT_EQ(longOf(R_SEEK_FUNCTION, 1), 4);
    EXPECT_EQ(longOf(R_LOF, 1), 16);
    EXPECT_EQ(readFile("r"), "11112222XX334444");
    EXPECT_EQ(intOf(R_EOF, 1), 0);
}

TEST_F(RecordFiles, AWriteOnlyRandomFileKeepsItsRecords)
{
    writeFile("r", "11112222");
    // Opening for writing alone must not truncate: record 2 starts at offset 4, and its last two
    // bytes survive the put.
    ASSERT_EQ(openWithLength("r", RANDOM, 1, 4, WRITE), 0u);
    EXPECT_EQ(putItem(1, TYPE_INTEGER, intArg(0x5858), 2), 0u);
    ASSERT_EQ(close({1}), 0u);
    EXPECT_EQ(readFile("r"), "1111XX22");
}

TEST_F(RecordFiles, NumbersAreStoredAsTheirLittleEndianBytes)
{
    ASSERT_EQ(open("b", BINARY, 1), 0u);
    ASSERT_EQ(putItem(1, TYPE_LONG, longArg(0x01020304), 1), 0u);
    ASSERT_EQ(putItem(1, TYPE_DOUBLE, doubleArg(1.0)), 0u);
    ASSERT_EQ(putItem(1, TYPE_SINGLE, singleArg(-2.0f)), 0u);
    // The length is passed because the literal has embedded zeros: 4 + 8 + 4 = 16 bytes, with 1.0
    // as 0x3FF0000000000000 and -2.0 as 0xC0000000.
    EXPECT_EQ(readFile("b"), std::string("\x04\x03\x02\x01\0\0\0\0\0\0\xf0\x3f\0\0\0\xc0", 16));
    std::uint16_t d = doubleArg(0), f = singleArg(0);
    // Binary positions count bytes from 1, so the double behind the 4-byte long is at 5.
    EXPECT_EQ(getItem(1, TYPE_DOUBLE, d, 5), 0u);
    EXPECT_EQ(getItem(1, TYPE_SINGLE, f), 0u);
    EXPECT_EQ(doubleAt(d), 1.0);
    EXPECT_EQ(singleAt(f), -2.0f);
    EXPECT_EQ(longOf(R_LOC, 1), 16);
}

TEST_F(RecordFiles, StringsCarryALengthInRandomRecordsOnly)
{
    ASSERT_EQ(open("b", BINARY, 1), 0u);
    ASSERT_EQ(putItem(1, TYPE_STRING, stringArg("ab"), 1), 0u);
    ASSERT_EQ(close({1}), 0u);
    EXPECT_EQ(readFile("b"), "ab");

    ASSERT_EQ(openWithLength("r", RANDOM, 1, 8), 0u);
    ASSERT_EQ(putItem(1, TYPE_STRING, stringArg("ab"), 1), 0u);
    std::uint16_t s = handleArg(0);
    ASSERT_EQ(getItem(1, TYPE_STRING, s, 1), 0u);
    EXPECT_EQ(stringAt(s), "ab");
    freeStringAt(s);
    // Eight characters and the two length bytes make 10, over the record length of 8.
    EXPECT_EQ(putItem(1, TYPE_STRING, stringArg("too long"), 2), 59u);
    ASSERT_EQ(close({1}), 0u);
    // The record is not padded: the file ends after the 4 bytes put, not after a full 8.
    EXPECT_EQ(readFile("r"), std::string("\x02\0ab", 4));
}

TEST_F(RecordFiles, BinaryGetOfAStringReadsAsManyBytesAsItHolds)
{
    writeFile("b", "0123456");
    ASSERT_EQ(open("b", BINARY, 1), 0u);
    // The five characters held set the size of the read; what they are does not matter.
    std::uint16_t s = stringArg("five!");
    ASSERT_EQ(getItem(1, TYPE_STRING, s, 2), 0u);
    EXPECT_EQ(stringAt(s), "12345");
    std::uint16_t empty = handleArg(0);
    ASSERT_EQ(getItem(1, TYPE_STRING, empty), 0u);
    EXPECT_EQ(stringAt(empty), "");
    ASSERT_EQ(getItem(1, TYPE_STRING, s), 0u);  // at byte 7: one byte left
    EXPECT_EQ(stringAt(s), "6");
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    // s holds one character after the short read, so this get takes one byte, not five.
    EXPECT_EQ(getItem(1, TYPE_STRING, s, 1), 0u);  // an earlier byte reads again
    EXPECT_EQ(stringAt(s), "0");
    EXPECT_EQ(intOf(R_EOF, 1), 0);
    freeStringAt(s);
}

TEST_F(RecordFiles, Refusals)
{
    writeFile("in", "x");
    ASSERT_EQ(open("in", INPUT, 1, NO_ACCESS, SHARED), 0u);
    ASSERT_EQ(openWithLength("w", RANDOM, 2, 4, WRITE), 0u);
    ASSERT_EQ(openWithLength("in", RANDOM, 3, 4, READ, SHARED), 0u);
    ASSERT_EQ(open("b", BINARY, 4), 0u);
    struct Case {
        const char* what;
        unsigned routine;
        std::int16_t number;
        std::uint16_t type;
        std::int32_t record;
        unsigned error;
    } cases[] = {
        {"not open", R_GET, 9, TYPE_INTEGER, NEXT, 52},
        {"input channel", R_PUT, 1, TYPE_INTEGER, NEXT, 54},
        {"get from write only", R_GET, 2, TYPE_INTEGER, NEXT, 75},
        {"put to read only", R_PUT, 3, TYPE_INTEGER, NEXT, 75},
        {"record 0", R_PUT, 2, TYPE_INTEGER, 0, 63},
        {"an object", R_PUT, 4, TYPE_OBJECT, NEXT, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transfer(c.routine, c.number, c.type, intArg(0), c.record), c.error) << c.what;
}

class UserTypeRecords : public RecordFiles {
protected:
    UserTypeRecords()
    {
        // In memory a Pair is 12 bytes: the integer at 0, the string's 16-bit handle at 2 and the
        // double at 4. Its size in a file differs, because a length and the characters take the
        // place of the handle.
        pair_ = b_.userType({"Pair",
                             TYPE_KIND_USER,
                             12,
                             0,
                             {{"n", TYPE_INTEGER, 0, 0, NO_BOUNDS},
                              {"s", TYPE_STRING, 0, 2, NO_BOUNDS},
                              {"d", TYPE_DOUBLE, 0, 4, NO_BOUNDS}}});
        b_.finish();
        // st gets a raw pointer to the image, so b_ is a member and not a local of the
        // constructor.
        st.image = b_.imageBytes().data();
    }
    // A Pair value in the variable area.
    std::uint16_t pair(std::int16_t n, std::string_view s, double d)
    {
        unsigned char bytes[12] = {};
        platform::put16(bytes, static_cast<std::uint16_t>(n));
        // An empty string is handle 0, with nothing allocated on the heap.
        platform::put16(bytes + 2, s.empty() ? 0 : heapString(s));
        platform::putDouble(bytes + 4, d);
        return put(bytes, sizeof bytes);
    }
    unsigned putPair(std::int16_t number, std::uint16_t variable, std::int32_t record = NEXT)
    {
        return putItem(number, TYPE_USER, variable, record, pair_);
    }
    unsigned getPair(std::int16_t number, std::uint16_t variable, std::int32_t record = NEXT)
    {
        return getItem(number, TYPE_USER, variable, record, pair_);
    }
    std::string stringMember(std::uint16_t variable) { return text(platform::get16(at(variable) + 2)); }

    ModuleBuilder b_;
    std::uint16_t pair_ = 0;
};

TEST_F(UserTypeRecords, MembersGoInOrderWithTheStringsLength)
{
    // Inside a user type the string carries its length in both modes, unlike a string put by
    // itself on a binary channel. The value takes 2 + 2 + 3 + 8 = 15 bytes.
    for (std::uint16_t mode : {RANDOM, BINARY}) {
        ASSERT_EQ(openWithLength("t", mode, 1, 16), 0u);
        ASSERT_EQ(putPair(1, pair(7, "xyz", 0.5), 1), 0u);
        ASSERT_EQ(close({1}), 0u);
        EXPECT_EQ(readFile("t"), std::string("\x07\0\x03\0xyz\0\0\0\0\0\0\xe0\x3f", 15)) << mode;

        ASSERT_EQ(openWithLength("t", mode, 1, 16), 0u);
        std::uint16_t v = pair(0, "old", 0);
        ASSERT_EQ(getPair(1, v, 1), 0u);
        EXPECT_EQ(intAt(v), 7);
        EXPECT_EQ(stringMember(v), "xyz");
        EXPECT_EQ(platform::getDouble(at(v) + 4), 0.5);
        ASSERT_EQ(close({1}), 0u);
        // After the get the string belongs to the variable, so it is freed through the handle now
        // in v.
        runtime::vmFreeString(&st, platform::get16(at(v) + 2));
    }
}

TEST_F(UserTypeRecords, BinaryGetStopsQuietlyAtTheEndOfTheFile)
{
    // n is complete, the string announces 2 characters but one is left, and d has no bytes, so it
    // keeps its old 3.0.
    writeFile("t", std::string("\x09\0\x02\0h", 5));
    ASSERT_EQ(open("t", BINARY, 1), 0u);
    std::uint16_t v = pair(0, "", 3.0);
    EXPECT_EQ(getPair(1, v), 0u);
    EXPECT_EQ(intAt(v), 9);
    EXPECT_EQ(stringMember(v), "h");
    EXPECT_EQ(intOf(R_EOF, 1), -1);
    EXPECT_EQ(platform::getDouble(at(v) + 4), 3.0);
    runtime::vmFreeString(&st, platform::get16(at(v) + 2));
}

TEST_F(UserTypeRecords, ARecordTooShortForTheTypeIsABadRecordLength)
{
    ASSERT_EQ(openWithLength("t", RANDOM, 1, 8), 0u);
    // The value needs 2 + (2 + 2) + 8 = 14 bytes. The whole size decides: not even n, which would
    // fit, is written.
    EXPECT_EQ(putPair(1, pair(1, "ab", 2.0)), 59u);
    EXPECT_EQ(readFile("t"), "");
}

}  // namespace
