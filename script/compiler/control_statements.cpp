/*
 * Compiles If, While, Do, For, Select, exits, labels, gotos and error handling into p-code jumps.
 * An opening function pushes a construct node whose words hold label numbers; the later functions
 * of the statement find the innermost node of their kind, add references to those labels, define
 * them at the current code offset, and the closing one pops the node. The calls must follow the
 * order of the source, for a loop beginFor, compileForHeader, the body, compileNext. The step of a
 * For loop is kept apart in context.loops.steps, pushed by beginFor and popped by compileNext.
 * Functions returning int give 0 on success.
 */
#include "script/compiler/control_statements.h"

#include <bit>

#include "script/pcode/instruction.h"

#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/default_types.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/line_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/operands.h"
#include "script/compiler/operators.h"
#include "script/compiler/stores.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/tokens.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

using namespace pcode;

// Words of the statement constructs.
enum : std::size_t {
    // The numbers overlap because a node belongs to one kind of statement only. Nodes start
    // zeroed, and a label word of 0 means that the label has not been made yet.
    W_FALSE_LABEL = 0,  // If
    W_END_LABEL = 1,    // If
    W_START_LABEL = 0,  // While, Do, For (the test label)
    W_EXIT_LABEL = 1,   // While, Do, For
    W_LIMIT_LOCAL = 2,  // For
    W_STEP_LOCAL = 3,   // For; 0 without
    W_STEP_KIND = 4,    // For
};

// STEP_CONSTANT is 0, so a fresh node already has the right kind for a loop without a step or with
// a nonzero constant one.
enum StepKind : std::uint16_t { STEP_CONSTANT = 0, STEP_ZERO = 1, STEP_VARIABLE = 2 };

// The operand is emitted as 0 and its code offset is recorded against the label, so the same call
// serves jumps back to a defined label and jumps forward to one that is defined later.
void jumpTo(CompilerContext& context, std::uint16_t label)
{
    addLabelRef(context, operandOffset(emitOp(context, OP_JUMP, 0), 0), label);
}

// A Long is tested in full: 65536 is true although its low word is 0. The caller has already
// refused types other than Integer and Long.
bool constantIsTrue(const Operand& c)
{
    return valueTypeOf(c.typeWord) == VT_LONG ? c.value.longValue != 0 : c.value.integer != 0;
}

bool isNumericType(std::uint16_t type)
{
    return type == VT_INTEGER || type == VT_LONG || type == VT_SINGLE || type == VT_DOUBLE;
}

// Makes the label on first use, so whichever comes first, the loop's condition or an exit
// statement, creates it and the other shares it.
std::uint16_t labelWord(CompilerContext& context, ConstructNode& node, std::size_t word)
{
    if (node.words[word] == 0) node.words[word] = newLabel(context);
    return node.words[word];
}

// The test of a For loop: jump to the label unless control `op` limit holds.
int forTest(CompilerContext& context, std::uint16_t op, const Operand& control, const Operand& limit,
            std::uint16_t label)
{
    Operand result;
    if (compileBinaryOperator(context, op, result, control, limit) != 0) return 1;
    return compileConditionalJump(context, result, false, label);
}

}  // namespace

// Jumps to the label when the condition's truth equals `when`, and otherwise falls through. The
// condition is taken by value because the conversion to Integer changes the operand.
int compileConditionalJump(CompilerContext& context, Operand condition, bool when, std::uint16_t label)
{
    const std::uint16_t type = valueTypeOf(condition.typeWord);
    if (isConstant(condition.typeWord)) {
        if (type != VT_INTEGER && type != VT_LONG) {
            reportError(context, MSG_BOOLEAN_EXPECTED);
            return 1;
        }
        // A constant is decided here: `if 1` asks for a jump on false and gets no jump at all,
        // while `if 0` gets an unconditional one.
        if (constantIsTrue(condition) == when) jumpTo(context, label);
        return 0;
    }
    // Strings and arrays are refused before emitConversion is reached, so they give the message
    // whatever that function would make of them.
    if (type == VT_STRING || isArray(condition.typeWord) || emitConversion(context, condition, VT_INTEGER) != 0) {
        reportError(context, MSG_BOOLEAN_EXPECTED);
        return 1;
    }
    const std::uint16_t r = loadOperand(context, condition);
    std::uint16_t at;
    // Register 0 has short forms without a register operand, which puts the jump target in operand
    // 0. In the general forms the register comes first and the target is operand 1.
    if (r == pcode::registerOperand(0))
        at = operandOffset(emitOp(context, when ? OP_JUMP_TRUE0 : OP_JUMP_FALSE0, 0), 0);
    else
        at = operandOffset(emitOp(context, when ? OP_JUMP_TRUE : OP_JUMP_FALSE, r, 0), 1);
    addLabelRef(context, at, label);
    freeTemp(context, r);
    return 0;
}

// The node is pushed before the condition is compiled and stays on the stack when the condition is
// refused.
int beginIf(CompilerContext& context, const Operand& condition)
{
    pushConstruct(context, CONSTRUCT_IF);
    ConstructNode& node = *topConstruct(context);
    node.words[W_FALSE_LABEL] = newLabel(context);
    return compileConditionalJump(context, condition, false, node.words[W_FALSE_LABEL]);
}

void elseOfIf(CompilerContext& context, bool block)
{
    if (block) buildLineTable(context);
    ConstructNode& node = *findConstruct(context, CONSTRUCT_IF);
    node.words[W_END_LABEL] = newLabel(context);
    // The end of the first branch must jump over the else part before the false label is defined,
    // or it would run into the else code.
    jumpTo(context, node.words[W_END_LABEL]);
    defineLabel(context, codeOffset(context), node.words[W_FALSE_LABEL]);
}

void endIf(CompilerContext& context)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_IF);
    // Without an else the end label was never made and the false label is still undefined, so a
    // failed condition lands here. With an else, elseOfIf has already defined the false label and
    // only the end label is left.
    const std::uint16_t label = node.words[W_END_LABEL] != 0 ? node.words[W_END_LABEL] : node.words[W_FALSE_LABEL];
    defineLabel(context, codeOffset(context), label);
    popConstruct(context);
}

void beginWhile(CompilerContext& context)
{
    pushConstruct(context, CONSTRUCT_WHILE);
    ConstructNode& node = *topConstruct(context);
    // The label stands before the code of the condition, so that endWhile's jump back evaluates
    // the condition again.
    node.words[W_START_LABEL] = defineLabel(context, codeOffset(context), NEW_LABEL);
}

int whileCondition(CompilerContext& context, const Operand& condition)
{
    // A Long that is no constant has no single-word truth test.
    if (!isConstant(condition.typeWord) && valueTypeOf(condition.typeWord) == VT_LONG) {
        reportError(context, MSG_BOOLEAN_EXPECTED);
        return 1;
    }
    ConstructNode& node = *topConstruct(context);
    return compileConditionalJump(context, condition, false, labelWord(context, node, W_EXIT_LABEL));
}

void endWhile(CompilerContext& context)
{
    buildLineTable(context);
    ConstructNode& node = *findConstruct(context, CONSTRUCT_WHILE);
    jumpTo(context, node.words[W_START_LABEL]);
    // Defined behind the jump back, so that leaving the loop skips it. The word is still 0 if
    // nothing ever asked to leave.
    if (node.words[W_EXIT_LABEL] != 0) defineLabel(context, codeOffset(context), node.words[W_EXIT_LABEL]);
    popConstruct(context);
}

void beginDo(CompilerContext& context)
{
    pushConstruct(context, CONSTRUCT_DO);
    ConstructNode& node = *topConstruct(context);
    node.words[W_START_LABEL] = defineLabel(context, codeOffset(context), NEW_LABEL);
}

int doTopCondition(CompilerContext& context, const Operand& condition, bool whileKeyword)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_DO);
    // Leave when a While condition is false or an Until condition true.
    return compileConditionalJump(context, condition, !whileKeyword, labelWord(context, node, W_EXIT_LABEL));
}

void endDoTop(CompilerContext& context)
{
    buildLineTable(context);
    ConstructNode& node = *findConstruct(context, CONSTRUCT_DO);
    jumpTo(context, node.words[W_START_LABEL]);
    // A Do without a top condition has an exit label only if an exit statement in the body made
    // one.
    if (node.words[W_EXIT_LABEL] != 0) defineLabel(context, codeOffset(context), node.words[W_EXIT_LABEL]);
    popConstruct(context);
}

// The sense is the reverse of doTopCondition, since the jump here repeats the loop: While jumps
// back on true, Until on false. Without a condition the jump back is unconditional. When the
// condition is refused the node stays on the stack.
int endDoBottom(CompilerContext& context, const Operand* condition, bool whileKeyword)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_DO);
    if (condition == nullptr)
        jumpTo(context, node.words[W_START_LABEL]);
    else if (compileConditionalJump(context, *condition, whileKeyword, node.words[W_START_LABEL]) != 0)
        return 1;
    if (node.words[W_EXIT_LABEL] != 0) defineLabel(context, codeOffset(context), node.words[W_EXIT_LABEL]);
    popConstruct(context);
    return 0;
}

// Prepares the control variable and stores the start value. An unknown name is declared as a
// local, provided that the start value is numeric, and is then looked up again to fill in its
// address and type.
int beginFor(CompilerContext& context, NameKey control, const Operand& start)
{
    pushConstruct(context, CONSTRUCT_FOR);
    VariableRef ref;
    int found = findVariable(context, control, &ref);
    if (found == NOT_FOUND) {
        if (!isNumericType(valueTypeOf(start.typeWord))) {
            reportError(context, MSG_NUMERIC_EXPECTED);
            return 1;
        }
        if (addLocal(context, control, 0) == NO_OFFSET) return 1;
        found = findVariable(context, control, &ref);
    }
    if (found == FOUND_OTHER_TYPE_CHAR) {
        reportError(context, MSG_TYPE_CHAR_MISMATCH_VARIABLE);
        return 1;
    }
    if (!isNumericType(valueTypeOf(ref.typeWord)) || isArray(ref.typeWord)) {
        reportError(context, MSG_NUMERIC_FOR_VARIABLE);
        return 1;
    }
    // The variable is described as an operand in the node, where compileForHeader and compileNext
    // fetch it for the tests and the increment.
    ConstructNode& node = *topConstruct(context);
    node.operand = Operand{};
    node.operand.typeWord = ref.typeWord;
    node.operand.typeId = ref.typeId;
    node.operand.value.words[0] = ref.address;
    node.operand.nameKey = control;
    // Reserves this loop's step entry. compileForHeader fills the last entry and compileNext
    // removes it, so nested loops stay matched.
    context.loops.steps.push_back(Operand{});
    return compileAssignment(context, node.operand, start);
}

// Stores the limit, defines the test label and emits the test that leaves the loop. The exit label
// is made here on every path that succeeds, which compileNext counts on.
int compileForHeader(CompilerContext& context, Operand limit, const Operand* step)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_FOR);
    const Operand control = node.operand;
    const std::uint16_t type = valueTypeOf(control.typeWord);
    const std::uint16_t limitType = valueTypeOf(limit.typeWord);
    if (!isNumericType(limitType) && limitType != VT_VARIANT) {
        reportError(context, MSG_NUMERIC_EXPECTED);
        return 1;
    }
    // Variant and constant limits are converted to the control variable's type now; other numeric
    // limits go to compileAssignment as they are.
    if ((limitType == VT_VARIANT || isConstant(limit.typeWord)) && emitConversion(context, limit, type) != 0) {
        reportError(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
        return 1;
    }
    const std::uint16_t limitSlot = addTempLocal(context, type);
    const Operand limitLocal =
        localVariable(static_cast<std::uint16_t>(type | TW_MEMORY), static_cast<std::int16_t>(limitSlot));
    // The store comes before the test label, so it is not repeated: each pass compares with the
    // limit as it was on entry, even if the body changes the variables it came from.
    if (compileAssignment(context, limitLocal, limit) != 0) return 1;
    node.words[W_LIMIT_LOCAL] = limitSlot;
    node.words[W_START_LABEL] = defineLabel(context, codeOffset(context), NEW_LABEL);
    const std::uint16_t exitLabel = labelWord(context, node, W_EXIT_LABEL);
    Operand& kept = context.loops.steps.back();

    if (step == nullptr) {
        kept = integerConstant(1);
        // The step must have the control variable's type, because compileNext reads the value
        // field that belongs to that type.
        convertConstant(kept, type);
        return forTest(context, TOK_LE, control, limitLocal, exitLabel);
    }
    Operand s = *step;
    if (!isNumericType(valueTypeOf(s.typeWord)) && valueTypeOf(s.typeWord) != VT_VARIANT) {
        reportError(context, MSG_NUMERIC_EXPECTED);
        return 1;
    }
    // The sign of a constant step is known now, so a single test is enough: step 2 continues while
    // control <= limit, step -2 while control >= limit.
    if (isConstant(s.typeWord)) {
        if (valueTypeOf(s.typeWord) != type && convertConstant(s, type) != 0) {
            reportError(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
            return 1;
        }
        kept = s;
        double value = 0;
        switch (type) {
            case VT_INTEGER:
                value = s.value.integer;
                break;
            case VT_LONG:
                value = s.value.longValue;
                break;
            case VT_SINGLE:
                value = s.value.single;
                break;
            default:
                value = s.value.dbl;
                break;
        }
        // A Double step of 0 takes the negative branch; for the other types
        // a step of 0 tests nothing and loops until the body leaves.
        if (value == 0 && type != VT_DOUBLE) {
            // compileNext reads this mark and emits only the jump back, with no increment.
            node.words[W_STEP_KIND] = STEP_ZERO;
            return 0;
        }
        return forTest(context, value > 0 ? TOK_LE : TOK_GE, control, limitLocal, exitLabel);
    }
    if (emitConversion(context, s, type) != 0) {
        reportError(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
        return 1;
    }
    const std::uint16_t stepSlot = addTempLocal(context, type);
    const Operand stepLocal =
        localVariable(static_cast<std::uint16_t>(type | TW_MEMORY), static_cast<std::int16_t>(stepSlot));
    if (compileAssignment(context, stepLocal, s) != 0) return 1;
    node.words[W_STEP_LOCAL] = stepSlot;
    node.words[W_STEP_KIND] = STEP_VARIABLE;
    kept = stepLocal;
    // Step above 0: leave when control > limit; otherwise when control < limit.
    const std::uint16_t negative = newLabel(context), body = newLabel(context);
    // The sign is known only at run time, so both tests are emitted. With step -1, control 5 and
    // limit 1, the test step > 0 fails and jumps to `negative`; there 5 < 1 fails and jumps to
    // `body`. With control 0, 0 < 1 holds and execution falls into the jump to the exit.
    Operand zero = integerConstant(0);
    convertConstant(zero, type);
    if (forTest(context, TOK_GT, stepLocal, zero, negative) != 0) return 1;
    if (forTest(context, TOK_GT, control, limitLocal, body) != 0) return 1;
    jumpTo(context, exitLabel);
    defineLabel(context, codeOffset(context), negative);
    if (forTest(context, TOK_LT, control, limitLocal, body) != 0) return 1;
    jumpTo(context, exitLabel);
    defineLabel(context, codeOffset(context), body);
    return 0;
}

// Adds the step, jumps back to the test and closes the loop. It needs the node and the step entry
// that beginFor and compileForHeader left.
int compileNext(CompilerContext& context, NameKey name)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_FOR);
    const Operand control = node.operand;
    // A name of 0 is a `next` without a variable. Otherwise the name must match the control
    // variable, and a type character only when one is written.
    if (name != 0 && (nameIdOf(name) != nameIdOf(control.nameKey) ||
                      (typeCharOf(name) != 0 && typeCharOf(name) != typeCharOf(control.nameKey)))) {
        reportError(context, MSG_FOR_NEXT_MISMATCH);
        return 1;
    }
    const Operand step = context.loops.steps.back();
    const std::uint16_t test = node.words[W_START_LABEL];
    const std::uint16_t type = valueTypeOf(control.typeWord);
    if (node.words[W_STEP_KIND] == STEP_ZERO) {
        jumpTo(context, test);
    } else if (storageOf(control) == Storage::Local && memberOffset(control) == 0) {
        const std::int16_t local = frameOffset(control);
        std::uint16_t at;
        if (isConstant(step.typeWord)) {
            switch (type) {
                case VT_INTEGER:
                    at = emitOp(context, OP_FOR_NEXTI_I, local, step.value.integer, 0);
                    break;
                case VT_LONG:
                    at = emitOp(context, OP_FOR_NEXTI_L, local, Imm32{step.value.longValue}, 0);
                    break;
                case VT_SINGLE:
                    at = emitOp(context, OP_FOR_NEXTI_S, local, Imm32{std::bit_cast<std::int32_t>(step.value.single)},
                                0);
                    break;
                default:
                    at = emitOp(context, OP_FOR_NEXTI_D, local, ImmDouble{step.value.dbl}, 0);
                    break;
            }
            // The position of the jump target is counted in words: one for the local, then one for
            // an Integer step, two for a Long or Single, four for a Double. That gives 2, 3 and 5.
            const std::size_t words = type == VT_INTEGER ? 2 : type == VT_DOUBLE ? 5 : 3;
            addLabelRef(context, operandOffset(at, words), test);
        } else {
            const std::uint16_t r = loadOperand(context, step);
            const Operation op = type == VT_INTEGER  ? OP_FOR_NEXT_I
                                 : type == VT_LONG   ? OP_FOR_NEXT_L
                                 : type == VT_SINGLE ? OP_FOR_NEXT_S
                                                     : OP_FOR_NEXT_D;
            at = emitOp(context, op, local, r, 0);
            addLabelRef(context, operandOffset(at, 2), test);
            freeTemp(context, r);
        }
    } else {
        // The general path spells the work out as an addition, a store to the control variable and
        // a jump to the test.
        Operand sum;
        if (compileBinaryOperator(context, '+', sum, control, step) != 0) return 1;
        if (compileAssignment(context, control, sum) != 0) return 1;
        jumpTo(context, test);
    }
    defineLabel(context, codeOffset(context), node.words[W_EXIT_LABEL]);
    // Copied out first, because popConstruct frees the node that holds them.
    const std::uint16_t limitSlot = node.words[W_LIMIT_LOCAL], stepSlot = node.words[W_STEP_LOCAL];
    popConstruct(context);
    context.loops.steps.pop_back();
    releaseLocalAt(context, limitSlot);
    // Slot word 0 means that the step had no local of its own.
    if (stepSlot != 0) releaseLocalAt(context, stepSlot);
    return 0;
}

namespace {

// A second numbering of the same words, for Select nodes only.
enum : std::size_t { W_SELECT_END = 0, W_BODY_LABEL = 1, W_NEXT_CASE = 2, W_SAVED_MASK = 3 };

// Bits that say where the selector came from. They are cleared once its value is in a register,
// leaving the operand's type.
constexpr std::uint16_t SELECTOR_BITS = TW_MEMORY | TW_INDIRECT | TW_ARRAY | TW_ELEMENT | TW_CONSTANT;

// The test as the item compared with the selector: selector rel item.
std::uint16_t mirrored(std::uint16_t relation)
{
    // Swapping the two sides turns the relation around: selector > 5 is tested as 5 < selector.
    // Equality and inequality read the same both ways and pass unchanged.
    switch (relation) {
        case TOK_GT:
            return TOK_LT;
        case TOK_GE:
            return TOK_LE;
        case TOK_LT:
            return TOK_GT;
        case TOK_LE:
            return TOK_GE;
        default:
            return relation;
    }
}

ConstructNode& selectNode(CompilerContext& context)
{
    return *findConstruct(context, CONSTRUCT_SELECT);
}

// A test that fails falls through to the next item of the same case, so the items of a list act as
// alternatives.
int jumpToBodyWhen(CompilerContext& context, const Operand& result)
{
    ConstructNode& node = selectNode(context);
    return compileConditionalJump(context, result, true, node.words[W_BODY_LABEL]);
}

}  // namespace

// Loads the selector once into a register that the tests of all cases share. The register stays
// taken until endSelect frees it.
int beginSelect(CompilerContext& context, const Operand& selector)
{
    pushConstruct(context, CONSTRUCT_SELECT);
    ConstructNode& node = *topConstruct(context);
    node.words[W_SELECT_END] = newLabel(context);
    node.words[W_BODY_LABEL] = newLabel(context);
    // A constant selector is compared like any other value.
    const std::uint16_t r = loadOperand(context, selector);
    node.operand = registerValue(
        static_cast<std::uint16_t>(selector.typeWord & ~SELECTOR_BITS & ~TW_PRIVATE & ~TW_PUBLIC), r, selector.typeId);
    buildLineTable(context);
    return 0;
}

void beginCase(CompilerContext& context)
{
    buildLineTable(context);
    ConstructNode& node = selectNode(context);
    // Failed tests of the preceding case arrive here. The first case finds 0 and has nothing to
    // define.
    if (node.words[W_NEXT_CASE] != 0) defineLabel(context, codeOffset(context), node.words[W_NEXT_CASE]);
    node.words[W_NEXT_CASE] = newLabel(context);
    // Each case needs its own body label, as the items before the body refer to it before its
    // offset is known.
    node.words[W_BODY_LABEL] = newLabel(context);
}

int caseTest(CompilerContext& context, std::uint16_t relation, const Operand& item)
{
    Operand result;
    const Operand selector = selectNode(context).operand;
    if (compileBinaryOperator(context, mirrored(relation), result, item, selector, true) != 0) return 1;
    return jumpToBodyWhen(context, result);
}

// Tests low <= selector and high >= selector and joins the results with And. For `1 to 5` and a
// selector of 3, both 1 <= 3 and 5 >= 3 hold and the body is entered.
int caseRange(CompilerContext& context, const Operand& low, const Operand& high)
{
    const Operand selector = selectNode(context).operand;
    Operand above, below, both;
    if (compileBinaryOperator(context, TOK_LE, above, low, selector, true) != 0) return 1;
    if (compileBinaryOperator(context, TOK_GE, below, high, selector, true) != 0) return 1;
    if (compileBinaryOperator(context, TOK_AND, both, above, below) != 0) return 1;
    return jumpToBodyWhen(context, both);
}

void beginCaseBody(CompilerContext& context)
{
    ConstructNode& node = selectNode(context);
    // Reached when no item matched. It must come before the body label, or a failed case would run
    // its own body.
    jumpTo(context, node.words[W_NEXT_CASE]);
    defineLabel(context, codeOffset(context), node.words[W_BODY_LABEL]);
    // The body may use the selector's register.
    node.words[W_SAVED_MASK] = tempMask(context);
    // Clearing the mask offers every temporary register to the body. This works because the body
    // ends in a jump to the end of the statement, so no later test reads the selector after it.
    setTempMask(context, 0);
}

void endCaseBody(CompilerContext& context)
{
    ConstructNode& node = selectNode(context);
    jumpTo(context, node.words[W_SELECT_END]);
    buildLineTable(context);
    // The tests of the next case are reached without running this body, so the selector's register
    // is marked as taken again for them.
    setTempMask(context, node.words[W_SAVED_MASK]);
}

void beginCaseElse(CompilerContext& context)
{
    ConstructNode& node = selectNode(context);
    // The next-case label taken at `case` is this body.
    defineLabel(context, codeOffset(context), node.words[W_NEXT_CASE]);
    // The label is now defined, and 0 keeps endSelect from defining it a second time.
    node.words[W_NEXT_CASE] = 0;
    node.words[W_SAVED_MASK] = tempMask(context);
    setTempMask(context, 0);
}

// No jump to the end is needed, since the code simply runs on into endSelect. The mask is restored
// so that endSelect can free the selector's register.
void endCaseElse(CompilerContext& context)
{
    ConstructNode& node = selectNode(context);
    setTempMask(context, node.words[W_SAVED_MASK]);
}

void endSelect(CompilerContext& context)
{
    buildLineTable(context);
    ConstructNode& node = selectNode(context);
    defineLabel(context, codeOffset(context), node.words[W_SELECT_END]);
    // Without an else part the last case's failed tests still refer to this label, so a selector
    // that matches nothing continues after the statement.
    if (node.words[W_NEXT_CASE] != 0) defineLabel(context, codeOffset(context), node.words[W_NEXT_CASE]);
    freeTemp(context, operandRegister(node.operand));
    popConstruct(context);
}

// Leaving a procedure is an instruction of its own and is checked against the kind of the current
// procedure. Leaving a loop is a jump to the exit label of the innermost Do or For, past any other
// constructs in between.
int compileExit(CompilerContext& context, std::uint16_t keywordToken)
{
    switch (keywordToken) {
        case TOK_FUNCTION:
        case TOK_SUB:
            if (context.procedure.kindToken != keywordToken) {
                reportError(context, keywordToken == TOK_FUNCTION ? MSG_NOT_IN_FUNCTION : MSG_NOT_IN_SUB);
                return 1;
            }
            emitOp(context, OP_EXIT_PROC);
            return 0;
        default: {
            // Outside any such loop it compiles to nothing.
            ConstructNode* node = findConstruct(context, keywordToken == TOK_DO ? CONSTRUCT_DO : CONSTRUCT_FOR);
            if (node != nullptr) jumpTo(context, labelWord(context, *node, W_EXIT_LABEL));
            return 0;
        }
    }
}

// Shared by goto, `on error` and `resume`, which differ only in the operation. The operand is
// emitted as 0 and its offset is handed to the line label, which may be defined further on.
int compileGoto(CompilerContext& context, Operation op, NameKey label)
{
    if (findVariable(context, label) != NOT_FOUND) {
        reportError(context, MSG_VARIABLE_AS_LABEL);
        return 1;
    }
    const std::uint16_t at = emitOp(context, op, 0);
    return referenceLineLabel(context, label, operandOffset(at, 0));
}

int compileLabel(CompilerContext& context, NameKey label)
{
    // The same check as in compileGoto, so a name in use as a variable can be neither the target
    // nor the definition of a label.
    if (findVariable(context, label) != NOT_FOUND) {
        reportError(context, MSG_VARIABLE_AS_LABEL);
        return 1;
    }
    return defineLineLabel(context, label);
}

namespace {

// Only an Integer 0 counts; a Long 0 is refused.
bool isIntegerZero(const Operand& number)
{
    return valueTypeOf(number.typeWord) == VT_INTEGER && number.value.integer == 0;
}

}  // namespace

// The label takes precedence over the number, and with neither given the statement means resume
// next.
int compileOnError(CompilerContext& context, const Operand* label, const Operand* number)
{
    if (label != nullptr) return compileGoto(context, OP_ON_ERROR, label->nameKey);
    if (number != nullptr) {
        if (!isIntegerZero(*number)) {
            reportError(context, MSG_ZERO_EXPECTED);
            return 1;
        }
        emitOp(context, OP_ON_ERROR, 0);
        return 0;
    }
    emitOp(context, OP_ON_ERROR, 2);  // resume next
    return 0;
}

int compileResume(CompilerContext& context, const Operand* label, const Operand* number, bool next)
{
    if (label != nullptr) return compileGoto(context, OP_RESUME, label->nameKey);
    if (number != nullptr && !isIntegerZero(*number)) {
        reportError(context, MSG_ZERO_EXPECTED);
        return 1;
    }
    // Reached with a 0 or with no argument at all; `next` alone decides between operand 1 and 0.
    emitOp(context, OP_RESUME, next ? 1 : 0);
    return 0;
}

}  // namespace compiler
