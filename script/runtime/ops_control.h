// Operations that move control (jumps, calls, returns, GoSub, For-Next
// steps, error trapping, End and Stop), build and tear down frames and
// argument areas, and move data between registers, frames and memory.
//
// Each handler gets the operand words `w` of its instruction. Handlers that
// move control set `next` and m.jumped; the others leave `next` at the
// following instruction.
//
// The interpreter's loop is too large for the compiler's own inlining
// limits, so what it runs per instruction is marked always_inline.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/pcode/operations.h"
#include "script/runtime/breakpoint_hooks.h"
#include "script/runtime/external_calls.h"
#include "script/runtime/machine.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/module_validator.h"
#include "script/runtime/script_services.h"
#include "script/runtime/trap_stack.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/runtime/vm_state.h"
#include "script/support/checked_arith.h"

namespace runtime {

[[gnu::always_inline]] inline std::uint16_t operand(const unsigned char* w, int i)
{
    return platform::get16(w + 2 * i);
}
[[gnu::always_inline]] inline std::int16_t signedOperand(const unsigned char* w, int i)
{
    return static_cast<std::int16_t>(operand(w, i));
}

[[gnu::always_inline]] inline void transfer(Machine& m, std::uint16_t& next, std::uint16_t target)
{
    next = target;
    m.jumped = true;
    stepMark(&m.st, StepTransfer::Jump, target);
}

// A code offset taken from the stack (a return address the script could
// have overwritten) must start an instruction of the running module.
[[gnu::always_inline]] inline std::uint16_t checkedReturnOffset(VmState& st, std::uint16_t target)
{
    if (target != 0 && !isInstructionStart(st.module->instructionMap, st.codeSize, target)) vmRaiseBadOperand(&st);
    return target;
}

// ---- Moves -------------------------------------------------------------------

[[gnu::always_inline]] inline void loadLocal16(VmState& st, std::uint16_t r, std::int16_t l)
{
    setReg16(st, r, platform::get16(localAddress(&st, l)));
}
[[gnu::always_inline]] inline void storeLocal16(VmState& st, std::int16_t l, std::uint16_t v)
{
    platform::put16(localAddress(&st, l), v);
}
[[gnu::always_inline]] inline void loadLocal32(VmState& st, std::uint16_t r, std::int16_t l)
{
    platform::put32(reg(st, r), platform::get32(localAddress(&st, l)));
}
[[gnu::always_inline]] inline void storeLocal32(VmState& st, std::int16_t l, std::uint32_t v)
{
    platform::put32(localAddress(&st, l), v);
}
[[gnu::always_inline]] inline void loadParam16(VmState& st, std::uint16_t r, std::int16_t p)
{
    setReg16(st, r, platform::get16(paramAddress(&st, p)));
}
[[gnu::always_inline]] inline void storeParam16(VmState& st, std::int16_t p, std::uint16_t v)
{
    platform::put16(paramAddress(&st, p), v);
}
[[gnu::always_inline]] inline void loadParam32(VmState& st, std::uint16_t r, std::int16_t p)
{
    platform::put32(reg(st, r), platform::get32(paramAddress(&st, p)));
}
[[gnu::always_inline]] inline void storeParam32(VmState& st, std::int16_t p, std::uint32_t v)
{
    platform::put32(paramAddress(&st, p), v);
}

[[gnu::always_inline]] inline void loadRef(VmState& st, std::uint16_t r1, std::uint16_t address, std::size_t bytes)
{
    std::memcpy(reg(st, r1), vmOperandAddress(&st, address), bytes);
}
[[gnu::always_inline]] inline void storeRef(VmState& st, std::uint16_t address, const unsigned char* value,
                                            std::size_t bytes)
{
    std::memmove(vmOperandAddress(&st, address), value, bytes);
}

// 8 bytes at stack base + (u16) r1 + i, summed in 16 bits (the compiler
// adds negative offsets to the locals offset).
[[gnu::always_inline]] inline unsigned char* frameDouble(VmState& st, std::uint16_t r1, std::uint16_t i)
{
    std::uint32_t off = static_cast<std::uint16_t>(reg16(st, r1) + i);
    if (off >= st.stackSize) vmRaiseBadOperand(&st);
    return st.stackBase + off;
}

// ---- Argument areas --------------------------------------------------------------

[[gnu::always_inline]] inline void beginArgs(VmState& st, std::uint16_t bytes)
{
    vmPush(&st, static_cast<std::uint16_t>(paramsOffset(st)));
    std::uint32_t top = stackTop(st);
    setParamsOffset(st, static_cast<std::uint16_t>(top));
    bool room = std::uint32_t{bytes} + 256 <= top;
    // Without room the area is still taken (clamped to the stack), so that
    // the skipped rest of the statement ends it consistently.
    std::uint32_t newTop = top >= bytes ? top - bytes : 0;
    setStackTop(st, newTop);
    if (!room) vmRaiseError(&st, ERR_STACK_SPACE);
    // Cleared, so that the clean-up of a statement that fails half way
    // never sees a stale handle in an argument slot not yet stored.
    clearStackBytes(st.stackBase + newTop, top - newTop);
}

[[gnu::always_inline]] inline void endArgs(VmState& st)
{
    setStackTop(st, static_cast<std::uint16_t>(paramsOffset(st)));
    setParamsOffset(st, vmPop(&st));
}

// ---- Procedures -------------------------------------------------------------------

// OP_ENTER without room for the frame (or for a trap entry): the procedure
// is not entered; the error belongs to the calling statement.
inline void enterWithoutRoom(Machine& m, std::uint16_t& next)
{
    VmState& st = m.st;
    std::uint16_t back = checkedReturnOffset(st, vmPop(&st));
    st.errorNumber = ERR_STACK_SPACE;
    st.errorKind = ERROR_TRAPPABLE;
    st.lineOverride = NO_LINE_OVERRIDE;
    st.context->customErrorText[0] = 0;
    st.failingOffset = back;
    next = back;
    m.jumped = true;
    if (back == 0) {
        vmReportError(&st, ERR_STACK_SPACE);
        m.exitResult = 1;
        return;
    }
    m.failingLine = codeToLine(st.image, back);
    m.skipping = true;
    m.inPlace = true;
}

[[gnu::always_inline]] inline void enterProcedure(Machine& m, const unsigned char* w, std::uint16_t& next)
{
    VmState& st = m.st;
    std::uint16_t frameBytes = operand(w, 0);
    std::uint32_t top = stackTop(st);
    if (top < std::uint32_t{frameBytes} + 256 || !trapPush(&st)) {
        enterWithoutRoom(m, next);
        return;
    }
    top -= 4;
    platform::put16(st.stackBase + top, st.exitOffset);
    platform::put16(st.stackBase + top + 2, 0);
    top -= 2;
    platform::put16(st.stackBase + top, static_cast<std::uint16_t>(paramsOffset(st)));
    top -= 2;
    platform::put16(st.stackBase + top, static_cast<std::uint16_t>(localsOffset(st)));
    setLocalsOffset(st, static_cast<std::uint16_t>(top));
    st.exitOffset = operand(w, 1);
    top -= frameBytes;
    clearStackBytes(st.stackBase + top, frameBytes);
    setStackTop(st, top);
}

[[gnu::always_inline]] inline void returnFromProcedure(Machine& m, std::uint16_t& next)
{
    VmState& st = m.st;
    if (trapGetTop(&st) & TRAP_HANDLER_RUNNING) vmRaiseError(&st, ERR_NO_RESUME);
    // The frame: saved locals offset, saved params offset, the exit offset
    // in a 4-byte slot, the return offset.
    std::uint32_t base = static_cast<std::uint16_t>(localsOffset(st));
    if (base + 10 > st.stackSize) vmRaiseBadOperand(&st);
    std::uint16_t back = platform::get16(st.stackBase + base + 8);
    // Checked before the frame is popped, so that the error belongs to the
    // returning procedure. An odd word marks a cross-module frame, checked
    // by vmReturnExternal.
    if (back & 1) {
        ScriptModule* caller;
        std::uint16_t to;
        if (!externalFrameCaller(&st, base + 8, &caller, &to)) vmRaiseBadOperand(&st);
    } else {
        checkedReturnOffset(st, back);
    }
    trapPop(&st);
    setLocalsOffset(st, platform::get16(st.stackBase + base));
    setParamsOffset(st, platform::get16(st.stackBase + base + 2));
    st.exitOffset = platform::get16(st.stackBase + base + 4);
    setStackTop(st, base + 10);
    bool external = back & 1;
    next = external ? vmReturnExternal(&st, back) : back;
    m.jumped = true;
    if (st.failingOffset != 0) {
        if (next == 0) {
            if (st.errorNumber != 0) {
                vmReportError(&st, st.errorNumber);
                m.exitResult = 1;
            }
            return;
        }
        if (trapAnyActive(&st)) st.failingOffset = next;
        if (m.skipping) m.failingLine = codeToLine(st.image, next);
    }
    if (next != 0 && !external) stepMark(&st, StepTransfer::Jump, next);
}

[[gnu::always_inline]] inline void exitProcedure(Machine& m, std::uint16_t& next)
{
    VmState& st = m.st;
    std::uint16_t t = trapGetTop(&st);
    if (t & TRAP_HANDLER_RUNNING) {
        trapSetTop(&st, t & ~TRAP_HANDLER_RUNNING);
        st.errorNumber = 0;
        st.failingOffset = 0;
    }
    transfer(m, next, st.exitOffset);
}

[[gnu::always_inline]] inline void callProcedure(Machine& m, std::uint16_t target, std::uint16_t& next)
{
    VmState& st = m.st;
    std::uint16_t back = next;
    vmPush(&st, back);
    next = target & 1 ? vmCallExternal(&st, target) : target;
    m.jumped = true;
    stepMark(&st, StepTransfer::Call, next, back);
}

inline void endStatement(Machine& m, std::uint16_t pc, std::uint16_t& next)
{
    VmState& st = m.st;
    trapSetTop(&st, trapGetTop(&st) & ~TRAP_HANDLER_RUNNING);
    trapClearAll(&st);
    vmEndServices(&st);
    st.errorNumber = 0;
    st.failingOffset = pc;
    m.failingLine = codeToLine(st.image, pc);
    m.skipping = true;
    m.inPlace = true;
    transfer(m, next, st.exitOffset);
}

// ---- Error trapping -------------------------------------------------------------------

[[gnu::always_inline]] inline void onError(VmState& st, std::uint16_t target)
{
    trapSetTop(&st, static_cast<std::uint16_t>((trapGetTop(&st) & TRAP_HANDLER_RUNNING) | target));
    st.errorKind = ERROR_TRAPPABLE;
}

inline void resume(Machine& m, std::uint16_t mode, std::uint16_t& next)
{
    VmState& st = m.st;
    std::uint16_t t = trapGetTop(&st);
    if (!(t & TRAP_HANDLER_RUNNING)) vmRaiseError(&st, ERR_RESUME_WITHOUT_ERROR);
    std::uint16_t target;
    if (mode <= 1) {
        unsigned line = codeToLine(st.image, st.failingOffset) + mode;
        target = lineToCode(st.image, line, true);
        // Raised while the handler still counts as running: the procedure
        // unwinds with the error instead of entering its handler again.
        if (target == 0) vmRaiseError(&st, ERR_RESUME_WITHOUT_ERROR);
    } else {
        st.errorKind = ERROR_TRAPPABLE;
        st.errorNumber = 0;
        target = mode;
    }
    trapSetTop(&st, t & ~TRAP_HANDLER_RUNNING);
    st.failingOffset = 0;
    transfer(m, next, target);
}

// ---- GoSub -------------------------------------------------------------------------

// The procedure's GoSub depth counter lies just below its locals base.
[[gnu::always_inline]] inline unsigned char* gosubCounter(VmState& st)
{
    return localAddress(&st, -2);
}

[[gnu::always_inline]] inline void gosub(Machine& m, std::uint16_t target, std::uint16_t& next)
{
    VmState& st = m.st;
    if (stackTop(st) < 256) vmRaiseError(&st, ERR_STACK_SPACE);
    unsigned char* counter = gosubCounter(st);
    platform::put16(counter, static_cast<std::uint16_t>(platform::get16(counter) + 1));
    vmPush(&st, next);
    next = target;
    m.jumped = true;
    if (st.context->stepMode == 1) stepMark(&st, StepTransfer::GoSub, target);
}

[[gnu::always_inline]] inline void gosubReturn(Machine& m, std::uint16_t& next)
{
    VmState& st = m.st;
    unsigned char* counter = gosubCounter(st);
    std::uint16_t depth = platform::get16(counter);
    // Tested before it is lowered: a Return without GoSub leaves the counter
    // at 0, so a trapped error 3 does not upset the next GoSub.
    if (depth == 0) vmRaiseError(&st, ERR_RETURN_WITHOUT_GOSUB);
    std::uint16_t back = checkedReturnOffset(st, vmPop(&st));
    if (back == 0) vmRaiseBadOperand(&st);
    platform::put16(counter, static_cast<std::uint16_t>(depth - 1));
    transfer(m, next, back);
}

// ---- For-Next steps ------------------------------------------------------------------

[[gnu::always_inline]] inline void forNextInt(Machine& m, std::int16_t l, std::int16_t step, std::uint16_t target,
                                              std::uint16_t& next)
{
    unsigned char* p = localAddress(&m.st, l);
    std::int16_t value;
    if (int s = support::intAdd(step, static_cast<std::int16_t>(platform::get16(p)), value)) vmRaiseMathError(&m.st, s);
    platform::put16(p, static_cast<std::uint16_t>(value));
    transfer(m, next, target);
}

[[gnu::always_inline]] inline void forNextLong(Machine& m, std::int16_t l, std::int32_t step, std::uint16_t target,
                                               std::uint16_t& next)
{
    unsigned char* p = localAddress(&m.st, l);
    std::int32_t value;
    if (int s = support::longAdd(step, static_cast<std::int32_t>(platform::get32(p)), value))
        vmRaiseMathError(&m.st, s);
    platform::put32(p, static_cast<std::uint32_t>(value));
    transfer(m, next, target);
}

[[gnu::always_inline]] inline void forNextSingle(Machine& m, std::int16_t l, float step, std::uint16_t target,
                                                 std::uint16_t& next)
{
    unsigned char* p = localAddress(&m.st, l);
    float value;
    if (int s = support::singleAdd(step, platform::getFloat(p), value)) vmRaiseMathError(&m.st, s);
    platform::putFloat(p, value);
    transfer(m, next, target);
}

[[gnu::always_inline]] inline void forNextDouble(Machine& m, std::int16_t l, double step, std::uint16_t target,
                                                 std::uint16_t& next)
{
    unsigned char* p = localAddress(&m.st, l);
    double value;
    if (int s = support::doubleAdd(step, platform::getDouble(p), value)) vmRaiseMathError(&m.st, s);
    platform::putDouble(p, value);
    transfer(m, next, target);
}

}  // namespace runtime
