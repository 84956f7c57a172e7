// Binary and unary operators of expressions: the operand types are unified,
// two constants are folded at compile time, anything else gets the
// operation's instruction and a register operand with the result.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"
#include "script/pcode/operations.h"

namespace compiler {

struct CompilerContext;

// Operators are named by their tokens: the characters & * + - / \ = ^ and
// the keyword tokens (TOK_AND, TOK_GE, TOK_IS, ...).
using OperatorToken = std::uint16_t;

// 0, or 1 after a message. With `keepRight` the right operand's register
// stays allocated (loops reuse it).
int compileBinaryOperator(CompilerContext& context, OperatorToken op, Operand& result, Operand left, Operand right,
                          bool keepRight = false);
int compileUnaryOperator(CompilerContext& context, OperatorToken op, Operand& result, Operand operand);

enum FoldResult : int { FOLDED = 0, FOLD_ERROR = 1, NOT_FOLDED = 2 };

// Both operands constants of the common type: FOLDED with the constant in
// `result`, FOLD_ERROR after a message, NOT_FOLDED when code must be emitted.
int foldBinaryOperator(CompilerContext& context, OperatorToken op, Operand& result, const Operand& left,
                       const Operand& right);
// 0 with the constant in `result`, or 1 after a message.
int foldUnaryOperator(CompilerContext& context, OperatorToken op, Operand& result, const Operand& operand);

// Instruction forms of the operators.
std::uint16_t emitBinaryInPlace(CompilerContext& context, pcode::Operation op, const Operand& left,
                                const Operand& right, bool keepRight);
std::uint16_t emitBinaryToNew(CompilerContext& context, pcode::Operation op, const Operand& left, const Operand& right,
                              bool keepRight);
std::uint16_t emitBinaryImmediate(CompilerContext& context, pcode::Operation op, std::uint16_t type,
                                  const Operand& left, const Operand& right);
std::uint16_t emitIntComparison(CompilerContext& context, OperatorToken op, const Operand& left, const Operand& right,
                                bool keepRight);
std::uint16_t emitLongComparison(CompilerContext& context, OperatorToken op, const Operand& left, const Operand& right,
                                 bool keepRight);

}  // namespace compiler
