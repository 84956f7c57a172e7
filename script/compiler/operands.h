// Expression operands: how the code generator reads an Operand, brings its
// value into a temporary register, converts it between value types (at
// compile time for constants, by instructions otherwise), demands a type,
// and pushes it as an array subscript.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// Where an operand's value is, tested in this order.
enum class Storage {
    Constant,         // the value itself
    Register,         // a temporary register
    Element,          // an array element: the array and the element offset in two registers
    RegisterAddress,  // a register holding the value's operand address
    Indirect,         // a frame slot holding the value's operand address, and a member offset
    Module,           // a module variable at its operand address
    Local,            // a frame offset
};

Storage storageOf(std::uint16_t typeWord);
inline Storage storageOf(const Operand& o)
{
    return storageOf(o.typeWord);
}

// The words of an operand's value area by storage class.
inline std::uint16_t operandRegister(const Operand& o)
{
    return o.value.words[0];
}
inline std::uint16_t elementOffsetRegister(const Operand& o)
{
    return o.value.words[1];
}
inline std::int16_t frameOffset(const Operand& o)
{
    return static_cast<std::int16_t>(o.value.words[0]);
}
inline std::uint16_t memberOffset(const Operand& o)
{
    return o.value.words[1];
}
inline std::uint16_t operandAddress(const Operand& o)
{
    return o.value.words[0];
}
// An address in a register may come with a second register holding an
// offset still to be added to it; 0 when there is none.
inline std::uint16_t addressOffsetRegister(const Operand& o)
{
    return o.value.words[1];
}
inline std::uint16_t fixedArrayBounds(const Operand& o)
{
    return o.value.words[2];
}
// A local's frame offset with its member offset.
inline std::int16_t localOffset(const Operand& o)
{
    return static_cast<std::int16_t>(o.value.words[0] + o.value.words[1]);
}

// Operands as the code generator makes them.
Operand registerValue(std::uint16_t type, std::uint16_t reg, std::uint16_t typeId = 0);
Operand integerConstant(std::int16_t value);
Operand longConstant(std::int32_t value);
Operand singleConstant(float value);
Operand doubleConstant(double value);
Operand stringConstant(std::uint16_t constantId);
Operand localVariable(std::uint16_t typeWord, std::int16_t offset, std::uint16_t typeId = 0);
Operand moduleVariable(std::uint16_t typeWord, std::uint16_t address, std::uint16_t typeId = 0);
Operand indirectVariable(std::uint16_t typeWord, std::int16_t slot, std::uint16_t member = 0, std::uint16_t typeId = 0);
Operand arrayElement(std::uint16_t type, std::uint16_t arrayRegister, std::uint16_t offsetRegister,
                     std::uint16_t typeId = 0);
Operand addressInRegister(std::uint16_t type, std::uint16_t reg, std::uint16_t typeId = 0);

// Brings the operand's value into a register: the register (its own when it
// is one), the operand's other registers freed.
std::uint16_t loadOperand(CompilerContext& context, const Operand& operand);

// Converts a constant in place: 0, or 1 when it cannot take the type (the
// constant is then unchanged).
int convertConstant(Operand& constant, std::uint16_t type);
// Converts any operand: a constant at compile time, anything else by
// instructions on its loaded register, after which the operand is that
// register. 1 when the conversion does not exist (nothing emitted).
int emitConversion(CompilerContext& context, Operand& operand, std::uint16_t type);
// The operand as the type: 0, or 1 after message 13 or 14.
int requireType(CompilerContext& context, std::uint16_t type, Operand& operand);
// Pushes one array subscript as an Integer: 0, or 1 after message 12.
int compileArrayIndex(CompilerContext& context, Operand& operand);

// Instruction forms shared by the expression code.
void emitLoadLocalInt(CompilerContext& context, std::uint16_t reg, std::int16_t offset, std::uint16_t member);
void emitLoadIntImmediate(CompilerContext& context, std::uint16_t reg, std::int16_t value);
void emitStoreParamInt(CompilerContext& context, std::int16_t paramOffset, std::int16_t value);
// Clears a function's result slot in the argument area and pushes its address.
void emitResultSlot(CompilerContext& context, std::int16_t paramOffset, std::uint16_t resultType);
// Pushes a register (and frees it).
void emitPushRegister(CompilerContext& context, std::uint16_t reg);
void emitRawWords(CompilerContext& context, const std::uint16_t* words, std::size_t count);

}  // namespace compiler
