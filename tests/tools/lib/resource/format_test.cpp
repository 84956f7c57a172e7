// The codec of the file format: header, entries, alias fields, name hash
// and the bounds-checked walk over stored string lists.
#include "platform/byte_codec.h"
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Checks the format's encoding and decoding functions directly, without opening files or handles.
// Headers and index entries go through an encode and a decode, while stored string lists are built
// word by word and walked with StoredListCursor. The damaged lists carry counts and lengths chosen
// so that 32-bit sums would wrap, because the walk must stop before it reads outside its span.
TEST(ResourceFormat, NameHash)
{
    // The expected value works out by hand: 0x61, doubled plus 0x62 is 0x124, doubled plus 0x63 is
    // 0x2AB. The top byte 0x60 is 0x61 ^ 0x62 ^ 0x63.
    EXPECT_EQ(hashName("abc", false), 0x600002ABu);
    // The flag folds case before hashing. Without it, as the next line shows, the two spellings
    // hash apart.
    EXPECT_EQ(hashName("ABC", true), 0x600002ABu);
    EXPECT_NE(hashName("ABC", false), 0x600002ABu);
    EXPECT_EQ(hashName("", false), 0u);
    // Bytes count as signed: 0xE9 widens to 0xFFFFFFE9.
    EXPECT_EQ(hashName("\xE9", false), 0xFFFFFFE9u ^ (0xFFFFFFE9u << 24));
}

TEST(ResourceFormat, TypeCodesReadAsTheirCharacters)
{
    EXPECT_EQ(TYPE_ALIAS, 0x416C6961u);
    // Files store integers with the low byte first, so a type code appears reversed in a dump.
    EXPECT_EQ(le32(TYPE_ALIAS), "ailA");
}

TEST(ResourceFormat, TitleIsCutToSixtyThreeAndEndsWithTheMark)
{
    std::string longTitle(70, 'x');
    ResourceFileHeader header = makeHeader(longTitle.c_str(), 0, 0, nullptr);
    auto bytes = encodeHeader(header);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 63), std::string(63, 'x'));
    // The title field is 64 bytes and its last one is kept for the mark, which leaves 63 for text.
    EXPECT_EQ(bytes[63], 0x1A);
    EXPECT_EQ(headerTitle(header), std::string(63, 'x'));

    ResourceFileHeader plain = makeHeader(nullptr, 5, 0, nullptr);
    EXPECT_EQ(headerTitle(plain), DEFAULT_TITLE);
    // The mark directly follows the text, so its place at byte 40 means the default title is 40
    // characters long.
    EXPECT_EQ(encodeHeader(plain)[40], 0x1A);
}

TEST(ResourceFormat, HeaderRoundTripAndSignatureCheck)
{
    PlatformLayout layout{{1, 2, 4, 4, 4, 8, 0, 0, 0}};
    ResourceFileHeader header = makeHeader("t", 0x12345678, 10, &layout);
    header.typeTableOffset = 1000;
    header.typeTableCount = 3;
    auto bytes = encodeHeader(header);
    ResourceFileHeader back;
    ASSERT_TRUE(decodeHeader(bytes, back));
    EXPECT_EQ(back.userValue, 0x12345678u);
    EXPECT_EQ(back.version, VERSION_WITH_PLATFORM);
    EXPECT_EQ(back.aliasFormat, ALIAS_FORMAT_NEW);
    EXPECT_EQ(back.layout, layout);
    EXPECT_EQ(back.typeTableOffset, 1000u);

    // The third value is the valid signature 0x72466C35 with its bytes reversed, so a file in the
    // other byte order is refused too.
    for (std::uint32_t signature : {0u, 0x7246696Du, 0x356C4672u}) {
        platform::put32(bytes.data() + 72, signature);
        EXPECT_FALSE(decodeHeader(bytes, back)) << std::hex << signature;
    }
    EXPECT_FALSE(decodeHeader(std::span(bytes.data(), 127), back));
}

TEST(ResourceFormat, OldAliasFieldHoldsSixteenCharactersWithoutTerminator)
{
    ResourceIndexEntry entry;
    setOldFormatAlias(entry, "abcdefghijklmnopqrst");
    EXPECT_EQ(oldFormatAlias(entry), "abcdefghijklmnop");
    unsigned char bytes[INDEX_ENTRY_SIZE];
    encodeIndexEntry(entry, bytes);
    EXPECT_EQ(oldFormatAlias(decodeIndexEntry(bytes)), "abcdefghijklmnop");
    // The field still holds sixteen characters from before; none of them may show behind the
    // shorter alias.
    setOldFormatAlias(entry, "ab");
    EXPECT_EQ(oldFormatAlias(entry), "ab");
}

TEST(ResourceFormat, StoredListEntriesWithOwnCounts)
{
    // Header says 3 integers, the entry carries 5: the text is still found.
    std::string list = words({3, 2, 5, 1, 2, 3, 4, 5, 3}) + std::string("hi\0\0", 4) + words({0, 0});
    auto bytes = std::span(reinterpret_cast<const unsigned char*>(list.data()), list.size());
    StoredListCursor cursor = StoredListCursor::overList(bytes);
    EXPECT_EQ(cursor.intsPerEntry(), 3);
    EXPECT_EQ(cursor.count(), 2);
    auto first = cursor.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->intCount, 5u);
    EXPECT_EQ(first->intAt(4), 5);
    EXPECT_EQ(first->text, "hi");
    auto second = cursor.next();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->hasText());
    // After the counted entries next() gives nothing, just as it does on damage. Only failed()
    // tells the two apart.
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.failed());
}

TEST(ResourceFormat, DamagedStoredListsStopTheWalk)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Multiplied by four in 32 bits, 0x40000000 becomes 0 and 0xFFFFFFFF becomes 0xFFFFFFFC, so a
    // bounds check made after such a wrap could pass.
    const Case cases[] = {
        {"k past the end", words({1, 1, 0x40000000, 1})},
        {"k overflowing 32 bits times four", words({1, 1, 0xFFFFFFFF, 1, 2})},
        {"len past the end", words({1, 1, 1, 7, 100}) + "abc"},
        {"len near 4 GiB", words({1, 1, 0, 0xFFFFFFF0}) + "abcd"},
        {"no room for len", words({1, 1, 1, 7})},
    };
    for (const Case& c : cases) {
        auto cursor = StoredListCursor::overList(
            std::span(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()));
        EXPECT_FALSE(cursor.next()) << c.what;
        EXPECT_TRUE(cursor.failed()) << c.what;
    }
}

TEST(ResourceFormat, TextWithoutNulIsCutAtItsLength)
{
    // One entry with no integers and a length of 4 that leaves no room for a NUL. The length alone
    // must end the text, since the list ends there too.
    std::string list = words({0, 1, 0, 4}) + "abcd";
    auto cursor =
        StoredListCursor::overList(std::span(reinterpret_cast<const unsigned char*>(list.data()), list.size()));
    auto entry = cursor.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "abcd");
}

TEST(ResourceFormat, EntrySizeIsComputedWithoutWrapping)
{
    // An entry is a count word, its integers, a length word and the text rounded up to four bytes:
    // 4 + 4 + 4 + 4 = 16 for lengths 3 and 4 alike.
    EXPECT_EQ(storedEntrySize(1, 3), 16u);
    EXPECT_EQ(storedEntrySize(1, 4), 16u);
    EXPECT_EQ(storedEntrySize(0, 0), 8u);
    // A size that does not fit comes back empty rather than as a small wrapped number.
    EXPECT_FALSE(storedEntrySize(0xFFFFFFFF, 0));
    EXPECT_FALSE(storedEntrySize(0, 0xFFFFFFFF));
}

}  // namespace
