// The ten temporary registers that expression code uses. An instruction
// names register r by the operand word r * 16.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;

inline constexpr int TEMP_REGISTERS = 10;

struct TempRegisters {
    std::uint16_t mask = 0;  // bit r set while register r is in use
};

// The operand word of the lowest free register; message 5 and abandon when
// all ten are in use.
std::uint16_t allocTemp(CompilerContext& context);
// The lower of the lowest two adjacent free registers.
std::uint16_t allocTempPair(CompilerContext& context);
void freeTemp(CompilerContext& context, std::uint16_t reg);
std::uint16_t tempMask(const CompilerContext& context);
void setTempMask(CompilerContext& context, std::uint16_t mask);
// Takes the lowest register out of a mask: its operand word, 0 when empty.
std::uint16_t takeLowestTemp(std::uint16_t& mask);

}  // namespace compiler
