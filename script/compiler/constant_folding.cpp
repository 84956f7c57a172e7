// Constant folding: an operator on two constants is computed at compile
// time with the same checked arithmetic the interpreter runs, so a folded
// result and a computed one agree, and so do their failures.
#include "script/compiler/compiler_context.h"
#include "script/compiler/constants.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/operands.h"
#include "script/compiler/operators.h"
#include "script/compiler/tokens.h"
#include "script/support/checked_arith.h"

namespace compiler {

using support::MATH_DIV_ZERO;
using support::MATH_OK;
using support::MathStatus;

namespace {

// Reports the message and yields FOLD_ERROR, so that a caller can leave with a single return; the
// result operand stays unwritten.
int fail(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    return FOLD_ERROR;
}

// The folding message of a failed status: 67 for a division by zero,
// 68 for everything else.
int failWith(CompilerContext& context, MathStatus status)
{
    return fail(context, status == MATH_DIV_ZERO ? MSG_DIVISION_BY_ZERO : MSG_EXPRESSION_OVERFLOW);
}

// True is -1, all bits set, so the bitwise And, Or, Xor and Not used on Integers also work as
// logical operators: ~(-1) is 0 and ~0 is -1.
Operand truthValue(bool value)
{
    return integerConstant(value ? -1 : 0);
}

// An Integer result that does not fit an Integer becomes a Long constant.
Operand integerOrLong(std::int32_t value)
{
    std::int16_t narrow;
    // 32767 + 1 arrives as 32768 and becomes a Long, while -32768 still fits and stays an Integer.
    if (support::fitInt(value, narrow) == MATH_OK) return integerConstant(narrow);
    return longConstant(value);
}

// Serves as the default case of the four numeric folders. An operator that is no comparison comes
// back as NOT_FOLDED with no message and the result untouched, which is how '/' on two Integers
// leaves foldInteger.
template <class T>
int compare(OperatorToken op, T a, T b, Operand& result)
{
    switch (op) {
        case '=':
            result = truthValue(a == b);
            return FOLDED;
        case TOK_NE:
            result = truthValue(a != b);
            return FOLDED;
        case TOK_LT:
            result = truthValue(a < b);
            return FOLDED;
        case TOK_GT:
            result = truthValue(a > b);
            return FOLDED;
        case TOK_LE:
            result = truthValue(a <= b);
            return FOLDED;
        case TOK_GE:
            result = truthValue(a >= b);
            return FOLDED;
        default:
            return NOT_FOLDED;
    }
}

// Must list the same six operators as compare(): foldBinaryOperator uses it to tell String
// comparisons, which are not folded, from operators that Strings do not have.
bool isComparison(OperatorToken op)
{
    return op == '=' || op == TOK_NE || op == TOK_LT || op == TOK_GT || op == TOK_LE || op == TOK_GE;
}

// Computes in 32 bits and then picks the narrowest type that holds the result, so the constant's
// type can differ from that of its operands.
int foldInteger(CompilerContext& context, OperatorToken op, std::int16_t a, std::int16_t b, Operand& result)
{
    std::int32_t wide = 0;
    std::int16_t narrow = 0;
    switch (op) {
        // Sums, differences and products are exact: beyond an Integer they give
        // a Long constant.
        case '+':
            // The status can be ignored for these three operators: with 16-bit operands a sum or
            // difference stays within 65536 either way, and the largest product, -32768 * -32768 =
            // 1073741824, fits 32 bits.
            support::longAdd(a, b, wide);
            result = integerOrLong(wide);
            return FOLDED;
        case '-':
            support::longSub(a, b, wide);
            result = integerOrLong(wide);
            return FOLDED;
        case '*':
            support::longMul(a, b, wide);
            result = integerOrLong(wide);
            return FOLDED;
        case '\\':
            if (b == 0) return fail(context, MSG_DIVISION_BY_ZERO);
            support::longDiv(a, b, wide);
            result = integerOrLong(wide);
            return FOLDED;
        case TOK_MOD:
            // A remainder is computed directly in 16 bits and never widens, so here the status
            // must be checked.
            if (MathStatus s = support::intMod(a, b, narrow); s != MATH_OK) return failWith(context, s);
            result = integerConstant(narrow);
            return FOLDED;
        case TOK_AND:
            result = integerConstant(static_cast<std::int16_t>(a & b));
            return FOLDED;
        case TOK_OR:
            result = integerConstant(static_cast<std::int16_t>(a | b));
            return FOLDED;
        case TOK_XOR:
            result = integerConstant(static_cast<std::int16_t>(a ^ b));
            return FOLDED;
        case '&':
        case TOK_LIKE:
            return fail(context, MSG_INVALID_NUMERIC_OPERATOR);
        default:
            return compare(op, a, b, result);
    }
}

// There is no wider integer type to move to, so unlike foldInteger an overflow is an error:
// 2147483647 + 1 ends with message 68. The bitwise cases leave status at MATH_OK and pass the
// common check at the end.
int foldLong(CompilerContext& context, OperatorToken op, std::int32_t a, std::int32_t b, Operand& result)
{
    std::int32_t out = 0;
    MathStatus status = MATH_OK;
    switch (op) {
        case '+':
            status = support::longAdd(a, b, out);
            break;
        case '-':
            status = support::longSub(a, b, out);
            break;
        case '*':
            status = support::longMul(a, b, out);
            break;
        case '\\':
            status = support::longDiv(a, b, out);
            break;
        case TOK_MOD:
            status = support::longMod(a, b, out);
            break;
        case TOK_AND:
            out = a & b;
            break;
        case TOK_OR:
            out = a | b;
            break;
        case TOK_XOR:
            out = a ^ b;
            break;
        case '&':
        case TOK_LIKE:
            return fail(context, MSG_INVALID_NUMERIC_OPERATOR);
        default:
            return compare(op, a, b, result);
    }
    if (status != MATH_OK) return failWith(context, status);
    result = longConstant(out);
    return FOLDED;
}

// Has no case for division, Mod or the bitwise operators; they reach compare() and return as
// NOT_FOLDED.
int foldSingle(CompilerContext& context, OperatorToken op, float a, float b, Operand& result)
{
    float out = 0;
    MathStatus status = MATH_OK;
    switch (op) {
        case '+':
            status = support::singleAdd(a, b, out);
            break;
        case '-':
            status = support::singleSub(a, b, out);
            break;
        case '*':
            status = support::singleMul(a, b, out);
            break;
        case '&':
        case TOK_LIKE:
            return fail(context, MSG_INVALID_NUMERIC_OPERATOR);
        default:
            return compare(op, a, b, result);
    }
    // No division is computed in this function, so any failure is reported as an overflow without
    // looking at which status it was.
    if (status != MATH_OK) return fail(context, MSG_EXPRESSION_OVERFLOW);
    result = singleConstant(out);
    return FOLDED;
}

// The one folder with a case for '/', so a quotient is folded only when the operands are Doubles.
int foldDouble(CompilerContext& context, OperatorToken op, double a, double b, Operand& result)
{
    double out = 0;
    MathStatus status = MATH_OK;
    switch (op) {
        case '+':
            status = support::doubleAdd(a, b, out);
            break;
        case '-':
            status = support::doubleSub(a, b, out);
            break;
        case '*':
            status = support::doubleMul(a, b, out);
            break;
        case '/':
            // Either zero divides by zero, 0 / 0 included.
            if (b == 0) return fail(context, MSG_DIVISION_BY_ZERO);
            // The divisor is not zero from here on, which is why the check after the switch can
            // report each failure as an overflow.
            status = support::doubleDiv(a, b, out);
            break;
        case '&':
        case TOK_LIKE:
            return fail(context, MSG_INVALID_NUMERIC_OPERATOR);
        default:
            return compare(op, a, b, result);
    }
    if (status != MATH_OK) return fail(context, MSG_EXPRESSION_OVERFLOW);
    result = doubleConstant(out);
    return FOLDED;
}

}  // namespace

// The left operand's type alone selects the folder, and the right operand's value is read as that
// same type, so both must already have been brought to one type. The result is written only when
// FOLDED is returned; FOLD_ERROR means a message has been issued, NOT_FOLDED that none has.
// Building into a local value lets the result be the same object as an operand.
int foldBinaryOperator(CompilerContext& context, OperatorToken op, Operand& result, const Operand& left,
                       const Operand& right)
{
    const std::uint16_t type = valueTypeOf(left.typeWord);
    int folded = NOT_FOLDED;
    Operand value;
    switch (type) {
        case VT_INTEGER:
            folded = foldInteger(context, op, left.value.integer, right.value.integer, value);
            break;
        case VT_LONG:
            folded = foldLong(context, op, left.value.longValue, right.value.longValue, value);
            break;
        case VT_SINGLE:
            folded = foldSingle(context, op, left.value.single, right.value.single, value);
            break;
        case VT_DOUBLE:
            folded = foldDouble(context, op, left.value.dbl, right.value.dbl, value);
            break;
        case VT_STRING:
            if (op == '&' || op == '+') {
                // Returns at once, so a joined String skips the flag merge below and carries just
                // the type word that stringConstant gives it.
                result = stringConstant(concatStringConstants(context, left.value.constantId, right.value.constantId));
                return FOLDED;
            }
            // String comparisons and Like are valid but not computed here; an operator such as '-'
            // is an error already at compile time.
            if (isComparison(op) || op == TOK_LIKE) return NOT_FOLDED;
            return fail(context, MSG_INVALID_STRING_OPERATOR);
        case VT_OBJECT:
            return fail(context, MSG_OPERATOR_ON_OBJECT);
        default:
            return NOT_FOLDED;
    }
    // The type comes from the computed value, not from the left operand: 300 * 300 on Integers
    // gives 90000, and the type word must then say Long.
    if (folded == FOLDED) {
        // The folded value keeps the left operand's flags beside the type.
        value.typeWord = static_cast<std::uint16_t>((left.typeWord & ~TYPE_MASK) | valueTypeOf(value.typeWord));
        result = value;
    }
    return folded;
}

// Treats each operator other than '-' as Not. Returns 0 on success, also when the operand is
// passed through, and FOLD_ERROR after a message.
int foldUnaryOperator(CompilerContext& context, OperatorToken op, Operand& result, const Operand& operand)
{
    const std::uint16_t type = valueTypeOf(operand.typeWord);
    const bool negate = op == '-';
    switch (type) {
        case VT_INTEGER:
            // Widened before the sign changes, because -(-32768) = 32768 does not fit an Integer
            // and becomes a Long constant.
            if (negate)
                result = integerOrLong(-std::int32_t{operand.value.integer});
            else
                result = integerConstant(static_cast<std::int16_t>(~operand.value.integer));
            return 0;
        case VT_LONG: {
            if (!negate) {
                // A complement cannot leave the Long range, so this path needs no status check.
                result = longConstant(~operand.value.longValue);
                return 0;
            }
            std::int32_t out = 0;
            // Negation runs as a checked 0 - value: -2147483648 has no positive counterpart in 32
            // bits and gives message 68.
            if (support::longSub(0, operand.value.longValue, out) != MATH_OK)
                return fail(context, MSG_EXPRESSION_OVERFLOW);
            result = longConstant(out);
            return 0;
        }
        case VT_SINGLE:
        case VT_DOUBLE: {
            if (negate) {
                // Copying the whole operand keeps its type word with all flags; changing the sign
                // of a floating value cannot overflow.
                result = operand;
                if (type == VT_SINGLE)
                    result.value.single = -operand.value.single;
                else
                    result.value.dbl = -operand.value.dbl;
                return 0;
            }
            // Not of a floating value: rounded to a Long, then complemented.
            double value = type == VT_SINGLE ? double{operand.value.single} : operand.value.dbl;
            std::int32_t whole = 0;
            // Values outside the Long range stop here with message 68. Within it, Not 2.0 becomes
            // ~2 = -3, a Long constant.
            if (support::doubleToLong(value, whole) != MATH_OK) return fail(context, MSG_EXPRESSION_OVERFLOW);
            result = longConstant(~whole);
            return 0;
        }
        case VT_STRING:
            return fail(context, MSG_INVALID_STRING_OPERATOR);
        case VT_OBJECT:
            return fail(context, MSG_OPERATOR_ON_OBJECT);
        default:
            // Types without a case of their own pass through unchanged and count as success.
            result = operand;
            return 0;
    }
}

}  // namespace compiler
