/*
 * Checks a balanced tree that stores either the caller's pointers or its own copies of entries.
 * avlInit fixes how entries are compared, inserts and deletes rebalance, and walks hand entries to
 * a callback in order. The size given on insert decides ownership: zero keeps the pointer,
 * anything else copies that many bytes. The tests inspect balance factors directly and compare
 * walks with expected keys or a standard multiset. avlFreeAll ends a tree's use and leaves its
 * root null.
 */
#include "tools/lib/avl_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/lib/result_codes.h"

namespace {

// The key must stay first, because AVL_INT32 reads the integer at the entry's own address. The tag
// takes no part in the comparison and tells equal keys apart.
struct Keyed {
    std::int32_t key;
    std::int32_t tag;
};

// Height of the subtree; fails the test where a balance factor is wrong or the
// order is broken.
int checkedHeight(const tools::AvlTree& tree, const tools::AvlNode* node)
{
    // Heights are built from the bottom up: an empty subtree is 0 and a leaf 1. Equal neighbours
    // pass on both sides, since a rotation can move a duplicate to either one. Order is tested
    // only between parent and child; keysInOrder covers the whole sequence.
    if (node == nullptr) return 0;
    if (node->left) {
        EXPECT_LE(tree.compare(node->left->entry, node->entry), 0);
    }
    if (node->right) {
        EXPECT_GE(tree.compare(node->right->entry, node->entry), 0);
    }
    int l = checkedHeight(tree, node->left), r = checkedHeight(tree, node->right);
    // The factor names only the higher side: heights 3 and 1 give AVL_LEFT_HIGH just as 2 and 1
    // do. The difference therefore needs its own check below.
    int expected = l == r ? tools::AVL_BALANCED : l > r ? tools::AVL_LEFT_HIGH : tools::AVL_RIGHT_HIGH;
    EXPECT_EQ(node->balance, expected);
    EXPECT_LE(std::abs(l - r), 1);
    return 1 + std::max(l, r);
}

std::vector<std::int32_t> keysInOrder(const tools::AvlTree& tree)
{
    std::vector<std::int32_t> keys;
    // The callback is a plain function pointer and can't capture, so the vector travels through
    // the user argument. Returning 0 keeps the walk going.
    tools::avlWalk(
        &tree, 0,
        [](void* entry, void* user, tools::AvlPosition*) {
            static_cast<std::vector<std::int32_t>*>(user)->push_back(static_cast<Keyed*>(entry)->key);
            return 0;
        },
        &keys);
    return keys;
}

int collectTags(void* entry, void* user, tools::AvlPosition*)
{
    static_cast<std::vector<std::int32_t>*>(user)->push_back(static_cast<Keyed*>(entry)->tag);
    return 0;
}

}  // namespace

TEST(AvlTree, AscendingInsertsRotateToTheMiddle)
{
    tools::AvlTree tree;
    tools::avlInit(&tree, tools::AVL_INT32, nullptr);
    Keyed items[] = {{1, 0}, {2, 0}, {3, 0}};
    // Ascending keys would form a chain to the right. The third insert makes the root two levels
    // heavier on that side, and a left rotation lifts 2 to the top.
    for (Keyed& k : items) ASSERT_EQ(tools::avlInsert(&tree, &k, 0), 0);
    EXPECT_EQ(tree.root->entry, &items[1]);
    EXPECT_EQ(tools::avlFirst(&tree), &items[0]);
    EXPECT_EQ(tools::avlLast(&tree), &items[2]);
    Keyed key{3, 0};
    EXPECT_EQ(tools::avlFind(&tree, &key), &items[2]);
    key.key = 4;
    EXPECT_EQ(tools::avlFind(&tree, &key), nullptr);
    // These entries live on the stack and were stored by pointer, so only the tree's nodes may be
    // freed.
    tools::avlFreeAll(&tree, nullptr, nullptr);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tools::avlFirst(&tree), nullptr);
}

TEST(AvlTree, DuplicatesAreKeptOnlyWhenAllowed)
{
    tools::AvlTree dup;
    tools::avlInit(&dup, tools::AVL_INT32 | tools::AVL_DUPLICATES, nullptr);
    Keyed items[] = {{5, 1}, {3, 0}, {5, 2}, {8, 0}, {5, 3}, {1, 0}};
    for (Keyed& k : items) ASSERT_EQ(tools::avlInsert(&dup, &k, sizeof k), 0);  // owned copies
    Keyed five{5, 0};
    std::vector<std::int32_t> tags;
    tools::avlForEachEqual(&dup, &five, collectTags, &tags);
    // Sorting first keeps the test independent of the order in which equal entries are visited.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::int32_t>{1, 2, 3}));
    auto stopAtFirst = [](void*, void*, tools::AvlPosition*) { return 9; };
    // A non-zero result stops the visit and becomes the return value.
    EXPECT_EQ(tools::avlForEachEqual(&dup, &five, stopAtFirst, nullptr), 9);
    // Owned copies: deleting gives none and frees the copy.
    EXPECT_EQ(tools::avlDelete(&dup, &five), nullptr);
    // Null from avlDelete also means "not found", so only the walk proves the removal: one of the
    // three fives is gone and two remain.
    EXPECT_EQ(keysInOrder(dup), (std::vector<std::int32_t>{1, 3, 5, 5, 8}));
    tools::avlFreeAll(&dup, nullptr, nullptr);

    tools::AvlTree unique;
    tools::avlInit(&unique, tools::AVL_INT32, nullptr);
    Keyed a{5, 1}, b{5, 2};
    void* stored = nullptr;
    // The address handed back is the stored entry, here the tree's copy and not the caller's
    // object.
    EXPECT_EQ(tools::avlInsertGet(&stored, &unique, &a, sizeof a), 0);
    EXPECT_NE(stored, &a);
    EXPECT_EQ(static_cast<Keyed*>(stored)->tag, 1);
    // A refused duplicate returns -2 and leaves the first entry in place, as tag 1 below shows.
    EXPECT_EQ(tools::avlInsert(&unique, &b, sizeof b), -2);  // its copy is freed (the leak check sees it)
    EXPECT_EQ(static_cast<Keyed*>(tools::avlFind(&unique, &b))->tag, 1);
    tools::avlFreeAll(&unique, nullptr, nullptr);
}

TEST(AvlTree, RandomInsertsAndDeletesKeepOrderAndBalance)
{
    // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    tools::AvlTree tree;
    tools::avlInit(&tree, tools::AVL_INT32 | tools::AVL_DUPLICATES, nullptr);
    // Full size from the start, because the tree holds addresses into this vector and a
    // reallocation would leave them dangling.
    std::vector<Keyed> storage(3000);
    std::multiset<std::int32_t> model;
    for (int i = 0; i < 3000; ++i) {
        storage[i] = {static_cast<std::int32_t>(random() % 400), i};
        ASSERT_EQ(tools::avlInsert(&tree, &storage[i], 0), 0);
        model.insert(storage[i].key);
        // One delete is tried after every three inserts. With 400 possible keys the run can meet
        // both duplicates and misses, and the model decides which result is right.
        if (i % 3 == 2) {
            Keyed key{static_cast<std::int32_t>(random() % 400), -1};
            void* removed = tools::avlDelete(&tree, &key);
            auto it = model.find(key.key);
            ASSERT_EQ(removed != nullptr, it != model.end());
            if (removed) {
                EXPECT_EQ(static_cast<Keyed*>(removed)->key, key.key);  // the caller's pointer comes back
                // Erasing by iterator drops one entry; erasing by key would drop all equal ones
                // and part from the tree.
                model.erase(it);
            }
        }
        // The check visits the whole tree, so it runs only on every 250th step.
        if (i % 250 == 0) checkedHeight(tree, tree.root);
    }
    checkedHeight(tree, tree.root);
    EXPECT_EQ(keysInOrder(tree), std::vector<std::int32_t>(model.begin(), model.end()));
    // A node with two children gives way to its in-order predecessor.
    while (tree.root != nullptr && tree.root->left && tree.root->right) {
        Keyed key = *static_cast<Keyed*>(tree.root->entry);
        ASSERT_NE(tools::avlDelete(&tree, &key), nullptr);
        model.erase(model.find(key.key));
        checkedHeight(tree, tree.root);
        EXPECT_EQ(keysInOrder(tree), std::vector<std::int32_t>(model.begin(), model.end()));
    }
    tools::avlFreeAll(&tree, nullptr, nullptr);
}

TEST(AvlTree, WalkPositionsCountAndDepth)
{
    tools::AvlTree tree;
    tools::avlInit(&tree, tools::AVL_INT32, nullptr);
    // This order needs no rotation: 20 stays the root at depth 1, with 10 and 30 at depth 2. The
    // walk meets 10, 20, 30 and counts from 1.
    Keyed items[] = {{20, 0}, {10, 0}, {30, 0}};
    for (Keyed& k : items) tools::avlInsert(&tree, &k, 0);
    struct Seen {
        std::int32_t key, count, depth;
    };
    std::vector<Seen> seen;
    // Bit 0 of the second argument asks for a position with each entry.
    EXPECT_EQ(
        tools::avlWalk(
            &tree, 1,
            [](void* entry, void* user, tools::AvlPosition* p) {
                static_cast<std::vector<Seen>*>(user)->push_back({static_cast<Keyed*>(entry)->key, p->count, p->depth});
                return 0;
            },
            &seen),
        0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].count, 1);
    EXPECT_EQ(seen[2].count, 3);
    EXPECT_EQ(seen[1].key, 20);
    EXPECT_EQ(seen[1].depth, 1);
    EXPECT_EQ(seen[0].depth, 2);
    auto stopAtSecond = [](void*, void*, tools::AvlPosition* p) { return p == nullptr ? -1 : p->count == 2 ? 5 : 0; };
    EXPECT_EQ(tools::avlWalk(&tree, 1, stopAtSecond, nullptr), 5);
    // The callback gets null at the first entry, and its -1 ends the walk there.
    EXPECT_EQ(tools::avlWalk(&tree, 0, stopAtSecond, nullptr), -1);  // no position without bit 0
    tools::avlFreeAll(&tree, nullptr, nullptr);
}

TEST(AvlTree, CompareCodes)
{
    // The code decides what an entry pointer means: the characters themselves, a structure that
    // begins with a pointer to them, or an integer.
    struct Case {
        unsigned code;
        std::vector<const void*> entries;
        std::vector<const void*> sorted;
    };
    static const char *apple = "apple", *Banana = "Banana", *cherry = "cherry";
    struct WithText {
        const char* text;
    } wa{apple}, wb{Banana}, wc{cherry};
    static const std::int32_t minus = -1, plus = 1;
    // By character code 'B' (66) comes before 'a' (97), so Banana leads until case is ignored.
    Case cases[] = {
        {tools::AVL_TEXT, {cherry, apple, Banana}, {Banana, apple, cherry}},
        {tools::AVL_TEXT_NO_CASE, {cherry, apple, Banana}, {apple, Banana, cherry}},
        {tools::AVL_TEXT_POINTER, {&wc, &wa, &wb}, {&wb, &wa, &wc}},
        {tools::AVL_TEXT_POINTER_NO_CASE, {&wc, &wa, &wb}, {&wa, &wb, &wc}},
        {tools::AVL_INT32, {&plus, &minus}, {&minus, &plus}},
        {tools::AVL_UINT32, {&minus, &plus}, {&plus, &minus}},  // 0xFFFFFFFF is the largest
    };
    for (const Case& c : cases) {
        tools::AvlTree tree;
        tools::avlInit(&tree, c.code, nullptr);
        for (const void* e : c.entries) ASSERT_EQ(tools::avlInsert(&tree, const_cast<void*>(e), 0), 0);
        std::vector<const void*> order;
        tools::avlWalk(
            &tree, 0,
            [](void* entry, void* user, tools::AvlPosition*) {
                static_cast<std::vector<const void*>*>(user)->push_back(entry);
                return 0;
            },
            &order);
        // Addresses are compared, not contents, which works because size 0 stored the original
        // pointers.
        EXPECT_EQ(order, c.sorted) << "code " << c.code;
        tools::avlFreeAll(&tree, nullptr, nullptr);
    }
    tools::AvlTree caller;
    tools::avlInit(&caller, tools::AVL_CALLER, [](const void* a, const void* b) {
        return static_cast<const Keyed*>(b)->key - static_cast<const Keyed*>(a)->key;  // descending
    });
    Keyed k1{1, 0}, k2{2, 0};
    tools::avlInsert(&caller, &k1, 0);
    tools::avlInsert(&caller, &k2, 0);
    // Comparing 1 with 2 gives 2 - 1 = 1, so 1 sorts after 2 and the larger key comes first.
    EXPECT_EQ(tools::avlFirst(&caller), &k2);
    tools::avlFreeAll(&caller, nullptr, nullptr);
}

TEST(AvlTree, WithoutACompareFunctionNothingIsCalled)
{
    tools::AvlTree tree;
    // Code 9 selects no comparison. Insert reports this as a failure, but find and delete return
    // null, just as for a missing key.
    tools::avlInit(&tree, 9, nullptr);
    Keyed k{1, 0};
    EXPECT_EQ(tools::avlInsert(&tree, &k, 0), tools::TOOLS_FAILURE);
    EXPECT_EQ(tools::avlFind(&tree, &k), nullptr);
    EXPECT_EQ(tools::avlDelete(&tree, &k), nullptr);
    // AVL_CALLER relies on the function passed in, so null leaves the tree without a comparison
    // again.
    tools::avlInit(&tree, tools::AVL_CALLER, nullptr);
    EXPECT_EQ(tools::avlInsert(&tree, &k, 0), tools::TOOLS_FAILURE);
    tools::avlInit(&tree, tools::AVL_INT32, nullptr);
    EXPECT_EQ(tools::avlInsert(nullptr, &k, 0), tools::TOOLS_FAILURE);
    EXPECT_EQ(tools::avlInsert(&tree, nullptr, 0), tools::TOOLS_FAILURE);
}

TEST(AvlTree, FreeAllVisitsInOrderBeforeFreeing)
{
    tools::AvlTree tree;
    tools::avlInit(&tree, tools::AVL_INT32, nullptr);
    for (std::int32_t key : {4, 2, 6, 1, 3}) {
        // This object ends with each pass of the loop, so the tree must copy it; a stored pointer
        // would dangle.
        Keyed k{key, key * 10};
        tools::avlInsert(&tree, &k, sizeof k);
    }
    std::vector<std::int32_t> tags;
    // The callback reads each tag from the tree's copy, so it has to run before that copy is
    // freed. Keys inserted as 4, 2, 6, 1, 3 arrive in ascending order.
    tools::avlFreeAll(
        &tree,
        [](void* entry, void* user) {
            static_cast<std::vector<std::int32_t>*>(user)->push_back(static_cast<Keyed*>(entry)->tag);
        },
        &tags);
    EXPECT_EQ(tags, (std::vector<std::int32_t>{10, 20, 30, 40, 60}));
    EXPECT_EQ(tree.root, nullptr);
}
