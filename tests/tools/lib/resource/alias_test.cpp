// Aliases in both file formats: lookups, ambiguity, sequence numbers,
// renames, deletes, and their survival across directory writes.
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

class Aliases : public ResourceTest {
protected:
    // Gives the id or, on failure, the result code, so that one comparison covers both. This works
    // as long as the tests use ids that differ from the codes.
    ResourceId idOf(std::int32_t handle, const char* name)
    {
        ResourceId id = -1;
        std::int32_t result = findResourceIdByAlias(&id, handle, TYPE_TEST, name);
        return result == RSC_OK ? id : result;
    }
    std::vector<std::uint32_t> sequences(std::int32_t handle)
    {
        std::vector<std::uint32_t> out;
        findType(handle, TYPE_TEST)->aliases.forEach([&](const AliasRecord& a) { out.push_back(a.sequence); });
        // Sorted so that the tests don't depend on the order in which the aliases are visited.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Aliases, SharedNameIsAmbiguousUnlessTheIdIsGiven)
{
    for (std::int32_t platform : {PLATFORM_NONE, PLATFORM_NATIVE}) {
        std::string p = create("amb" + std::to_string(platform) + ".rsc", platform);
        std::int32_t h = open(p);
        ASSERT_EQ(addResourceAlias(h, TYPE_TEST, 5, "five", 4, "x"), RSC_OK);
        ASSERT_EQ(addResourceAlias(h, TYPE_TEST, 6, "six", 3, "x"), RSC_OK);
        // The first round sees the aliases as kept in memory, the second as read back from the
        // file.
        for (int round = 0; round < 2; ++round) {
            // Two ids carry the name, so the name alone finds neither; together with an id it is
            // exact.
            EXPECT_EQ(idOf(h, "x"), RSC_NOT_FOUND);
            EXPECT_EQ(loadText(h, 6, "x"), "six");
            EXPECT_EQ(loadText(h, 5, "x"), "five");
            // An ambiguous name is still taken.
            EXPECT_EQ(add(h, 7, "seven", "x"), RSC_ALREADY_PRESENT);
            closeFile(h);
            h = open(p);
        }
        closeFile(h);
    }
}

TEST_F(Aliases, NameOfAnotherIdIsRefusedByAddButNotByAddAlias)
{
    std::string p = create("n.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "one", "name"), RSC_OK);
    EXPECT_EQ(add(h, 2, "two", "name"), RSC_ALREADY_PRESENT);
    // Sharing a name between ids is allowed through this call, but the same id and name together
    // are still refused.
    EXPECT_EQ(addResourceAlias(h, TYPE_TEST, 2, "two", 3, "name"), RSC_OK);
    EXPECT_EQ(addResourceAlias(h, TYPE_TEST, 2, "two", 3, "name"), RSC_ALREADY_PRESENT);
    EXPECT_EQ(addResourceAlias(h, TYPE_TEST, 3, "x", 1, ""), RSC_ALIAS_REQUIRED);
    // The same id may carry several names.
    EXPECT_EQ(add(h, 1, "uno", "other"), RSC_OK);
    // Each name of an id leads to its own data, so the second add did not replace the first.
    EXPECT_EQ(loadText(h, 1, "other"), "uno");
    EXPECT_EQ(loadText(h, 1, "name"), "one");
}

TEST_F(Aliases, SequenceNumbersContinueAfterReopen)
{
    std::string p = create("seq.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(add(h, i, "d", ("a" + std::to_string(i)).c_str()), RSC_OK);
    EXPECT_EQ(sequences(h), (std::vector<std::uint32_t>{1, 2, 3}));
    closeFile(h);
    h = open(p);
    EXPECT_EQ(idOf(h, "a2"), 2);
    ASSERT_EQ(add(h, 4, "d", "a4"), RSC_OK);
    // The numbering goes on from the highest number read from the file. Starting again at 1 would
    // give two aliases the same number.
    EXPECT_EQ(sequences(h), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(Aliases, DeletingRemovesTheNameAndTheLastResourceRemovesTheList)
{
    std::string p = create("del.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "one", "first"), RSC_OK);
    ASSERT_EQ(add(h, 2, "two", "second"), RSC_OK);
    closeFile(h);
    h = open(p);
    ASSERT_EQ(deleteResource(h, TYPE_TEST, 1, "first"), RSC_OK);
    closeFile(h);
    h = open(p);
    EXPECT_EQ(idOf(h, "first"), RSC_NOT_FOUND);
    EXPECT_EQ(idOf(h, "second"), 2);
    // The name is free again once its resource is deleted, even for another id.
    EXPECT_EQ(add(h, 3, "three", "first"), RSC_OK);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 2), RSC_OK);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 3), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    // With its last resource gone the type itself disappears, and so does the alias list, which is
    // stored as a resource of type TYPE_ALIAS.
    EXPECT_EQ(findType(h, TYPE_TEST), nullptr);
    EXPECT_EQ(countResources(h, TYPE_ALIAS), 0);
}

TEST_F(Aliases, ChangeAlias)
{
    for (std::int32_t platform : {PLATFORM_NONE, PLATFORM_NATIVE}) {
        std::string p = create("c" + std::to_string(platform) + ".rsc", platform);
        std::int32_t h = open(p);
        ASSERT_EQ(add(h, 1, "one", "old"), RSC_OK);
        ASSERT_EQ(add(h, 2, "two", "taken"), RSC_OK);
        closeFile(h);
        // Reopened so that the changes are made to aliases read from the file, not to those just
        // added.
        h = open(p);
        EXPECT_EQ(changeAlias(h, TYPE_TEST, 1, "taken"), RSC_ALREADY_PRESENT);
        EXPECT_EQ(changeAlias(h, TYPE_TEST, 9, "free"), RSC_NOT_FOUND);
        EXPECT_EQ(changeAlias(h, TYPE_TEST, 1, "new"), RSC_OK);
        // Null takes the name away but keeps the resource, which is still loaded by its id below.
        EXPECT_EQ(changeAlias(h, TYPE_TEST, 2, nullptr), RSC_OK);
        EXPECT_EQ(idOf(h, "new"), 1);
        closeFile(h);
        h = open(p, 0);
        EXPECT_EQ(idOf(h, "new"), 1) << platform;
        EXPECT_EQ(idOf(h, "old"), RSC_NOT_FOUND);
        EXPECT_EQ(idOf(h, "taken"), RSC_NOT_FOUND);
        EXPECT_EQ(aliasText(nullptr, h, TYPE_TEST, 1), std::optional<std::string>("new"));
        EXPECT_EQ(aliasText(nullptr, h, TYPE_TEST, 2), std::nullopt);
        EXPECT_EQ(loadText(h, 2), "two");
        std::int32_t reader = h;
        // The file was opened with mode 0, which does not allow changes.
        EXPECT_EQ(changeAlias(reader, TYPE_TEST, 1, "x"), RSC_NO_WRITE_ACCESS);
        closeFile(h);
    }
}

TEST_F(Aliases, OldFormatKeepsSixteenCharacters)
{
    std::string p = create("old.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "long", "abcdefghijklmnopqrst"), RSC_OK);
    // Until the file is closed the full 20 characters are still known. Only the stored name is
    // cut, to the 16 from 'a' to 'p', and after reopening the long name no longer matches.
    EXPECT_EQ(idOf(h, "abcdefghijklmnopqrst"), 1);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(idOf(h, "abcdefghijklmnop"), 1);
    EXPECT_EQ(idOf(h, "abcdefghijklmnopqrst"), RSC_NOT_FOUND);
}

TEST_F(Aliases, AliasListThatCannotBeReplacedKeepsTheOldOne)
{
    std::string p = create("keep.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "one", "first"), RSC_OK);
    closeFile(h);
    h = open(p);
    ASSERT_EQ(add(h, 2, "two", "second"), RSC_OK);
    // While the list is loaded it cannot be deleted, so the directory write
    // fails before anything of the old list is touched.
    void* list = load(h, TYPE_ALIAS, static_cast<ResourceId>(TYPE_TEST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(flushDirectory(h), RSC_IN_USE);
    // The mark must outlast the failed write, because it tells the next flush that the list still
    // has to be written.
    EXPECT_TRUE(findType(h, TYPE_TEST)->flags & TYPE_ALIASES_CHANGED);
    freeResource(list);
    // Freeing the list lets the same write succeed, and both names are in the file afterwards.
    EXPECT_EQ(flushDirectory(h), RSC_OK);
    closeFile(h);
    h = open(p, 0);
    EXPECT_EQ(idOf(h, "first"), 1);
    EXPECT_EQ(idOf(h, "second"), 2);
}

TEST_F(Aliases, DamagedAliasListIsRefused)
{
    std::string p = create("dmg.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, "one!", "first"), RSC_OK);
    closeFile(h);
    std::string b = bytes(p);
    // The list follows the data: its header {4, 1}, then the entry's k,
    // made smaller than the four integers every alias carries.
    ASSERT_EQ(b.substr(344, 12), words({4, 1, 4}));
    // Two header words of 4 bytes come first, so the entry's own word is at 344 + 8.
    b.replace(344 + 8, 4, le32(2));
    write(p, b);
    std::int32_t bad = 0;
    // The damage is noticed when the file is opened, before any name is looked up.
    EXPECT_EQ(openResourceFile(&bad, p.c_str(), 0), RSC_BAD_FILE);
}

}  // namespace
