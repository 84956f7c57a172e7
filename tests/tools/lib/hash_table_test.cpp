/*
 * Checks the hash table and, in the last test, the linked list. Lookups that may create call
 * makeEntry, which records new entries in the file-wide vector made; the table only links them.
 * The fixture therefore deletes the entries itself after each test and frees the table as one
 * malloc block. The bucket tests rely on previous holding the address of the pointer that leads to
 * an entry.
 */
#include "tools/lib/hash_table.h"
#include "tools/lib/lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

struct NamedValue : tools::HashEntry {
    std::string copy;
    int value;
};

std::vector<NamedValue*> made;

// The table's factory. The name points into the entry's own copy, so an entry must stay where it
// was allocated: a copied or moved one could be left with a pointer into the old object.
tools::HashEntry* makeEntry(const char* name, void* argument)
{
    if (argument != nullptr && *static_cast<bool*>(argument)) return nullptr;  // asked to fail
    auto* e = new NamedValue;
    e->copy = name;
    e->name = e->copy.c_str();
    e->value = static_cast<int>(made.size());
    made.push_back(e);
    return e;
}

class HashTable : public testing::Test {
protected:
    void SetUp() override { table_ = tools::createHashTable(509, makeEntry, std::malloc); }
    void TearDown() override
    {
        for (NamedValue* e : made) delete e;
        made.clear();
        std::free(table_);
    }
    tools::HashTable* table_ = nullptr;
};

int countEntries(tools::HashEntry*, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

}  // namespace

TEST_F(HashTable, NamesAreExactUnlessLookedUpWithoutCase)
{
    tools::HashEntry* ab = tools::hashLookup(table_, "ab", true, nullptr);
    tools::HashEntry* ba = tools::hashLookup(table_, "ba", true, nullptr);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ba, nullptr);
    // Both names sum to 97 + 98 = 195, so they share bucket 195. "ba" came later and sits at the
    // head, so "ab" is reached through ba->next.
    EXPECT_EQ(ab->previous, &ba->next);  // same bucket, the newer entry first
    EXPECT_EQ(ba->previous, &table_->buckets[("a"[0] + "b"[0]) % 509]);
    EXPECT_EQ(tools::hashLookup(table_, "ab", true, nullptr), ab);
    EXPECT_EQ(tools::hashLookup(table_, "AB", false, nullptr), nullptr);
    EXPECT_EQ(made.size(), 2u);

    tools::HashEntry* mixed = tools::hashLookupNoCase(table_, "MiXed", true, nullptr);
    EXPECT_EQ(tools::hashLookupNoCase(table_, "mixed", false, nullptr), mixed);
    // Creation is allowed here, yet the entry stored as "MiXed" is found, so the factory isn't
    // called a fourth time.
    EXPECT_EQ(tools::hashLookupNoCase(table_, "MIXED", true, nullptr), mixed);
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(HashTable, BytesCountAsSignedForTheBucket)
{
    // 0xE9 is -23 as a signed byte: "\xe9" + "\x17" sums to 0 and shares the
    // bucket of the empty name.
    tools::HashEntry* high = tools::hashLookup(table_, "\xe9\x17", true, nullptr);
    // Read as unsigned, the bytes would sum to 233 + 23 = 256 and land in bucket 256.
    EXPECT_EQ(high->previous, &table_->buckets[0]);
}

TEST_F(HashTable, FactoryFailureGivesNone)
{
    bool fail = true;
    EXPECT_EQ(tools::hashLookup(table_, "x", true, &fail), nullptr);
    // The failed creation must leave nothing linked under the name.
    EXPECT_EQ(tools::hashLookup(table_, "x", false, nullptr), nullptr);
}

TEST_F(HashTable, UnlinkForEachAndDrain)
{
    for (const char* n : {"a", "b", "c", "ab", "ba"}) tools::hashLookup(table_, n, true, nullptr);
    tools::HashEntry* b = tools::hashLookup(table_, "b", false, nullptr);
    EXPECT_EQ(tools::hashUnlink(table_, nullptr, b), b);
    EXPECT_EQ(tools::hashUnlink(table_, nullptr, b), nullptr);  // already out
    // "ab" lies behind "ba" in bucket 195, so this unlinks from inside a chain, and "ba" must stay
    // at the head.
    EXPECT_EQ(tools::hashUnlink(table_, "ab", nullptr)->name, std::string("ab"));
    EXPECT_EQ(tools::hashUnlink(table_, "zz", nullptr), nullptr);
    EXPECT_EQ(tools::hashLookup(table_, "ba", false, nullptr)->previous, &table_->buckets[('b' + 'a') % 509]);

    int count = 0;
    EXPECT_EQ(tools::hashForEach(table_, countEntries, &count), 0);
    // Five names went in, and "b" and "ab" were taken out.
    EXPECT_EQ(count, 3);
    auto stopAtC = [](tools::HashEntry* e, void*) { return e->name[0] == 'c' ? 7 : 0; };
    // A callback result other than 0 becomes the result of the walk.
    EXPECT_EQ(tools::hashForEach(table_, stopAtC, nullptr), 7);

    std::set<std::string> drained;
    tools::hashDrain(
        table_,
        [](tools::HashEntry* e, void* user) {
            EXPECT_EQ(e->previous, nullptr);
            static_cast<std::set<std::string>*>(user)->insert(e->name);
        },
        &drained);
    EXPECT_EQ(drained, (std::set<std::string>{"a", "c", "ba"}));
    count = 0;
    tools::hashForEach(table_, countEntries, &count);
    EXPECT_EQ(count, 0);
}

TEST(Lists, AppendPrependUnlinkAndWalk)
{
    tools::ListHead head;
    tools::ListNode a, b, c;
    tools::listAppend(&head, &b);
    tools::listAppend(&head, &c);
    tools::listPrepend(&head, &a);
    std::vector<tools::ListNode*> order;
    // A null node asks for the first one, and null comes back after the last.
    for (tools::ListNode* n = tools::listNext(&head, nullptr); n != nullptr; n = tools::listNext(&head, n)) {
        order.push_back(n);
    }
    EXPECT_EQ(order, (std::vector<tools::ListNode*>{&a, &b, &c}));
    EXPECT_EQ(c.previous, &b);
    tools::listUnlink(&head, &b);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.previous, &a);
    tools::listUnlink(&head, &a);
    tools::listUnlink(&head, &c);
    EXPECT_EQ(head.first, nullptr);
    EXPECT_EQ(head.last, nullptr);
    tools::listUnlink(&head, &b);  // not in the list: nothing changes
    EXPECT_EQ(head.first, nullptr);
}
