/*
 * Compiles statements such as `open`, `lset` and `get` into calls of built-in routines. A begin
 * function opens the call, the functions in between check operands and pass them as arguments, and
 * an end function pushes addresses and immediate words in the order the routine reads them, then
 * closes the call. What they share is the argument frame on top of `context.calls.frames`:
 * arguments are read back by position, so the file number or the `lset` target has to be passed
 * first. Printing to a file does not read that frame; its file number travels in an operand the
 * caller keeps.
 */
#include "script/compiler/keyword_statements.h"

#include "script/compiler/arguments.h"
#include "script/compiler/calls.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/grammar_actions.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/object_calls.h"
#include "script/compiler/operands.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"
#include "script/pcode/instruction.h"

namespace compiler {

namespace {

// The built-in routine of `print` with a file number.
constexpr std::uint16_t PRINT_TO_FILE_ROUTINE = 163;

int fail(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    return 1;
}

// A name without text is reported as an empty string, so the message never receives a null
// pointer.
void failWithName(CompilerContext& context, std::uint16_t message, NameKey name)
{
    char text[MAX_NAME_LENGTH + 2];
    const char* shown = nameText(context, name, text, sizeof text);
    reportError(context, message, shown != nullptr ? shown : "");
}

// Needs a call that has been begun and not yet ended, since `back()` on an empty list is
// undefined.
ArgumentFrame& currentFrame(CompilerContext& context)
{
    return context.calls.frames.back();
}

// The odd immediate of a value: the runtime reads it shifted right by one.
void pushImmediate(CompilerContext& context, std::uint16_t value)
{
    // The cast keeps 16 bits, so a value must stay below 0x8000 or its top bit is lost: 5 becomes
    // 11, while 0x8001 would become 3.
    emitOp(context, pcode::OP_PUSH_IMM, static_cast<std::uint16_t>(value * 2 + 1));
}

// `count` is what the routine is told, which need not be the number of arguments in the frame:
// `write #`, `input #` and `lock` pass something else.
int endCall(CompilerContext& context, std::uint16_t count)
{
    return endSubCall(context, count, CALL_STATEMENT);
}

// File numbers are Integer scalars; no conversion is made for them.
bool isFileNumber(const Operand& o)
{
    return !isArray(o.typeWord) && valueTypeOf(o.typeWord) == VT_INTEGER;
}

// A constant does not count as being in memory even if one of the storage flags is set, so it
// cannot become the target of a reference.
bool inMemory(const Operand& o)
{
    return (o.typeWord & (TW_MEMORY | TW_ELEMENT | TW_INDIRECT)) != 0 && !isConstant(o.typeWord);
}

// Items of `write #` and `input #` are scalars of the plain types.
int checkTransferItem(CompilerContext& context, const Operand& item)
{
    // Arrays are tested first, so an array of objects gets the array message and not the structure
    // one.
    if (isArray(item.typeWord)) return fail(context, MSG_ARRAY_PARAMETER_NOT_SUPPORTED);
    const std::uint16_t type = valueTypeOf(item.typeWord);
    if (type == VT_OBJECT || type == VT_DIALOG || type == VT_USER_TYPE)
        return fail(context, MSG_STRUCTURE_PARAMETER_NOT_SUPPORTED);
    return 0;
}

// Registers a user type in the used list as a side effect; a value of another type gives index 0.
std::uint16_t imageTypeIndex(CompilerContext& context, const Operand& o)
{
    return valueTypeOf(o.typeWord) == VT_USER_TYPE ? registerUsedType(context, o.typeId) : std::uint16_t{0};
}

}  // namespace

int beginKeywordStatement(CompilerContext& context, const Operand& keyword)
{
    return beginSubCall(context, CALL_STATEMENT, keywordKey(keyword));
}

int endKeywordStatement(CompilerContext& context)
{
    return endCall(context, pushArguments(context));
}

// The name is resolved as a variable before beginIndexedOrCall sees it, because that function
// could otherwise take `name(` for a call.
int beginReferenceSubscripts(CompilerContext& context, NameKey name)
{
    Operand variable;
    if (variableOperand(context, name, variable) != 0) return 1;
    if (!isArray(variable.typeWord)) {
        failWithName(context, MSG_NOT_AN_ARRAY, name);
        return 1;
    }
    return beginIndexedOrCall(context, name);
}

int referenceMember(CompilerContext& context, const Operand& base, const Operand& word, Operand& out)
{
    // Whether the member lies in memory shows in the type word of `out`, so the test has to follow
    // memberAccess.
    if (memberAccess(context, base, word, out) != 0) return 1;
    if (!inMemory(out)) return fail(context, MSG_ASSIGN_TO_EXPRESSION);
    return 0;
}

int endReferenceMemberElement(CompilerContext& context, Operand& out)
{
    if (endMemberParentheses(context, true, out) != 0) return 1;
    if (!inMemory(out)) return fail(context, MSG_ASSIGN_TO_EXPRESSION);
    return 0;
}

int beginInputSubscripts(CompilerContext& context, NameKey name)
{
    // The operand is dropped: this call is made to have the name declared. The name must still
    // pass the array test in beginReferenceSubscripts.
    Operand variable;
    if (variableOrNewLocal(context, name, variable) != 0) return 1;
    return beginReferenceSubscripts(context, name);
}

int endMidStatement(CompilerContext& context, Operand& text, Operand* length)
{
    // The length stands before the text in the source but is the routine's
    // last parameter.
    if (compileArgument(context, text) != 0) return 1;
    // Without a length nothing is passed in its place, so the call has three arguments instead of
    // four.
    if (length != nullptr && compileArgument(context, *length) != 0) return 1;
    return endKeywordStatement(context);
}

int endRSetStatement(CompilerContext& context, Operand& value)
{
    if (compileArgument(context, value) != 0) return 1;
    // The routine takes the value in its first slot and the target in the
    // second: the pushes keep the source order.
    ArgumentFrame& frame = currentFrame(context);
    // Runs forwards, unlike `open`, which walks the same list backwards.
    for (const Operand& a : frame.arguments) pushArgumentAddress(context, a);
    return endCall(context, frame.count);
}

int lsetTarget(CompilerContext& context, Operand& target)
{
    const std::uint16_t type = valueTypeOf(target.typeWord);
    if (isArray(target.typeWord) || (type != VT_STRING && type != VT_USER_TYPE))
        return fail(context, MSG_STRING_OR_STRUCTURE_EXPECTED);
    // The target becomes argument 0, where endLSetStatement looks it up to compare the types.
    return compileArgument(context, target);
}

int endLSetStatement(CompilerContext& context, Operand& value)
{
    // A copy, not a reference: compileArgument below adds to the list, which may move its
    // elements. The references to both arguments are taken after that.
    const Operand target = currentFrame(context).arguments.at(0);
    const std::uint16_t type = valueTypeOf(value.typeWord);
    if (isArray(value.typeWord) || (type != VT_STRING && type != VT_USER_TYPE))
        return fail(context, MSG_STRING_OR_STRUCTURE_EXPECTED);
    // Two strings or two user types go together; a string with a user type is refused.
    if (type != valueTypeOf(target.typeWord)) return fail(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
    if (type == VT_USER_TYPE) {
        TypeDefView targetType, valueType;
        const bool known = findTypeDef(context, target.typeId, &targetType) != 0 &&
                           findTypeDef(context, value.typeId, &valueType) != 0;
        // A type whose definition is not found is refused with the same message as one that holds
        // a string.
        if (!known || typeHasString(context, targetType) || typeHasString(context, valueType))
            return fail(context, MSG_LSET_VARIABLE_STRING);
    }
    if (compileArgument(context, value) != 0) return 1;
    const ArgumentFrame& frame = currentFrame(context);
    const Operand& passedTarget = frame.arguments.at(0);
    const Operand& passedValue = frame.arguments.at(1);
    // The type indexes go lowest, the target's below the value's. Then come the target's address
    // and type and the value's address and type, so strings take four pushes and user types six.
    if (type == VT_USER_TYPE) {
        pushImmediate(context, registerUsedType(context, target.typeId));
        pushImmediate(context, registerUsedType(context, value.typeId));
    }
    pushArgumentAddress(context, passedTarget);
    pushImmediate(context, type);
    pushArgumentAddress(context, passedValue);
    pushImmediate(context, type);
    return endCall(context, frame.count);
}

int fileNumberArgument(CompilerContext& context, Operand& number)
{
    if (!isFileNumber(number)) return fail(context, MSG_INTEGER_FILE_NUMBER);
    return compileArgument(context, number);
}

int checkOpenAccess(CompilerContext& context, std::uint16_t mode, std::uint16_t access)
{
    // Input goes with no clause or `read`, output and append with no clause or `write`; random and
    // binary take any access. Input with ACCESS_READ_WRITE therefore fails.
    const bool fits =
        (mode == OPEN_INPUT && (access == ACCESS_NONE || access == ACCESS_READ)) ||
        ((mode == OPEN_OUTPUT || mode == OPEN_APPEND) && (access == ACCESS_NONE || access == ACCESS_WRITE)) ||
        mode == OPEN_RANDOM || mode == OPEN_BINARY;
    return fits ? 0 : fail(context, MSG_ACCESS_MODE_MISMATCH);
}

int endOpenStatement(CompilerContext& context, std::uint16_t mode, std::uint16_t access, std::uint16_t lock)
{
    // Pushed last first (the length, the file number, the name), then the
    // clauses, which the routine reads first and does not count.
    ArgumentFrame& frame = currentFrame(context);
    const std::uint16_t count = frame.count;
    for (auto it = frame.arguments.rbegin(); it != frame.arguments.rend(); ++it) pushArgumentAddress(context, *it);
    // The mode fills the low byte, the access starts at bit 8 and the lock at bit 12. LOCK_WRITE,
    // ACCESS_WRITE and OPEN_OUTPUT give (3 * 16 + 2) * 256 + 2 = 12802, pushed as 25605. The
    // largest lock, 4, still fits after the doubling.
    pushImmediate(context, static_cast<std::uint16_t>((lock * 16 + access) * 256 + mode));
    return endCall(context, count);
}

// Nothing is pushed yet, because the last item has to be pushed first and is not known until the
// statement ends.
int writeItem(CompilerContext& context, Operand& item)
{
    if (checkTransferItem(context, item) != 0) return 1;
    return compileArgument(context, item);
}

int endWriteStatement(CompilerContext& context)
{
    // Each item's address and type, the last item first; only the last
    // item's type is odd, which tells the routine where the list ends.
    const ArgumentFrame& frame = currentFrame(context);
    // Argument 0 is the file number and must be there, or the subtraction wraps around. With no
    // items the loop is skipped and the call gets count 0.
    const std::size_t items = frame.arguments.size() - 1;
    for (std::size_t i = items; i >= 1; --i) {
        const Operand& item = frame.arguments[i];
        pushArgumentAddress(context, item);
        const std::uint16_t type = valueTypeOf(item.typeWord);
        // pushImmediate does not fit here, as it makes every word odd. Items of types 2 and 3 push
        // 7 for the last one, then 4 for the first.
        emitOp(context, pcode::OP_PUSH_IMM, static_cast<std::uint16_t>(i == items ? type * 2 + 1 : type * 2));
    }
    pushArgumentAddress(context, frame.arguments[0]);
    return endCall(context, static_cast<std::uint16_t>(items));
}

int inputItem(CompilerContext& context, Operand& variable)
{
    if (checkTransferItem(context, variable) != 0) return 1;
    if (compileArgument(context, variable) != 0) return 1;
    // Pushed at once, so the first variable lies deepest, the reverse of `write #`. Every type
    // word is odd here, so the end of the list is not marked and the count has to give it.
    const Operand& passed = currentFrame(context).arguments.back();
    pushArgumentAddress(context, passed);
    pushImmediate(context, valueTypeOf(passed.typeWord));
    return 0;
}

int endInputStatement(CompilerContext& context)
{
    const ArgumentFrame& frame = currentFrame(context);
    pushArgumentAddress(context, frame.arguments.at(0));
    // The file number is pushed but left out of the count.
    return endCall(context, static_cast<std::uint16_t>(frame.arguments.size() - 1));
}

int endLineInputStatement(CompilerContext& context, Operand& variable)
{
    if (compileArgument(context, variable) != 0) return 1;
    const ArgumentFrame& frame = currentFrame(context);
    pushArgumentAddress(context, frame.arguments.at(1));
    pushArgumentAddress(context, frame.arguments.at(0));
    // Here the count includes the file number, unlike in endInputStatement.
    return endCall(context, frame.count);
}

int endGetPutStatement(CompilerContext& context, Operand* record, Operand& variable)
{
    const std::uint16_t type = valueTypeOf(variable.typeWord);
    if (type == VT_OBJECT || type == VT_DIALOG) return fail(context, MSG_DIALOG_OBJECT_NOT_SUPPORTED);
    // The routine transfers one value: an array would have its handle
    // overwritten with data.
    if (isArray(variable.typeWord)) return fail(context, MSG_ARRAY_PARAMETER_NOT_SUPPORTED);
    const std::uint16_t typeIndex = imageTypeIndex(context, variable);
    if (compileArgument(context, variable) != 0) return 1;
    // Passed after the variable although it stands before it in the source. That keeps the
    // variable at index 1 whether or not there is a record, which takes index 2.
    if (record != nullptr && compileArgument(context, *record) != 0) return 1;
    const ArgumentFrame& frame = currentFrame(context);
    if (record != nullptr) pushArgumentAddress(context, frame.arguments.at(2));
    pushArgumentAddress(context, frame.arguments.at(1));
    // The type word ends on top, the type index below it.
    emitOp(context, pcode::OP_PUSH_IMM2, static_cast<std::uint16_t>(type * 2 + 1),
           static_cast<std::uint16_t>(typeIndex * 2 + 1));
    pushArgumentAddress(context, frame.arguments.at(0));
    return endCall(context, frame.count);
}

int endLockStatement(CompilerContext& context, LockRange form, Operand* first, Operand* last)
{
    // `to 5` passes 0 and 5 after the file number, just as `0 to 5` does; `first` is ignored in
    // this form.
    if (form == RANGE_UP_TO) {
        // The start of `to e` alone is record 0.
        Operand start = integerConstant(0);
        if (compileArgument(context, start) != 0) return 1;
    } else if (first != nullptr && compileArgument(context, *first) != 0) {
        return 1;
    }
    if (last != nullptr && compileArgument(context, *last) != 0) return 1;
    pushArguments(context);
    // The count from pushArguments is dropped for the form. `to 5` and `0 to 5` push the same
    // three arguments, and only the 3 or 4 given here tells them apart.
    return endCall(context, form);
}

int printFileNumber(CompilerContext& context, const Operand& number, Operand& out)
{
    // passArgument works on this copy, and the caller must hand the resulting operand, not the
    // original, to endPrintToFile.
    out = number;
    if (!isFileNumber(number)) return fail(context, MSG_INTEGER_FILE_NUMBER);
    return passArgument(context, out);
}

void endPrintToFile(CompilerContext& context, const Operand& number, std::uint16_t items)
{
    // Pushed after the items, so it ends above them; `items` does not count it.
    pushArgumentAddress(context, number);
    endUncheckedCall(context, PRINT_TO_FILE_ROUTINE, items);
}

}  // namespace compiler
