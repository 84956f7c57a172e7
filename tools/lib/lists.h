// Doubly linked list with a head record. A caller's node type begins with
// (derives from) ListNode.
#pragma once

namespace tools {

struct ListNode {
    ListNode* next = nullptr;
    ListNode* previous = nullptr;
};

struct ListHead {
    ListNode* first = nullptr;
    ListNode* last = nullptr;
};

void listPrepend(ListHead* head, ListNode* node);
void listAppend(ListHead* head, ListNode* node);
// Takes the node out and clears its links.
void listUnlink(ListHead* head, ListNode* node);
// The node after the given one, or the first node when none is given.
ListNode* listNext(const ListHead* head, const ListNode* node);

}  // namespace tools
