// Byte-exact images of small files after adds, deletes, flushes and
// compression.
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Compares whole files with images put together from the header, data, index entries and type
// table, so a shift of one byte anywhere fails. The close fixes the layout: data blocks from
// offset 340, then the indexes, then the type table, whose offset and count go into the header.
class FileLayout : public ResourceTest {};

TEST_F(FileLayout, NewFileIsTheHeaderAlone)
{
    std::string p = create("new.rsc");
    // With no resources there is no type table, and the header shows this with a zero offset and a
    // zero count.
    EXPECT_EQ(bytes(p), plainHeader(0, 0));
}

TEST_F(FileLayout, TwoAddsGiveDataThenIndexThenTypeTable)
{
    std::string p = create("two.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "abcd"), RSC_OK);
    ASSERT_EQ(add(h, 2, "efghij"), RSC_OK);
    closeFile(h);
    // No searchable file defines the type: no definition is stored.
    std::string expected = plainHeader(340 + 10 + 64, 1) + "abcd" + "efghij" + indexEntry(1, 340, 4) +
                           indexEntry(2, 344, 6) + typeEntry(TYPE_TEST, 2, 350);
    EXPECT_EQ(bytes(p), expected);
}

TEST_F(FileLayout, DeleteAndCloseSqueezesOutEveryFreedBlock)
{
    std::string p = create("three.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "aaaa"), RSC_OK);
    ASSERT_EQ(add(h, 2, "bbbbbbbb"), RSC_OK);
    ASSERT_EQ(add(h, 3, "cccccccccccc"), RSC_OK);
    closeFile(h);
    h = open(p);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 2), RSC_OK);
    closeFile(h);
    // The block of id 2, the old index and the old type table are gone; the
    // file ends right after the new type table.
    std::string expected = plainHeader(420, 1) + "aaaa" + "cccccccccccc" + indexEntry(1, 340, 4) +
                           indexEntry(3, 344, 12) + typeEntry(TYPE_TEST, 2, 356);
    EXPECT_EQ(bytes(p), expected);
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 3), "cccccccccccc");
}

TEST_F(FileLayout, AliasInPlatformFileWritesAliasListAndItsDefinition)
{
    std::string p = create("alias.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 7, "data", "seven"), RSC_OK);
    closeFile(h);
    std::string all = bytes(p);
    // header, data, 'Alia' list, 'dDef' for 'Alia', three indexes, type table.
    std::string aliasList = words({4, 1, 4, hashName("seven", false), 1, 7, 0, 6}) + std::string("seven\0\0\0", 8);
    // These 37 words take 148 bytes, the length that the definition's own index entry gives below.
    std::string definition = words({9, 3, 4, 0, 14, 3, 4, 0, 0, 5, 0, 0, 4, 3, 4, 0, 15, 5, 0, 0, 1, 3, 4, 0, 15,
                                    3, 4, 0, 1, 5, 0, 0, 1, 1, 1, 0, 1});
    std::uint32_t at = 340;
    EXPECT_EQ(all.substr(at, 4), "data");
    at += 4;
    EXPECT_EQ(all.substr(at, aliasList.size()), aliasList);
    std::uint32_t aliasAt = at;
    at += static_cast<std::uint32_t>(aliasList.size());
    EXPECT_EQ(all.substr(at, definition.size()), definition);
    std::uint32_t definitionAt = at;
    at += static_cast<std::uint32_t>(definition.size());
    // The 16 bytes that hold alias characters in the older format carry the name's hash and three
    // more words here. The text itself is in the alias list.
    std::string typeIndex = words({0, 7, 340, 4, hashName("seven", false), 1, 5, 0});
    // The alias list's id is the type code of the resources it names. In the same way the
    // definition's id is the type it defines.
    std::string aliasIndex = indexEntry(static_cast<std::int32_t>(TYPE_TEST), aliasAt, static_cast<std::uint32_t>(aliasList.size()));
    std::string definitionIndex = indexEntry(static_cast<std::int32_t>(TYPE_ALIAS), definitionAt, 148);
    EXPECT_EQ(all.substr(at, 96), typeIndex + aliasIndex + definitionIndex);
    std::string table = typeEntry(TYPE_TEST, 1, at) + typeEntry(TYPE_ALIAS, 1, at + 32) +
                        typeEntry(TYPE_DATA_DEFINITION, 1, at + 64);
    EXPECT_EQ(all.substr(at + 96), table);
    // The blocks start at 340, 344 and 384, so the indexes begin at 532 and the type table at 532
    // + 96 = 628.
    EXPECT_EQ(all.substr(76, 8), words({at + 96, 3}));
    EXPECT_EQ(all.substr(64, 4), le32(0x500));
    EXPECT_EQ(all.substr(72, 4), le32(0x72466C35));
    EXPECT_EQ(all.substr(84, 8), words({10, 1}));
}

}  // namespace
