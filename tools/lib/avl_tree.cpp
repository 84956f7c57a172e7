/*
 * Keeps entry pointers in key order in a binary tree whose subtrees at a node differ in height by
 * at most one, so searches and recursions stay logarithmically deep. Inserting and deleting
 * recurse down by the tree's compare function; on the way back a flag says whether the subtree
 * just left changed height, and the Grew and Shrank helpers adjust balances or rotate until it no
 * longer did. Nodes are passed as references to the parent's link, so a rotation rewires the
 * parent, or the tree's root, by itself. A tree must go through avlInit before entries are added,
 * and avlFreeAll releases its nodes.
 */
#include "tools/lib/avl_tree.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "tools/lib/result_codes.h"

namespace tools {

namespace {

const char* leadingText(const void* entry)
{
    // Copying the bytes reads the pointer without requiring the entry to be aligned for one.
    const char* text;
    std::memcpy(&text, entry, sizeof text);
    return text;
}

// Callers pass the searched key or the new entry as a and the stored entry as b, so a negative
// result means the left subtree.
int compareTexts(const void* a, const void* b)
{
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
int compareTextsNoCase(const void* a, const void* b)
{
    return strcasecmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
// Both sides go through leadingText, so a search key for such a tree is the address of a text
// pointer, not the text itself.
int compareTextPointers(const void* a, const void* b)
{
    return std::strcmp(leadingText(a), leadingText(b));
}
int compareTextPointersNoCase(const void* a, const void* b)
{
    return strcasecmp(leadingText(a), leadingText(b));
}

template <typename T>
int compareLeading(const void* a, const void* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // Comparing instead of subtracting avoids overflow: -2147483648 against 1 gives -1, while
    // their difference does not fit in 32 bits.
    return x < y ? -1 : x > y ? 1 : 0;
}

// Rebalancing: each returns through `node` the new root of the subtree.

void rotateRight(AvlNode*& node)
{
    // The subtree left->right holds keys between left and node, so hanging it under node keeps the
    // order. Balances are not touched here; the fix functions set them afterwards.
    AvlNode* left = node->left;
    node->left = left->right;
    left->right = node;
    node = left;
}

void rotateLeft(AvlNode*& node)
{
    AvlNode* right = node->right;
    node->right = right->left;
    right->left = node;
    node = right;
}

// The balances after a double rotation around `middle`, which becomes the root.
void settleDouble(AvlNode* middle, AvlNode* left, AvlNode* right)
{
    // The child that received the shorter subtree of middle ends up high on its outer side. If
    // middle was right-high, its shorter left subtree went to left, which becomes left-high, and
    // right is balanced.
    left->balance = middle->balance == AVL_RIGHT_HIGH ? AVL_LEFT_HIGH : AVL_BALANCED;
    right->balance = middle->balance == AVL_LEFT_HIGH ? AVL_RIGHT_HIGH : AVL_BALANCED;
    middle->balance = AVL_BALANCED;
}

// The left subtree is two levels higher. Returns true when the subtree's
// height went down by the rotation (false only when the left child was balanced,
// which happens after a deletion).
bool fixLeftHeavy(AvlNode*& node)
{
    AvlNode* left = node->left;
    // The extra height sits in the inner grandchild. A single rotation would only move it to the
    // other side, so left is first rotated to bring the middle node up.
    if (left->balance == AVL_RIGHT_HIGH) {
        AvlNode* middle = left->right;
        rotateLeft(node->left);
        rotateRight(node);
        // The rotations leave balance fields alone, so middle still has its old balance, which
        // settleDouble needs. The old root is now node->right.
        settleDouble(middle, left, node->right);
        return true;
    }
    bool shrinks = left->balance == AVL_LEFT_HIGH;
    rotateRight(node);
    // With a balanced left child, take grandchildren of height 2 and a right subtree of height 1:
    // the old root keeps subtrees of 2 and 1, the new root gets 2 and 3, and the total height
    // stays 4.
    node->balance = shrinks ? AVL_BALANCED : AVL_RIGHT_HIGH;
    node->right->balance = shrinks ? AVL_BALANCED : AVL_LEFT_HIGH;
    return shrinks;
}

// Mirror image of fixLeftHeavy, with the same meaning of the result.
bool fixRightHeavy(AvlNode*& node)
{
    AvlNode* right = node->right;
    if (right->balance == AVL_LEFT_HIGH) {
        AvlNode* middle = right->left;
        rotateRight(node->right);
        rotateLeft(node);
        settleDouble(middle, node->left, right);
        return true;
    }
    bool shrinks = right->balance == AVL_RIGHT_HIGH;
    rotateLeft(node);
    node->balance = shrinks ? AVL_BALANCED : AVL_LEFT_HIGH;
    node->left->balance = shrinks ? AVL_BALANCED : AVL_RIGHT_HIGH;
    return shrinks;
}

// After the left subtree grew: true when this subtree grew too.
bool leftGrew(AvlNode*& node)
{
    switch (node->balance) {
        case AVL_RIGHT_HIGH:
            // The lower side caught up, so the height seen from above is unchanged and no ancestor
            // needs adjusting.
            node->balance = AVL_BALANCED;
            return false;
        case AVL_BALANCED:
            node->balance = AVL_LEFT_HIGH;
            return true;
        default:
            // The result can be ignored: a left child that grew under a left-high node is itself
            // high on one side, so the rotation brings the subtree back to its height before the
            // insertion.
            fixLeftHeavy(node);
            return false;
    }
}

bool rightGrew(AvlNode*& node)
{
    switch (node->balance) {
        case AVL_LEFT_HIGH:
            node->balance = AVL_BALANCED;
            return false;
        case AVL_BALANCED:
            node->balance = AVL_RIGHT_HIGH;
            return true;
        default:
            fixRightHeavy(node);
            return false;
    }
}

// After the left subtree shrank: true when this subtree shrank too.
bool leftShrank(AvlNode*& node)
{
    switch (node->balance) {
        case AVL_LEFT_HIGH:
            // The higher side lost its level, so the whole subtree is one lower.
            node->balance = AVL_BALANCED;
            return true;
        case AVL_BALANCED:
            // The right subtree still determines the height, so the change ends here.
            node->balance = AVL_RIGHT_HIGH;
            return false;
        default:
            // Right was already higher and is now two levels higher; whether the rotation lowers
            // the subtree depends on the right child's balance.
            return fixRightHeavy(node);
    }
}

bool rightShrank(AvlNode*& node)
{
    switch (node->balance) {
        case AVL_RIGHT_HIGH:
            node->balance = AVL_BALANCED;
            return true;
        case AVL_BALANCED:
            node->balance = AVL_LEFT_HIGH;
            return false;
        default:
            return fixLeftHeavy(node);
    }
}

// 0 or -2; `grew` tells whether the subtree's height went up.
int insertNode(const AvlTree* tree, AvlNode*& node, AvlNode* fresh, bool& grew)
{
    if (node == nullptr) {
        // Writing through the reference links the new node into its parent or into the tree's
        // root.
        node = fresh;
        grew = true;
        return 0;
    }
    int c = tree->compare(fresh->entry, node->entry);
    // The refusal comes before any link or balance is changed, so the tree is left as it was.
    if (c == 0 && !tree->duplicates) return -2;
    // Equal keys go left, so a newer duplicate comes before the older ones in order: inserting A
    // and then an equal B makes a walk deliver B, then A.
    if (c <= 0) {
        int result = insertNode(tree, node->left, fresh, grew);
        if (result == 0 && grew) grew = leftGrew(node);
        return result;
    }
    int result = insertNode(tree, node->right, fresh, grew);
    if (result == 0 && grew) grew = rightGrew(node);
    return result;
}

// Takes the rightmost node out of the subtree.
AvlNode* removeRightmost(AvlNode*& node, bool& shrank)
{
    if (node->right != nullptr) {
        AvlNode* taken = removeRightmost(node->right, shrank);
        if (shrank) shrank = rightShrank(node);
        return taken;
    }
    AvlNode* taken = node;
    // The rightmost node has no right child, so its left subtree, possibly empty, can take its
    // place.
    node = node->left;
    shrank = true;
    return taken;
}

// The node taken out of the tree (holding the deleted entry), or none.
AvlNode* removeNode(const AvlTree* tree, AvlNode*& node, const void* key, bool& shrank)
{
    if (node == nullptr) {
        shrank = false;
        return nullptr;
    }
    int c = tree->compare(key, node->entry);
    if (c < 0) {
        AvlNode* removed = removeNode(tree, node->left, key, shrank);
        if (shrank) shrank = leftShrank(node);
        return removed;
    }
    if (c > 0) {
        AvlNode* removed = removeNode(tree, node->right, key, shrank);
        if (shrank) shrank = rightShrank(node);
        return removed;
    }
    AvlNode* found = node;
    // With at most one child, that child or null takes the node's place, and the subtree is one
    // level lower.
    if (node->right == nullptr) {
        node = node->left;
        shrank = true;
        return found;
    }
    if (node->left == nullptr) {
        node = node->right;
        shrank = true;
        return found;
    }
    // Both children: the in-order predecessor's entry moves up into this
    // node, and the predecessor's node leaves the tree with the deleted entry.
    AvlNode* predecessor = removeRightmost(node->left, shrank);
    // The predecessor is the largest entry on the left, so the order holds after the exchange. The
    // node found stays linked with its children and balance.
    std::swap(found->entry, predecessor->entry);
    // The size must travel with its entry, because avlDelete uses it to decide whether the removed
    // entry is freed.
    std::swap(found->ownedSize, predecessor->ownedSize);
    if (shrank) shrank = leftShrank(node);
    return predecessor;
}

int walk(AvlNode* node, std::int32_t depth, bool positions, AvlVisit function, void* user, std::int32_t& count)
{
    if (node == nullptr) return 0;
    // A non-zero result from a deeper call ends the walk at once and is passed up unchanged.
    if (int r = walk(node->left, depth + 1, positions, function, user, count)) return r;
    // The record lives only during the call, so the visit function must not keep its address.
    AvlPosition position{node, ++count, depth};
    if (int r = function(node->entry, user, positions ? &position : nullptr)) return r;
    return walk(node->right, depth + 1, positions, function, user, count);
}

int visitEqual(const AvlTree* tree, AvlNode* node, const void* key, AvlVisit function, void* user)
{
    if (node == nullptr) return 0;
    int c = tree->compare(key, node->entry);
    // Rotations can put equal entries on both sides of an equal node, so a match searches left,
    // visits itself, then searches right. An unequal node needs only one side.
    if (c <= 0) {
        if (int r = visitEqual(tree, node->left, key, function, user)) return r;
    }
    if (c == 0) {
        if (int r = function(node->entry, user, nullptr)) return r;
    }
    if (c >= 0) return visitEqual(tree, node->right, key, function, user);
    return 0;
}

void freeNodes(AvlNode* node, void (*function)(void* entry, void* user), void* user)
{
    if (node == nullptr) return;
    freeNodes(node->left, function, user);
    // The function runs before the entry is freed, so it can still read a copy, or release an
    // entry that belongs to the caller.
    if (function != nullptr) function(node->entry, user);
    // Saved first, because the node is gone when the right subtree's turn comes.
    AvlNode* right = node->right;
    if (node->ownedSize > 0) std::free(node->entry);
    delete node;
    freeNodes(right, function, user);
}

}  // namespace

void avlInit(AvlTree* tree, unsigned type, AvlCompare callerCompare)
{
    // Nodes still linked here are not freed, so a tree in use needs avlFreeAll before it is
    // initialized again.
    tree->root = nullptr;
    tree->duplicates = (type & AVL_DUPLICATES) != 0;
    // The low byte selects the comparison and the duplicates bit lies above it: 0x105 is signed
    // 32-bit keys with duplicates allowed.
    switch (type & 0xFF) {
        case AVL_TEXT:
            tree->compare = compareTexts;
            break;
        case AVL_TEXT_NO_CASE:
            tree->compare = compareTextsNoCase;
            break;
        case AVL_TEXT_POINTER:
            tree->compare = compareTextPointers;
            break;
        case AVL_TEXT_POINTER_NO_CASE:
            tree->compare = compareTextPointersNoCase;
            break;
        case AVL_INT32:
            tree->compare = compareLeading<std::int32_t>;
            break;
        case AVL_UINT32:
            tree->compare = compareLeading<std::uint32_t>;
            break;
        case AVL_CALLER:
            tree->compare = callerCompare;
            break;
        default:
            tree->compare = nullptr;
            break;
    }
}

int avlInsertGet(void** stored, AvlTree* tree, void* entry, std::size_t size)
{
    if (tree == nullptr || entry == nullptr || tree->compare == nullptr) return TOOLS_FAILURE;
    auto* node = new (std::nothrow) AvlNode{nullptr, nullptr, AVL_BALANCED, entry, 0};
    if (node == nullptr) return -1;
    if (size > 0) {
        void* copy = std::malloc(size);
        if (copy == nullptr) {
            delete node;
            return -1;
        }
        // The copy is flat: size must cover the whole key, including a text's terminating zero,
        // and a text pointer in the entry still refers to the caller's text, which must outlive
        // it.
        std::memcpy(copy, entry, size);
        node->entry = copy;
        node->ownedSize = size;
    }
    // insertNode sets this only where it links the node, so it has to start as false.
    bool grew = false;
    int result = insertNode(tree, tree->root, node, grew);
    if (result != 0) {
        // A refused entry was never linked. The node and the tree's copy are released here, while
        // the caller's own entry is left alone.
        if (node->ownedSize > 0) std::free(node->entry);
        delete node;
        return result;
    }
    if (stored != nullptr) *stored = node->entry;
    return 0;
}

int avlInsert(AvlTree* tree, void* entry, std::size_t size)
{
    return avlInsertGet(nullptr, tree, entry, size);
}

void* avlFind(const AvlTree* tree, const void* key)
{
    if (tree == nullptr || tree->compare == nullptr) return nullptr;
    // With duplicates this yields the matching entry nearest the root, which need not be the first
    // in order.
    for (AvlNode* node = tree->root; node != nullptr;) {
        int c = tree->compare(key, node->entry);
        if (c == 0) return node->entry;
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

void* avlFirst(const AvlTree* tree)
{
    AvlNode* node = tree->root;
    if (node == nullptr) return nullptr;
    while (node->left != nullptr) node = node->left;
    return node->entry;
}

void* avlLast(const AvlTree* tree)
{
    AvlNode* node = tree->root;
    if (node == nullptr) return nullptr;
    while (node->right != nullptr) node = node->right;
    return node->entry;
}

void* avlDelete(AvlTree* tree, const void* key)
{
    if (tree == nullptr || tree->compare == nullptr) return nullptr;
    bool shrank = false;
    // The key is compared only during this call, before anything is freed, so it may be the stored
    // entry itself.
    AvlNode* removed = removeNode(tree, tree->root, key, shrank);
    if (removed == nullptr) return nullptr;
    void* entry = removed->entry;
    if (removed->ownedSize > 0) {
        std::free(entry);
        // A freed copy must not be handed out, so the caller gets null here just as when nothing
        // was found.
        entry = nullptr;
    }
    delete removed;
    return entry;
}

int avlWalk(const AvlTree* tree, unsigned flags, AvlVisit function, void* user)
{
    std::int32_t count = 0;
    // Numbering starts at 1 for both the count and the root's depth. The recursion holds node
    // pointers, so the visit function must not insert or delete.
    return walk(tree->root, 1, (flags & 1) != 0, function, user, count);
}

int avlForEachEqual(const AvlTree* tree, const void* key, AvlVisit function, void* user)
{
    if (tree == nullptr || tree->compare == nullptr) return 0;
    AvlNode* node = tree->root;
    while (node != nullptr) {
        int c = tree->compare(key, node->entry);
        // The topmost equal node has the other equal entries below it, so visiting its subtree is
        // enough.
        if (c == 0) return visitEqual(tree, node, key, function, user);
        node = c < 0 ? node->left : node->right;
    }
    return 0;
}

void avlFreeAll(AvlTree* tree, void (*function)(void* entry, void* user), void* user)
{
    freeNodes(tree->root, function, user);
    // The compare function and the duplicates setting remain, so the tree can be filled again
    // without avlInit.
    tree->root = nullptr;
}

}  // namespace tools
