/*
 * Compiles procedure calls into pcode and decides what parentheses after a name mean: array
 * subscripts, an object's default member or a function call. A checked call is begun by opening a
 * call check, an expected parameter type and a call node with its argument frame. Arguments are
 * then compiled into the innermost frame, pushArguments emits their addresses, and the matching
 * end function closes what was opened and emits the call instruction. All this state lies in
 * stacks on the context, so nested calls must end innermost first. Int results are 0 for success
 * and nonzero for failure.
 */
#include "script/compiler/calls.h"

#include <cassert>

#include "script/compiler/arguments.h"
#include "script/compiler/call_check.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/default_types.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/name_table.h"
#include "script/compiler/object_calls.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

using namespace pcode;

// Register operand that reads the current argument area's offset.
constexpr std::uint16_t PARAMS_OFFSET_OPERAND = 166;
// A saved register takes a whole register's 16 bytes, so a Variant keeps
// its upper half across the call.
constexpr std::uint16_t SAVED_REGISTER_BYTES = 16;

// Decides both whether beginFunctionCall saves the live registers and whether endFunctionCall
// restores them, so a call must be ended with the kind it was begun with.
bool isScriptFunctionKind(std::uint16_t kind)
{
    return kind == CALL_SCRIPT_FUNCTION || kind == CALL_FORWARD_FUNCTION;
}

// A name for which nameText gives null is reported as an empty string, so the message always gets
// a valid pointer. The text may lie in the local buffer and must not be kept after the return.
void shownNameError(CompilerContext& context, std::uint16_t message, NameKey name)
{
    char text[96];
    const char* shown = nameText(context, name, text, sizeof text);
    reportError(context, message, shown != nullptr ? shown : "");
}

}  // namespace

// Opens the construct and the argument frame together; closeCallNode removes both. The returned
// reference points into the construct, so it is good only until that construct is popped.
CallNode& openCallNode(CompilerContext& context, std::uint16_t kind)
{
    pushConstruct(context, CONSTRUCT_CALL);
    CallNode& node = *topConstruct(context)->call;
    node.calleeKind = kind;
    // The size of the argument area is not known before the arguments are compiled, so the
    // instruction starts with 0 and its operand's place is kept for patchWord.
    node.reserveOperand = operandOffset(emitOp(context, OP_BEGIN_ARGS, 0), 0);
    context.calls.frames.push_back(ArgumentFrame{});
    return node;
}

namespace {

// Temporary registers in use survive a call of a script function in the
// argument area.
void saveLiveTemps(CompilerContext& context, CallNode& node)
{
    // Two copies of the mask are needed: the loop uses up the local one, while savedMask tells
    // restoreLiveTemps which registers to reload. Registers that the arguments allocate later are
    // not in it.
    std::uint16_t mask = tempMask(context);
    node.savedMask = mask;
    node.saveStart = node.argumentBytes;
    std::uint16_t b = node.argumentBytes;
    while (mask != 0) {
        const std::uint16_t reg = takeLowestTemp(mask);
        // Slots lie at negative offsets from the argument area, and b counts the bytes already
        // taken. Starting from 0 with two registers in use, the lower goes to -16 and the next to
        // -32, and argumentBytes ends at 32.
        emitOp(context, OP_STOREREF_V, PARAMS_OFFSET_OPERAND, static_cast<std::int16_t>(-(b + 16)), reg);
        b = static_cast<std::uint16_t>(b + SAVED_REGISTER_BYTES);
    }
    node.argumentBytes = b;
}

// Walks the same mask from the same start in the same lowest-first order as saveLiveTemps, so each
// register meets its own slot. Any change to the order or the slot size must be made in both.
void restoreLiveTemps(CompilerContext& context, const CallNode& node)
{
    std::uint16_t mask = node.savedMask;
    std::uint16_t b = node.saveStart;
    while (mask != 0) {
        const std::uint16_t reg = takeLowestTemp(mask);
        emitOp(context, OP_LOADREF_V, reg, PARAMS_OFFSET_OPERAND, static_cast<std::int16_t>(-(b + 16)));
        b = static_cast<std::uint16_t>(b + SAVED_REGISTER_BYTES);
    }
}

}  // namespace

// Emits the cleanup that follows the call instruction: copies made for arguments are released,
// then values are stored back into array elements. It must come before OP_END_ARGS, because the
// slots it names lie in the argument area.
void releaseCallTemps(CompilerContext& context, const CallNode& node)
{
    for (std::uint16_t slot : node.stringCopies) emitOp(context, OP_FREE_STR_P, slot);
    for (std::uint16_t slot : node.arrayCopies) emitOp(context, OP_ERASE_P, slot);
    for (const ObjectCopy& copy : node.objectCopies) {
        // The release operations take the slot as a parameter offset.
        const ObjectClassRefs refs = objectClassRefs(context, copy.classId);
        // The class decides which operands the release needs: a host object takes extension index
        // and class number, a built-in one the class number alone, an object without class
        // neither. For any other kind nothing is emitted.
        if (refs.kind == OBJECT_HOST)
            emitOp(context, OP_OBJ_RELEASE_P, copy.slot, refs.extensionIndex, refs.classNumber);
        else if (refs.kind == OBJECT_BUILTIN)
            emitOp(context, OP_BOBJ_RELEASE_P, copy.slot, refs.classNumber);
        else if (refs.kind == OBJECT_NO_CLASS)
            emitOp(context, OP_NOCLASS_RELEASE_P, copy.slot);
    }
    if (node.writeBacks.empty()) return;
    // One set of three registers serves all the write-backs: array handle, element offset and
    // value. They are taken only when there is something to write back.
    const std::uint16_t h = allocTemp(context), e = allocTemp(context), v = allocTemp(context);
    for (const ElementWriteBack& w : node.writeBacks) {
        emitOp(context, OP_LOADP_I, h, w.handleSlot);
        emitOp(context, OP_LOADP_I, e, w.offsetSlot);
        switch (w.type) {
            case VT_USER_TYPE:
                // A user type is copied straight from its slot to the element, without passing
                // through v; the continue therefore skips the OP_STORE_ELEM after the switch.
                emitOp(context, OP_P_TO_ELEM_UDT, h, e, w.valueSlot, registerUsedType(context, w.typeId));
                continue;
            case VT_INTEGER:
            case VT_STRING:
                emitOp(context, OP_LOADP_I, v, w.valueSlot);
                break;
            case VT_DOUBLE:
                emitOp(context, OP_LOADREF_D, v, PARAMS_OFFSET_OPERAND, w.valueSlot);
                break;
            default:
                emitOp(context, OP_LOADP_L, v, w.valueSlot);
                break;
        }
        emitOp(context, OP_STORE_ELEM, h, e, v, valueSize(w.type));
    }
    freeTemp(context, v);
    freeTemp(context, e);
    freeTemp(context, h);
}

// Must be the last step of a call: popping the construct ends the life of the CallNode to which
// the callers still hold a reference.
void closeCallNode(CompilerContext& context)
{
    context.calls.frames.pop_back();
    popConstruct(context);
}

// The common ending of calls without a result. Function calls don't use it, since their area also
// holds the result, which has to be loaded before OP_END_ARGS.
void finishCall(CompilerContext& context, const CallNode& node)
{
    // With no argument bytes the 0 emitted by openCallNode is already right.
    if (node.argumentBytes != 0) patchWord(context, node.reserveOperand, node.argumentBytes);
    releaseCallTemps(context, node);
    emitOp(context, OP_END_ARGS);
}

namespace {

// The call target word of a procedure not yet defined refers to its label;
// a new label makes the call's record the forward prototype and the
// procedure an external one until a definition takes the label over.
void emitForwardCall(CompilerContext& context, const CallCheck& check)
{
    // The routine field of a forward prototype holds a label, with 0 for none. Once the first call
    // has stored one, later calls that find this prototype reuse it and add no second external
    // procedure.
    std::uint16_t label = check.prototype ? prototypeWord(prototypeAt(context, check.prototype), PR_ROUTINE) : 0;
    const std::uint16_t at = emitOp(context, OP_CALL, 0);
    if (label == 0) {
        label = newLabel(context);
        // The record is copied field by field because the check is const and its next pointer, a
        // unique_ptr, can't be copied. The label has to be in the record before keepCallPrototype
        // stores it.
        CallCheck withLabel = CallCheck{};
        withLabel.prototype = check.prototype;
        withLabel.record = check.record;
        withLabel.record.set(PR_ROUTINE, label);
        const PrototypeRef kept = keepCallPrototype(context, withLabel);
        addExternalProc(context, kept, label);
    }
    // OP_CALL was emitted with target 0; this registers the operand's place as a use of the label,
    // so that the target can be filled in once it is known.
    addLabelRef(context, operandOffset(at, 0), label);
}

std::uint16_t prototypeRoutine(CompilerContext& context, const CallCheck& check)
{
    return check.prototype ? prototypeWord(prototypeAt(context, check.prototype), PR_ROUTINE) : 0;
}

// 0 means that the callee belongs to no module, or that there is no prototype; the end functions
// then emit a built-in call instead of a host call.
std::uint16_t prototypeModule(CompilerContext& context, const CallCheck& check)
{
    return check.prototype ? prototypeWord(prototypeAt(context, check.prototype), PR_MODULE) : 0;
}

}  // namespace

// Loads the result from its slot into a new temporary and only then closes the argument area,
// since the slot lies inside it. The caller must have emitted all other uses of the area, such as
// releases and register reloads, before this.
Operand callResult(CompilerContext& context, std::uint16_t resultType, std::uint16_t resultId, std::int16_t slot)
{
    const std::uint16_t r = allocTemp(context);
    switch (valueTypeOf(resultType)) {
        case VT_INTEGER:
        case VT_STRING:
            emitOp(context, OP_LOADP_I, r, slot);
            break;
        case VT_DOUBLE:
            emitOp(context, OP_LOADREF_D, r, PARAMS_OFFSET_OPERAND, slot);
            break;
        case VT_VARIANT:
            emitOp(context, OP_LOADREF_V, r, PARAMS_OFFSET_OPERAND, slot);
            break;
        default:
            emitOp(context, OP_LOADP_L, r, slot);
            break;
    }
    emitOp(context, OP_END_ARGS);
    return registerValue(valueTypeOf(resultType), r, resultId);
}

// The call check comes first, so an unknown callee returns 1 before an expected type, construct or
// frame has been pushed, and there is nothing to undo.
int beginSubCall(CompilerContext& context, std::uint16_t kind, NameKey name)
{
    if (beginCallCheck(context, kind, name, 0, false) == nullptr) return 1;
    // The cast keeps the low half of the result, the type word, and drops the identifier in the
    // high half. A callee without parameters gives 0.
    pushExpectedType(context, static_cast<std::uint16_t>(expectedParamType(context, false)));
    openCallNode(context, kind);
    return 0;
}

int beginFunctionCall(CompilerContext& context, std::uint16_t kind, NameKey name)
{
    if (beginCallCheck(context, kind, name, 0, false) == nullptr) return 1;
    pushExpectedType(context, static_cast<std::uint16_t>(expectedParamType(context, false)));
    CallNode& node = openCallNode(context, kind);
    // Done before any argument is compiled, so the saved registers take the first bytes of the
    // area and the argument copies come after them.
    if (isScriptFunctionKind(kind)) saveLiveTemps(context, node);
    return 0;
}

// Opens neither a call check nor an expected type, so it must be paired with endUncheckedCall,
// which closes neither. The other end functions would pop entries belonging to an enclosing call.
void beginUncheckedCall(CompilerContext& context)
{
    openCallNode(context, CALL_STATEMENT);
}

int compileArgument(CompilerContext& context, Operand& argument)
{
    // Only the lists of constructs that are not compiled yet have no call:
    // their own rule refuses the script when it is reduced.
    if (context.calls.frames.empty()) return 0;
    ArgumentFrame& frame = context.calls.frames.back();
    // Counted before the split, because subscripts need the number too: endIndexedOrCall reads a
    // count of 0 as the whole array.
    ++frame.count;
    if (frame.subscripts) return compileArrayIndex(context, argument);
    if (passArgument(context, argument) != 0) return 1;
    // The operand is kept because its address is emitted only when the list is complete, by
    // pushArguments. The expected type then moves on to the next parameter.
    frame.arguments.push_back(argument);
    advanceExpectedType(context);
    return 0;
}

int compileMissingArgument(CompilerContext& context)
{
    if (context.calls.frames.empty()) return 0;
    ArgumentFrame& frame = context.calls.frames.back();
    ++frame.count;
    Operand missing;
    if (frame.subscripts || passMissingArgument(context, missing) != MISSING_PASSED) {
        // Only an optional parameter may be left out: a syntax error at the
        // comma.
        beginSyntaxError(context, ',');
        reportExpected(context);
        return 1;
    }
    frame.arguments.push_back(missing);
    advanceExpectedType(context);
    return 0;
}

// Emits the addresses from the last argument to the first and packs two counts into one word:
// address words in the high byte, arguments in the low byte. Two arguments that take 1 and 3 words
// give 0x0402.
std::uint16_t pushArguments(CompilerContext& context)
{
    ArgumentFrame& frame = context.calls.frames.back();
    std::uint32_t words = 0;
    for (auto it = frame.arguments.rbegin(); it != frame.arguments.rend(); ++it)
        words += static_cast<std::uint32_t>(pushArgumentAddress(context, *it));
    // At most 30 arguments of at most 3 words each: the word cannot wrap.
    assert(frame.count <= 0xFF && words <= 0xFF);
    return static_cast<std::uint16_t>((words << 8) | frame.count);
}

// Takes the word made by pushArguments. The check is unlinked before the arguments are tested, so
// from here on the local unique_ptr owns it and the enclosing call is the current one again.
int endSubCall(CompilerContext& context, std::uint16_t argumentWord, std::uint16_t kind)
{
    popExpectedType(context);
    std::unique_ptr<CallCheck> check = endCallCheck(context, 0, 0);
    if (!check || checkArguments(context, *check) != 0) return 1;
    const std::uint16_t count = argumentWord & 0xFF;
    CallNode& node = *findConstruct(context, CONSTRUCT_CALL)->call;
    switch (kind) {
        case CALL_SCRIPT_SUB:
            emitOp(context, OP_CALL, prototypeRoutine(context, *check));
            break;
        case CALL_FORWARD_SUB:
            emitForwardCall(context, *check);
            break;
        default: {
            const std::uint16_t module = prototypeModule(context, *check);
            if (module != 0)
                // The host's argument array is built from the slots that
                // the high byte counts.
                emitOp(context, OP_CALL_HOST, registerUsedName(context, module), prototypeRoutine(context, *check),
                       argumentWord);
            else
                emitOp(context, OP_CALL_BUILTIN, prototypeRoutine(context, *check), count);
            break;
        }
    }
    finishCall(context, node);
    closeCallNode(context);
    return 0;
}

int endFunctionCall(CompilerContext& context, Operand& result, std::uint16_t argumentWord, std::uint16_t kind)
{
    // Popped first so that expectedType below gives the type wanted by the enclosing expression
    // and not that of this call's next parameter.
    popExpectedType(context);
    // Return type and identifier have to be read while the call check is still linked;
    // endCallCheck below removes it.
    std::uint16_t resultType = currentReturnType(context);
    std::uint16_t resultId = currentReturnId(context);
    if (kind == CALL_FORWARD_FUNCTION && resultType == 0) {
        // Neither defined nor declared yet: the type the enclosing
        // expression expects. A declaration, or the first call, fixes the
        // type for every later call.
        resultType = valueTypeOf(expectedType(context));
        // An enclosing expression without an expected type leaves 0, and the result is then an
        // Integer. The chosen type goes into the record through endCallCheck, and from there into
        // the forward prototype that emitForwardCall stores.
        if (resultType == 0) resultType = VT_INTEGER;
        resultId = 0;
    }
    if (valueTypeOf(resultType) == VT_USER_TYPE || valueTypeOf(resultType) == VT_DIALOG) {
        // Such a result has no room in the argument area and nothing to
        // load it from: any use would read a value that was never written.
        reportError(context, MSG_ASSIGN_TO_USER_TYPE);
        return 1;
    }
    std::unique_ptr<CallCheck> check = endCallCheck(context, resultType, resultId);
    if (!check || checkArguments(context, *check) != 0) return 1;
    const std::uint16_t count = argumentWord & 0xFF;
    CallNode& node = *findConstruct(context, CONSTRUCT_CALL)->call;
    // The result slot lies beyond the saved registers and argument copies. With 32 argument bytes
    // and a result of 8 bytes, d is 40: the area is patched to 40 bytes and the slot is at -40.
    const std::uint16_t d = static_cast<std::uint16_t>(valueSize(resultType) + node.argumentBytes);
    patchWord(context, node.reserveOperand, d);
    const auto slot = static_cast<std::int16_t>(-d);
    emitResultSlot(context, slot, resultType);
    switch (kind) {
        case CALL_SCRIPT_FUNCTION:
            emitOp(context, OP_CALL, prototypeRoutine(context, *check));
            break;
        case CALL_FORWARD_FUNCTION:
            emitForwardCall(context, *check);
            break;
        default: {
            const std::uint16_t module = prototypeModule(context, *check);
            if (module != 0)
                // The host's argument array is built from the slots that
                // the high byte counts.
                emitOp(context, OP_CALL_HOST_FN, registerUsedName(context, module), prototypeRoutine(context, *check),
                       argumentWord);
            else
                emitOp(context, OP_CALL_BUILTIN, prototypeRoutine(context, *check), count);
            break;
        }
    }
    releaseCallTemps(context, node);
    // Reloaded after the releases and before callResult, which closes the area holding the saved
    // values. Loading the result last also means that no reload can overwrite it.
    if (isScriptFunctionKind(kind)) restoreLiveTemps(context, node);
    result = callResult(context, resultType, resultId, slot);
    closeCallNode(context);
    return 0;
}

// The caller supplies routine number and argument count, as there is no prototype to take them
// from and no argument list is checked.
void endUncheckedCall(CompilerContext& context, std::uint16_t routine, std::uint16_t count)
{
    CallNode& node = *findConstruct(context, CONSTRUCT_CALL)->call;
    emitOp(context, OP_CALL_BUILTIN, routine, count);
    finishCall(context, node);
    closeCallNode(context);
}

// Builds an operand that describes the variable without emitting code. An unknown name and a name
// known with another type character get different messages, and in both cases out is left
// untouched.
int variableOperand(CompilerContext& context, NameKey name, Operand& out)
{
    VariableRef ref;
    const int found = findVariable(context, name, &ref);
    if (found == NOT_FOUND) {
        shownNameError(context, MSG_NAME_NOT_DEFINED, name);
        return 1;
    }
    if (found == FOUND_OTHER_TYPE_CHAR) {
        reportError(context, MSG_TYPE_CHAR_MISMATCH_VARIABLE);
        return 1;
    }
    out = Operand{};
    out.typeWord = ref.typeWord;
    out.typeId = ref.typeId;
    out.value.words[0] = ref.address;
    out.value.words[2] = ref.boundsId;
    out.nameKey = name;
    return 0;
}

// Adds an unknown name as a local when a procedure kind is set; otherwise variableOperand reports
// it as not defined. A name found with another type character is not added either and gets the
// mismatch message.
int variableOrNewLocal(CompilerContext& context, NameKey name, Operand& out)
{
    if (findVariable(context, name) == NOT_FOUND && context.procedure.kindToken != 0) {
        if (addLocal(context, name, 0) == NO_OFFSET) return 1;
    }
    return variableOperand(context, name, out);
}

// Tries the name as an array, then as an object variable, and takes it for a function only if
// neither fits. Each way leaves its own mark for endIndexedOrCall to follow.
int beginIndexedOrCall(CompilerContext& context, NameKey name)
{
    VariableRef ref;
    if (findVariable(context, name, &ref) != NOT_FOUND && isArray(ref.typeWord)) {
        Operand array;
        if (variableOperand(context, name, array) != 0) return 1;
        pushConstruct(context, CONSTRUCT_BOUNDS);
        // Subscripts are compiled as Integers. No call node is opened, so no argument area is
        // reserved; endIndexedOrCall pops the frame, this type and the construct.
        pushExpectedType(context, VT_INTEGER);
        ArgumentFrame frame;
        frame.subscripts = true;
        frame.array = array;
        context.calls.frames.push_back(frame);
        return 0;
    }
    if (findVariable(context, name, &ref) != NOT_FOUND && valueTypeOf(ref.typeWord) == VT_OBJECT) {
        // An object's own parentheses call its default member.
        Operand object;
        if (variableOperand(context, name, object) != 0) return 1;
        pushConstruct(context, CONSTRUCT_OPERAND);
        topConstruct(context)->operand = object;
        return beginPropertyCall(context, 0, true);
    }
    // The name need not be defined yet: the call is begun as a forward one, and its result type is
    // settled when it ends.
    return beginFunctionCall(context, CALL_FORWARD_FUNCTION, name);
}

// Closes what beginIndexedOrCall opened, following the flags of the innermost frame: member
// parentheses, a function call, or subscripts, which become an array element.
int endIndexedOrCall(CompilerContext& context, Operand& result)
{
    ArgumentFrame& frame = context.calls.frames.back();
    if (frame.member) return endMemberParentheses(context, true, result);
    if (!frame.subscripts) {
        // The kind the call was begun with: a function not yet defined has
        // no prototype to tell it.
        const std::uint16_t kind = findConstruct(context, CONSTRUCT_CALL)->call->calleeKind;
        return endFunctionCall(context, result, pushArguments(context), kind);
    }
    // Copied out because pop_back destroys the frame to which the reference points.
    const Operand array = frame.array;
    const std::uint16_t count = frame.count;
    context.calls.frames.pop_back();
    popExpectedType(context);
    popConstruct(context);
    // Without subscripts the name stands for the whole array.
    if (count == 0) {
        result = array;
        return 0;
    }
    const std::uint16_t elementType = static_cast<std::uint16_t>(array.typeWord & ~TW_ARRAY);
    // The mask drops the low four bits, so the element type doesn't matter, while any further flag
    // in the upper twelve bits sends the array to the other branch.
    if ((array.typeWord & 0xFFF0) == (TW_ARRAY | TW_MEMORY)) {
        // A local array: the element offset in r, the handle in r + 1.
        const std::uint16_t r = allocTempPair(context);
        emitOp(context, OP_ELEM_OFFSET_L, r, frameOffset(array), count);
        // Register numbers step by 16 here, so r + 16 is the second register of the pair.
        result = arrayElement(valueTypeOf(elementType), static_cast<std::uint16_t>(r + 16), r, array.typeId);
    } else {
        Operand handle = array;
        // Describes the array variable as a plain Integer at the same place, keeping its other
        // flags, so that loadOperand fetches the handle and not an element.
        handle.typeWord = static_cast<std::uint16_t>((array.typeWord & ~(TW_ARRAY | TYPE_MASK)) | VT_INTEGER);
        const std::uint16_t h = loadOperand(context, handle);
        const std::uint16_t r = allocTemp(context);
        emitOp(context, OP_ELEM_OFFSET, r, h, count);
        result = arrayElement(valueTypeOf(elementType), h, r, array.typeId);
        // The element operand is built from the bare value type, so the flag has to be carried
        // over from the array by hand.
        if (array.typeWord & TW_PUBLIC) result.typeWord |= TW_PUBLIC;
    }
    return 0;
}

}  // namespace compiler
