// AVL tree (height-balanced binary search tree) of entry pointers, with
// selectable compare functions, optional duplicate keys and optional
// ownership of copied entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

using AvlCompare = int (*)(const void* a, const void* b);

// Compare-function codes for avlInit (the low 8 bits of the type word).
constexpr unsigned AVL_TEXT = 1;                  // entries are texts, byte-wise
constexpr unsigned AVL_TEXT_NO_CASE = 2;          // entries are texts, without regard to case
constexpr unsigned AVL_TEXT_POINTER = 3;          // entries begin with a text pointer, byte-wise
constexpr unsigned AVL_TEXT_POINTER_NO_CASE = 4;  // entries begin with a text pointer, without case
constexpr unsigned AVL_INT32 = 5;                 // entries begin with a signed 32-bit key
constexpr unsigned AVL_UINT32 = 6;                // entries begin with an unsigned 32-bit key
constexpr unsigned AVL_CALLER = 7;                // the caller's function
constexpr unsigned AVL_DUPLICATES = 0x100;        // equal keys are allowed

enum AvlBalance : std::uint8_t { AVL_BALANCED = 0, AVL_LEFT_HIGH = 1, AVL_RIGHT_HIGH = 2 };

struct AvlNode {
    AvlNode* left;
    AvlNode* right;
    std::uint8_t balance;
    void* entry;
    std::size_t ownedSize;  // size of the tree's own copy of the entry, 0 for the caller's pointer
};

struct AvlTree {
    AvlNode* root = nullptr;
    AvlCompare compare = nullptr;
    bool duplicates = false;
};

struct AvlPosition {
    AvlNode* node;
    std::int32_t count;  // running count, from 1
    std::int32_t depth;  // 1 for the root
};

using AvlVisit = int (*)(void* entry, void* user, AvlPosition* position);

// An empty tree. An unknown code leaves it without a compare function, and
// every insert, find and delete on it then fails.
void avlInit(AvlTree* tree, unsigned type, AvlCompare callerCompare);

// 0; -2 when an equal key exists and duplicates are not allowed; -1 when
// memory fails; TOOLS_FAILURE without a tree, an entry or a compare function.
// With size > 0 the tree stores its own copy of size bytes.
int avlInsert(AvlTree* tree, void* entry, std::size_t size);
// The same; on success the stored entry (the copy, when one was made).
int avlInsertGet(void** stored, AvlTree* tree, void* entry, std::size_t size);

// The entry of the first node on the search path that compares equal, or none.
void* avlFind(const AvlTree* tree, const void* key);
void* avlFirst(const AvlTree* tree);
void* avlLast(const AvlTree* tree);

// Removes the first node on the search path that compares equal and returns
// the caller's entry pointer; none when nothing was found or when the entry
// was the tree's own copy (which is freed).
void* avlDelete(AvlTree* tree, const void* key);

// Visits the entries in ascending order until function returns non-zero, and
// returns that result (0 after all). With flags bit 0 the function gets a
// position record, else none.
int avlWalk(const AvlTree* tree, unsigned flags, AvlVisit function, void* user);

// Visits, in order, the entries that compare equal to the key, until function
// returns non-zero; returns that result, or 0.
int avlForEachEqual(const AvlTree* tree, const void* key, AvlVisit function, void* user);

// Calls function (or none) for every entry in ascending order, frees the
// tree's copies and all nodes, and empties the tree.
void avlFreeAll(AvlTree* tree, void (*function)(void* entry, void* user), void* user);

}  // namespace tools
