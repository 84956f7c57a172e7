// The instruction word: the operation number in bits 3 to 13, the number of
// operand words that follow (0 to 7) in bits 0 to 2. The runtime marks user
// breakpoints with bit 15 and temporary (step) breakpoints with bit 14; the
// compiler always writes both as 0.
#pragma once

#include <cstdint>

#include "script/pcode/operations.h"

namespace pcode {

constexpr std::uint16_t BREAKPOINT_MARK = 0x8000;
constexpr std::uint16_t STEP_MARK = 0x4000;
constexpr std::uint16_t MARK_BITS = BREAKPOINT_MARK | STEP_MARK;
constexpr int MAX_OPERAND_WORDS = 7;

constexpr std::uint16_t instructionWord(unsigned operation, unsigned operandWords)
{
    return static_cast<std::uint16_t>((operation << 3) | (operandWords & 7));
}

// The instruction word of an operation with its table operand count.
constexpr std::uint16_t instructionWord(Operation op)
{
    return instructionWord(op, OPERATIONS[op].words);
}

constexpr unsigned wordOperation(std::uint16_t word)
{
    return (word >> 3) & 0x7FF;
}
constexpr unsigned wordOperandCount(std::uint16_t word)
{
    return word & 7;
}
// Bytes from this instruction to the next.
constexpr unsigned instructionLength(std::uint16_t word)
{
    return 2 + 2 * (word & 7);
}

// The word that ends every procedure.
constexpr std::uint16_t RETURN_WORD = instructionWord(OP_RETURN, 0);
static_assert(RETURN_WORD == 280);

// Register operands: register r is written as r * 16. The two values past the
// register file address the locals and params offsets of the running frame.
constexpr int REGISTER_COUNT = 10;
constexpr int REGISTER_SIZE = 16;
constexpr std::uint16_t registerOperand(int r)
{
    return static_cast<std::uint16_t>(r * REGISTER_SIZE);
}
constexpr std::uint16_t LOCALS_OFFSET_OPERAND = 164;
constexpr std::uint16_t PARAMS_OFFSET_OPERAND = 166;

constexpr bool isRegisterOperand(std::uint16_t v)
{
    return (v % REGISTER_SIZE == 0 && v < REGISTER_COUNT * REGISTER_SIZE) || v == LOCALS_OFFSET_OPERAND ||
           v == PARAMS_OFFSET_OPERAND;
}

}  // namespace pcode
