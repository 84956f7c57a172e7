/*
 * Compiles one binary or unary operator on operands that have already been read, returning 0 with
 * the result operand filled in or 1 on failure. A binary operator goes through fixed stages:
 * arrays are refused, both sides are brought to a common type, two constants are offered to
 * folding, and the rest goes to a numeric, string or object routine. Conversion has to come before
 * that choice, because the routine and its instruction are picked from the left operand's type
 * alone. The routines select an instruction and leave its emission to shared helpers, which load
 * the operands, reuse or allocate the result register and free what was used up.
 */
#include "script/compiler/operators.h"

#include <algorithm>

#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/tokens.h"

namespace compiler {

using namespace pcode;

namespace {

bool isFloating(std::uint16_t type)
{
    return type == VT_SINGLE || type == VT_DOUBLE;
}

// Decides two things for its callers: in unifyOperands the expected type is then ignored, and in
// compileNumeric the result is an Integer whatever the operand type.
bool isComparison(OperatorToken op)
{
    return op == '=' || op == TOK_NE || op == '<' || op == '>' || op == TOK_LT || op == TOK_GT || op == TOK_LE ||
           op == TOK_GE;
}

// The comparison tokens as the lexer gives them (the single characters
// < > are tokens of their own, as are the two-character forms).
OperatorToken normalised(OperatorToken op)
{
    if (op == '<') return TOK_LT;
    if (op == '>') return TOK_GT;
    return op;
}

// TOK_MOD belongs here because it too needs whole numbers: 7.6 Mod 3 is done as 8 Mod 3 and gives
// 2.
bool isLogical(OperatorToken op)
{
    return op == TOK_AND || op == TOK_OR || op == TOK_XOR || op == TOK_EQV || op == TOK_IMP || op == TOK_MOD;
}

// Returns 1 so that a caller can report and give up in a single return statement.
int fail(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    return 1;
}

// One instruction per operator for a single operand type. The tables below are filled by position,
// so their order must match this declaration.
struct NumericOps {
    Operation add, sub, mul, idiv, div, pow, mod, andOp, orOp, xorOp, eqv, imp;
};

// Marks an operator that has no instruction for a type. It must be tested for before emission, as
// compileNumeric does.
constexpr Operation NONE = OP_PLACEHOLDER;

const NumericOps& numericOps(std::uint16_t type)
{
    static const NumericOps integer{OP_ADD_I, OP_SUB_I, OP_MUL_I, OP_IDIV_I, NONE,     NONE,
                                    OP_MOD_I, OP_AND_I, OP_OR_I,  OP_XOR_I,  OP_EQV_I, OP_IMP_I};
    static const NumericOps longs{OP_ADD_L, OP_SUB_L, OP_MUL_L, OP_IDIV_L, NONE,     NONE,
                                  OP_MOD_L, OP_AND_L, OP_OR_L,  OP_XOR_L,  OP_EQV_L, OP_IMP_L};
    // The bitwise operators and Mod are absent from both floating tables because unifyOperands has
    // already turned floating operands into Long for them.
    static const NumericOps single{OP_ADD_S, OP_SUB_S, OP_MUL_S, OP_IDIV_S, NONE, NONE,
                                   NONE,     NONE,     NONE,     NONE,      NONE, NONE};
    // Only this table has '/' and '^', for which unifyOperands asks for Double: 7 / 2 on Integers
    // is computed as 7.0 / 2.0.
    static const NumericOps dbl{OP_ADD_D, OP_SUB_D, OP_MUL_D, OP_IDIV_D, OP_DIV_D, OP_POW_D,
                                NONE,     NONE,     NONE,     NONE,      NONE,     NONE};
    switch (type) {
        case VT_INTEGER:
            return integer;
        case VT_LONG:
            return longs;
        case VT_SINGLE:
            return single;
        // Every type other than the three above gets the Double table, so callers must have
        // established that the type is numeric.
        default:
            return dbl;
    }
}

Operation arithmeticOp(std::uint16_t type, OperatorToken op)
{
    const NumericOps& ops = numericOps(type);
    switch (op) {
        case '+':
            return ops.add;
        case '-':
            return ops.sub;
        case '*':
            return ops.mul;
        case '\\':
            return ops.idiv;
        case '/':
            return ops.div;
        case '^':
            return ops.pow;
        case TOK_MOD:
            return ops.mod;
        case TOK_AND:
            return ops.andOp;
        case TOK_OR:
            return ops.orOp;
        case TOK_XOR:
            return ops.xorOp;
        case TOK_EQV:
            return ops.eqv;
        case TOK_IMP:
            return ops.imp;
        // Also reached by '&', which has no numeric form; two numeric operands joined with it end
        // in an error message.
        default:
            return NONE;
    }
}

// A floating comparison: the operation and whether its result is negated.
struct FloatCompare {
    Operation op;
    bool negate;
};

// Equal, greater and greater-or-equal are enough for all six comparisons, as the other three are
// their opposites. For 2 <= 3 the code tests 2 > 3, gets false and negates it to true. The
// operator must already be normalised, since a plain '<' would fall into the default and be
// compiled as <>.
FloatCompare floatCompare(std::uint16_t type, OperatorToken op)
{
    const bool single = type == VT_SINGLE;
    const Operation eq = single ? OP_EQ_S : OP_EQ_D;
    const Operation gt = single ? OP_GT_S : OP_GT_D;
    const Operation ge = single ? OP_GE_S : OP_GE_D;
    switch (op) {
        case '=':
            return {eq, false};
        case TOK_GE:
            return {ge, false};
        case TOK_GT:
            return {gt, false};
        case TOK_LE:
            return {gt, true};
        case TOK_LT:
            return {ge, true};
        default:
            return {eq, true};  // <>
    }
}

// Expects both operands in the given type already. The result normally takes over the left
// operand's register; for a comparison that register then holds an Integer, not a value of the
// operand type.
int compileNumeric(CompilerContext& context, std::uint16_t type, OperatorToken op, Operand& result, const Operand& left,
                   const Operand& right, bool keepRight)
{
    if (isComparison(op)) {
        if (type == VT_INTEGER || type == VT_LONG) {
            std::uint16_t r = type == VT_INTEGER ? emitIntComparison(context, op, left, right, keepRight)
                                                 : emitLongComparison(context, op, left, right, keepRight);
            result = registerValue(VT_INTEGER, r);
            return 0;
        }
        FloatCompare c = floatCompare(type, op);
        std::uint16_t r = emitBinaryInPlace(context, c.op, left, right, keepRight);
        // The Integer form of Not is right even for Double operands, because by now the register
        // holds the comparison's result.
        if (c.negate) emitOp(context, OP_NOT_I, r);
        result = registerValue(VT_INTEGER, r);
        return 0;
    }
    Operation operation = arithmeticOp(type, op);
    if (operation == NONE)
        return fail(context, isFloating(type) ? MSG_INVALID_FLOAT_OPERATOR : MSG_INVALID_NUMERIC_OPERATOR);
    std::uint16_t r = 0;
    // The constant goes into the instruction itself, so no register is loaded for the right side
    // and keepRight has nothing to act on.
    if (type == VT_LONG && op == '+' && isConstant(right.typeWord)) {
        r = emitBinaryImmediate(context, OP_ADDI_L, type, left, right);
    } else if (type == VT_LONG && op == '-' && isConstant(right.typeWord) && right.value.longValue != INT32_MIN) {
        // Subtracting a constant adds its negation: the same result, and the
        // same overflow, in one instruction.
        Operand negated = right;
        // x - 5 becomes x + (-5). INT32_MIN is kept out by the condition above because its
        // negation, 2147483648, does not fit in 32 bits; it takes the ordinary subtraction below.
        negated.value.longValue = -right.value.longValue;
        r = emitBinaryImmediate(context, OP_ADDI_L, type, left, negated);
    } else {
        r = emitBinaryInPlace(context, operation, left, right, keepRight);
    }
    result = registerValue(type, r);
    return 0;
}

// Comparisons are built from equal, greater and greater-or-equal plus a negation, as for floating
// types. The result is an Integer except for concatenation, which gives a String.
int compileString(CompilerContext& context, OperatorToken op, Operand& result, const Operand& left,
                  const Operand& right, bool keepRight)
{
    // Selects the text variant of the comparison and Like instructions; concatenation is the same
    // in both modes.
    const bool text = context.optionCompareText;
    Operation operation = NONE;
    bool negate = false;
    std::uint16_t type = VT_INTEGER;
    switch (op) {
        case '&':
        case '+':
            operation = OP_CONCAT;
            type = VT_STRING;
            break;
        case '=':
            operation = text ? OP_EQ_STR_TEXT : OP_EQ_STR;
            break;
        case TOK_NE:
            operation = text ? OP_EQ_STR_TEXT : OP_EQ_STR;
            negate = true;
            break;
        case TOK_GT:
            operation = text ? OP_GT_STR_TEXT : OP_GT_STR;
            break;
        case TOK_LE:
            operation = text ? OP_GT_STR_TEXT : OP_GT_STR;
            negate = true;
            break;
        case TOK_GE:
            operation = text ? OP_GE_STR_TEXT : OP_GE_STR;
            break;
        case TOK_LT:
            operation = text ? OP_GE_STR_TEXT : OP_GE_STR;
            negate = true;
            break;
        case TOK_LIKE:
            operation = text ? OP_LIKE_TEXT : OP_LIKE;
            break;
        default:
            return fail(context, MSG_INVALID_STRING_OPERATOR);
    }
    // A new register is needed for the result because the operand registers must still hold their
    // strings when temporaries are freed after the operation.
    std::uint16_t r = emitBinaryToNew(context, operation, left, right, keepRight);
    if (negate) emitOp(context, OP_NOT_I, r);
    result = registerValue(type, r);
    return 0;
}

// The result of a property or method, an object in a register, holds a
// reference that nothing else will release.
bool heldReference(const Operand& o)
{
    // An object read from a variable or element has another storage class and is not counted, so
    // its reference is left alone.
    return valueTypeOf(o.typeWord) == VT_OBJECT && storageOf(o) == Storage::Register;
}

// `fresh` marks which of the operands, as written, held such a reference;
// the comparison needs only the value, which the release leaves in the
// register.
int compileObject(CompilerContext& context, OperatorToken op, Operand& result, const Operand& left,
                  const Operand& right, bool keepRight, const bool (&fresh)[2])
{
    // Objects can only be tested for identity; every other operator, '=' included, is refused.
    if (op != TOK_IS && op != TOK_IS_NOT) return fail(context, MSG_INVALID_OBJECT_OPERATOR);
    // The release has to be emitted before the comparison, which overwrites the left register with
    // its result.
    if (fresh[0]) emitReleaseReference(context, objectClassRefs(context, left.typeId), false, operandRegister(left));
    // With keepRight the caller goes on using the right operand, so its reference must stay held.
    if (fresh[1] && !keepRight)
        emitReleaseReference(context, objectClassRefs(context, right.typeId), false, operandRegister(right));
    // Identity is a 32-bit comparison of the two references, hence the Long instructions.
    std::uint16_t r = emitBinaryInPlace(context, op == TOK_IS ? OP_EQ_L : OP_NE_L, left, right, keepRight);
    result = registerValue(VT_INTEGER, r);
    return 0;
}

// Steps 2 to 4 of a binary operator: the operands converted to the type in
// which the operation is done. 0, or 1 after a message.
int unifyOperands(CompilerContext& context, OperatorToken op, Operand& left, Operand& right)
{
    const std::uint16_t lt = valueTypeOf(left.typeWord);
    const std::uint16_t rt = valueTypeOf(right.typeWord);
    std::uint16_t target = 0;
    if (op == '/' || op == '^') {
        target = VT_DOUBLE;
    } else if (isLogical(op)) {
        // Bitwise operators work on whole numbers: floating operands are
        // rounded to Long first.
        if (isFloating(lt) && emitConversion(context, left, VT_LONG) != 0)
            return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
        if (isFloating(rt) && emitConversion(context, right, VT_LONG) != 0)
            return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
        // lt and rt are the types from before the conversions, so this means both sides have just
        // become Long and already agree.
        if (isFloating(lt) && isFloating(rt)) return 0;
    } else if (!isComparison(op)) {
        // The type wanted by the surrounding expression widens the operation itself, not just its
        // result. With Long expected, 300 * 300 on Integers is done in Long and gives 90000, which
        // an Integer could not hold. Comparisons skip this, since the type wanted for their result
        // says nothing about their operands.
        target = expectedType(context);
        // An object type is no type to calculate in, so the operands alone decide.
        if (target == VT_OBJECT) target = 0;
    }

    // Read again because the rounding above may have changed one of the types.
    std::uint16_t l = valueTypeOf(left.typeWord);
    std::uint16_t r = valueTypeOf(right.typeWord);
    if (l == VT_VARIANT && r == VT_VARIANT) {
        // Neither side offers a type here, so the expected one is the only guide, and without it
        // the operator is ambiguous.
        std::uint16_t expected = expectedType(context);
        if (expected == 0) return fail(context, MSG_VARIANT_OPERATOR_AMBIGUOUS);
        if (emitConversion(context, left, expected) != 0 || emitConversion(context, right, expected) != 0)
            return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
        return 0;
    }
    if (l == VT_VARIANT || r == VT_VARIANT) {
        Operand& variant = l == VT_VARIANT ? left : right;
        // The Variant takes the other side's type or the target, whichever is larger. For Variant
        // + Integer with Double expected it becomes Double, and the Integer follows in the last
        // step.
        std::uint16_t to = std::max<std::uint16_t>(target, l == VT_VARIANT ? r : l);
        if (emitConversion(context, variant, to) != 0) return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
        l = valueTypeOf(left.typeWord);
        r = valueTypeOf(right.typeWord);
    }
    // Strings and numbers are never mixed implicitly: "a" & 1 is a type mismatch. The test follows
    // the Variant step so that a Variant beside a String has already become one.
    if ((l == VT_STRING) != (r == VT_STRING)) return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
    // Even an identity test requires both objects to be of the same class.
    if (l == VT_OBJECT && r == VT_OBJECT && left.typeId != right.typeId)
        return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
    // An expected type smaller than the operands changes nothing: with Integer expected, two Longs
    // stay Long, because the maximum below is already their type.
    if (l != r || (target != 0 && (target != l || target != r))) {
        // The operation is done in the largest of the types, so a product
        // is computed in Double where a Double is expected.
        std::uint16_t common = std::max({target, l, r});
        if (l != common && emitConversion(context, left, common) != 0) return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
        if (r != common && emitConversion(context, right, common) != 0)
            return fail(context, MSG_OPERATOR_TYPE_MISMATCH);
    }
    return 0;
}

}  // namespace

// The instruction overwrites the left register, which becomes the result and is not freed; a
// caller that still needs the left value must not use this form. keepRight leaves the right
// register allocated for further use.
std::uint16_t emitBinaryInPlace(CompilerContext& context, Operation op, const Operand& left, const Operand& right,
                                bool keepRight)
{
    std::uint16_t l = loadOperand(context, left);
    std::uint16_t r = loadOperand(context, right);
    emitOp(context, op, l, r);
    if (!keepRight) freeTemp(context, r);
    return l;
}

// For strings only: a register operand is freed with a string instruction, which would be wrong
// for other values.
std::uint16_t emitBinaryToNew(CompilerContext& context, Operation op, const Operand& left, const Operand& right,
                              bool keepRight)
{
    // Strings held in registers are temporaries of their own: the result is
    // a new string, after which they are freed.
    const bool leftTemporary = storageOf(left) == Storage::Register;
    // Judged by the operand as given, not by the loaded register. A string loaded from a variable
    // also ends up in a register but is not this code's to free.
    const bool rightTemporary = storageOf(right) == Storage::Register;
    std::uint16_t l = loadOperand(context, left);
    std::uint16_t r = loadOperand(context, right);
    // Allocated while both operand registers are still in use, so the result cannot share a
    // register with either of them.
    std::uint16_t n = allocTemp(context);
    emitOp(context, op, n, l, r);
    // The string is freed first and the register given back afterwards, since the freeing
    // instruction still reads it.
    if (leftTemporary) emitOp(context, OP_FREE_STR_R, l);
    freeTemp(context, l);
    if (!keepRight) {
        if (rightTemporary) emitOp(context, OP_FREE_STR_R, r);
        freeTemp(context, r);
    }
    return n;
}

// The right operand must be a constant, as its value is read directly without a check. The left
// register is overwritten and returned.
std::uint16_t emitBinaryImmediate(CompilerContext& context, Operation op, std::uint16_t type, const Operand& left,
                                  const Operand& right)
{
    std::uint16_t l = loadOperand(context, left);
    // These two types carry a 32-bit immediate; all others are written from the 16-bit integer
    // field.
    if (type == VT_LONG || type == VT_OBJECT)
        emitOp(context, op, l, Imm32{right.value.longValue});
    else
        emitOp(context, op, l, right.value.integer);
    return l;
}

namespace {

// Instructions for one whole-number type. The members with a 0 in their names serve a left operand
// held in register number 0; they have nothing to do with comparing against the value zero. The
// Local forms read the right operand straight from the frame.
struct ComparisonOps {
    Operation eq, ge, gt, lt, ne, le, leLocal;
    // Here gt0 stands before ge0, while the row above has ge before gt. The tables are filled by
    // position, so each row must keep its own order.
    Operation eq0, gt0, ge0, lt0, le0, ne0, le0Local;
};

const ComparisonOps INT_COMPARISONS{OP_EQ_I,  OP_GE_I,  OP_GT_I,  OP_LT_I,  OP_NE_I,  OP_LE_I,  OP_LE_LOCAL_I,
                                    OP_EQ0_I, OP_GT0_I, OP_GE0_I, OP_LT0_I, OP_LE0_I, OP_NE0_I, OP_LE0_LOCAL_I};
const ComparisonOps LONG_COMPARISONS{OP_EQ_L,  OP_GE_L,  OP_GT_L,  OP_LT_L,  OP_NE_L,  OP_LE_L,  OP_LE_LOCAL_L,
                                     OP_EQ0_L, OP_GT0_L, OP_GE0_L, OP_LT0_L, OP_LE0_L, OP_NE0_L, OP_LE0_LOCAL_L};

// Unlike the floating and string comparisons, all six operators have their own instruction, so no
// negation follows. The result replaces the left operand in its register.
std::uint16_t emitComparison(CompilerContext& context, const ComparisonOps& ops, std::uint16_t type, OperatorToken op,
                             const Operand& left, const Operand& right, bool keepRight)
{
    // Repeated here because the two public wrappers can be called with the plain '<' and '>'
    // characters; a second pass changes nothing.
    op = normalised(op);
    std::uint16_t l = loadOperand(context, left);
    // Tests the register's number, not its contents. The short instructions imply register 0 and
    // name only the right operand.
    const bool toZero = l == 0;
    // `<=` against a plain local compares with the local itself.
    if (op == TOK_LE && right.typeWord == (TW_MEMORY | type)) {
        if (toZero)
            emitOp(context, ops.le0Local, localOffset(right));
        else
            emitOp(context, ops.leLocal, l, localOffset(right));
        return l;
    }
    std::uint16_t r = loadOperand(context, right);
    Operation operation = NONE;
    switch (op) {
        case '=':
            operation = toZero ? ops.eq0 : ops.eq;
            break;
        case TOK_GE:
            operation = toZero ? ops.ge0 : ops.ge;
            break;
        case TOK_GT:
            operation = toZero ? ops.gt0 : ops.gt;
            break;
        case TOK_LT:
            operation = toZero ? ops.lt0 : ops.lt;
            break;
        case TOK_LE:
            operation = toZero ? ops.le0 : ops.le;
            break;
        // Stands for <>, but any operator that is not a comparison would land here too, so callers
        // must filter first.
        default:
            operation = toZero ? ops.ne0 : ops.ne;
            break;
    }
    if (toZero)
        emitOp(context, operation, r);
    else
        emitOp(context, operation, l, r);
    if (!keepRight) freeTemp(context, r);
    return l;
}

}  // namespace

std::uint16_t emitIntComparison(CompilerContext& context, OperatorToken op, const Operand& left, const Operand& right,
                                bool keepRight)
{
    return emitComparison(context, INT_COMPARISONS, VT_INTEGER, op, left, right, keepRight);
}

std::uint16_t emitLongComparison(CompilerContext& context, OperatorToken op, const Operand& left, const Operand& right,
                                 bool keepRight)
{
    return emitComparison(context, LONG_COMPARISONS, VT_LONG, op, left, right, keepRight);
}

// The operands are taken by value, so conversions change only these copies and the caller's
// operands keep their original description.
int compileBinaryOperator(CompilerContext& context, OperatorToken op, Operand& result, Operand left, Operand right,
                          bool keepRight)
{
    op = normalised(op);
    if (isArray(left.typeWord) || isArray(right.typeWord)) return fail(context, MSG_OPERATOR_ON_ARRAY);
    // Must be recorded before unifyOperands, as a converted operand is a register too and could no
    // longer be told from one that arrived holding a reference.
    const bool fresh[2] = {heldReference(left), heldReference(right)};
    if (unifyOperands(context, op, left, right) != 0) return 1;
    if (isConstant(left.typeWord) && isConstant(right.typeWord)) {
        // Folding may decline with NOT_FOLDED, in which case the constants are loaded and computed
        // by instructions like any other operands.
        int folded = foldBinaryOperator(context, op, result, left, right);
        if (folded != NOT_FOLDED) return folded;
    }
    // The left type speaks for both sides, since unifyOperands has made them agree.
    const std::uint16_t type = valueTypeOf(left.typeWord);
    switch (type) {
        case VT_INTEGER:
        case VT_LONG:
        case VT_SINGLE:
        case VT_DOUBLE:
            return compileNumeric(context, type, op, result, left, right, keepRight);
        case VT_STRING:
            return compileString(context, op, result, left, right, keepRight);
        case VT_OBJECT:
            return compileObject(context, op, result, left, right, keepRight, fresh);
        default:
            return fail(context, MSG_INVALID_NUMERIC_OPERATOR);
    }
}

// For operands that are not constants, anything but TOK_NOT is compiled as a negation.
int compileUnaryOperator(CompilerContext& context, OperatorToken op, Operand& result, Operand operand)
{
    if (isArray(operand.typeWord)) return fail(context, MSG_OPERATOR_ON_ARRAY);
    if (isConstant(operand.typeWord)) return foldUnaryOperator(context, op, result, operand);
    std::uint16_t type = valueTypeOf(operand.typeWord);
    if (type == VT_STRING) return fail(context, MSG_INVALID_STRING_OPERATOR);
    if (type == VT_OBJECT) return fail(context, MSG_OPERATOR_ON_OBJECT);
    // Values no instruction computes with (user types, dialogs) stay as
    // they are; a late-bound member read such as -obj.P still compiles.
    if (type != VT_VARIANT && type != VT_INTEGER && type != VT_LONG && !isFloating(type)) {
        result = operand;
        return 0;
    }
    if (op == TOK_NOT && isFloating(type)) {
        // Not works on bits, so a floating operand becomes a Long first, and the result is a Long
        // as well.
        if (emitConversion(context, operand, VT_LONG) != 0) return fail(context, MSG_INVALID_FLOAT_OPERATOR);
        type = VT_LONG;
    }
    std::uint16_t r = loadOperand(context, operand);
    if (op == TOK_NOT) {
        if (type == VT_INTEGER)
            emitOp(context, OP_NOT_I, r);
        else if (type == VT_LONG)
            emitOp(context, OP_NOT_L, r);
        result = registerValue(type, r, operand.typeId);
        return 0;
    }
    // Negation subtracts from a zero of the type.
    std::uint16_t n = r;
    switch (type) {
        case VT_INTEGER:
            // The subtraction leaves its result in its first register, so zero needs a register of
            // its own: for an operand of 5, n goes from 0 to -5 while r is only read.
            n = allocTemp(context);
            emitLoadIntImmediate(context, n, 0);
            emitOp(context, OP_SUB_I, n, r);
            break;
        case VT_LONG:
        case VT_SINGLE:
            n = allocTemp(context);
            // Single shares the Long load because a 32-bit pattern of zeros is also 0.0 as a
            // Single.
            emitOp(context, OP_LOADI_L, n, Imm32{0});
            emitOp(context, type == VT_LONG ? OP_SUB_L : OP_SUB_S, n, r);
            break;
        case VT_DOUBLE:
            n = allocTemp(context);
            emitOp(context, OP_LOADI_D, n, ImmDouble{0.0});
            emitOp(context, OP_SUB_D, n, r);
            break;
        default:
            break;
    }
    // When no subtraction was emitted, n is still r and is itself the result, so it must stay
    // allocated.
    if (n != r) freeTemp(context, r);
    result = registerValue(type, n, operand.typeId);
    return 0;
}

}  // namespace compiler
