/*
 * Executes compiled script code one instruction at a time, from the offset in the VM state until
 * the run ends, stops or fails. vmExecute works on a copy of the state and moves between two
 * loops: runNormal carries out instructions at full speed, while skipStep walks over the rest of a
 * failing statement and through a procedure's exit code. Both use the same execute() body. An
 * error arrives as a VmRaise exception, which turns skip mode on; at the end of the failing line
 * dispatchError picks a handler, the next line or the exit code. Requests and polling are looked
 * at between instructions. Helpers return -1 to go on and a result of 0 or more to end the run.
 */
#include "script/runtime/interpreter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

#include "include/quil_break_key.h"

#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/operations.h"
#include "script/runtime/breakpoint_hooks.h"
#include "script/runtime/machine.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/ops_control.h"
#include "script/runtime/ops_data.h"
#include "script/runtime/ops_elements.h"
#include "script/runtime/ops_values.h"
#include "script/runtime/trap_stack.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/runtime/vm_state.h"

namespace runtime {

namespace {

// One flag for the whole process, not one per instance: qlPressBreakKey sets it and the first
// breakKeyPressed call afterwards takes it. It is atomic because the press may come from another
// thread than the one running the script.
std::atomic<bool> breakKey{false};

using namespace pcode;
using platform::get16;
using platform::get32;

// Runs one instruction at `pc`, of operation `op` and `length` bytes, with
// its operand words at `w`, and returns the offset to continue at. The same
// body serves the normal loop and the skip loop; where the caller passes a
// constant operation only its case remains. `st` is m.st, passed on so that
// it stays in a register.
[[gnu::always_inline]] inline std::uint16_t execute(Machine& m, VmState& st, std::uint16_t pc, const unsigned char* w,
                                                    unsigned op, unsigned length)
{
    // The default is the instruction that follows, for example 0x26 for a 6-byte instruction at
    // 0x20. Cases that transfer control hand `next` on by reference so that the helper can replace
    // it; the others leave it alone.
    std::uint16_t next = static_cast<std::uint16_t>(pc + length);
    // W reads an operand word as unsigned (registers, targets, sizes) and L reads it as signed
    // (displacements in the frame). The index counts 16-bit words, whereas `w + 2` elsewhere
    // counts bytes, so `w + 2` is where W(1) starts.
    auto W = [w](int i) { return operand(w, i); };
    auto L = [w](int i) { return signedOperand(w, i); };

    // In the entries of runNormal that pass a constant `op`, this switch folds to a single case. A
    // new operation therefore needs its case here, and an entry of its own only if it is frequent.
    switch (op) {
        // ---- Control flow and procedures
        case OP_PLACEHOLDER:
            // Never left in finished code: consult the breakpoints, and
            // never loop on it.
            next = pc;
            // Tells skipStep that `next` is meant as it stands. Without it the skip loop would
            // ignore the returned offset and step on by the instruction's length.
            m.jumped = true;
            if (!breakpointHit(&st, pc)) vmRaiseError(&st, ERR_INTERNAL);
            break;
        case OP_EXIT_PROC:
            exitProcedure(m, next);
            break;
        case OP_JUMP:
            transfer(m, next, W(0));
            break;
        case OP_JUMP_FALSE:
            // The test is against zero only, so a 16-bit value such as 1 or 2 counts as true just
            // as 0xFFFF does.
            if (reg16(st, W(0)) == 0) transfer(m, next, W(1));
            break;
        case OP_JUMP_TRUE:
            if (reg16(st, W(0)) != 0) transfer(m, next, W(1));
            break;
        case OP_JUMP_FALSE0:
            // The forms with a 0 in their name work on the register at offset 0 and carry no
            // register word, so the target is the first operand here and the second in the longer
            // form.
            if (reg16(st, 0) == 0) transfer(m, next, W(0));
            break;
        case OP_JUMP_TRUE0:
            if (reg16(st, 0) != 0) transfer(m, next, W(0));
            break;
        case OP_CALL:
            callProcedure(m, W(0), next);
            break;
        case OP_ENTER:
            enterProcedure(m, w, next);
            break;
        case OP_RETURN:
            returnFromProcedure(m, next);
            break;
        case OP_ON_ERROR:
            onError(st, W(0));
            break;
        case OP_RESUME:
            resume(m, W(0), next);
            break;
        case OP_END:
            endStatement(m, pc, next);
            break;
        case OP_STOP:
            // Only leaves a request. `next` is already past this instruction, so when the loop
            // sees the request it stores the following offset, and a continued run does not meet
            // the same stop again.
            st.request = REQUEST_BREAK;
            break;
        case OP_GOSUB:
            gosub(m, W(0), next);
            break;
        case OP_GOSUB_RETURN:
            gosubReturn(m, next);
            break;
        case OP_FOR_NEXTI_I:
            forNextInt(m, L(0), L(1), W(2), next);
            break;
        case OP_FOR_NEXTI_L:
            // The 32-bit step fills operand words 1 and 2, so the branch target is word 3. The
            // Single form below has the same layout.
            forNextLong(m, L(0), static_cast<std::int32_t>(get32(w + 2)), W(3), next);
            break;
        case OP_FOR_NEXTI_S:
            forNextSingle(m, L(0), platform::getFloat(w + 2), W(3), next);
            break;
        case OP_FOR_NEXTI_D:
            // A Double step fills operand words 1 to 4, which moves the target to word 5.
            forNextDouble(m, L(0), platform::getDouble(w + 2), W(5), next);
            break;
        case OP_FOR_NEXT_I:
            // From here the step comes from a register instead of the instruction, so it takes one
            // word whatever its type and the target is word 2 in all four forms.
            forNextInt(m, L(0), regInt(st, W(1)), W(2), next);
            break;
        case OP_FOR_NEXT_L:
            forNextLong(m, L(0), regLong(st, W(1)), W(2), next);
            break;
        case OP_FOR_NEXT_S:
            forNextSingle(m, L(0), regSingle(st, W(1)), W(2), next);
            break;
        case OP_FOR_NEXT_D:
            forNextDouble(m, L(0), regDouble(st, W(1)), W(2), next);
            break;

        // ---- Frames, argument areas and the stack
        case OP_ALLOC_STACK:
            allocStack(st, W(0));
            break;
        case OP_BEGIN_ARGS:
            beginArgs(st, W(0));
            break;
        case OP_END_ARGS:
            endArgs(st);
            break;
        case OP_PUSH_R:
            vmPush(&st, reg16(st, W(0)));
            break;
        case OP_PUSH_IMM:
            vmPush(&st, W(0));
            break;
        case OP_PUSH_IMM2:
            // The second operand goes first, which leaves the first operand on top of the stack.
            vmPush(&st, W(1));
            vmPush(&st, W(0));
            break;
        case OP_PUSH_L:
        case OP_PUSH_L2:
            vmPush(&st, get16(localAddress(&st, L(0))));
            break;
        case OP_PUSH_ADDR_L:
            // What is pushed is a 16-bit offset, not a pointer: with the locals at 0x1000 and a
            // displacement of -4 the word is 0x0FFC. The cast keeps the sum within 16 bits.
            vmPush(&st, static_cast<std::uint16_t>(localsOffset(st) + L(0)));
            break;
        case OP_PUSH_ADDR_P:
            vmPush(&st, static_cast<std::uint16_t>(paramsOffset(st) + L(0)));
            break;
        case OP_PUSH_R0:
        case OP_PUSH_R1:
        case OP_PUSH_R2:
        case OP_PUSH_R3:
        case OP_PUSH_R4:
        case OP_PUSH_R5:
        case OP_PUSH_R6:
        case OP_PUSH_R7:
        case OP_PUSH_R8:
        case OP_PUSH_R9:
            // The register is worked out from the operation number, so OP_PUSH_R0 to OP_PUSH_R9
            // must stay consecutive and in order. OP_PUSH_R3, for instance, pushes the word at 3 *
            // REGISTER_SIZE.
            vmPush(&st, reg16(st, static_cast<std::uint16_t>((op - OP_PUSH_R0) * REGISTER_SIZE)));
            break;

        // ---- Moves
        case OP_LOADI_I:
            setReg16(st, W(0), W(1));
            break;
        case OP_LOADI0_I:
            setReg16(st, 0, W(0));
            break;
        case OP_ZERO0:
            setReg16(st, 0, 0);
            break;
        case OP_ONE0:
            setReg16(st, 0, 1);
            break;
        case OP_LOADI_L:
            platform::put32(reg(st, W(0)), get32(w + 2));
            break;
        case OP_LOADI_D:
            // Copied as bytes because the operand lies in the instruction stream, where eight-byte
            // alignment is not given.
            std::memcpy(reg(st, W(0)), w + 2, 8);
            break;
        case OP_LOADL_I:
            loadLocal16(st, W(0), L(1));
            break;
        case OP_LOADL0_I:
            loadLocal16(st, 0, L(0));
            break;
        case OP_STOREL_I:
            storeLocal16(st, L(0), reg16(st, W(1)));
            break;
        case OP_STORELI_I:
            storeLocal16(st, L(0), W(1));
            break;
        case OP_LOADL_L:
            loadLocal32(st, W(0), L(1));
            break;
        case OP_STOREL_L:
            storeLocal32(st, L(0), get32(reg(st, W(1))));
            break;
        case OP_STORELI_L:
            storeLocal32(st, L(0), get32(w + 2));
            break;
        case OP_LOADP_I:
            loadParam16(st, W(0), L(1));
            break;
        case OP_STOREP_I:
            storeParam16(st, L(0), reg16(st, W(1)));
            break;
        case OP_STOREPI_I:
            storeParam16(st, L(0), W(1));
            break;
        case OP_CLEARP_I:
            storeParam16(st, L(0), 0);
            break;
        case OP_LOADP_L:
            loadParam32(st, W(0), L(1));
            break;
        case OP_STOREP_L:
            storeParam32(st, L(0), get32(reg(st, W(1))));
            break;
        case OP_STOREPI_L:
            storeParam32(st, L(0), get32(w + 2));
            break;
        case OP_MOVE_I:
            setReg16(st, W(0), reg16(st, W(1)));
            break;
        case OP_ADDI_I:
        case OP_ADDI2_I:
            // The sum is cut to 16 bits without an overflow check: 0xFFFF plus 2 leaves 1. That
            // suits offsets and counters, while OP_ADD_I goes through support::intAdd instead.
            setReg16(st, W(0), static_cast<std::uint16_t>(reg16(st, W(0)) + W(1)));
            break;
        case OP_ADDR_L:
            setReg16(st, W(0), static_cast<std::uint16_t>(localsOffset(st) + L(1)));
            break;
        case OP_ADDR_P:
            setReg16(st, W(0), static_cast<std::uint16_t>(paramsOffset(st) + L(1)));
            break;
        case OP_LOADREF_I:
            // The reference is a 16-bit offset held in a register, and the last argument is the
            // number of bytes to move: 2, 4, 8 or 16 in this group.
            loadRef(st, W(0), reg16(st, W(1)), 2);
            break;
        case OP_STOREREF_I:
            storeRef(st, reg16(st, W(0)), reg(st, W(1)), 2);
            break;
        case OP_LOADREF_L:
            loadRef(st, W(0), reg16(st, W(1)), 4);
            break;
        case OP_STOREREF_L:
            storeRef(st, reg16(st, W(0)), reg(st, W(1)), 4);
            break;
        case OP_LOADREF_D:
            // The third operand is a displacement added to the reference before the access, and
            // the cast makes the sum wrap at 64K. The 2-byte and 4-byte forms above have no such
            // displacement.
            loadRef(st, W(0), static_cast<std::uint16_t>(reg16(st, W(1)) + W(2)), 8);
            break;
        case OP_LOADREF_V:
            loadRef(st, W(0), static_cast<std::uint16_t>(reg16(st, W(1)) + W(2)), 16);
            break;
        case OP_STOREREF_V:
            storeRef(st, static_cast<std::uint16_t>(reg16(st, W(0)) + W(1)), reg(st, W(2)), 16);
            break;
        case OP_STORE_FRAME_D:
            // memmove allows source and destination to overlap, which matters because both
            // addresses come from the state. The immediate form below reads from the code and can
            // use memcpy.
            std::memmove(frameDouble(st, W(0), W(1)), reg(st, W(2)), 8);
            break;
        case OP_STOREI_FRAME_D:
            std::memcpy(frameDouble(st, W(0), W(1)), w + 4, 8);
            break;
        case OP_STORE_MEM:
            // The address is part of the instruction here and in OP_LOAD_MEM; the two IND forms
            // take it from a register. In all four the third word is the byte count.
            storeRef(st, W(0), reg(st, W(1)), W(2));
            break;
        case OP_LOAD_MEM:
            loadRef(st, W(0), W(1), W(2));
            break;
        case OP_LOAD_IND:
            loadRef(st, W(0), reg16(st, W(1)), W(2));
            break;
        case OP_STORE_IND:
            storeRef(st, reg16(st, W(0)), reg(st, W(1)), W(2));
            break;

        // ---- Integer and Long arithmetic and logic
        case OP_ADD_I:
            // The arithmetic itself is the template argument, so the operations of this group
            // differ only in the support function they name and share the handling of their
            // operands.
            intOp<support::intAdd>(st, w);
            break;
        case OP_SUB_I:
            intOp<support::intSub>(st, w);
            break;
        case OP_MUL_I:
            intOp<support::intMul>(st, w);
            break;
        case OP_IDIV_I:
            intOp<support::intDiv>(st, w);
            break;
        case OP_MOD_I:
            intOp<support::intMod>(st, w);
            break;
        case OP_POW_I:
            intOp<support::intPow>(st, w);
            break;
        case OP_ADD_L:
            longOp<support::longAdd>(st, w);
            break;
        case OP_SUB_L:
            longOp<support::longSub>(st, w);
            break;
        case OP_MUL_L:
            longOp<support::longMul>(st, w);
            break;
        case OP_IDIV_L:
            longOp<support::longDiv>(st, w);
            break;
        case OP_MOD_L:
            longOp<support::longMod>(st, w);
            break;
        case OP_POW_L:
            longOp<support::longPow>(st, w);
            break;
        case OP_ADDI_L:
            addImmediateLong(st, w);
            break;
        case OP_NOT_I:
            // A bitwise complement, not a logical one: 0 becomes 0xFFFF and 0xFFFF becomes 0, but
            // 1 becomes 0xFFFE, which a conditional jump still takes as true.
            setReg16(st, W(0), static_cast<std::uint16_t>(~reg16(st, W(0))));
            break;
        case OP_NOT_L:
            platform::put32(reg(st, W(0)), ~get32(reg(st, W(0))));
            break;
        case OP_AND_I:
            logic16(st, w, [](unsigned a, unsigned b) { return a & b; });
            break;
        case OP_OR_I:
            logic16(st, w, [](unsigned a, unsigned b) { return a | b; });
            break;
        case OP_XOR_I:
            logic16(st, w, [](unsigned a, unsigned b) { return a ^ b; });
            break;
        case OP_EQV_I:
            // Sets the bits in which both operands agree. 5 and 3 differ in bits 1 and 2, so the
            // low word is 0xFFF9; the complement also sets bits above 16, which have no place in
            // an Integer.
            logic16(st, w, [](unsigned a, unsigned b) { return ~(a ^ b); });
            break;
        case OP_IMP_I:
            // A result bit is clear only where the left operand has a 1 and the right one a 0, so
            // the order of the operands matters, unlike in the other logic operations.
            logic16(st, w, [](unsigned a, unsigned b) { return ~a | b; });
            break;
        case OP_AND_L:
            logic32(st, w, [](std::uint32_t a, std::uint32_t b) { return a & b; });
            break;
        case OP_OR_L:
            logic32(st, w, [](std::uint32_t a, std::uint32_t b) { return a | b; });
            break;
        case OP_XOR_L:
            logic32(st, w, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
            break;
        case OP_EQV_L:
            logic32(st, w, [](std::uint32_t a, std::uint32_t b) { return ~(a ^ b); });
            break;
        case OP_IMP_L:
            logic32(st, w, [](std::uint32_t a, std::uint32_t b) { return ~a | b; });
            break;

        // ---- Single and Double arithmetic
        case OP_ADD_S:
            singleOp<support::singleAdd>(st, w);
            break;
        case OP_SUB_S:
            singleOp<support::singleSub>(st, w);
            break;
        case OP_MUL_S:
            singleOp<support::singleMul>(st, w);
            break;
        case OP_DIV_S:
            singleOp<support::singleDiv>(st, w);
            break;
        case OP_POW_S:
            singleOp<support::singlePow>(st, w);
            break;
        case OP_IDIV_S:
            singleIntDiv(st, w);
            break;
        case OP_ADD_D:
            doubleOp<support::doubleAdd>(st, w);
            break;
        case OP_SUB_D:
            doubleOp<support::doubleSub>(st, w);
            break;
        case OP_MUL_D:
            doubleOp<support::doubleMul>(st, w);
            break;
        case OP_DIV_D:
            doubleOp<support::doubleDiv>(st, w);
            break;
        case OP_POW_D:
            doubleOp<support::doublePow>(st, w);
            break;
        case OP_IDIV_D:
            doubleIntDiv(st, w);
            break;

        // ---- Conversions
        case OP_CVT_I_L:
            // Widens in place: the Integer is read with its sign before the register is written as
            // a Long, so 0xFFFF becomes 0xFFFFFFFF, that is -1.
            setRegLong(st, W(0), regInt(st, W(0)));
            break;
        case OP_CVT_L_I:
            longToIntReg(st, W(0));
            break;
        case OP_CVT_I_S:
            setRegSingle(st, W(0), static_cast<float>(regInt(st, W(0))));
            break;
        case OP_CVT_L_D:
            setRegDouble(st, W(0), static_cast<double>(regLong(st, W(0))));
            break;
        case OP_CVT_L_S:
            longToSingleReg(st, W(0));
            break;
        case OP_CVT_S_L:
            singleToLongReg(st, W(0));
            break;
        case OP_CVT_S_D:
            setRegDouble(st, W(0), support::singleToDouble(regSingle(st, W(0))));
            break;
        case OP_CVT_D_I:
            doubleToIntReg(st, W(0));
            break;
        case OP_CVT_D_L:
            doubleToLongReg(st, W(0));
            break;
        case OP_CVT_D_S:
            doubleToSingleReg(st, W(0));
            break;

        // ---- Comparisons
        case OP_EQ_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a == b; });
            break;
        case OP_GT_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a > b; });
            break;
        case OP_GE_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a >= b; });
            break;
        case OP_LT_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a < b; });
            break;
        case OP_LE_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a <= b; });
            break;
        case OP_NE_I:
            compareInt(st, w, [](std::int16_t a, std::int16_t b) { return a != b; });
            break;
        case OP_EQ_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a == b; });
            break;
        case OP_GT_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a > b; });
            break;
        case OP_GE_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a >= b; });
            break;
        case OP_LT_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a < b; });
            break;
        case OP_LE_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a <= b; });
            break;
        case OP_NE_L:
            compareLong(st, w, [](std::int32_t a, std::int32_t b) { return a != b; });
            break;
        case OP_EQ_S:
            compareSingle(st, w, [](float a, float b) { return a == b; });
            break;
        case OP_GT_S:
            compareSingle(st, w, [](float a, float b) { return a > b; });
            break;
        case OP_GE_S:
            compareSingle(st, w, [](float a, float b) { return a >= b; });
            break;
        case OP_EQ_D:
            compareDouble(st, w, [](double a, double b) { return a == b; });
            break;
        case OP_GT_D:
            compareDouble(st, w, [](double a, double b) { return a > b; });
            break;
        case OP_GE_D:
            compareDouble(st, w, [](double a, double b) { return a >= b; });
            break;
        case OP_LE_LOCAL_I:
            // Compares a register with a local straight from the frame and overwrites the register
            // with the truth value. The compared value is lost, and for the Long form below the
            // 16-bit result replaces a 32-bit operand.
            setReg16(st, W(0), truth(regInt(st, W(0)) <= localInt(st, L(1))));
            break;
        case OP_LE_LOCAL_L:
            setReg16(st, W(0), truth(regLong(st, W(0)) <= localLong(st, L(1))));
            break;
        case OP_EQ0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a == b; });
            break;
        case OP_GT0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a > b; });
            break;
        case OP_GE0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a >= b; });
            break;
        case OP_LT0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a < b; });
            break;
        case OP_LE0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a <= b; });
            break;
        case OP_NE0_I:
            compareInt0(st, w, [](std::int16_t a, std::int16_t b) { return a != b; });
            break;
        case OP_LE0_LOCAL_I:
            setReg16(st, 0, truth(regInt(st, 0) <= localInt(st, L(0))));
            break;
        case OP_EQ0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a == b; });
            break;
        case OP_GT0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a > b; });
            break;
        case OP_GE0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a >= b; });
            break;
        case OP_LT0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a < b; });
            break;
        case OP_LE0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a <= b; });
            break;
        case OP_NE0_L:
            compareLong0(st, w, [](std::int32_t a, std::int32_t b) { return a != b; });
            break;
        case OP_LE0_LOCAL_L:
            setReg16(st, 0, truth(regLong(st, 0) <= localLong(st, L(0))));
            break;
        case OP_EQ_STR:
            // The third argument picks the relation: 0 for equal, 1 for greater, 2 for greater or
            // equal. The last one is true for the TEXT operations.
            opCompareStrings(st, w, 0, false);
            break;
        case OP_GT_STR:
            opCompareStrings(st, w, 1, false);
            break;
        case OP_GE_STR:
            opCompareStrings(st, w, 2, false);
            break;
        case OP_EQ_STR_TEXT:
            opCompareStrings(st, w, 0, true);
            break;
        case OP_GT_STR_TEXT:
            opCompareStrings(st, w, 1, true);
            break;
        case OP_GE_STR_TEXT:
            opCompareStrings(st, w, 2, true);
            break;
        case OP_LIKE:
            // The flag has the opposite sense to the one of opCompareStrings: here true goes with
            // the plain form and false with the TEXT form.
            opLike(st, w, true);
            break;
        case OP_LIKE_TEXT:
            opLike(st, w, false);
            break;

        // ---- Strings
        case OP_CONCAT:
            opConcat(st, w);
            break;
        case OP_COPY_STR:
            opCopyString(st, w);
            break;
        case OP_FREE_STR_R:
            // The handle is passed by value, so the register, local or parameter it came from
            // still holds the old number afterwards. Code that reuses the slot must store a new
            // value first.
            opFreeString(st, reg16(st, W(0)));
            break;
        case OP_FREE_STR_L:
            opFreeString(st, get16(localAddress(&st, L(0))));
            break;
        case OP_FREE_STR_P:
            opFreeString(st, get16(paramAddress(&st, L(0))));
            break;

        // ---- Arrays and user types
        case OP_ERASE_R:
            // As with strings, the helper receives the handle and not the place it was read from,
            // so the slot itself is left unchanged.
            opErase(st, reg16(st, W(0)));
            break;
        case OP_ERASE_L:
            opErase(st, get16(localAddress(&st, L(0))));
            break;
        case OP_ERASE_P:
            opErase(st, get16(paramAddress(&st, L(0))));
            break;
        case OP_NEW_ARRAY:
            opNewArray(st, w);
            break;
        case OP_LOAD_ELEM:
            opLoadElement(st, w);
            break;
        case OP_STORE_ELEM:
            opStoreElement(st, w);
            break;
        case OP_STORE_ELEM_STR:
            opStoreStringElement(st, w);
            break;
        case OP_ELEM_OFFSET:
            opElementOffset(st, w);
            break;
        case OP_ELEM_OFFSET_L:
            opElementOffsetLocal(st, w);
            break;
        case OP_ELEM_ADDR_L:
            opElementAddressLocal(st, w);
            break;
        case OP_ELEM_ADDR:
            opElementAddress(st, w);
            break;
        case OP_ARRAY_DESC_R:
            opArrayDescriptor(st, w, DescriptorData::AtRegister);
            break;
        case OP_ARRAY_DESC_L:
            opArrayDescriptor(st, w, DescriptorData::AtLocal);
            break;
        case OP_ARRAY_DESC_BLOCK:
            opArrayDescriptor(st, w, DescriptorData::InBlock);
            break;
        case OP_REDIM:
            opRedim(st, w);
            break;
        case OP_COPY_UDT:
            opCopyUserType(st, w);
            break;
        case OP_ELEM_TO_L_UDT:
        case OP_ELEM_TO_P_UDT:
        case OP_ELEM_TO_REF_UDT:
        case OP_L_TO_ELEM_UDT:
        case OP_P_TO_ELEM_UDT:
        case OP_REF_TO_ELEM_UDT:
            // One helper serves six operations and needs `op` to tell the direction of the copy
            // and where the non-element side lives.
            opUserTypeElementCopy(st, op, w);
            break;
        case OP_ELEM_TO_ELEM_UDT:
            opUserTypeElementToElement(st, w);
            break;

        // ---- Objects
        case OP_OBJ_ADDREF_R:
            // The helper gets the address of the slot rather than its value, so registers, locals
            // and parameters can share it. The last argument is 1 for adding a reference and 2 for
            // releasing one, here and in the built-in object forms.
            opObjectReference(st, reg(st, W(0)), W(1), W(2), 1);
            break;
        case OP_OBJ_RELEASE_R:
            opObjectReference(st, reg(st, W(0)), W(1), W(2), 2);
            break;
        case OP_OBJ_ADDREF_L:
            opObjectReference(st, localAddress(&st, L(0)), W(1), W(2), 1);
            break;
        case OP_OBJ_RELEASE_L:
            opObjectReference(st, localAddress(&st, L(0)), W(1), W(2), 2);
            break;
        case OP_OBJ_RELEASE_P:
            opObjectReference(st, paramAddress(&st, L(0)), W(1), W(2), 2);
            break;
        case OP_BOBJ_ADDREF_R:
            opBuiltinObjectReference(st, reg(st, W(0)), W(1), 1);
            break;
        case OP_BOBJ_RELEASE_R:
            opBuiltinObjectReference(st, reg(st, W(0)), W(1), 2);
            break;
        case OP_BOBJ_ADDREF_L:
            opBuiltinObjectReference(st, localAddress(&st, L(0)), W(1), 1);
            break;
        case OP_BOBJ_RELEASE_L:
            opBuiltinObjectReference(st, localAddress(&st, L(0)), W(1), 2);
            break;
        case OP_BOBJ_RELEASE_P:
            opBuiltinObjectReference(st, paramAddress(&st, L(0)), W(1), 2);
            break;
        case OP_OBJ_NEW_R:
            setRegLong(st, W(0), static_cast<std::int32_t>(opNewHostObject(st, W(1), W(2))));
            break;
        case OP_OBJ_NEW_L: {
            // The object is made in a statement of its own so that creation has finished before
            // the local's address is taken. Written as arguments of one call, the two would run in
            // no fixed order.
            std::uint32_t object = opNewHostObject(st, W(1), W(2));
            platform::put32(localAddress(&st, L(0)), object);
            break;
        }
        case OP_BOBJ_NEW_R:
            setRegLong(st, W(0), static_cast<std::int32_t>(opNewBuiltinObject(st, W(1))));
            break;
        case OP_BOBJ_NEW_L: {
            // The same order as for host objects: create first, then find the local and store the
            // 32-bit value in it.
            std::uint32_t object = opNewBuiltinObject(st, W(1));
            platform::put32(localAddress(&st, L(0)), object);
            break;
        }

        // ---- Routine calls
        case OP_CALL_BUILTIN:
            opCallBuiltin(st, W(0), W(1));
            break;
        case OP_CALL_BUILTIN_OBJ:
            opCallBuiltinMethod(st, W(0), W(1), 0);
            break;
        case OP_CALL_BUILTIN_OBJ_FN:
            opCallBuiltinMethod(st, W(0), W(1), 1);
            break;
        case OP_CALL_HOST:
            opCallHost(st, w, false);
            break;
        case OP_CALL_HOST_FN:
            opCallHost(st, w, true);
            break;
        case OP_CALL_HOST_METHOD:
            opCallHostMethod(st, w, false);
            break;
        case OP_CALL_HOST_METHOD_FN:
            opCallHostMethod(st, w, true);
            break;

        // The unused numbers, the operations the runtime does not offer
        // (dialogs, declared library calls, late-bound calls, objects of no
        // class) and every number past the table do nothing.
        default:
            // `next` still holds the following offset, so such an instruction is passed over by
            // its length and the run goes on.
            break;
    }
    return next;
}

// Ends the failing statement: the error goes to the procedure's trap, or
// the procedure unwinds. Returns a result when the run ends, else -1.
int dispatchError(Machine& m)
{
    // The error number is already in the state; what is settled here is where execution continues.
    // Skip mode is switched off first, and the branches that need it turn it on again, so resuming
    // at the next line or at a handler happens in the normal loop.
    VmState& st = m.st;
    m.skipping = false;
    m.inPlace = false;
    // Such an error bypasses the traps of every active procedure and no exit code runs. A number
    // of 0 ends the run without a report.
    if (st.errorKind == ERROR_UNTRAPPABLE) {
        if (st.errorNumber != 0) vmReportError(&st, st.errorNumber);
        return RUN_FAILED;
    }
    // The top trap word is 0 for no trap, TRAP_RESUME_NEXT, or the offset of a handler, with
    // TRAP_HANDLER_RUNNING added once that handler has been entered. The flag has to be tested
    // first, since a marked word would otherwise pass for an ordinary handler offset.
    std::uint16_t t = trapGetTop(&st);
    if (t & TRAP_HANDLER_RUNNING) {
        // An error inside a running handler: the handler ends and the error
        // goes to the caller.
        trapSetTop(&st, static_cast<std::uint16_t>(t - 1));
        // An error raised in the body moves on to the exit code. An offset already inside the exit
        // code is kept, so that clean-up which has been done is not started over.
        if (st.instructionOffset < st.exitOffset) st.instructionOffset = st.exitOffset;
        m.skipping = true;
        m.inPlace = true;
    } else if (t == TRAP_RESUME_NEXT) {
        std::uint16_t target = vmLineToCode(&st, m.failingLine + 1u, true);
        st.failingOffset = 0;
        // With no line of code after the failing one the procedure ends.
        st.instructionOffset = target ? target : st.exitOffset;
    } else if (t != 0) {
        // Marked before the handler's first instruction runs, so that a further error inside it
        // takes the first branch above and does not enter the same handler again. A handler at
        // 0x140 is entered at 0x140; only the trap word carries the mark.
        trapSetTop(&st, t | TRAP_HANDLER_RUNNING);
        st.instructionOffset = t;
        stepMark(&st, StepTransfer::Jump, t);
    } else {
        // No trap: the procedure's exit code runs in skip mode, starting with the instruction at
        // exitOffset itself, which is why inPlace is set. Since skip mode stays on, the error is
        // still being carried when that code returns.
        m.skipping = true;
        m.inPlace = true;
        st.instructionOffset = st.exitOffset;
    }
    return -1;
}

// A raise arrived. Returns a result when the run ends, else -1.
int errorEntry(Machine& m)
{
    // Runs after vmExecute has caught a raise. The loops store an instruction's offset before they
    // run it, so instructionOffset still names the instruction that raised.
    VmState& st = m.st;
    if (m.skipping) {
        // An operation run while skipping raised: skipping goes on, and the
        // later error replaces the earlier one unless a suspended run is
        // being ended.
        if (st.context->state == QL_STATE_SUSPENDED) {
            // Ending a suspended run is not a failure, so an error from its clean-up is dropped,
            // and a countdown of 0 keeps polling off.
            st.errorNumber = 0;
            st.breakCountdown = 0;
        }
        // Makes the next skipStep go past the operation that raised. Left in place, it would be
        // run again and could raise again without end.
        m.inPlace = false;
        return -1;
    }
    st.failingOffset = st.instructionOffset;
    // The failing line is what marks the statement for skipStep: skipping in the body lasts as
    // long as the code belongs to this line.
    m.failingLine = codeToLine(st.image, st.failingOffset);
    // After a return there is no rest of the statement to pass over, so the error is dispatched at
    // once.
    if (wordOperation(get16(st.codeBase + st.failingOffset)) == OP_RETURN) return dispatchError(m);
    // The remaining instructions of the statement are walked rather than jumped over, because some
    // of them must still run, and inPlace is off because the failing one has had its turn.
    m.skipping = true;
    m.inPlace = false;
    return -1;
}

// Acts on a pending request between two instructions. Stop and break give back the request number
// as the result of the run; the others are cleared and give -1. The caller must then look at
// skipping and reread the offset, since raising or dispatching an error can change both.
int serveRequest(Machine& m)
{
    VmState& st = m.st;
    std::uint16_t request = st.request;
    // This is what a run that reaches offset 0 returns when no exitResult is set. The branches
    // that let the run go on put it back to 0, so a request already served does not turn up as the
    // result.
    m.savedResult = request;
    switch (request) {
        case REQUEST_STOP:
        case REQUEST_BREAK:
            // The request is not cleared, so it is still in the state that vmExecute copies back
            // to its caller.
            return request;
        case REQUEST_RAISE:
            // The host's error, raised as if by the statement at this offset.
            st.request = REQUEST_NONE;
            m.savedResult = 0;
            // The instruction at this offset has not run yet, unlike in errorEntry. Skip mode
            // therefore begins with this very instruction, and inPlace is true.
            st.failingOffset = st.instructionOffset;
            m.failingLine = codeToLine(st.image, st.failingOffset);
            m.skipping = true;
            m.inPlace = true;
            return -1;
        case REQUEST_DISPATCH:
            st.request = REQUEST_NONE;
            m.savedResult = 0;
            // The failing line was noted when the error arose, so the dispatch can go ahead
            // without any skipping first.
            return dispatchError(m);
        default:
            st.request = REQUEST_NONE;
            m.savedResult = 0;
            return -1;
    }
}

// The labels of the normal loop. The entries are indexed by the upper 13 bits
// of the instruction word, the two mark bits and the operation: a marked word
// leads to the general fetch, which consults the breakpoints; the numbers
// past the table and the unused ones lead to the shared entry. Then the
// general fetch and the checks after an instruction.
constexpr std::size_t OPERATION_NUMBERS = 0x800;  // 11 bits of operation

// The table has 0x2000 entries in four blocks of 0x800, one for each combination of the two mark
// bits. The first block is for unmarked words, and the other three lead to `fetch`.
struct DispatchTable {
    std::array<void*, 4 * OPERATION_NUMBERS> entry;
    void* fetch;
    void* afterInstruction;
};

// Drops the low three bits of the word. 0x0128 gives entry 0x25, while the same word with its top
// bit set, 0x8128, gives 0x1025 and so lands among the marked entries. The largest 16-bit word
// gives 0x1FFF, the last entry, so no range check is needed.
[[gnu::always_inline]] inline unsigned entryIndex(unsigned word)
{
    return word >> 3;
}

// One row of the list from which the table is built: an operation and the address of its label
// inside runNormal.
struct OwnEntry {
    Operation op;
    void* label;
};

// The order of the three fills matters, as later ones overwrite earlier ones: first everything to
// `fetch`, then the unmarked block to the shared entry, then the operations with labels of their
// own. An operation number must be below OPERATION_NUMBERS, or its label would land in a marked
// block.
template <std::size_t N>
DispatchTable makeDispatchTable(const OwnEntry (&own)[N], void* shared, void* fetch, void* afterInstruction)
{
    DispatchTable table;
    table.entry.fill(fetch);
    std::fill_n(table.entry.begin(), OPERATION_NUMBERS, shared);
    for (const OwnEntry& e : own) table.entry[e.op] = e.label;
    table.fetch = fetch;
    table.afterInstruction = afterInstruction;
    return table;
}

// The bytes of an instruction of operation `op`. Loading checked that every
// operation the runtime carries out has its table count of operand words, so
// for a known operation the length is a constant.
constexpr unsigned lengthOf(Operation op)
{
    // Two bytes for the instruction word and two for each operand word: four operand words make 10
    // bytes. A wrong word count in the table would send the loop into the middle of an
    // instruction.
    return 2 + 2 * OPERATIONS[op].words;
}

// Where the loop goes after an instruction that left the offset at `pc`:
// straight to the next operation's entry when nothing is pending, else
// through the general path (requests, polling, a marked word). Only for
// operations that can neither turn skip mode on nor end the run: their
// targets were checked at load to start instructions, so `pc` is not 0.
[[gnu::always_inline]] inline void* nextEntry(VmState& st, const unsigned char* code, std::uint16_t pc, unsigned& word,
                                              const unsigned char*& w, const DispatchTable& table)
{
    // Both words in one test, which the compiler makes a single load.
    if ((std::uint32_t{st.request} | std::uint32_t{st.breakCountdown} << 16) != 0) [[unlikely]]
        return table.afterInstruction;
    // Stored before the operation runs, because errorEntry takes the failing instruction from here
    // and callbacks may look at it too.
    st.instructionOffset = pc;
    w = code + pc + 2;
    word = get16(w - 2);
    // A marked word selects `fetch`, which reads the instruction again from `pc` and asks for
    // breakpoints, so the fast path needs no test for marks.
    return table.entry[entryIndex(word)];
}

// The same after any operation: skip mode and the end of the run also take
// the general path.
[[gnu::always_inline]] inline void* nextEntryAfterAny(const Machine& m, VmState& st, const unsigned char*& code,
                                                      std::uint16_t pc, unsigned& word, const unsigned char*& w,
                                                      const DispatchTable& table)
{
    // Offset 0 is the sign that the run is over, not an instruction, and has to be caught before a
    // word is read there.
    if (m.skipping || pc == 0) [[unlikely]]
        return table.afterInstruction;
    // A call or return may have gone on in another module, and `pc` is an offset into that
    // module's code, so the base must be fresh before the next word is read.
    code = st.codeBase;
    return nextEntry(st, code, pc, word, w, table);
}

// The operations with dispatch entries of their own: the entry's label, the
// operation, and how the loop finds the next entry after it (NEXT, or
// NEXT_AFTER_ANY for the operations that can switch modules, turn skip mode
// on or end the run). The table and the entries are made from this one list.
#define QUIL_OWN_ENTRIES(X)                        \
    X(jump, OP_JUMP, NEXT)                         \
    X(jumpFalse, OP_JUMP_FALSE, NEXT)              \
    X(jumpFalse0, OP_JUMP_FALSE0, NEXT)            \
    X(jumpTrue0, OP_JUMP_TRUE0, NEXT)              \
    X(call, OP_CALL, NEXT_AFTER_ANY)               \
    X(enter, OP_ENTER, NEXT_AFTER_ANY)             \
    X(return_, OP_RETURN, NEXT_AFTER_ANY)          \
    X(forNextImmediateInt, OP_FOR_NEXTI_I, NEXT)   \
    X(forNextImmediateLong, OP_FOR_NEXTI_L, NEXT)  \
    X(beginArgs, OP_BEGIN_ARGS, NEXT)              \
    X(endArgs, OP_END_ARGS, NEXT)                  \
    X(pushLocal, OP_PUSH_L, NEXT)                  \
    X(pushLocalAddress, OP_PUSH_ADDR_L, NEXT)      \
    X(pushParamAddress, OP_PUSH_ADDR_P, NEXT)      \
    X(pushImmediate, OP_PUSH_IMM, NEXT)            \
    X(loadImmediateInt, OP_LOADI_I, NEXT)          \
    X(loadImmediateLong, OP_LOADI_L, NEXT)         \
    X(loadLocalInt, OP_LOADL_I, NEXT)              \
    X(loadLocalInt0, OP_LOADL0_I, NEXT)            \
    X(loadLocalLong, OP_LOADL_L, NEXT)             \
    X(storeLocalInt, OP_STOREL_I, NEXT)            \
    X(storeLocalImmediateInt, OP_STORELI_I, NEXT)  \
    X(storeLocalLong, OP_STOREL_L, NEXT)           \
    X(storeLocalImmediateLong, OP_STORELI_L, NEXT) \
    X(loadParamInt, OP_LOADP_I, NEXT)              \
    X(loadParamLong, OP_LOADP_L, NEXT)             \
    X(storeParamLong, OP_STOREP_L, NEXT)           \
    X(storeParamImmediateLong, OP_STOREPI_L, NEXT) \
    X(moveInt, OP_MOVE_I, NEXT)                    \
    X(loadRefLong, OP_LOADREF_L, NEXT)             \
    X(storeRefLong, OP_STOREREF_L, NEXT)           \
    X(loadRefVariant, OP_LOADREF_V, NEXT)          \
    X(storeRefVariant, OP_STOREREF_V, NEXT)        \
    X(addInt, OP_ADD_I, NEXT)                      \
    X(subInt, OP_SUB_I, NEXT)                      \
    X(addLong, OP_ADD_L, NEXT)                     \
    X(addImmediateLong, OP_ADDI_L, NEXT)           \
    X(subLong, OP_SUB_L, NEXT)                     \
    X(mulLong, OP_MUL_L, NEXT)                     \
    X(modLong, OP_MOD_L, NEXT)                     \
    X(intToLong, OP_CVT_I_L, NEXT)                 \
    X(lessLong, OP_LT_L, NEXT)                     \
    X(notAboveLocalInt, OP_LE0_LOCAL_I, NEXT)      \
    X(notAboveLocalLong, OP_LE0_LOCAL_L, NEXT)     \
    X(elementOffsetLocal, OP_ELEM_OFFSET_L, NEXT)  \
    X(loadElement, OP_LOAD_ELEM, NEXT)             \
    X(storeElement, OP_STORE_ELEM, NEXT)

// The normal loop threads its dispatch with computed gotos: each frequent
// operation has an entry of its own, ending in its own jump to the next
// entry, so that the processor predicts every such jump from the operation
// it follows; the other operations share one entry. Every entry runs
// execute() with its operation. Of the operations with entries of their own
// only calls, returns and OP_ENTER (a frame without room turns skip mode on)
// go on through nextEntryAfterAny. The offset runs in a local and is stored into
// the state once per instruction, for raises and callbacks to see.
int runNormal(Machine& m)
{
// Turns a row of the list into a table row. `&&label` is the compiler extension that takes the
// address of a label for a computed goto.
#define QUIL_OWN_ENTRY(label, op, after) {op, &&label},
    static const OwnEntry own[] = {QUIL_OWN_ENTRIES(QUIL_OWN_ENTRY)};
#undef QUIL_OWN_ENTRY
    // Label addresses belong to this function, so the table is made here, once, on the first call.
    // All later runs share it and only read it.
    static const DispatchTable table = makeDispatchTable(own, &&other, &&fetch, &&afterInstruction);
    VmState& st = m.st;
    // A non-negative result ends the run; -1 means that skip mode is on and run() has to go over
    // to skipStep. On both ways out the offset has been written back from `pc`.
    std::uint16_t pc = st.instructionOffset;
    unsigned word = 0;                 // the instruction word, zero-extended
    const unsigned char* w = nullptr;  // the operand words
    // The running module's code: only calls and returns, and the operations
    // of the shared entry, may go on in another module.
    const unsigned char* code = st.codeBase;

fetch:
    st.instructionOffset = pc;
    // A result set by the code that ended the run wins; otherwise the saved one is returned, which
    // is 0 after a request that let the run continue.
    if (pc == 0) return m.exitResult >= 0 ? m.exitResult : m.savedResult;
    code = st.codeBase;
    w = code + pc + 2;
    word = get16(w - 2);
    if ((word & MARK_BITS) && breakpointHit(&st, pc)) goto requests;
    // Indexed by the operation alone, so a marked word now finds its real entry. entryIndex would
    // lead it back to `fetch` and the loop would never get past it.
    goto* table.entry[wordOperation(word)];  // the marks consulted

afterInstruction:
    // Comes before polling and requests: while an error is being carried, those wait until normal
    // execution is back.
    if (m.skipping) {
        st.instructionOffset = pc;
        return -1;
    }
    // A countdown of 0 means polling is off, so it is tested before it is lowered. Set to 3, it
    // polls after the third instruction. While it is not 0, nextEntry sends each instruction
    // through here, which is what keeps the count exact.
    if (st.breakCountdown && --st.breakCountdown == 0) {
        st.instructionOffset = pc;
        vmPoll(&st);
    }
requests:
    if (st.request) {
        st.instructionOffset = pc;
        int r = serveRequest(m);
        if (r >= 0) return r;
        // The request was a raise, or its dispatch found no handler to go to; skipStep takes over
        // at the stored offset.
        if (m.skipping) return -1;
        // Dispatching may have moved the offset to a handler or to the next line, so the local
        // copy is out of date.
        pc = st.instructionOffset;
    }
    // By way of `fetch`, since the new offset may be 0 or carry a mark, and the code base may have
    // changed.
    goto fetch;

other:
    // Operation and length are taken from the word at run time here, so the full switch is needed.
    // This entry also receives the numbers for which execute() does nothing.
    pc = execute(m, st, pc, w, wordOperation(word), instructionLength(word));
    goto* nextEntryAfterAny(m, st, code, pc, word, w, table);
#define NEXT nextEntry(st, code, pc, word, w, table)
#define NEXT_AFTER_ANY nextEntryAfterAny(m, st, code, pc, word, w, table)
// With `op` a constant, both the switch and the length are settled at compile time. Each expansion
// has a jump of its own at the end instead of a shared one.
#define QUIL_OWN_ENTRY(label, op, after)          \
    label:                                        \
    pc = execute(m, st, pc, w, op, lengthOf(op)); \
    goto* after;
    QUIL_OWN_ENTRIES(QUIL_OWN_ENTRY)
#undef QUIL_OWN_ENTRY
#undef NEXT_AFTER_ANY
#undef NEXT
}

// One step of skip mode; returns a result when the run ends, else -1.
int skipStep(Machine& m)
{
    // Looks at one instruction and either passes over it, zeroes its target register or runs it.
    // The offset is advanced at the start of the next step, not at the end of this one, so a raise
    // finds it on the instruction at fault.
    VmState& st = m.st;
    std::uint16_t pc = st.instructionOffset;
    // inPlace says that the instruction at this offset has not been dealt with yet. It holds for
    // one step only and is cleared below.
    if (!m.inPlace && pc != 0) {
        pc = static_cast<std::uint16_t>(pc + instructionLength(get16(st.codeBase + pc)));
        if (pc >= st.codeSize) {
            // Only a return that could not return ends the code; the run
            // cannot go on.
            st.errorNumber = ERR_INTERNAL;
            // Running off the end of the code has no line or trap to go to, so it is reported
            // directly and ends the run instead of being raised.
            vmReportError(&st, ERR_INTERNAL);
            return RUN_FAILED;
        }
        st.instructionOffset = pc;
    }
    m.inPlace = false;
    // Skip mode can reach the end of the run as well, when the last active procedure has returned;
    // the result is chosen as in runNormal.
    if (pc == 0) return m.exitResult >= 0 ? m.exitResult : m.savedResult;
    std::uint16_t word = get16(st.codeBase + pc);
    // Below exitOffset lies the body, where only the failing line is passed over. From exitOffset
    // on everything runs, whatever its skip class, because the exit code is what the procedure
    // needs to leave properly.
    if (pc < st.exitOffset) {
        // The first instruction of another line ends the failing statement, and it is not run
        // here: dispatchError decides where to go on.
        if (codeToLine(st.image, pc) != m.failingLine) return dispatchError(m);
        if (const OperationInfo* info = operationInfo(wordOperation(word))) {
            if (info->skip == SkipClass::Skip) return -1;
            if (info->skip == SkipClass::Zero) {
                // The operation is not run, but its target, the first operand, is set to 0 so that
                // later instructions of the line which do run find a zero there and not a leftover
                // value.
                setReg16(st, operand(st.codeBase + pc + 2, 0), 0);
                return -1;
            }
        }
    }
    // Cleared first so that a value left by an earlier instruction is not taken for a jump by this
    // one.
    m.jumped = false;
    std::uint16_t next = execute(m, st, pc, st.codeBase + pc + 2, wordOperation(word), instructionLength(word));
    if (m.jumped) {
        // After a transfer the target itself comes next, hence inPlace. Without a transfer `next`
        // is ignored, and the following step works out the same offset from the instruction's
        // length.
        st.instructionOffset = next;
        m.inPlace = true;
    }
    return -1;
}

// Switches between the two loops until one of them gives a result. Raises are not caught here:
// they leave through this function to vmExecute, which calls it again with the same Machine, so
// the skip flags survive.
int run(Machine& m)
{
    for (;;) {
        while (m.skipping) {
            int r = skipStep(m);
            if (r >= 0) return r;
        }
        int r = runNormal(m);
        if (r >= 0) return r;
    }
}

// What a call of vmExecute starts with: a stored error raised at the
// suspension point, the end of a suspended run, or the next instruction.
int enter(Machine& m)
{
    // With neither case below, nothing is changed and the run starts in the normal loop at the
    // stored offset.
    VmState& st = m.st;
    if (st.request == REQUEST_RAISE_ON_RESUME) {
        st.request = REQUEST_NONE;
        st.failingOffset = st.instructionOffset;
        m.failingLine = codeToLine(st.image, st.failingOffset);
        // As in errorEntry, a return has no rest of a statement, so the error is dispatched
        // straight away.
        if (wordOperation(get16(st.codeBase + st.failingOffset)) == OP_RETURN) return dispatchError(m);
        m.skipping = true;
        // The run was suspended at this instruction, and the raise counts as its outcome: it is
        // passed over, not run.
        m.inPlace = false;
    } else if (st.context->state == QL_STATE_SUSPENDED) {
        // Ending a suspended run: every active procedure runs its exit code.
        st.errorNumber = 0;
        // With the countdown at 0 the loop does not poll, so neither the idle callback nor the
        // break key gets in while the procedures are leaving.
        st.breakCountdown = 0;
        st.failingOffset = st.instructionOffset;
        m.failingLine = codeToLine(st.image, st.failingOffset);
        m.skipping = true;
        // Here the instruction at the suspension point is itself the first one to be looked at.
        m.inPlace = true;
    }
    return -1;
}

}  // namespace

// Runs from the state's current offset and returns the result of the run. The work is done on a
// local copy, so until the call ends `state` is out of date except for its liveLink, which leads
// to the copy. Code that holds `state` during a callback has to follow that link to see or change
// the running state.
int vmExecute(VmState* state)
{
    VmState st = *state;
    st.liveLink = state;
    // The links go both ways, so the running copy can be reached from the caller's state and the
    // caller's state from the copy.
    state->liveLink = &st;
    Machine m{st};
    int result = -1;
    bool started = false;
    bool raised = false;
    // A raise is only noted in the catch block and handled on the next pass, inside the try, so
    // that a raise from errorEntry or from enter is caught as well. The Machine lives outside the
    // loop and keeps its skip flags from one pass to the next.
    for (;;) {
        try {
            int r = -1;
            if (!started) {
                // Set before the call, so that a raise inside enter goes to errorEntry on the next
                // pass instead of entering a second time.
                started = true;
                r = enter(m);
            } else if (raised) {
                raised = false;
                r = errorEntry(m);
            }
            if (r < 0) r = run(m);
            result = r;
            break;
        } catch (const VmRaise&) {
            raised = true;
        }
    }
    // Cleared before the copy back, because the copy overwrites state->liveLink too. In this order
    // the caller's link ends up null and does not point at a local that is about to go.
    st.liveLink = nullptr;
    *state = st;
    return result;
}

// Called when the countdown has run out. The idle callback comes first, and a request present
// after it wins: the function returns without touching the break key, so a press made meanwhile is
// kept for a later poll.
void vmPoll(VmState* st)
{
    // The loop has just counted down to 0, and 0 means no polling, so the countdown must be set
    // again or this would be the last poll. It is done before the callback, which leaves a change
    // made there in force.
    st->breakCountdown = POLL_INTERVAL;
    ScriptContext* ctx = st->context;
    ScriptInstance* instance = ctx->instance;
    if ((ctx->flags & QL_CONTEXT_IDLE_POLL) && instance && instance->idleCallback) {
        instance->idleCallback(ctx, instance->idleUserData);
        if (st->request) return;
    }
    // The flag is tested first, so a context that does not check for the break key does not use up
    // a press meant for another one.
    if ((ctx->flags & QL_CONTEXT_BREAK_CHECK) && breakKeyPressed()) st->request = REQUEST_BREAK;
}

// Asking also clears: the read and the reset are one atomic step, so a press is reported to one
// caller only. Several presses between two calls count as one.
bool breakKeyPressed()
{
    return breakKey.exchange(false);
}

}  // namespace runtime

// Only sets the flag and returns. A running script notices it at its next poll, and only if its
// context has QL_CONTEXT_BREAK_CHECK set; with no script running, the press stays until some later
// call takes it.
QL_API void QL_STDCALL qlPressBreakKey(void)
{
    runtime::breakKey.store(true);
}
