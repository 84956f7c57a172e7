/*
 * Compiles the frame around a script procedure's body. beginProcedure opens the state in
 * context.procedure and the call check that gathers the signature, header parameters go through
 * declareParameter, and beginProcedureBody closes the check, compares it with calls compiled
 * earlier and emits the entry instruction. The frame size is not known until the body is done, so
 * endProcedure patches it in and then emits the exit code that releases the locals. The calls must
 * come in that order, as labels and operand offsets pass from one to the next through
 * context.procedure.
 */
#include "script/compiler/procedures.h"

#include "script/compiler/call_check.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constants.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/line_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/object_references.h"
#include "script/compiler/stores.h"
#include "script/compiler/tokens.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

// The same numbers as PROTO_SCRIPT_SUB and PROTO_SCRIPT_FUNCTION of the prototype table.
constexpr std::uint16_t KIND_SUB = 1;
constexpr std::uint16_t KIND_FUNCTION = 2;

std::uint16_t prototypeKindOfToken(std::uint16_t kindToken)
{
    return kindToken == TOK_FUNCTION ? KIND_FUNCTION : KIND_SUB;
}

}  // namespace

// Compares the result type with the one stored in the earlier prototype. A missing prototype or a
// stored type of 0 makes no demand and fits. A stored id of 0 agrees with any id; otherwise the
// ids must be equal. Calls that assumed an Integer accept an Integer result but not a Long one.
bool forwardResultFits(CompilerContext& context, const CallCheck& check, std::uint16_t type, std::uint16_t id)
{
    const unsigned char* prototype = prototypeAt(context, check.prototype);
    if (prototype == nullptr) return true;
    const std::uint16_t assumed = prototypeWord(prototype, PR_RETURN_TYPE);
    const std::uint16_t assumedId = prototypeWord(prototype, PR_RETURN_ID);
    if (assumed == 0) return true;
    return valueTypeOf(assumed) == valueTypeOf(type) && (assumedId == 0 || assumedId == id);
}

namespace {

// Calls compiled before the definition followed an earlier prototype (that
// of the first call, or a declaration), which may take by reference what the
// definition takes by value: those calls passed the caller's variable itself.
// Such a parameter is copied into the frame on entry, so that the procedure
// never writes to the caller's variable, whoever called it.
void copyParametersPassedByReference(CompilerContext& context, const CallCheck& definition)
{
    const unsigned char* earlier = prototypeAt(context, definition.prototype);
    if (earlier == nullptr) return;
    const std::uint16_t count = definition.arguments();
    const std::int16_t base =
        context.procedure.kindToken == TOK_FUNCTION ? FUNCTION_PARAMETER_BASE : SUB_PARAMETER_BASE;
    for (std::uint16_t i = 0; i < count && i < prototypeWord(earlier, PR_MAX_ARGS); ++i) {
        const std::uint16_t type =
            definition.record.get(static_cast<std::uint16_t>(PR_PARAMETERS + PARAMETER_SIZE * i));
        // Only a by-value parameter whose earlier prototype lacks TW_BYVAL needs the copy.
        if (!(type & TW_BYVAL) || (parameterType(earlier, i) & TW_BYVAL)) continue;
        // A parameter without a type has no size of its own to copy.
        const std::uint16_t code = valueTypeOf(type);
        if (code == VT_NONE || code == VT_ANY || code == VT_DIALOG) continue;
        Operand passed, local;
        // Parameter slots lie two bytes apart, so the third parameter (i = 2) is found at base +
        // 4.
        if (!moveParameterToLocal(context, static_cast<std::int16_t>(base + 2 * i), passed, local)) continue;
        storeValue(context, local, passed);
    }
}

}  // namespace

int beginProcedure(CompilerContext& context, std::uint16_t kindToken, NameKey name)
{
    buildLineTable(context);
    if (kindToken == TOK_SUB && typeCharOf(name) != 0) {
        reportError(context, MSG_SUB_TYPE_CHARACTER);
        return 1;
    }
    const std::uint16_t kind = prototypeKindOfToken(kindToken);
    setParameterBase(context, kind);
    // The whole state is replaced, so that no label, result type or frame operand of the previous
    // procedure carries over into this one.
    ProcedureState& p = context.procedure;
    p = ProcedureState{};
    p.kindToken = kindToken;
    p.name = name;
    p.entryLabel = newLabel(context);
    defineLabel(context, codeOffset(context), p.entryLabel);
    context.variables.scopeLevel = 1;
    if (beginCallCheck(context, kind, name, codeOffset(context), true) == nullptr) return 1;
    ++context.currentProcedure;
    return 0;
}

int declareParameter(CompilerContext& context, NameKey name, std::uint16_t typeWord, std::uint16_t typeId)
{
    // The parameter's row; its type also goes into the definition's
    // prototype.
    return addParameter(context, name, typeWord, typeId);
}

int beginProcedureBody(CompilerContext& context, std::uint16_t asType, std::uint16_t asTypeId)
{
    ProcedureState& p = context.procedure;
    if (p.kindToken == TOK_FUNCTION) {
        std::uint16_t type = asType;
        if (type == 0 && typeCharOf(p.name) != 0) type = typeOfCharacter(typeCharOf(p.name));
        if (type == 0) {
            reportError(context, MSG_FUNCTION_NOT_TYPED);
            return 1;
        }
        p.returnType = type;
        p.returnId = asTypeId;
        addResultVariable(context, p.name, type, asTypeId);
    }
    std::unique_ptr<CallCheck> check = endCallCheck(context, p.returnType, p.returnId);
    if (!check) return 1;
    // Calls compiled before the definition must fit it.
    if (check->prototype && checkEarlierCalls(context, *check) != 0) return 1;
    if (check->prototype && !forwardResultFits(context, *check, p.returnType, p.returnId)) {
        reportError(context, MSG_DEFINED_AS_OTHER_TYPE);
        return 1;
    }
    keepCallPrototype(context, *check);

    p.exitLabel = newLabel(context);
    // Both operands are written as 0 for now. Operand 0 is the frame size, whose code offset is
    // kept for endProcedure to patch; operand 1 refers to the exit label, which is defined only
    // there.
    const std::uint16_t at = emitOp(context, pcode::OP_ENTER, 0, 0);
    p.frameOperand = operandOffset(at, 0);
    addLabelRef(context, operandOffset(at, 1), p.exitLabel);
    // The copies come after OP_ENTER because they write to locals, which need the frame to exist.
    if (check->prototype) copyParametersPassedByReference(context, *check);
    return createLineLabelTable(context);
}

// Arrays are tested first, so that an array of strings is erased as an array and not freed as a
// single string. Types without a case here get no exit code.
void cleanupLocal(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier, std::int16_t offset)
{
    if (isArray(typeWord)) {
        emitOp(context, pcode::OP_ERASE_L, offset);
        return;
    }
    switch (valueTypeOf(typeWord)) {
        case VT_STRING:
            emitOp(context, pcode::OP_FREE_STR_L, offset);
            break;
        case VT_OBJECT:
            emitReleaseReference(context, objectClassRefs(context, identifier), true,
                                 static_cast<std::uint16_t>(offset));
            break;
        default:
            break;
    }
}

int endProcedure(CompilerContext& context)
{
    ProcedureState& p = context.procedure;
    buildLineTable(context);
    // The label stands ahead of the cleanup code, so a jump to it still releases the locals before
    // OP_RETURN.
    defineLabel(context, codeOffset(context), p.exitLabel);
    // The body can add locals up to its end, so the frame size is final only here.
    patchWord(context, p.frameOperand, frameSize(context));
    forEachLocal(context, cleanupLocal);
    emitOp(context, pcode::OP_RETURN);
    if (checkLineLabels(context) != 0) return 1;
    if (appendProcedureRecord(context, p.name, p.entryLabel, p.returnType, p.returnId) != 0) return 1;

    // The module record above still needs the name, entry label and result type, so the state is
    // cleared after it, as the last step. That sets kindToken back to 0, the mark of module level.
    releaseProcedureNames(context);
    releaseLocals(context);
    releaseTypeDefs(context);
    resetScope(context);
    p = ProcedureState{};
    return 0;
}

}  // namespace compiler
