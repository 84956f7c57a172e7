// Operations that compute values in registers: Integer, Long, Single and
// Double arithmetic through the support library's checked routines, logic,
// comparisons (16-bit truth values: -1 true, 0 false) and conversions.
// Integer and Long operations store r1 op r2 into r1; a non-zero status
// raises its error (6 overflow, 11 division by zero, 5 otherwise).
//
// The interpreter's loop is too large for the compiler's own inlining
// limits, so what it runs per instruction is marked always_inline.
#pragma once

#include <cstdint>

#include "script/runtime/ops_control.h"
#include "script/support/checked_arith.h"
#include "script/support/number_text.h"

namespace runtime {

// True sets all 16 bits, so it reads as -1 in an Integer register and the bitwise operations below
// also combine truth values: 0xFFFF Xor 0xFFFF gives 0.
[[gnu::always_inline]] inline std::uint16_t truth(bool b)
{
    return b ? 0xFFFF : 0;
}

// Callers store `out` right after this check, and it may still be uninitialised when the status is
// bad, so they count on the raise not returning. A failed operation thus leaves its target
// register as it was.
[[gnu::always_inline]] inline void checkMath(VmState& st, support::MathStatus s)
{
    if (s != support::MATH_OK) vmRaiseMathError(&st, s);
}

// F is a template argument, so the operation is bound at compile time. r1 is both left operand and
// target, which matters for subtraction and division. A checked sum of 32767 and 1 does not fit
// `out`: the error is raised and r1 still holds 32767.
template <support::MathStatus (*F)(std::int16_t, std::int16_t, std::int16_t&)>
[[gnu::always_inline]] inline void intOp(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    std::int16_t out;
    checkMath(st, F(regInt(st, r1), regInt(st, operand(w, 1)), out));
    setReg16(st, r1, static_cast<std::uint16_t>(out));
}

// Both operands are read before r1 is written, so the two operand words may name the same
// register: 5 added to itself gives 10.
template <support::MathStatus (*F)(std::int32_t, std::int32_t, std::int32_t&)>
[[gnu::always_inline]] inline void longOp(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    std::int32_t out;
    checkMath(st, F(regLong(st, r1), regLong(st, operand(w, 1)), out));
    setRegLong(st, r1, out);
}

template <support::MathStatus (*F)(float, float, float&)>
[[gnu::always_inline]] inline void singleOp(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    float out;
    checkMath(st, F(regSingle(st, r1), regSingle(st, operand(w, 1)), out));
    setRegSingle(st, r1, out);
}

template <support::MathStatus (*F)(double, double, double&)>
[[gnu::always_inline]] inline void doubleOp(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    double out;
    checkMath(st, F(regDouble(st, r1), regDouble(st, operand(w, 1)), out));
    setRegDouble(st, r1, out);
}

// Integer division of Singles and Doubles: both operands rounded to
// integral values (ties to even), divided with the checked division, the
// quotient truncated toward zero.
[[gnu::always_inline]] inline void singleIntDiv(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    float q;
    // Rounding comes before the division, so a divisor of 0.5 becomes 0 and singleDiv gets a zero
    // divisor. 7.5 by 2.5 becomes 8 by 2 and gives 4, where dividing first would give 3.
    checkMath(st, support::singleDiv(support::singleToIntegral(regSingle(st, r1)),
                                     support::singleToIntegral(regSingle(st, operand(w, 1))), q));
    setRegSingle(st, r1, support::truncSingle(q));
}

[[gnu::always_inline]] inline void doubleIntDiv(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = operand(w, 0);
    double q;
    checkMath(st, support::doubleDiv(support::doubleToIntegral(regDouble(st, r1)),
                                     support::doubleToIntegral(regDouble(st, operand(w, 1))), q));
    // The quotient stays a Double, so it is not bound to the range of a Long. -7 by 2 gives -3.5,
    // which is stored as -3.
    setRegDouble(st, r1, support::truncDouble(q));
}

// Bitwise logic on 16 or 32 bits.
template <typename F>
[[gnu::always_inline]] inline void logic16(VmState& st, const unsigned char* w, F f)
{
    std::uint16_t r1 = operand(w, 0);
    // 16-bit operands are promoted to int in an expression, so a complement in f also sets the
    // bits above them; the cast drops those. ~5 is 0xFFFFFFFA and is stored as 0xFFFA.
    setReg16(st, r1, static_cast<std::uint16_t>(f(reg16(st, r1), reg16(st, operand(w, 1)))));
}

template <typename F>
[[gnu::always_inline]] inline void logic32(VmState& st, const unsigned char* w, F f)
{
    std::uint16_t r1 = operand(w, 0);
    std::uint32_t a = platform::get32(reg(st, r1));
    std::uint32_t b = platform::get32(reg(st, operand(w, 1)));
    platform::put32(reg(st, r1), static_cast<std::uint32_t>(f(a, b)));
}

// ---- Comparisons ----------------------------------------------------------------

template <typename Cmp>
[[gnu::always_inline]] inline void compareInt(VmState& st, const unsigned char* w, Cmp cmp)
{
    std::uint16_t r1 = operand(w, 0);
    setReg16(st, r1, truth(cmp(regInt(st, r1), regInt(st, operand(w, 1)))));
}

// The operands are Longs but the result is a 16-bit truth value in r1, so the left operand is lost
// and later code must read r1 as an Integer.
template <typename Cmp>
[[gnu::always_inline]] inline void compareLong(VmState& st, const unsigned char* w, Cmp cmp)
{
    std::uint16_t r1 = operand(w, 0);
    setReg16(st, r1, truth(cmp(regLong(st, r1), regLong(st, operand(w, 1)))));
}

// cmp alone decides what a NaN does, as no status is checked: with the plain C++ operators,
// comparisons with a NaN are false except for !=.
template <typename Cmp>
[[gnu::always_inline]] inline void compareSingle(VmState& st, const unsigned char* w, Cmp cmp)
{
    std::uint16_t r1 = operand(w, 0);
    setReg16(st, r1, truth(cmp(regSingle(st, r1), regSingle(st, operand(w, 1)))));
}

template <typename Cmp>
[[gnu::always_inline]] inline void compareDouble(VmState& st, const unsigned char* w, Cmp cmp)
{
    std::uint16_t r1 = operand(w, 0);
    setReg16(st, r1, truth(cmp(regDouble(st, r1), regDouble(st, operand(w, 1)))));
}

// Register 0 against the operand register.
template <typename Cmp>
[[gnu::always_inline]] inline void compareInt0(VmState& st, const unsigned char* w, Cmp cmp)
{
    // w holds a single register number here, the right operand. Register 0 is the implied left
    // operand and is overwritten with the result.
    setReg16(st, 0, truth(cmp(regInt(st, 0), regInt(st, operand(w, 0)))));
}

template <typename Cmp>
[[gnu::always_inline]] inline void compareLong0(VmState& st, const unsigned char* w, Cmp cmp)
{
    setReg16(st, 0, truth(cmp(regLong(st, 0), regLong(st, operand(w, 0)))));
}

[[gnu::always_inline]] inline std::int16_t localInt(VmState& st, std::int16_t l)
{
    return static_cast<std::int16_t>(platform::get16(localAddress(&st, l)));
}
[[gnu::always_inline]] inline std::int32_t localLong(VmState& st, std::int16_t l)
{
    return static_cast<std::int32_t>(platform::get32(localAddress(&st, l)));
}

// ---- Conversions -------------------------------------------------------------------

[[gnu::always_inline]] inline void doubleToIntReg(VmState& st, std::uint16_t r)
{
    // Source and target are the same register, so the Double is replaced only once the check has
    // passed. 40000.0 is outside -32768 to 32767 and cannot be stored.
    std::int16_t out;
    checkMath(st, support::doubleToInt(regDouble(st, r), out));
    setReg16(st, r, static_cast<std::uint16_t>(out));
}

[[gnu::always_inline]] inline void longToIntReg(VmState& st, std::uint16_t r)
{
    std::int16_t out;
    checkMath(st, support::longToInt(regLong(st, r), out));
    setReg16(st, r, static_cast<std::uint16_t>(out));
}

[[gnu::always_inline]] inline void longToSingleReg(VmState& st, std::uint16_t r)
{
    float out;
    // A Single has 24 significant bits, so a large Long can lose its low digits: 16777217 has no
    // exact Single.
    checkMath(st, support::longToSingle(regLong(st, r), out));
    setRegSingle(st, r, out);
}

[[gnu::always_inline]] inline void singleToLongReg(VmState& st, std::uint16_t r)
{
    std::int32_t out;
    checkMath(st, support::singleToLong(regSingle(st, r), out));
    setRegLong(st, r, out);
}

[[gnu::always_inline]] inline void doubleToLongReg(VmState& st, std::uint16_t r)
{
    std::int32_t out;
    checkMath(st, support::doubleToLong(regDouble(st, r), out));
    setRegLong(st, r, out);
}

[[gnu::always_inline]] inline void doubleToSingleReg(VmState& st, std::uint16_t r)
{
    float out;
    checkMath(st, support::doubleToSingle(regDouble(st, r), out));
    setRegSingle(st, r, out);
}

[[gnu::always_inline]] inline void addImmediateLong(VmState& st, const unsigned char* w)
{
    std::uint16_t r = operand(w, 0);
    std::int32_t out;
    // The immediate is the signed 32-bit value right after the register's operand word, so
    // 0xFFFFFFFF adds -1.
    checkMath(st, support::longAdd(static_cast<std::int32_t>(platform::get32(w + 2)), regLong(st, r), out));
    setRegLong(st, r, out);
}

}  // namespace runtime
