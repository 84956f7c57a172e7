/*
 * Links caller-owned nodes into a list and out of it, keeping both ends of the head record
 * current; nothing is allocated or freed.
 */
#include "tools/lib/lists.h"

namespace tools {

void listPrepend(ListHead* head, ListNode* node)
{
    node->previous = nullptr;
    node->next = head->first;
    if (head->first != nullptr)
        head->first->previous = node;
    else
        head->last = node;
    head->first = node;
}

void listAppend(ListHead* head, ListNode* node)
{
    node->next = nullptr;
    node->previous = head->last;
    if (head->last != nullptr)
        head->last->next = node;
    else
        head->first = node;
    head->last = node;
}

// A lone node and an unlinked one both have null links; only the comparison with the head's first
// tells them apart.
void listUnlink(ListHead* head, ListNode* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else if (head->first == node)
        head->first = node->next;
    else
        return;  // not in the list
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        head->last = node->previous;
    // Cleared links make a second unlink of the same node return early.
    node->next = nullptr;
    node->previous = nullptr;
}

ListNode* listNext(const ListHead* head, const ListNode* node)
{
    return node == nullptr ? head->first : node->next;
}

}  // namespace tools
