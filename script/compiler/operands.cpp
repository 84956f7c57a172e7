/*
 * Builds the operand records for values in each kind of storage and emits the code that brings
 * them into registers, converts them and pushes them. The storage flags set by the builders are
 * read back by storageOf, and loadOperand uses that answer to choose the load. Conversions of
 * constants are done at compile time, while other values are loaded first and converted in their
 * register. Registers come from the temp allocator, and loading or pushing a value gives back
 * those it used up. The conversion helpers only return 1 on failure; requireType and
 * compileArrayIndex turn that into a message.
 */
#include "script/compiler/operands.h"

#include <cassert>
#include <cstring>

#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/variables.h"
#include "script/pcode/instruction.h"
#include "script/support/checked_arith.h"
#include "script/support/number_text.h"

namespace compiler {

using namespace pcode;
using support::MATH_OK;
using support::MathStatus;

namespace {

// The 32-bit load takes an integer immediate, so a Single travels as its bit pattern: 1.0 becomes
// 0x3F800000, not 1.
std::int32_t bitsOf(float value)
{
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the two words mean depends on the storage flags: word 0 is a register, address or frame
// offset, and word 1 is an offset register or member offset where the storage needs one.
Operand withWords(std::uint16_t typeWord, std::uint16_t w0, std::uint16_t w1 = 0, std::uint16_t typeId = 0)
{
    Operand o;
    o.typeWord = typeWord;
    o.typeId = typeId;
    o.value.words[0] = w0;
    o.value.words[1] = w1;
    return o;
}

bool isNumeric(std::uint16_t type)
{
    return type == VT_INTEGER || type == VT_LONG || type == VT_SINGLE || type == VT_DOUBLE;
}

// The conversion instructions from one numeric type to another, on one
// register.
void emitNumericConversion(CompilerContext& context, std::uint16_t reg, std::uint16_t from, std::uint16_t to)
{
    // The value stays in the same register throughout. Pairs without a direct operation go through
    // Long, and equal types emit nothing.
    switch (from) {
        case VT_INTEGER:
            if (to == VT_LONG) emitOp(context, OP_CVT_I_L, reg);
            if (to == VT_SINGLE) emitOp(context, OP_CVT_I_S, reg);
            if (to == VT_DOUBLE) {
                emitOp(context, OP_CVT_I_L, reg);
                emitOp(context, OP_CVT_L_D, reg);
            }
            break;
        case VT_LONG:
            if (to == VT_INTEGER) emitOp(context, OP_CVT_L_I, reg);
            if (to == VT_SINGLE) emitOp(context, OP_CVT_L_S, reg);
            if (to == VT_DOUBLE) emitOp(context, OP_CVT_L_D, reg);
            break;
        case VT_SINGLE:
            // Both targets need the step to Long; an Integer target then gets the narrowing of the
            // next line, so the order of these two lines matters.
            if (to == VT_INTEGER || to == VT_LONG) emitOp(context, OP_CVT_S_L, reg);
            if (to == VT_INTEGER) emitOp(context, OP_CVT_L_I, reg);
            if (to == VT_DOUBLE) emitOp(context, OP_CVT_S_D, reg);
            break;
        case VT_DOUBLE:
            if (to == VT_INTEGER) emitOp(context, OP_CVT_D_I, reg);
            if (to == VT_LONG) emitOp(context, OP_CVT_D_L, reg);
            if (to == VT_SINGLE) emitOp(context, OP_CVT_D_S, reg);
            break;
        default:
            break;
    }
}

}  // namespace

Storage storageOf(std::uint16_t typeWord)
{
    // The order of the tests matters because flags are reused in combination. TW_PRIVATE together
    // with TW_INDIRECT means an address held in a register, so that pair has to be recognised
    // before either flag is tested alone. TW_ELEMENT counts only when TW_MEMORY is absent.
    if (typeWord & TW_CONSTANT) return Storage::Constant;
    if (!(typeWord & TW_MEMORY)) return (typeWord & TW_ELEMENT) ? Storage::Element : Storage::Register;
    if ((typeWord & TW_INDIRECT) && (typeWord & TW_PRIVATE)) return Storage::RegisterAddress;
    if (typeWord & TW_INDIRECT) return Storage::Indirect;
    if (typeWord & (TW_PRIVATE | TW_PUBLIC)) return Storage::Module;
    return Storage::Local;
}

Operand registerValue(std::uint16_t type, std::uint16_t reg, std::uint16_t typeId)
{
    return withWords(type, reg, 0, typeId);
}

Operand integerConstant(std::int16_t value)
{
    Operand o;
    o.typeWord = VT_INTEGER | TW_CONSTANT;
    o.value.integer = value;
    return o;
}

Operand longConstant(std::int32_t value)
{
    Operand o;
    o.typeWord = VT_LONG | TW_CONSTANT;
    o.value.longValue = value;
    return o;
}

Operand singleConstant(float value)
{
    Operand o;
    o.typeWord = VT_SINGLE | TW_CONSTANT;
    o.value.single = value;
    return o;
}

Operand doubleConstant(double value)
{
    Operand o;
    o.typeWord = VT_DOUBLE | TW_CONSTANT;
    o.value.dbl = value;
    return o;
}

Operand stringConstant(std::uint16_t constantId)
{
    Operand o;
    o.typeWord = VT_STRING | TW_CONSTANT;
    o.value.constantId = constantId;
    return o;
}

// The signed offset is kept as its 16-bit pattern, so -6 is stored as 0xFFFA and has to be read
// back as signed.
Operand localVariable(std::uint16_t typeWord, std::int16_t offset, std::uint16_t typeId)
{
    return withWords(static_cast<std::uint16_t>(typeWord | TW_MEMORY), static_cast<std::uint16_t>(offset), 0, typeId);
}

Operand moduleVariable(std::uint16_t typeWord, std::uint16_t address, std::uint16_t typeId)
{
    // The top two bits of the address tell the area. They are left in the stored address as well,
    // so the flag and the address agree.
    std::uint16_t area = (address & 0xC000) == PRIVATE_ADDRESS ? TW_PRIVATE : TW_PUBLIC;
    return withWords(static_cast<std::uint16_t>(typeWord | TW_MEMORY | area), address, 0, typeId);
}

// The frame slot holds an address, not the value; the member offset is added to that address when
// the operand is loaded.
Operand indirectVariable(std::uint16_t typeWord, std::int16_t slot, std::uint16_t member, std::uint16_t typeId)
{
    return withWords(static_cast<std::uint16_t>(typeWord | TW_MEMORY | TW_INDIRECT), static_cast<std::uint16_t>(slot),
                     member, typeId);
}

// The operand holds two registers, and loading it releases both.
Operand arrayElement(std::uint16_t type, std::uint16_t arrayRegister, std::uint16_t offsetRegister,
                     std::uint16_t typeId)
{
    return withWords(static_cast<std::uint16_t>(type | TW_ELEMENT), arrayRegister, offsetRegister, typeId);
}

Operand addressInRegister(std::uint16_t type, std::uint16_t reg, std::uint16_t typeId)
{
    // TW_PRIVATE does not name a module area here; with TW_INDIRECT it marks the register address
    // that storageOf looks for.
    return withWords(static_cast<std::uint16_t>(type | TW_MEMORY | TW_INDIRECT | TW_PRIVATE), reg, 0, typeId);
}

void emitLoadLocalInt(CompilerContext& context, std::uint16_t reg, std::int16_t offset, std::uint16_t member)
{
    // Register 0 has its own form without a register operand. For register 0, offset -4 and member
    // 6 the code is OP_LOADL0_I -4, then OP_ADDI_I 0, 6.
    if (reg != 0)
        emitOp(context, OP_LOADL_I, reg, offset);
    else
        emitOp(context, OP_LOADL0_I, offset);
    if (member != 0) emitOp(context, OP_ADDI_I, reg, member);
}

void emitLoadIntImmediate(CompilerContext& context, std::uint16_t reg, std::int16_t value)
{
    // Register 0 has the shorter forms, and for the values 0 and 1 the operation alone says
    // everything. Other registers always carry the value.
    if (reg != 0)
        emitOp(context, OP_LOADI_I, reg, value);
    else if (value == 0)
        emitOp(context, OP_ZERO0);
    else if (value == 1)
        emitOp(context, OP_ONE0);
    else
        emitOp(context, OP_LOADI0_I, value);
}

void emitStoreParamInt(CompilerContext& context, std::int16_t paramOffset, std::int16_t value)
{
    // Zero has its own operation, which needs no immediate word.
    if (value != 0)
        emitOp(context, OP_STOREPI_I, paramOffset, value);
    else
        emitOp(context, OP_CLEARP_I, paramOffset);
}

// Prepares the place in the argument area where a call leaves its result: the slot is cleared to
// the width of the result type and then its address is pushed. A type not listed gets no clearing,
// but its address is still pushed.
void emitResultSlot(CompilerContext& context, std::int16_t paramOffset, std::uint16_t resultType)
{
    switch (valueTypeOf(resultType)) {
        case VT_INTEGER:
        case VT_STRING:
            emitOp(context, OP_CLEARP_I, paramOffset);
            break;
        case VT_LONG:
        case VT_SINGLE:
        case VT_OBJECT:
            emitOp(context, OP_STOREPI_L, paramOffset, Imm32{0});
            break;
        case VT_DOUBLE:
            emitOp(context, OP_STOREI_FRAME_D, PARAMS_OFFSET_OPERAND, paramOffset, ImmDouble{0.0});
            break;
        case VT_VARIANT:
            // The argument area is not cleared: the whole 16 bytes are, so no
            // stale bytes are read as a value.
            emitOp(context, OP_STOREI_FRAME_D, PARAMS_OFFSET_OPERAND, paramOffset, ImmDouble{0.0});
            // Second half of the Variant: with paramOffset 4 the two stores cover bytes 4 to 11
            // and 12 to 19.
            emitOp(context, OP_STOREI_FRAME_D, PARAMS_OFFSET_OPERAND, static_cast<std::int16_t>(paramOffset + 8),
                   ImmDouble{0.0});
            break;
        default:
            break;
    }
    emitOp(context, OP_PUSH_ADDR_P, paramOffset);
}

void emitPushRegister(CompilerContext& context, std::uint16_t reg)
{
    // A register operand is a multiple of REGISTER_SIZE, so the division gives the register's
    // index; 2 * REGISTER_SIZE selects OP_PUSH_R0 + 2. This depends on the push operations being
    // numbered in register order. Other operands take the general form.
    if (isRegisterOperand(reg) && reg < REGISTER_COUNT * REGISTER_SIZE)
        emitOp(context, static_cast<Operation>(OP_PUSH_R0 + reg / REGISTER_SIZE));
    else
        emitOp(context, OP_PUSH_R, reg);
    // The push consumes the register, so the caller must not use it afterwards unless it allocates
    // it again.
    freeTemp(context, reg);
}

void emitRawWords(CompilerContext& context, const std::uint16_t* words, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) emitWords(context, {words[k]});
}

// Returns the register that holds the value, which the caller then has to free or push. Registers
// inside an element or register-address operand are released here, so such an operand must not be
// loaded a second time.
std::uint16_t loadOperand(CompilerContext& context, const Operand& o)
{
    const std::uint16_t type = valueTypeOf(o.typeWord);
    const std::uint16_t size = valueSize(o.typeWord);
    const Storage storage = storageOf(o);
    // No copy is made: the result is the operand's own register, and a conversion on it changes
    // that value in place.
    if (storage == Storage::Register) return operandRegister(o);
    const std::uint16_t r = allocTemp(context);
    switch (storage) {
        case Storage::Constant:
            if (isArray(o.typeWord)) break;
            switch (type) {
                case VT_INTEGER:
                    emitLoadIntImmediate(context, r, o.value.integer);
                    break;
                case VT_STRING:
                    // What is loaded is the number storeConstantInData returns for the string, not
                    // the constant id.
                    emitLoadIntImmediate(context, r,
                                         static_cast<std::int16_t>(storeConstantInData(context, o.value.constantId)));
                    break;
                case VT_LONG:
                case VT_OBJECT:
                    emitOp(context, OP_LOADI_L, r, Imm32{o.value.longValue});
                    break;
                case VT_SINGLE:
                    emitOp(context, OP_LOADI_L, r, Imm32{bitsOf(o.value.single)});
                    break;
                case VT_DOUBLE:
                    emitOp(context, OP_LOADI_D, r, ImmDouble{o.value.dbl});
                    break;
                default:
                    assert(!"a constant of this type has no value to load");
                    break;
            }
            return r;
        case Storage::Element:
            // The result register was allocated while the array and offset registers were still
            // taken, so it differs from both; they are freed only once the load has been emitted.
            emitOp(context, OP_LOAD_ELEM, r, operandRegister(o), elementOffsetRegister(o), size);
            freeTemp(context, operandRegister(o));
            freeTemp(context, elementOffsetRegister(o));
            return r;
        case Storage::RegisterAddress:
            emitOp(context, OP_LOAD_IND, r, operandRegister(o), size);
            freeTemp(context, operandRegister(o));
            return r;
        case Storage::Indirect: {
            // Two registers are needed: r receives the address with the member offset added, s the
            // value read through it. Only r is freed, since s is the result.
            emitLoadLocalInt(context, r, frameOffset(o), memberOffset(o));
            const std::uint16_t s = allocTemp(context);
            // An array is loaded as one 16-bit word whatever its element type, so this test has to
            // come before the choice by type. An array of Double must not take the 8-byte load.
            if (isArray(o.typeWord))
                emitOp(context, OP_LOADREF_I, s, r);
            else
                switch (type) {
                    case VT_INTEGER:
                    case VT_STRING:
                        emitOp(context, OP_LOADREF_I, s, r);
                        break;
                    case VT_LONG:
                    case VT_SINGLE:
                    case VT_OBJECT:
                        emitOp(context, OP_LOADREF_L, s, r);
                        break;
                    case VT_DOUBLE:
                        // The last operand is a displacement from the base. It is 0 because the
                        // member offset is already in r; the local case below passes the frame
                        // offset there instead.
                        emitOp(context, OP_LOADREF_D, s, r, 0);
                        break;
                    case VT_VARIANT:
                        emitOp(context, OP_LOADREF_V, s, r, 0);
                        break;
                    default:
                        assert(!"a value of this type is not loaded into a register");
                        break;
                }
            freeTemp(context, r);
            return s;
        }
        case Storage::Module:
            // The size operand covers the different types, so no choice by type is needed as it is
            // for locals.
            emitOp(context, OP_LOAD_MEM, r, operandAddress(o), size);
            return r;
        case Storage::Local: {
            const std::int16_t offset = localOffset(o);
            // As in the indirect case, an array takes one word regardless of its element type.
            if (isArray(o.typeWord))
                emitLoadLocalInt(context, r, offset, 0);
            else
                switch (type) {
                    case VT_INTEGER:
                    case VT_STRING:
                        emitLoadLocalInt(context, r, offset, 0);
                        break;
                    case VT_LONG:
                    case VT_SINGLE:
                    case VT_OBJECT:
                        emitOp(context, OP_LOADL_L, r, offset);
                        break;
                    case VT_DOUBLE:
                        emitOp(context, OP_LOADREF_D, r, LOCALS_OFFSET_OPERAND, offset);
                        break;
                    case VT_VARIANT:
                        emitOp(context, OP_LOADREF_V, r, LOCALS_OFFSET_OPERAND, offset);
                        break;
                    default:
                        assert(!"a value of this type is not loaded into a register");
                        break;
                }
            return r;
        }
        case Storage::Register:
            break;
    }
    return r;
}

// Converts at compile time and emits no code. Returns 1 when the pair has no conversion or the
// checked arithmetic reports a failure, and then leaves the constant as it was. Integer 5 to
// Double gives 5.0, with the type word going from VT_INTEGER | TW_CONSTANT to VT_DOUBLE |
// TW_CONSTANT.
int convertConstant(Operand& c, std::uint16_t to)
{
    const std::uint16_t from = valueTypeOf(c.typeWord);
    if (from == to) return 0;
    // The result is built apart from the operand because the members of the union share their
    // bytes, and so that a failure changes nothing.
    Operand::Value v{};
    MathStatus status = MATH_OK;
    switch (from) {
        case VT_INTEGER:
            // Widening an Integer cannot overflow and is exact in all three targets, so no status
            // is needed.
            if (to == VT_LONG)
                v.longValue = c.value.integer;
            else if (to == VT_SINGLE)
                v.single = c.value.integer;
            else if (to == VT_DOUBLE)
                v.dbl = c.value.integer;
            else
                return 1;
            break;
        case VT_LONG:
            if (to == VT_INTEGER)
                status = support::longToInt(c.value.longValue, v.integer);
            else if (to == VT_SINGLE)
                status = support::longToSingle(c.value.longValue, v.single);
            else if (to == VT_DOUBLE)
                v.dbl = c.value.longValue;
            else
                return 1;
            break;
        case VT_SINGLE:
            if (to == VT_INTEGER)
                status = support::singleToInt(c.value.single, v.integer);
            else if (to == VT_LONG)
                status = support::singleToLong(c.value.single, v.longValue);
            else if (to == VT_DOUBLE)
                v.dbl = support::singleToDouble(c.value.single);
            else
                return 1;
            break;
        case VT_DOUBLE:
            if (to == VT_INTEGER)
                status = support::doubleToInt(c.value.dbl, v.integer);
            else if (to == VT_LONG)
                status = support::doubleToLong(c.value.dbl, v.longValue);
            else if (to == VT_SINGLE)
                status = support::doubleToSingle(c.value.dbl, v.single);
            else
                return 1;
            break;
        default:
            return 1;
    }
    if (status != MATH_OK) return 1;
    c.value = v;
    // Only the type bits are replaced; TW_CONSTANT and the other flags stay.
    c.typeWord = static_cast<std::uint16_t>((c.typeWord & ~TYPE_MASK) | to);
    return 0;
}

// On success the operand has the wanted type: a constant stays a constant, a value already of that
// type stays where it is, even in memory, and anything else ends in a register. Returns 1 without
// a message. Array operands are not tested here, so callers have to rule them out first.
int emitConversion(CompilerContext& context, Operand& o, std::uint16_t to)
{
    if (isConstant(o.typeWord)) return convertConstant(o, to);
    const std::uint16_t from = valueTypeOf(o.typeWord);
    if (from == to) return 0;
    // registerValue builds a new type word, so this flag would be lost if it were not carried over
    // by hand.
    const std::uint16_t kept = o.typeWord & TW_BYVAL;
    // Has to come before the numeric test, which a Variant would fail. The target type is not
    // restricted here and goes into the instruction as an operand.
    if (from == VT_VARIANT) {
        // The runtime has no Variant values yet: the operation does nothing
        // and the register keeps the slot's (cleared) bytes.
        std::uint16_t r = loadOperand(context, o);
        emitOp(context, OP_VARIANT_TO, r, to);
        o = registerValue(static_cast<std::uint16_t>(to | kept), r);
        return 0;
    }
    // Tested before the load, so a refused conversion, such as String to Integer, emits no code
    // and takes no register.
    if (!isNumeric(from) || !isNumeric(to)) return 1;
    std::uint16_t r = loadOperand(context, o);
    emitNumericConversion(context, r, from, to);
    o = registerValue(static_cast<std::uint16_t>(to | kept), r);
    return 0;
}

int requireType(CompilerContext& context, std::uint16_t type, Operand& o)
{
    // An operand that already fits is left in its storage and not loaded. An array fails both
    // tests and goes straight to the message, even when its element type matches.
    if (valueTypeOf(o.typeWord) == type && !isArray(o.typeWord)) return 0;
    if (!isArray(o.typeWord) && emitConversion(context, o, type) == 0) return 0;
    reportError(context, type == VT_STRING ? MSG_STRING_EXPECTED : MSG_INTEGER_EXPECTED);
    return 1;
}

// Converts one subscript to Integer and pushes it, using the shortest route its storage allows.
// Returns 1 after a message.
int compileArrayIndex(CompilerContext& context, Operand& o)
{
    if (isArray(o.typeWord) || emitConversion(context, o, VT_INTEGER) != 0) {
        reportError(context, MSG_INTEGER_INDEX_EXPECTED);
        return 1;
    }
    // Tested after the conversion, so a constant of another numeric type is pushed as an immediate
    // too: 2.0 becomes 2 and needs no register.
    if (isConstant(o.typeWord)) {
        // A constant that converted is an Integer by now, so this member of the union is the valid
        // one.
        emitOp(context, OP_PUSH_IMM, o.value.integer);
    } else if (o.typeWord == (VT_INTEGER | TW_MEMORY)) {
        // The exact comparison admits only a plain local Integer, which can be pushed straight
        // from the frame. An additional flag, such as one for module or indirect storage, makes it
        // fail. A local Long fails too, since the conversion has already moved it to a register.
        emitOp(context, OP_PUSH_L, localOffset(o));
    } else {
        // The register that loadOperand hands over is freed by the push, so no temp is left in use
        // after a subscript.
        emitPushRegister(context, loadOperand(context, o));
    }
    return 0;
}

}  // namespace compiler
