/*
 * Compiles what follows a dot, namely method calls, property reads and writes and elements of
 * array members, together with object creation and comparison with Nothing. A call comes in two
 * halves around its arguments: the begin half finds the prototype, opens the call and passes the
 * object as first argument, and the end half pushes the object's address on top, emits the call
 * and closes everything. Between grammar steps the object waits in the nearest CONSTRUCT_OPERAND
 * node. An object of type id 0 is called late bound by name, others by routine number. Where the
 * base is a structure, element addressing or a memory target takes the place of a call. Functions
 * that can fail return 1 and leave the rest of the step undone.
 */
#include "script/compiler/object_calls.h"

#include "platform/byte_codec.h"
#include "script/compiler/arguments.h"
#include "script/compiler/call_check.h"
#include "script/compiler/calls.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/data_area.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/grammar_actions.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/operators.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/stores.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/tokens.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"
#include "script/pcode/instruction.h"

namespace compiler {

using namespace pcode;

namespace {

// A constant does not count even when its type word carries one of the place bits.
bool inMemory(const Operand& o)
{
    return (o.typeWord & (TW_MEMORY | TW_ELEMENT | TW_INDIRECT)) != 0 && !isConstant(o.typeWord);
}

// An array of objects is not an object itself: a member call needs one of its elements.
bool isObject(const Operand& o)
{
    return valueTypeOf(o.typeWord) == VT_OBJECT && !isArray(o.typeWord);
}

// Marks a destination that is the property write in progress rather than a
// place in memory.
constexpr std::uint16_t PROPERTY_WRITE_TARGET = PROTO_PROPERTY_WRITE;

// A name of 0, or one without text, is shown as an empty string, so the message still goes out.
void reportWithName(CompilerContext& context, std::uint16_t message, NameKey name)
{
    char text[MAX_NAME_LENGTH + 2] = {};
    const char* shown = name != 0 ? nameText(context, name, text, sizeof text) : nullptr;
    reportError(context, message, shown != nullptr ? shown : "");
}

// Fills a throwaway CallCheck with only the kind, name id and type character, without opening a
// call. Results other than PROTOTYPE_FOUND count as no.
bool memberExists(CompilerContext& context, std::uint16_t kind, NameKey member)
{
    CallCheck probe;
    platform::put32(probe.record.bytes + PR_KIND, kind);
    probe.record.set(PR_NAME, nameIdOf(member));
    probe.record.bytes[PR_TYPE_CHAR] = static_cast<unsigned char>(typeCharOf(member));
    return findPrototype(context, probe) == PROTOTYPE_FOUND;
}

// A CONSTRUCT_OPERAND node must be on the construct stack when this is called. The nearest one is
// meant, so nested expressions each see their own object.
ConstructNode& objectHolder(CompilerContext& context)
{
    return *findConstruct(context, CONSTRUCT_OPERAND);
}

// Begins a member call of the first of the kinds the object's class has
// under the name. An object of no class is called late bound: whatever
// prototype has the name is not used.
int beginMemberCall(CompilerContext& context, NameKey member, std::uint16_t kind, std::uint16_t otherKind,
                    std::uint16_t notFound, bool reportAtEnd = false)
{
    const Operand object = objectHolder(context).operand;
    bool late = object.typeId == 0;
    std::uint16_t missing = 0;
    if (!late && !memberExists(context, kind, member)) {
        // The second kind is tried only when the first is absent. A call in parentheses, for
        // example, looks for a method with a result and then for a readable property.
        if (otherKind != 0 && memberExists(context, otherKind, member)) {
            kind = otherKind;
        } else if (reportAtEnd) {
            // Compiled as late bound until the end reports it.
            late = true;
            missing = notFound;
        } else {
            reportWithName(context, notFound, member);
            return 1;
        }
    }
    // Must be read before the parameter type is pushed below, which would hide what the
    // surrounding expression expects.
    const std::uint16_t enclosing = valueTypeOf(expectedType(context));
    // A late-bound member has no prototype to find: no message for it.
    const bool saved = context.forwardReferencesAllowed;
    context.forwardReferencesAllowed = true;
    CallCheck* check = beginCallCheck(context, kind, member, 0, false);
    context.forwardReferencesAllowed = saved;
    if (check == nullptr) return 1;
    // Dropped before the first parameter type is asked for, so the arguments are not measured
    // against an unrelated prototype of the same name.
    if (late) check->prototype = {};
    pushExpectedType(context, static_cast<std::uint16_t>(expectedParamType(context, true)));
    CallNode& node = openCallNode(context, kind);
    node.generic = late;
    // Opening the call node has put this call's frame on top. The end half finds the member name
    // and any postponed message there.
    ArgumentFrame& frame = context.calls.frames.back();
    frame.member = true;
    frame.memberName = member;
    frame.missingMember = missing;
    Operand passed = object;
    if (passArgument(context, passed) != 0) return 1;
    // The operand is stored after passing because passArgument may change it, and the end half
    // must push the changed one. The frame is looked up again since passing may add frames and
    // move the vector.
    context.calls.frames.back().object = passed;
    // The object has used up the first parameter, so the written arguments start at the second.
    advanceExpectedType(context);
    if (kind == PROTO_METHOD_WITH_RESULT || kind == PROTO_PROPERTY_READ) {
        // The object's class chose the prototype.
        std::uint16_t result = late ? 0 : valueTypeOf(currentReturnType(context));
        // A late-bound call has no declared result, so it takes the type expected around it, and
        // Variant when nothing is expected.
        if (result == 0) result = enclosing;
        node.resultType = result != 0 ? result : std::uint16_t{VT_VARIANT};
    }
    return 0;
}

// The argument word of a member call: the object is one more argument, with
// the words its address took.
std::uint16_t memberArgumentWord(std::uint16_t argumentWord, int objectWords)
{
    // The low byte counts arguments and the high byte their words. Two arguments in 3 words are
    // 0x0302; an object of 2 words makes that 0x0503.
    const auto count = static_cast<std::uint16_t>((argumentWord & 0xFF) + 1);
    const auto words = static_cast<std::uint16_t>((argumentWord >> 8) + objectWords);
    return static_cast<std::uint16_t>((words << 8) | count);
}

// The name of a late-bound member as a String constant in the data area.
std::uint16_t memberNameInData(CompilerContext& context, NameKey member)
{
    char text[MAX_NAME_LENGTH + 2] = {};
    const char* shown = member != 0 ? nameText(context, member, text, sizeof text) : nullptr;
    return storeConstantInData(context, addStringConstant(context, CONSTANT_UNNAMED, shown != nullptr ? shown : ""));
}

// A module of 0 selects the built-in object calls. Another value is a host extension, named in the
// emitted code through registerUsedName.
struct MemberTarget {
    std::uint16_t routine;
    std::uint16_t module;
};

// Ask while the call check is still open: both end halves copy the target before endCallCheck.
MemberTarget currentMemberTarget(CompilerContext& context)
{
    return {currentRoutineNumber(context), currentExtensionModule(context)};
}

// Both flags are needed, since a frame with only the member flag belongs to a method or property
// call. With no frame open the answer is no.
bool isSubscriptFrame(CompilerContext& context)
{
    return !context.calls.frames.empty() && context.calls.frames.back().subscripts &&
           context.calls.frames.back().member;
}

}  // namespace

// A member may be spelled like a keyword, and the lexer then leaves a token in place of a name
// key. The key built here equals the one registerName gives such a word in an extension table.
NameKey memberKey(const Operand& word)
{
    return word.nameKey != 0 ? word.nameKey : makeNameKey(word.token, word.typeChar);
}

// No second kind is offered here, so a method used as a statement is not replaced by a property,
// nor a property write by a method.
int beginMethodCall(CompilerContext& context, NameKey member, bool method)
{
    if (method) return beginMemberCall(context, member, PROTO_METHOD, 0, MSG_METHOD_NOT_FOUND);
    return beginMemberCall(context, member, PROTO_PROPERTY_WRITE, 0, MSG_MEMBER_NOT_FOUND);
}

int endMethodCall(CompilerContext& context, std::uint16_t argumentWord)
{
    CallNode& node = *currentCallNode(context);
    // The written arguments are on the stack already and the object goes on top of them. Its size
    // in words is needed for the argument word.
    const int objectWords = pushArgumentAddress(context, context.calls.frames.back().object);
    // Copied now, together with the target below, because the frame and the check are gone by the
    // time the call is emitted.
    const NameKey member = context.calls.frames.back().memberName;
    popExpectedType(context);
    const MemberTarget target = currentMemberTarget(context);
    std::unique_ptr<CallCheck> check = endCallCheck(context, 0, 0);
    if (!check || checkArguments(context, *check) != 0) return 1;
    const std::uint16_t word = memberArgumentWord(argumentWord, objectWords);
    // Tested first, since a late-bound call has no routine number to use. Its last operand is 0
    // because no result is wanted, where endPropertyCall gives the result type.
    if (node.generic)
        emitOp(context, OP_LATE_CALL, memberNameInData(context, member),
               static_cast<std::uint16_t>(node.calleeKind - PROTO_METHOD), static_cast<std::uint16_t>(word & 0xFF), 0);
    else if (target.module != 0)
        emitOp(context, OP_CALL_HOST_METHOD, registerUsedName(context, target.module), target.routine, word);
    else
        emitOp(context, OP_CALL_BUILTIN_OBJ, target.routine, word);
    finishCall(context, node);
    closeCallNode(context);
    return 0;
}

int beginPropertyCall(CompilerContext& context, NameKey member, bool method)
{
    const Operand base = objectHolder(context).operand;
    // Array members of structures share this entry because the grammar cannot tell a.b(1) on a
    // structure from the same text on an object.
    if (!isObject(base)) {
        // A structure: the subscripts of one of its array members.
        pushConstruct(context, CONSTRUCT_BOUNDS);
        // Subscripts are compiled as Integer.
        pushExpectedType(context, VT_INTEGER);
        ArgumentFrame frame;
        frame.subscripts = true;
        frame.member = true;
        frame.memberName = member;
        frame.array = base;
        // No call node or call check is opened on this path. endPropertyCall recognises the frame
        // by its two flags and takes another way out.
        context.calls.frames.push_back(frame);
        return 0;
    }
    // Here an unknown member is reported only after its arguments have been compiled; the property
    // form below reports it at once.
    if (method)
        return beginMemberCall(context, member, PROTO_METHOD_WITH_RESULT, PROTO_PROPERTY_READ, MSG_METHOD_NOT_FOUND,
                               true);
    return beginMemberCall(context, member, PROTO_PROPERTY_READ, PROTO_METHOD_WITH_RESULT, MSG_MEMBER_NOT_FOUND);
}

int endPropertyCall(CompilerContext& context, Operand& out, std::uint16_t argumentWord)
{
    if (isSubscriptFrame(context)) {
        // Copied, because the frame is popped before its array, member and count are used.
        const ArgumentFrame frame = context.calls.frames.back();
        context.calls.frames.pop_back();
        popExpectedType(context);
        popConstruct(context);
        return compileMemberArrayElement(context, frame.array, frame.memberName, frame.count, out);
    }
    CallNode& node = *currentCallNode(context);
    const NameKey member = context.calls.frames.back().memberName;
    // The begin half compiled the unknown member as late bound, and the postponed message ends the
    // call before it is emitted.
    if (std::uint16_t missing = context.calls.frames.back().missingMember; missing != 0) {
        reportWithName(context, missing, member);
        return 1;
    }
    const int objectWords = pushArgumentAddress(context, context.calls.frames.back().object);
    popExpectedType(context);
    const MemberTarget target = currentMemberTarget(context);
    std::uint16_t resultType = node.resultType;
    std::uint16_t resultId = 0;
    // A declared result type and class replace the type chosen at the beginning. A late-bound
    // result keeps that type and has no class, so a further member call on it is late bound too.
    if (!node.generic) {
        if (std::uint16_t declared = valueTypeOf(currentReturnType(context)); declared != 0) resultType = declared;
        resultId = currentReturnId(context);
    }
    if (resultType == VT_USER_TYPE || resultType == VT_DIALOG) {
        // No room is reserved for such a result, so there is nothing to read.
        reportError(context, MSG_ASSIGN_TO_USER_TYPE);
        return 1;
    }
    std::unique_ptr<CallCheck> check = endCallCheck(context, resultType, resultId);
    if (!check || checkArguments(context, *check) != 0) return 1;
    // The room for the result lies beyond the argument bytes and is known only now, so the operand
    // written when the call was opened is patched. A result of 4 bytes and 6 argument bytes give
    // 10, and the slot is at -10.
    const auto d = static_cast<std::uint16_t>(valueSize(resultType) + node.argumentBytes);
    patchWord(context, node.reserveOperand, d);
    const auto slot = static_cast<std::int16_t>(-d);
    // The result's address goes on top: slot 0, the object slot 1.
    emitResultSlot(context, slot, resultType);
    const std::uint16_t word = memberArgumentWord(argumentWord, objectWords);
    if (node.generic)
        emitOp(context, OP_LATE_CALL, memberNameInData(context, member),
               static_cast<std::uint16_t>(node.calleeKind - PROTO_METHOD), static_cast<std::uint16_t>(word & 0xFF),
               resultType);
    else if (target.module != 0)
        emitOp(context, OP_CALL_HOST_METHOD_FN, registerUsedName(context, target.module), target.routine, word);
    else
        emitOp(context, OP_CALL_BUILTIN_OBJ_FN, target.routine, word);
    releaseCallTemps(context, node);
    out = callResult(context, resultType, resultId, slot);
    closeCallNode(context);
    return 0;
}

// Decides what may stand before a dot. An object is accepted wherever it is, but a structure only
// in memory, because its fields are reached by address. Arrays are refused whatever their type.
int memberBase(CompilerContext& context, const Operand& base, Operand& out)
{
    const std::uint16_t type = valueTypeOf(base.typeWord);
    out = base;
    if (!isArray(base.typeWord)) {
        if (type == VT_OBJECT) return 0;
        if (inMemory(base) && (type == VT_USER_TYPE || type == VT_DIALOG)) return 0;
        if (!inMemory(base) && storageOf(base) == Storage::Register && type == VT_VARIANT) {
            // The Variant is converted in its own register. The class id of 0 given to the result
            // makes the member calls that follow late bound.
            emitOp(context, OP_VARIANT_TO, operandRegister(base), static_cast<std::uint16_t>(VT_OBJECT));
            out = registerValue(VT_OBJECT, operandRegister(base), 0);
            return 0;
        }
    }
    reportError(context, MSG_DOT_NEEDS_OBJECT_2);
    return 1;
}

// A complete property read without written arguments. It brings its own operand node, and the
// argument word of 0 becomes one argument when the object is added.
int readProperty(CompilerContext& context, const Operand& base, NameKey member, Operand& out)
{
    pushConstruct(context, CONSTRUCT_OPERAND);
    topConstruct(context)->operand = base;
    if (beginPropertyCall(context, member, false) != 0) return 1;
    if (endPropertyCall(context, out, 0) != 0) return 1;
    popConstruct(context);
    return 0;
}

// Finds the member by name id in the structure's type and adds its offset to wherever the
// structure lies. The offset is folded into a constant where the place allows it; otherwise an add
// is emitted.
int compileMemberArrayElement(CompilerContext& context, const Operand& base, NameKey member, std::uint16_t count,
                              Operand& out)
{
    TypeDefView type;
    TypeMember m;
    if (findTypeDef(context, base.typeId, &type) == 0 || !findMember(type, nameIdOf(member), &m)) {
        reportError(context, MSG_INVALID_MEMBER_NAME);
        return 1;
    }
    if (!isArray(m.typeWord)) {
        reportError(context, MSG_ARRAY_PARAMETER_EXPECTED);
        return 1;
    }
    const std::uint16_t k = boundsInData(context, m.boundsId);
    if (storageOf(base) == Storage::Element) {
        // The member array lies inside the element's bytes of the array
        // block, so its element stays addressed by the block's handle and an
        // offset into the block: the member offset and the fixed array's
        // element offset are added to the element's offset register.
        const std::uint16_t e = elementOffsetRegister(base);
        if (m.offset != 0) emitOp(context, OP_ADDI_I, e, m.offset);
        emitOp(context, OP_ELEM_ADDR, e, k, count);
        // The handle register stays that of the base; only the offset register has moved on to the
        // element.
        out = arrayElement(valueTypeOf(m.typeWord), operandRegister(base), e, m.typeId);
        if (base.typeWord & TW_PUBLIC) out.typeWord |= TW_PUBLIC;
        return 0;
    }
    std::uint16_t r = 0;
    switch (storageOf(base)) {
        case Storage::Local:
            r = allocTemp(context);
            // The local's offset is known, so no add is needed: a structure at -20 with a member
            // at 6 gives -14.
            emitOp(context, OP_ELEM_ADDR_L, r, static_cast<std::int16_t>(localOffset(base) + m.offset), k, count);
            break;
        case Storage::RegisterAddress:
            // The base's own register is reused, so after this it holds the element's address and
            // no longer the structure's.
            r = operandRegister(base);
            if (m.offset != 0) emitOp(context, OP_ADDI_I, r, m.offset);
            emitOp(context, OP_ELEM_ADDR, r, k, count);
            break;
        case Storage::Indirect:
            r = allocTemp(context);
            // The structure's address is in the frame and must be loaded first. Its member offset
            // and this member's offset are summed while compiling.
            emitLoadLocalInt(context, r, frameOffset(base), static_cast<std::uint16_t>(memberOffset(base) + m.offset));
            emitOp(context, OP_ELEM_ADDR, r, k, count);
            break;
        case Storage::Module:
            r = allocTemp(context);
            emitLoadIntImmediate(context, r, static_cast<std::int16_t>(operandAddress(base) + m.offset));
            emitOp(context, OP_ELEM_ADDR, r, k, count);
            break;
        default:
            break;
    }
    out = addressInRegister(valueTypeOf(m.typeWord), r, m.typeId);
    if (base.typeWord & TW_PUBLIC) out.typeWord |= TW_PUBLIC;
    return 0;
}

// With a base, the function pushes a node of its own and the end half must be told so through
// ownBase. Without one, the object already waits in the enclosing node.
int beginMemberParentheses(CompilerContext& context, const Operand* base, const Operand& word)
{
    if (base != nullptr) {
        Operand checked;
        if (memberBase(context, *base, checked) != 0) return 1;
        pushConstruct(context, CONSTRUCT_OPERAND);
        topConstruct(context)->operand = checked;
    }
    return beginPropertyCall(context, memberKey(word), true);
}

int endMemberParentheses(CompilerContext& context, bool ownBase, Operand& out)
{
    // Subscripts are counted in their frame and are not pushed as call arguments. The test has to
    // come before endPropertyCall, which pops that frame.
    const std::uint16_t word = isSubscriptFrame(context) ? 0 : pushArguments(context);
    if (endPropertyCall(context, out, word) != 0) return 1;
    if (ownBase) popConstruct(context);
    return 0;
}

int continueAfterParentheses(CompilerContext& context)
{
    Operand result;
    if (endMemberParentheses(context, false, result) != 0) return 1;
    // The result takes the object's place in the node, so in a.b(1).c the next dot starts from
    // what b returned.
    objectHolder(context).operand = result;
    return 0;
}

int memberElementTarget(CompilerContext& context, Operand& destination)
{
    Operand element;
    if (endMemberParentheses(context, false, element) != 0) return 1;
    // An array element has an address to store to. A result held only in a register has none and
    // is refused.
    if (!inMemory(element)) {
        reportError(context, MSG_ASSIGN_TO_EXPRESSION);
        return 1;
    }
    destination = element;
    // The right-hand side is compiled next and should aim at the element's type.
    pushExpectedType(context, destination.typeWord);
    return 0;
}

int beginMemberStatement(CompilerContext& context, const Operand& word)
{
    Operand base;
    if (memberBase(context, objectHolder(context).operand, base) != 0) return 1;
    if (!isObject(base)) {
        // A field is no statement.
        reportError(context, MSG_ASSIGN_TO_EXPRESSION);
        return 1;
    }
    // memberBase may have turned a Variant into an object, and beginMethodCall reads the object
    // from this node.
    objectHolder(context).operand = base;
    return beginMethodCall(context, memberKey(word), true);
}

int endMemberStatement(CompilerContext& context)
{
    return endMethodCall(context, pushArguments(context));
}

// A structure's field gives an ordinary memory destination. For an object the property write is
// opened as a call and left open, and the value to assign later becomes its argument.
int beginMemberAssignment(CompilerContext& context, const Operand& word, Operand& destination)
{
    Operand base;
    if (memberBase(context, objectHolder(context).operand, base) != 0) return 1;
    if (!isObject(base)) return memberTarget(context, word, destination);
    objectHolder(context).operand = base;
    if (beginMethodCall(context, memberKey(word), false) != 0) return 1;
    destination = Operand{};
    // This mark is the whole destination; endMemberAssignment tells from it that a call is
    // waiting.
    destination.prototypeKind = PROPERTY_WRITE_TARGET;
    return 0;
}

int endMemberAssignment(CompilerContext& context, const Operand& destination, const Operand& value)
{
    if (destination.prototypeKind != PROPERTY_WRITE_TARGET) return endSetAssignment(context, destination, value);
    Operand argument = value;
    // Nothing has no class of its own and takes the one the property's parameter asks for, which
    // is in the upper 16 bits of the expected type.
    if (argument.token == TOK_NOTHING)
        argument.typeId = static_cast<std::uint16_t>(expectedParamType(context, false) >> 16);
    if (passArgument(context, argument) != 0) return 1;
    const int words = pushArgumentAddress(context, argument);
    // The value is the only written argument: 2 words make 0x0201, and endMethodCall then adds the
    // object.
    return endMethodCall(context, static_cast<std::uint16_t>((words << 8) | 1));
}

Operand nothingValue()
{
    Operand o;
    o.typeWord = VT_OBJECT | TW_CONSTANT;
    // A placeholder class id, replaced by the class of the other side when the value is assigned
    // or compared.
    o.typeId = 0xFFFF;
    o.token = TOK_NOTHING;
    return o;
}

// The class name must carry no type character and the class must have a number, because the
// emitted instruction names it by number. The result keeps the class's name id, so its member
// calls can be checked.
int newObjectValue(CompilerContext& context, NameKey className, Operand& out)
{
    TypeDefView cls;
    if (typeCharOf(className) != 0 || !isClassName(context, nameIdOf(className), &cls) ||
        cls.classId() == NO_CLASS_NUMBER) {
        reportError(context, MSG_UNKNOWN_TYPE);
        return 1;
    }
    const std::uint16_t r = allocTemp(context);
    if (cls.module() != 0)
        emitOp(context, OP_OBJ_NEW_R, r, registerUsedName(context, cls.module()), cls.classId());
    else
        emitOp(context, OP_BOBJ_NEW_R, r, cls.classId());
    out = registerValue(VT_OBJECT, r, nameIdOf(className));
    return 0;
}

int beginSetStatement(CompilerContext& context)
{
    context.setStatement = true;
    return 0;
}

int endSetAssignment(CompilerContext& context, const Operand& destination, Operand value)
{
    // Nothing is of the class it is assigned to.
    if (value.token == TOK_NOTHING) value.typeId = destination.typeId;
    return endAssignment(context, destination, value);
}

void endSetStatement(CompilerContext& context)
{
    // The flag set by beginSetStatement is in force from there to here.
    context.setStatement = false;
}

int declareLocalNew(CompilerContext& context, NameKey name, NameKey className)
{
    TypeDefView cls;
    // The class is checked before the variable is declared, so an unknown class leaves no variable
    // behind.
    if (typeCharOf(className) != 0 || !isClassName(context, nameIdOf(className), &cls) ||
        cls.classId() == NO_CLASS_NUMBER) {
        reportError(context, MSG_UNKNOWN_TYPE);
        return 1;
    }
    if (declareLocalOfType(context, name, className) != 0) return 1;
    VariableRef ref;
    findLocal(context, name, &ref);
    // The object is created straight into the variable's frame slot, without passing through a
    // register.
    const auto local = static_cast<std::int16_t>(ref.address);
    if (cls.module() != 0)
        emitOp(context, OP_OBJ_NEW_L, local, registerUsedName(context, cls.module()), cls.classId());
    else
        emitOp(context, OP_BOBJ_NEW_L, local, cls.classId());
    return 0;
}

int compareWithNothing(CompilerContext& context, std::uint16_t op, const Operand& left, Operand& out)
{
    // A property's or method's result is released by the comparison.
    if (isObject(left) && isConstant(left.typeWord)) {
        // An object constant is known to be Nothing or not.
        const bool same = left.value.longValue == 0;
        // True is -1. A constant other than Nothing compared by `is not` has both tests false, so
        // they are equal and the answer is -1.
        out = integerConstant(same == (op == TOK_IS) ? -1 : 0);
        return 0;
    }
    Operand nothing = nothingValue();
    // The other side's class and a cleared token let Nothing pass as an ordinary object constant
    // in the general comparison.
    nothing.typeId = left.typeId;
    nothing.token = 0;
    return compileBinaryOperator(context, op, out, left, nothing);
}

int beginConstantParentheses(CompilerContext& context, const Operand& constant)
{
    Operand value;
    if (namedConstant(context, constant, value) != 0) return 1;
    if (!isObject(value)) {
        reportWithName(context, MSG_NOT_AN_ARRAY, constant.constantName);
        return 1;
    }
    pushConstruct(context, CONSTRUCT_OPERAND);
    topConstruct(context)->operand = value;
    // A constant followed by parentheses names no member, so key 0 is passed as the member name.
    // The node pushed above is popped by endConstantParentheses.
    return beginPropertyCall(context, 0, true);
}

int endConstantParentheses(CompilerContext& context, Operand& out)
{
    return endMemberParentheses(context, true, out);
}

void installMemberCallHooks(CompilerContext& context)
{
    // The flag becomes `method` of beginMethodCall: true opens a method call, false a property
    // write.
    context.memberCalls.beginMethodCall = [](CompilerContext& c, NameKey member, bool withResult) {
        return beginMethodCall(c, member, withResult);
    };
    // The count is the packed argument word with the words in its high byte, not yet including the
    // object.
    context.memberCalls.endMethodCall = [](CompilerContext& c, std::uint16_t count) { return endMethodCall(c, count); };
}

}  // namespace compiler
