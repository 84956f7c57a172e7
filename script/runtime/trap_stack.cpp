/*
 * Allocates, resizes and scans the trap stack. The inline push and pop call in here only when the
 * array must change size, in steps of TRAP_STEP bytes. Offsets and capacity are in bytes, so each
 * is halved to index the 16-bit words. Resizing may move the array, so pointers to it must be read
 * again from the state.
 */
#include "script/runtime/trap_stack.h"

#include <cstdlib>

namespace runtime {

bool trapStackCreate(VmState* st)
{
    auto* stack = static_cast<std::uint16_t*>(std::calloc(TRAP_STEP / 2, sizeof(std::uint16_t)));
    if (!stack) return false;
    stack[0] = TRAP_BASE;
    stack[1] = TRAP_STEP;
    st->trapStack = stack;
    return true;
}

void trapStackDestroy(VmState* st)
{
    std::free(st->trapStack);
    st->trapStack = nullptr;
}

bool trapPushGrowing(VmState* st)
{
    std::uint16_t* stack = st->trapStack;
    std::uint32_t top = stack[0] + 2u;
    std::uint32_t capacity = stack[1] + TRAP_STEP;
    // The capacity must fit in word 1: 65024 is the largest multiple of 512 that does, and the
    // step to 65536 is refused.
    if (capacity > 0xFFFF) return false;
    auto* grown = static_cast<std::uint16_t*>(std::realloc(stack, capacity));
    if (!grown) return false;
    stack = grown;
    stack[1] = static_cast<std::uint16_t>(capacity);
    st->trapStack = stack;
    stack[0] = static_cast<std::uint16_t>(top);
    // realloc leaves the added bytes unset, so the new entry is cleared here.
    stack[top / 2] = 0;
    return true;
}

void trapShrink(VmState* st)
{
    std::uint16_t* stack = st->trapStack;
    // trapPop calls this only when the top entry still fits in the smaller array. At capacity 1024
    // that is from top 508 down, which leaves room for one push before it must grow again.
    std::uint16_t capacity = static_cast<std::uint16_t>(stack[1] - TRAP_STEP);
    // A failed shrink keeps the larger array.
    if (auto* shrunk = static_cast<std::uint16_t*>(std::realloc(stack, capacity))) {
        shrunk[1] = capacity;
        st->trapStack = shrunk;
    }
}

bool trapAnyActive(const VmState* st)
{
    for (unsigned at = st->trapStack[0]; at > TRAP_BASE; at -= 2)
        if (st->trapStack[at / 2] != 0) return true;
    return false;
}

void trapClearAll(VmState* st)
{
    for (unsigned at = st->trapStack[0]; at > TRAP_BASE; at -= 2) st->trapStack[at / 2] = 0;
}

}  // namespace runtime
