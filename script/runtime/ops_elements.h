// The array element operations: the offset of an element for the indices on
// the stack, and the loads and stores of element values. They run in every
// pass of a loop over an array, so they are inline in the interpreter.
#pragma once

#include <cstdint>
#include <cstring>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/runtime/array_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/runtime/vm_state.h"

namespace runtime {

// Element offset of array `handle` for the `indices` indices on the stack,
// into r1; the indices are popped. Only the header is read: the access
// that uses the offset checks the elements' place and extent.
[[gnu::always_inline]] inline void elementOffset(VmState& st, std::uint16_t r1, std::uint16_t handle, unsigned indices)
{
    std::size_t blockBytes = 0;
    const unsigned char* h = viewArrayHeader(&st, handle, blockBytes);
    if (arrayDimensions(h) != indices) vmRaiseError(&st, ERR_SUBSCRIPT);
    std::uint32_t offset = 0;
    if (indices == 1) {
        // The usual case, without the running factor of the loop below.
        auto index = static_cast<std::int16_t>(vmStackWord(&st, 0));
        std::int16_t lower = arrayLower(h, 0);
        if (index < lower || index > arrayUpper(h, 0)) vmRaiseError(&st, ERR_SUBSCRIPT);
        offset = static_cast<std::uint32_t>(index - lower) * arrayElementSize(h);
    } else {
        std::uint16_t factor = arrayElementSize(h);
        for (unsigned d = 0; d < indices; ++d) {
            auto index = static_cast<std::int16_t>(vmStackWord(&st, static_cast<int>(d)));
            std::int16_t upper = arrayUpper(h, d);
            std::int16_t lower = arrayLower(h, d);
            if (index < lower || index > upper) vmRaiseError(&st, ERR_SUBSCRIPT);
            offset += static_cast<std::uint32_t>(index - lower) * factor;
            factor = static_cast<std::uint16_t>(factor * (upper - lower + 1));
        }
    }
    if (offset > 0x10000) {
        setReg16(st, r1, 0);
        vmRaiseError(&st, ERR_SUBSCRIPT);
    }
    setReg16(st, r1, static_cast<std::uint16_t>(offset));
    setStackTop(st, stackTop(st) + 2 * indices);
}

// r1 = element offset in the array that r2 holds.
[[gnu::always_inline]] inline void opElementOffset(VmState& st, const unsigned char* w)
{
    elementOffset(st, platform::get16(w), reg16(st, platform::get16(w + 2)), platform::get16(w + 4));
}

// r1 = element offset in the array that local l holds, r1 + 16 = the array.
[[gnu::always_inline]] inline void opElementOffsetLocal(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = platform::get16(w);
    std::uint16_t handle = platform::get16(localAddress(&st, static_cast<std::int16_t>(platform::get16(w + 2))));
    elementOffset(st, r1, handle, platform::get16(w + 4));
    setReg16(st, static_cast<std::uint16_t>(r1 + 16), handle);
}

// An element's bytes between a register and the array. The usual widths
// (Long and Integer first) are copied with a constant width, which spares a
// library call per access.
[[gnu::always_inline]] inline void copyElement(unsigned char* to, const unsigned char* from, std::uint16_t bytes)
{
    if (bytes == 4)
        std::memcpy(to, from, 4);
    else if (bytes == 2)
        std::memcpy(to, from, 2);
    else if (bytes == 8)
        std::memcpy(to, from, 8);
    else
        std::memcpy(to, from, bytes);
}

// r1 = `bytes` bytes at offset r3 of the array that r2 holds.
[[gnu::always_inline]] inline void opLoadElement(VmState& st, const unsigned char* w)
{
    std::uint16_t bytes = platform::get16(w + 6);
    ArrayView array = viewArray(&st, reg16(st, platform::get16(w + 2)));
    copyElement(reg(st, platform::get16(w)), viewElement(&st, array, reg16(st, platform::get16(w + 4)), bytes), bytes);
}

// `bytes` bytes at offset r2 of the array that r1 holds = r3.
[[gnu::always_inline]] inline void opStoreElement(VmState& st, const unsigned char* w)
{
    std::uint16_t bytes = platform::get16(w + 6);
    ArrayView array = viewArray(&st, reg16(st, platform::get16(w)));
    copyElement(viewElement(&st, array, reg16(st, platform::get16(w + 2)), bytes), reg(st, platform::get16(w + 4)),
                bytes);
}

}  // namespace runtime
