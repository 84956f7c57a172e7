/*
 * Hands out expression registers by scanning the context's bit mask from register 0 upward; a
 * register stays taken until freeTemp or setTempMask clears its bit, and running out reports an
 * error and abandons the compilation.
 */
#include "script/compiler/temp_registers.h"

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/pcode/instruction.h"

namespace compiler {

namespace {

[[noreturn]] void tooComplex(CompilerContext& context)
{
    reportError(context, MSG_EXPRESSION_TOO_COMPLEX);
    abortCompile(context, ABORT_REPORTED);
}

}  // namespace

std::uint16_t allocTemp(CompilerContext& context)
{
    std::uint16_t& mask = context.temps.mask;
    for (int r = 0; r < TEMP_REGISTERS; ++r) {
        if (mask & (1u << r)) continue;
        mask = static_cast<std::uint16_t>(mask | (1u << r));
        return pcode::registerOperand(r);
    }
    tooComplex(context);
}

std::uint16_t allocTempPair(CompilerContext& context)
{
    std::uint16_t& mask = context.temps.mask;
    for (int r = 0; r + 1 < TEMP_REGISTERS; ++r) {
        // Covers registers r and r + 1: for r = 2 the bits are binary 1100, and the last pair
        // tried is 8 and 9.
        unsigned pair = 3u << r;
        if (mask & pair) continue;
        mask = static_cast<std::uint16_t>(mask | pair);
        return pcode::registerOperand(r);
    }
    tooComplex(context);
}

void freeTemp(CompilerContext& context, std::uint16_t reg)
{
    // Turns the operand word back into its register number: 48 gives 3, so bit 3 is cleared.
    context.temps.mask = static_cast<std::uint16_t>(context.temps.mask & ~(1u << ((reg >> 4) & 31)));
}

std::uint16_t tempMask(const CompilerContext& context)
{
    return context.temps.mask;
}

void setTempMask(CompilerContext& context, std::uint16_t mask)
{
    context.temps.mask = mask;
}

std::uint16_t takeLowestTemp(std::uint16_t& mask)
{
    for (int r = 0; r < TEMP_REGISTERS; ++r) {
        if (!(mask & (1u << r))) continue;
        mask = static_cast<std::uint16_t>(mask & ~(1u << r));
        return pcode::registerOperand(r);
    }
    // Register 0 has the same operand word, so callers must test the mask before the call.
    return 0;
}

}  // namespace compiler
