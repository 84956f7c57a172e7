// Decoding of the addresses that operands name: frame offsets into the
// run's stack, private module data, and public data through the module's
// offset table. Every decoded offset is checked against the extent of its
// area (a module may come from a file); the areas carry AREA_SLACK bytes past
// their end, so a checked offset may be accessed with any width up to 16.
//
// The interpreter's loop is too large for the compiler's own inlining
// limits, so what it runs per instruction is marked always_inline.
#pragma once

#include <cstdint>
#include <cstring>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_state.h"

namespace runtime {

[[noreturn]] void vmRaiseBadOperand(VmState* st);

[[gnu::always_inline]] inline unsigned char* sharedAddress(VmState* st, std::uint32_t index)
{
    if (index + 2 > st->sharedTableSize) vmRaiseBadOperand(st);
    return st->sharedDataBase + platform::get16(st->sharedOffsetTable + index);
}

[[gnu::always_inline]] inline unsigned char* vmOperandAddress(VmState* st, std::uint16_t v)
{
    switch (v & pcode::AREA_MASK) {
        case pcode::FRAME_AREA:
            if (v >= st->stackSize) vmRaiseBadOperand(st);
            return st->stackBase + v;
        case pcode::PRIVATE_AREA: {
            std::uint32_t off = v & 0x3FFF;
            if (off >= st->moduleDataSize) vmRaiseBadOperand(st);
            return st->moduleData + off;
        }
        default:
            return sharedAddress(st, v & 0x3FFF);
    }
}

// The same entry for callers outside the interpreter.
inline unsigned char* vmDataAddress(VmState* st, std::uint16_t v)
{
    return vmOperandAddress(st, v);
}

// An operand naming `bytes` bytes (a user-type value, a fixed array's
// elements); the whole range must lie inside its area.
unsigned char* vmOperandSpan(VmState* st, std::uint16_t v, std::uint32_t bytes);

// Argument slot words: frame below 0x4000, public data below 0x8000, private
// module data from 0x8000 (the low 15 bits).
[[gnu::always_inline]] inline unsigned char* vmSlotAddress(VmState* st, std::uint16_t v)
{
    if (v < 0x4000) {
        if (v >= st->stackSize) vmRaiseBadOperand(st);
        return st->stackBase + v;
    }
    if (v < 0x8000) return sharedAddress(st, v & 0x3FFF);
    std::uint32_t off = v & 0x7FFF;
    if (off >= st->moduleDataSize) vmRaiseBadOperand(st);
    return st->moduleData + off;
}

// A slot word naming `bytes` bytes (a user-type argument); the whole range
// must lie inside its area. Frame and public slot words read as operands.
inline unsigned char* vmSlotSpan(VmState* st, std::uint16_t v, std::uint32_t bytes)
{
    if (v < 0x8000) return vmOperandSpan(st, v, bytes);
    std::uint32_t off = v & 0x7FFF;
    if (off + bytes > st->moduleDataSize) vmRaiseBadOperand(st);
    return st->moduleData + off;
}

// Outside a run: a module's own data; frame operands give null.
unsigned char* moduleOperandAddress(ScriptModule* module, std::uint16_t v);

// Frame data relative to the running procedure's locals and params bases.
[[gnu::always_inline]] inline std::uint32_t frameOffset(VmState* st, std::int32_t base, std::int16_t displacement)
{
    std::uint32_t off = static_cast<std::uint32_t>(base + displacement);
    if (off >= st->stackSize) vmRaiseBadOperand(st);
    return off;
}
[[gnu::always_inline]] inline unsigned char* localAddress(VmState* st, std::int16_t l)
{
    return st->stackBase + frameOffset(st, localsOffset(*st), l);
}
[[gnu::always_inline]] inline unsigned char* paramAddress(VmState* st, std::int16_t p)
{
    return st->stackBase + frameOffset(st, paramsOffset(*st), p);
}

// The stack grows down in 16-bit words.
[[gnu::always_inline]] inline void vmPush(VmState* st, std::uint16_t v)
{
    std::uint32_t top = stackTop(*st);
    if (top < 2) vmRaiseError(st, ERR_STACK_SPACE);
    top -= 2;
    setStackTop(*st, top);
    platform::put16(st->stackBase + top, v);
}

// Frames and argument areas are mostly a few words, cleared in place rather
// than through a library call.
[[gnu::always_inline]] inline void clearStackBytes(unsigned char* p, std::size_t n)
{
    if (n > 64) {
        std::memset(p, 0, n);
        return;
    }
    constexpr std::uint64_t zero = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) std::memcpy(p + i, &zero, 8);
        if (n % 8) std::memcpy(p + n - 8, &zero, 8);  // the rest, overlapping
        return;
    }
    if (n & 4) {
        std::memcpy(p, &zero, 4);
        p += 4;
    }
    if (n & 2) {
        std::memcpy(p, &zero, 2);
        p += 2;
    }
    if (n & 1) *p = 0;
}

// Takes `bytes` zeroed bytes from the stack.
[[gnu::always_inline]] inline void allocStack(VmState& st, std::uint16_t bytes)
{
    std::uint32_t top = stackTop(st);
    if (top < bytes) vmRaiseError(&st, ERR_STACK_SPACE);
    top -= bytes;
    setStackTop(st, top);
    clearStackBytes(st.stackBase + top, bytes);
}

[[gnu::always_inline]] inline std::uint16_t vmPop(VmState* st)
{
    std::uint32_t top = stackTop(*st);
    if (top + 2 > st->stackSize) vmRaiseBadOperand(st);
    setStackTop(*st, top + 2);
    return platform::get16(st->stackBase + top);
}

// The word `index` positions above the stack top (index -1 is the word
// just below it).
[[gnu::always_inline]] inline std::uint16_t vmStackWord(VmState* st, int index)
{
    std::int64_t at = static_cast<std::int64_t>(stackTop(*st)) + 2 * index;
    if (at < 0 || at + 2 > st->stackSize) vmRaiseBadOperand(st);
    return platform::get16(st->stackBase + at);
}

}  // namespace runtime
