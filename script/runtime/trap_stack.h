// The error-trap stack of a run: one u16 entry per active procedure (0 no
// trap, 2 on error resume next, else the code offset of a handler with bit 0
// set while the handler runs), above a base entry that belongs to no
// procedure. Word 0 is the byte offset of the top entry, word 1 the
// capacity in bytes.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

constexpr std::uint16_t TRAP_STEP = 512;
constexpr std::uint16_t TRAP_BASE = 4;
constexpr std::uint16_t TRAP_RESUME_NEXT = 2;
constexpr std::uint16_t TRAP_HANDLER_RUNNING = 1;

bool trapStackCreate(VmState* st);
void trapStackDestroy(VmState* st);
// Pushes a 0 entry; false when the stack cannot grow (nothing changes).
// Every procedure call pushes and pops: the common case is inline, growing
// and shrinking the array are not.
bool trapPushGrowing(VmState* st);
void trapShrink(VmState* st);

inline bool trapPush(VmState* st)
{
    std::uint16_t* stack = st->trapStack;
    std::uint32_t top = stack[0] + 2u;
    if (top + 2 > stack[1]) return trapPushGrowing(st);
    stack[0] = static_cast<std::uint16_t>(top);
    stack[top / 2] = 0;
    return true;
}

inline void trapPop(VmState* st)
{
    std::uint16_t* stack = st->trapStack;
    if (stack[0] <= TRAP_BASE) return;
    stack[0] = static_cast<std::uint16_t>(stack[0] - 2);
    if (stack[1] - TRAP_STEP > stack[0] + 2) trapShrink(st);
}
[[gnu::always_inline]] inline std::uint16_t trapGetTop(const VmState* st)
{
    return st->trapStack[st->trapStack[0] / 2];
}
[[gnu::always_inline]] inline void trapSetTop(VmState* st, std::uint16_t v)
{
    st->trapStack[st->trapStack[0] / 2] = v;
}
// Whether any procedure's entry (the base entry excluded) is not 0.
bool trapAnyActive(const VmState* st);
void trapClearAll(VmState* st);

}  // namespace runtime
