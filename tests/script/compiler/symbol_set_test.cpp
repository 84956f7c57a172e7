/*
 * Follows symbol sets from an open compilation into a host's collection and back. cmpOpen starts a
 * context that sees the sets already stored, names and constants are added to it, and cmpClose
 * stores them under the id given at opening, or stores nothing for id 0. The collection is the
 * shared state: its use counts track open handles and so delay cmpDropSets, and the ids already
 * stored decide where a new set begins. The last two tests leave the collection aside and check
 * array bounds descriptors in a single context.
 */
#include "script/compiler/symbol_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/name_table.h"

namespace compiler {
namespace {

using test::Host;

// Lists the set ids in storage order, duplicates included. Records past count are left out because
// they do not belong to the collection.
std::vector<std::uint16_t> storedIds(const SymbolSetCollection& collection)
{
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < collection.count; ++i) ids.push_back(collection.sets[i].setId);
    return ids;
}

TEST(SymbolSets, ClosingAHandleStoresTheCompactedSet)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 5, nullptr);
    ASSERT_NE(handle, nullptr);
    NameKey alpha = registerName(*handle->context, "Alpha");
    NameKey beta = registerName(*handle->context, "Beta%");
    ASSERT_EQ(host.rtns.cmpClose(handle), 0);

    ASSERT_EQ(host.collection.count, 1);
    const SymbolSet& stored = host.collection.sets[0];
    EXPECT_EQ(stored.state, SET_COMPACTED);
    EXPECT_EQ(stored.setId, 5);
    EXPECT_EQ(stored.useCount, 0);
    // A compacted set lies in one block, reached through parts[0], and the block opens with seven
    // 16-bit offsets.
    const unsigned char* block = static_cast<const unsigned char*>(stored.parts[0]);
    // Offsets of parts 1, 2, 4, 3, 5, 6, 7: part 1 at 16, each on a multiple
    // of 4, the parts laid out in the order 1 to 7.
    const int partOfWord[] = {0, 1, 3, 2, 4, 5, 6};
    std::uint16_t offsetOfPart[PART_COUNT];
    // Words 2 and 3 are swapped against the order of the parts, and partOfWord maps them back:
    // word 2 gives the offset for index 3, which is part 4.
    for (int w = 0; w < PART_COUNT; ++w) offsetOfPart[partOfWord[w]] = platform::get16(block + 2 * w);
    // Seven words take 14 bytes, and the next multiple of 4 is 16.
    EXPECT_EQ(offsetOfPart[0], 16);
    for (int k = 0; k < PART_COUNT; ++k) {
        EXPECT_EQ(offsetOfPart[k] % 4, 0) << k;
        if (k > 0) {
            // The comparison is strict, so no two parts may begin at the same offset.
            EXPECT_GT(offsetOfPart[k], offsetOfPart[k - 1]) << k;
        }
    }

    // A later handle sees the stored names through its views.
    SymbolSetHandle* later = host.rtns.cmpOpen(&host.collection, 6, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(host.collection.sets[0].useCount, 1);
    // Getting the old key back shows that the name was found in the stored set and not added
    // again. The search ignores case, while nameText gives the spelling first registered.
    EXPECT_EQ(registerName(*later->context, "ALPHA"), alpha);
    EXPECT_EQ(registerName(*later->context, "beta%"), beta);
    char text[16];
    EXPECT_STREQ(nameText(*later->context, beta, text, sizeof text), "Beta%");
    NameKey gamma = registerName(*later->context, "gamma");
    EXPECT_GT(nameIdOf(gamma), nameIdOf(beta)) << "stored sets never share ids";
    EXPECT_EQ(host.rtns.cmpClose(later), 0);
    EXPECT_EQ(host.collection.sets[0].useCount, 0);
}

TEST(SymbolSets, ASetTooLargeForOneBlockIsStoredInParts)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 7, nullptr);
    ASSERT_NE(handle, nullptr);
    std::vector<NameKey> keys;
    // 4200 names of seven characters are 29400 bytes of text before any table entries, while a
    // single block is addressed by 16-bit offsets.
    for (int i = 0; i < 4200; ++i) keys.push_back(registerName(*handle->context, "n" + std::to_string(100000 + i)));
    ASSERT_EQ(host.rtns.cmpClose(handle), 0);
    ASSERT_EQ(host.collection.count, 1);
    EXPECT_EQ(host.collection.sets[0].state, SET_SEPARATE);

    SymbolSetHandle* later = host.rtns.cmpOpen(&host.collection, 0, nullptr);
    ASSERT_NE(later, nullptr);
    // The first and the last name, 100000 and 100000 + 4199, check both ends of the stored table.
    EXPECT_EQ(registerName(*later->context, "n100000"), keys.front());
    EXPECT_EQ(registerName(*later->context, "n104199"), keys.back());
    EXPECT_EQ(host.rtns.cmpClose(later), 0);
}

TEST(SymbolSets, StoredConstantsAreFoundAndShadowedByTheOwnSet)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 1, nullptr);
    ASSERT_NE(handle, nullptr);
    CompilerContext& c = *handle->context;
    NameKey limit = registerName(c, "Limit");
    std::int16_t one = 1;
    std::uint16_t storedId = addConstant(c, nameIdOf(limit), VT_INTEGER, 0, &one);
    EXPECT_NE(storedId, 0) << "identifier 0 never names a constant";
    std::uint16_t textId = addStringConstant(c, nameIdOf(registerName(c, "Greeting")), "hello");
    ASSERT_EQ(host.rtns.cmpClose(handle), 0);

    SymbolSetHandle* later = host.rtns.cmpOpen(&host.collection, 0, nullptr);
    ASSERT_NE(later, nullptr);
    CompilerContext& script = *later->context;
    Operand value;
    // The lookup goes by name id, which still works here because stored names keep their ids in
    // later contexts.
    ASSERT_TRUE(constantOperand(script, nameIdOf(limit), &value));
    EXPECT_EQ(value.value.integer, 1);
    char text[8];
    constantText(script, textId, text, sizeof text);
    EXPECT_STREQ(text, "hello");

    std::int16_t two = 2;
    // The name may be defined again because the earlier constant lies in a stored set. The
    // script's own table wins in the lookup that follows, so 2 hides 1.
    std::uint16_t ownId = addConstant(script, nameIdOf(limit), VT_INTEGER, 0, &two);
    EXPECT_GT(ownId, textId) << "later tables get higher identifiers";
    ASSERT_TRUE(constantOperand(script, nameIdOf(limit), &value));
    EXPECT_EQ(value.value.integer, 2);
    host.rtns.cmpClose(later);
}

TEST(SymbolSets, DropRemovesAnIdAndKeepsTheOrder)
{
    Host host;
    // Id 1 is stored twice: storing does not replace a set that has the same id.
    for (std::uint16_t id : {1, 2, 1, 3}) ASSERT_EQ(host.storeSet(id, {"x"}), 0);
    EXPECT_EQ(storedIds(host.collection), (std::vector<std::uint16_t>{1, 2, 1, 3}));
    // Both records with id 1 go, and the others close up in their old order.
    EXPECT_EQ(host.rtns.cmpDropSets(&host.collection, 1), &host.collection);
    EXPECT_EQ(storedIds(host.collection), (std::vector<std::uint16_t>{2, 3}));
    host.rtns.cmpDropSets(&host.collection, 9);
    EXPECT_EQ(storedIds(host.collection), (std::vector<std::uint16_t>{2, 3}));
    host.rtns.cmpDropSets(&host.collection, QL_ALL_SETS);
    EXPECT_EQ(host.collection.count, 0);
    // A record given up by a drop is reset as well as no longer counted.
    EXPECT_EQ(host.collection.sets[0].state, SET_NONE);
}

TEST(SymbolSets, DropWaitsForTheViewsOfTheSet)
{
    Host host;
    ASSERT_EQ(host.storeSet(5, {"Old"}), 0);
    ASSERT_EQ(host.storeSet(6, {"Other"}), 0);
    // Opening under id 5 does not hide the stored set with that id; this handle still views it.
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 5, nullptr);
    ASSERT_NE(handle, nullptr);
    NameKey old = registerName(*handle->context, "old");

    // With a view open the drop just marks the record. Removing it now would pull the names from
    // under the handle.
    host.rtns.cmpDropSets(&host.collection, 5);
    EXPECT_EQ(host.collection.count, 2) << "no record moves under a view";
    EXPECT_NE(host.collection.sets[0].dropPending, 0);
    char text[8];
    EXPECT_STREQ(nameText(*handle->context, old, text, sizeof text), "Old") << "the viewed set is still there";

    // A compilation begun meanwhile no longer sees the dropped set.
    SymbolSetHandle* other = host.rtns.cmpOpen(&host.collection, 0, nullptr);
    ASSERT_NE(other, nullptr);
    // The name is added anew in this context, hence the different key.
    EXPECT_NE(registerName(*other->context, "old"), old);
    EXPECT_EQ(host.rtns.cmpClose(other), 0);
    // Closing this handle does not carry out the drop, because the first handle still views the
    // set.
    EXPECT_EQ(host.collection.count, 2);

    // The replacement is stored once the old set's last view has ended.
    registerName(*handle->context, "New");
    // Closing first ends the views, which removes the old set 5 and moves 6 to the front. The new
    // set 5 is then appended, giving 6, 5.
    EXPECT_EQ(host.rtns.cmpClose(handle), 0);
    EXPECT_EQ(storedIds(host.collection), (std::vector<std::uint16_t>{6, 5}));
}

TEST(SymbolSets, SetsOpenTogetherCannotBothBeStored)
{
    Host host;
    SymbolSetHandle* first = host.rtns.cmpOpen(&host.collection, 1, nullptr);
    SymbolSetHandle* second = host.rtns.cmpOpen(&host.collection, 2, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    NameKey a = registerName(*first->context, "a");
    NameKey b = registerName(*second->context, "b");
    EXPECT_EQ(a, b) << "both start at the same first id";
    // The order of closing decides, not that of opening: second stores its ids, and first then
    // overlaps them and is refused.
    EXPECT_EQ(host.rtns.cmpClose(second), 0);
    EXPECT_EQ(host.rtns.cmpClose(first), 1) << "its ids now belong to the stored set";
    EXPECT_EQ(storedIds(host.collection), (std::vector<std::uint16_t>{2}));
}

TEST(SymbolSets, TheCollectionHoldsThirtyThreeSets)
{
    Host host;
    for (std::uint16_t id = 1; id <= QL_MAX_STORED_SETS; ++id) ASSERT_EQ(host.storeSet(id, {"s"}), 0) << id;
    // Sets 1 to 33 fill the collection, so one more is refused and count stays as it is.
    EXPECT_EQ(host.storeSet(34, {"s"}), 1);
    EXPECT_EQ(host.collection.count, QL_MAX_STORED_SETS);
    EXPECT_EQ(host.collection.callback, &test::MessageLog::record) << "the callback is never overwritten";
    EXPECT_EQ(host.collection.userData, &host.log);
    EXPECT_EQ(host.storeSet(0, {"s"}), 0) << "id 0 stores nothing and needs no room";
    host.rtns.cmpDropSets(&host.collection, 3);
    // Dropping set 3 moves the later records down by one and frees the last place, index 32, which
    // the new set takes.
    EXPECT_EQ(host.storeSet(34, {"s"}), 0);
    EXPECT_EQ(host.collection.sets[QL_MAX_STORED_SETS - 1].setId, 34);
}

TEST(SymbolSets, BoundsDescriptorsAreFoundByIdentifier)
{
    test::ContextFixture f;
    std::vector<std::vector<unsigned char>> descriptors;
    for (int i = 0; i < 120; ++i) {
        // Lengths vary from 8 to 24 bytes, so a descriptor cannot be found by multiplying its
        // identifier by a fixed size. Number 57 has 14 bytes, as 57 % 17 is 6.
        std::vector<unsigned char> d(8 + i % 17, static_cast<unsigned char>(i));
        EXPECT_EQ(addBounds(*f.context, d.data(), static_cast<std::uint16_t>(d.size())), i);
        descriptors.push_back(d);
    }
    for (int i : {0, 1, 57, 119}) {
        std::uint16_t length = 0;
        const unsigned char* found = findBounds(*f.context, static_cast<std::uint16_t>(i), &length);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(found, found + length), descriptors[i]);
    }
    // Identifiers run from 0 to 119, so 120 is the first unknown one. Unlike for constants, 0 is a
    // valid identifier here.
    EXPECT_EQ(findBounds(*f.context, 120), nullptr);
}

TEST(SymbolSets, BoundsPartStopsAt64KB)
{
    test::ContextFixture f;
    std::vector<unsigned char> d(1000, 1);
    // The counter lives outside the lambda and is raised after a call returns. When the abort
    // leaves the 65th call it still reads 64, the number of descriptors accepted, 64000 bytes in
    // all. The limit of 100 ends the loop if no abort comes.
    int added = 0;
    int code = test::abortCodeOf([&] {
        for (; added < 100; ++added) addBounds(*f.context, d.data(), 1000);
    });
    EXPECT_EQ(code, ABORT_OUT_OF_MEMORY);
    EXPECT_EQ(added, 64);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_OUT_OF_MEMORY);
}

}  // namespace
}  // namespace compiler
