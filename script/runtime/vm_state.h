// Accessors of the execution state's fixed prefix and of the run's stack.
// Register operands are byte offsets into the prefix; values are kept
// little-endian from a register's first byte.
//
// The interpreter's loop is too large for the compiler's own inlining
// limits, so what it runs per instruction is marked always_inline.
#pragma once

#include <cstdint>
#include <cstring>

#include "include/quilrun.h"
#include "platform/byte_codec.h"

namespace runtime {

// Blocks whose offsets scripts compute (stacks, module variable areas) get
// this many bytes past their end, so that a checked offset below the end
// may be accessed with any scalar or 16-byte width.
constexpr std::size_t AREA_SLACK = 16;

[[gnu::always_inline]] inline std::uint32_t stackTop(const VmState& st)
{
    return platform::get32(st.registers + QL_VM_STACK_TOP);
}
[[gnu::always_inline]] inline void setStackTop(VmState& st, std::uint32_t top)
{
    platform::put32(st.registers + QL_VM_STACK_TOP, top);
}
[[gnu::always_inline]] inline std::int16_t localsOffset(const VmState& st)
{
    return static_cast<std::int16_t>(platform::get16(st.registers + QL_VM_LOCALS_OFFSET));
}
[[gnu::always_inline]] inline void setLocalsOffset(VmState& st, std::uint16_t v)
{
    platform::put16(st.registers + QL_VM_LOCALS_OFFSET, v);
}
[[gnu::always_inline]] inline std::int16_t paramsOffset(const VmState& st)
{
    return static_cast<std::int16_t>(platform::get16(st.registers + QL_VM_PARAMS_OFFSET));
}
[[gnu::always_inline]] inline void setParamsOffset(VmState& st, std::uint16_t v)
{
    platform::put16(st.registers + QL_VM_PARAMS_OFFSET, v);
}

[[gnu::always_inline]] inline unsigned char* reg(VmState& st, std::uint16_t r)
{
    return st.registers + r;
}
[[gnu::always_inline]] inline std::uint16_t reg16(const VmState& st, std::uint16_t r)
{
    return platform::get16(st.registers + r);
}
[[gnu::always_inline]] inline std::int16_t regInt(const VmState& st, std::uint16_t r)
{
    return static_cast<std::int16_t>(reg16(st, r));
}
[[gnu::always_inline]] inline std::int32_t regLong(const VmState& st, std::uint16_t r)
{
    return static_cast<std::int32_t>(platform::get32(st.registers + r));
}
[[gnu::always_inline]] inline void setReg16(VmState& st, std::uint16_t r, std::uint16_t v)
{
    platform::put16(st.registers + r, v);
}
[[gnu::always_inline]] inline void setRegLong(VmState& st, std::uint16_t r, std::int32_t v)
{
    platform::put32(st.registers + r, static_cast<std::uint32_t>(v));
}
[[gnu::always_inline]] inline float regSingle(const VmState& st, std::uint16_t r)
{
    return platform::getFloat(st.registers + r);
}
[[gnu::always_inline]] inline void setRegSingle(VmState& st, std::uint16_t r, float v)
{
    platform::putFloat(st.registers + r, v);
}
[[gnu::always_inline]] inline double regDouble(const VmState& st, std::uint16_t r)
{
    return platform::getDouble(st.registers + r);
}
[[gnu::always_inline]] inline void setRegDouble(VmState& st, std::uint16_t r, double v)
{
    platform::putDouble(st.registers + r, v);
}

}  // namespace runtime
