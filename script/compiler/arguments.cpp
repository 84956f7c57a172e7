/*
 * Turns each argument of a call into code that puts its value, or leaves its address, where the
 * callee can reach it. passArgument matches the operand against the parameter, records its type,
 * and then either leaves a by-reference variable in place or copies the value into the argument
 * area. pushArgumentAddress comes afterwards, because it relies on the operand as passArgument
 * rewrote it. Both work on the current call node, whose byte count grows with each slot and whose
 * lists collect strings, descriptors, object references and array elements needing attention after
 * the call. An omitted optional argument becomes a zero constant and takes the same path.
 */
#include "script/compiler/arguments.h"

#include <cstring>

#include "script/compiler/call_check.h"
#include "script/compiler/class_map.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/pcode/instruction.h"

namespace compiler {

using namespace pcode;

namespace {

// The bits that say where an operand lives. They are cleared once the value sits in a register or
// a params slot; TW_CONSTANT is not among them and has to be cleared separately.
constexpr std::uint16_t STORAGE_BITS = TW_INDIRECT | TW_MEMORY | TW_PRIVATE | TW_ELEMENT | TW_PUBLIC;
// The argument area: a 16-bit count of bytes below the params base.
constexpr std::uint32_t MAX_ARGUMENT_BYTES = 0x7FFF;

// Copies the bit pattern instead of converting the number, so 1.0f gives 0x3F800000 and not 1. The
// single can then be stored with the same four-byte immediate instruction as a long.
std::int32_t bitsOf(float value)
{
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool isDeclaredKind(std::uint16_t kind)
{
    return kind == PROTO_DECLARED_SUB || kind == PROTO_DECLARED_FUNCTION;
}
bool isForwardKind(std::uint16_t kind)
{
    return kind == PROTO_FORWARD_SUB || kind == PROTO_FORWARD_FUNCTION;
}
// Forward kinds count as script procedures here, so a string constant passed to one is recorded
// like one passed to a defined procedure.
bool isScriptKind(std::uint16_t kind)
{
    return kind == PROTO_SCRIPT_SUB || kind == PROTO_SCRIPT_FUNCTION || isForwardKind(kind);
}

// Returns 1, the failure result of the functions below, so a caller can report and leave in one
// statement.
int fail(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    return 1;
}

// The argument does not fit its parameter: the message of the call check.
int mismatch(CompilerContext& context)
{
    // Without a call check there is neither a callee name nor an argument position, so the plain
    // message is used.
    CallCheck* check = currentCallCheck(context);
    if (check == nullptr) return fail(context, MSG_ARGUMENT_MISMATCH);
    char text[MAX_NAME_LENGTH + 2] = {};
    NameKey callee = makeNameKey(check->record.get(PR_NAME), static_cast<char>(check->record.bytes[PR_TYPE_CHAR]));
    nameText(context, callee, text, sizeof text);
    // passArgument records an argument's type only after it has matched, so the failing one is not
    // counted yet: with two accepted, the message names argument 3.
    reportError(context, MSG_ARGUMENT_MISMATCH, text, check->arguments() + 1);
    return 1;
}

// Takes `size` bytes of the argument area: the slot's params offset.
std::int16_t takeSlot(CompilerContext& context, CallNode& node, std::uint32_t size)
{
    // The area grows downwards from the params base, and a slot's offset is the negated new total.
    // With 6 bytes in use, a 4-byte slot makes the total 10 and gets offset -10. The limit of
    // 32767 keeps that offset within a signed 16-bit operand.
    std::uint32_t end = node.argumentBytes + size;
    if (end > MAX_ARGUMENT_BYTES) {
        reportError(context, MSG_EXPRESSION_TOO_COMPLEX);
        abortCompile(context, ABORT_REPORTED);
    }
    node.argumentBytes = static_cast<std::uint16_t>(end);
    return static_cast<std::int16_t>(-static_cast<std::int32_t>(end));
}

std::uint16_t argumentSize(CompilerContext& context, const Operand& a)
{
    // Only the definition of a user type knows its size. An array of a user type is passed as an
    // array value, so it takes its size from the type word like the other types.
    if (valueTypeOf(a.typeWord) == VT_USER_TYPE && !isArray(a.typeWord)) {
        TypeDefView type;
        if (findTypeDef(context, a.typeId, &type) != 0) return type.size();
    }
    return valueSize(a.typeWord);
}

// Step 1: a fixed array becomes a run-time array descriptor in a register.
void makeDescriptor(CompilerContext& context, Operand& a)
{
    // The bounds are read first because the end of this function overwrites the operand's value.
    // The result register is allocated while the operand's own registers are still in use, so it
    // cannot coincide with one of them.
    const std::uint16_t k = boundsInData(context, fixedArrayBounds(a));
    const std::uint16_t d = allocTemp(context);
    switch (storageOf(a)) {
        case Storage::Element:
            emitOp(context, OP_ARRAY_DESC_BLOCK, d, operandRegister(a), elementOffsetRegister(a), k);
            freeTemp(context, operandRegister(a));
            freeTemp(context, elementOffsetRegister(a));
            break;
        case Storage::Local:
            emitOp(context, OP_ARRAY_DESC_L, d, localOffset(a), k);
            break;
        case Storage::Module: {
            std::uint16_t r = allocTemp(context);
            // The module address is known at compile time, but the descriptor instruction takes it
            // from a register.
            emitLoadIntImmediate(context, r, static_cast<std::int16_t>(operandAddress(a)));
            emitOp(context, OP_ARRAY_DESC_R, d, r, k);
            freeTemp(context, r);
            break;
        }
        case Storage::Indirect: {
            std::uint16_t r = allocTemp(context);
            // The frame slot holds an address, so that address is loaded, with the member offset
            // applied, rather than the address of the slot.
            emitLoadLocalInt(context, r, frameOffset(a), memberOffset(a));
            emitOp(context, OP_ARRAY_DESC_R, d, r, k);
            freeTemp(context, r);
            break;
        }
        default: {
            std::uint16_t r = operandRegister(a);
            // Register 0 means there is no separate offset. Otherwise the offset is added into the
            // address register first.
            if (std::uint16_t m = addressOffsetRegister(a); m != 0) {
                emitOp(context, OP_ADD_I, r, m);
                freeTemp(context, m);
            }
            emitOp(context, OP_ARRAY_DESC_R, d, r, k);
            freeTemp(context, r);
            break;
        }
    }
    // From here on the operand is a plain register value holding the descriptor. Stale storage
    // bits would make later code look for the array in its old place.
    a.value.words[0] = d;
    a.value.words[1] = 0;
    a.typeWord = static_cast<std::uint16_t>(a.typeWord & ~STORAGE_BITS);
}

// Whether another overload takes the argument; the match then starts over.
bool tryOverload(CompilerContext& context, const Operand& a)
{
    // True means the expected parameter type may have changed, so matchParameter has to fetch it
    // again before comparing.
    CallCheck* check = currentCallCheck(context);
    if (check == nullptr) return false;
    const unsigned char* p = prototypeAt(context, check->prototype);
    if (p == nullptr || !(prototypeWord(p, PR_FLAGS) & PF_OVERLOADED)) return false;
    return selectOverload(context, static_cast<std::uint16_t>(a.typeWord & (TYPE_MASK | TW_ARRAY)), a.typeId);
}

// Step 2: the argument against the parameter. 0, or 1 after a message.
int matchParameter(CompilerContext& context, Operand& a, bool& writeBack)
{
    const std::uint16_t kind = currentCallNode(context)->calleeKind;
    // Each pass after the first follows a change of overload. The bound ends the search with a
    // mismatch if the overloads keep replacing one another.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The low word holds the parameter's type and passing bits, the high word its class or
        // user type id.
        const std::uint32_t expected = expectedParamType(context, false);
        const std::uint16_t p = static_cast<std::uint16_t>(expected);
        const std::uint16_t paramId = static_cast<std::uint16_t>(expected >> 16);
        // A by-value String parameter of a declared procedure is left unmarked, so passArgument
        // makes no string copy for it.
        if ((p & TW_BYVAL) && !(isDeclaredKind(kind) && valueTypeOf(p) == VT_STRING))
            a.typeWord = static_cast<std::uint16_t>(a.typeWord | TW_BYVAL);
        // An array element is passed as a copy, so a by-reference parameter needs the value stored
        // back after the call. A forward procedure with no stated passing mode is treated the same
        // way. This is set before any successful return, so the caller can rely on it.
        writeBack = storageOf(a) == Storage::Element && ((p & TW_BYREF) || (!(p & TW_PASSING) && isForwardKind(kind)));
        const std::uint16_t t = p & ~TW_PASSING;
        // With no type given for the parameter, the argument goes through unconverted.
        if (t == 0) return 0;
        if (valueTypeOf(t) == VT_ANY) {
            // The mark makes pushArgumentAddress add a type description behind the address.
            a.typeWord = static_cast<std::uint16_t>(a.typeWord | TW_ANY_ARGUMENT);
            return 0;
        }
        const std::uint16_t argument = a.typeWord & (TYPE_MASK | TW_ARRAY);
        if (argument == (t & (TYPE_MASK | TW_ARRAY))) {
            const std::uint16_t code = valueTypeOf(t);
            // Equal type codes settle the match for simple types, but objects and user types must
            // also agree on their id.
            if ((code != VT_OBJECT && code != VT_USER_TYPE) || a.typeId == paramId) return 0;
            if (tryOverload(context, a)) continue;
            // The class map may name the parameter's class for the argument's.
            if (code == VT_OBJECT && findClassMap(context, a.typeId) == paramId && paramId != 0) return 0;
            return mismatch(context);
        }
        if (isArray(argument) && isArray(t)) {
            // A parameter array without an element type accepts an array of any element type.
            if (valueTypeOf(t) == VT_NONE) return 0;
            if (tryOverload(context, a)) continue;
            return fail(context, MSG_ARRAY_PARAMETER_MISMATCH);
        }
        // Other overloads are tried before converting, so one that takes the argument's own type
        // is preferred to a conversion.
        if (tryOverload(context, a)) continue;
        if (isArray(t)) return fail(context, MSG_ARRAY_PARAMETER_EXPECTED);
        if (isArray(argument)) return fail(context, MSG_ARRAY_PARAMETER_UNEXPECTED);
        if (emitConversion(context, a, valueTypeOf(t)) != 0) return mismatch(context);
        return 0;
    }
    return mismatch(context);
}

// A second reference to an object for the duration of the call, released
// after it.
void keepObjectReference(CompilerContext& context, CallNode& node, std::uint16_t reg, std::uint16_t classId,
                         bool addReference)
{
    // This slot is extra, beyond the argument's own, and is entered in the call's object list.
    // With addReference false no reference is added: the one a temporary already holds is handed
    // over to the slot.
    std::int16_t slot = takeSlot(context, node, 4);
    emitOp(context, OP_STOREP_L, slot, reg);
    recordObjectArgument(context, slot, classId, reg, addReference);
}

// Steps 6 to 8 for a value in a register: stored by type into slot b.
void storeRegister(CompilerContext& context, CallNode& node, const Operand& a, std::uint16_t r, std::int16_t b,
                   bool fromVariable)
{
    const std::uint16_t type = valueTypeOf(a.typeWord);
    // An array is passed as its 16-bit handle whatever its elements are, so this test has to come
    // before the switch on the element type.
    if (isArray(a.typeWord)) {
        emitOp(context, OP_STOREP_I, b, r);
        return;
    }
    switch (type) {
        case VT_INTEGER:
        case VT_USER_TYPE:
            emitOp(context, OP_STOREP_I, b, r);
            break;
        case VT_STRING:
            emitOp(context, OP_STOREP_I, b, r);
            recordStringArgument(context, b);
            break;
        case VT_DOUBLE:
            emitOp(context, OP_STORE_FRAME_D, PARAMS_OFFSET_OPERAND, b, r);
            break;
        case VT_VARIANT:
            emitOp(context, OP_STOREREF_V, PARAMS_OFFSET_OPERAND, b, r);
            break;
        case VT_DIALOG:
            break;
        case VT_OBJECT:
            // The argument's own slot receives the object first; any reference kept for the call
            // is a separate matter.
            emitOp(context, OP_STOREP_L, b, r);
            if (!callIsMemberCall(context))
                keepObjectReference(context, node, r, a.typeId, fromVariable);
            else if (!fromVariable)
                // A member call takes no reference of its own: the one a
                // temporary holds (the result of a property or method) goes
                // with the call.
                recordObjectArgument(context, b, a.typeId, r, false);
            break;
        default:
            emitOp(context, OP_STOREP_L, b, r);
            break;
    }
}

}  // namespace

CallNode* currentCallNode(CompilerContext& context)
{
    // Null when no call is being compiled; the record functions below then skip their lists.
    ConstructNode* node = findConstruct(context, CONSTRUCT_CALL);
    return node != nullptr ? node->call.get() : nullptr;
}

bool callIsMemberCall(CompilerContext& context)
{
    // Relies on the member kinds being consecutive, from PROTO_METHOD to PROTO_PROPERTY_READ. It
    // also needs an argument already counted, which is why passArgument records the type before
    // asking.
    CallNode* node = currentCallNode(context);
    CallCheck* check = currentCallCheck(context);
    return node != nullptr && node->calleeKind >= PROTO_METHOD && node->calleeKind <= PROTO_PROPERTY_READ &&
           check != nullptr && check->arguments() >= 1;
}

void recordStringArgument(CompilerContext& context, std::int16_t slot)
{
    // Slots are kept as unsigned words, so offset -10 is stored as 65526 and has the same bits as
    // the instruction operand.
    if (CallNode* node = currentCallNode(context)) node->stringCopies.push_back(static_cast<std::uint16_t>(slot));
}

void recordDescriptorArgument(CompilerContext& context, std::int16_t slot)
{
    if (CallNode* node = currentCallNode(context)) node->arrayCopies.push_back(static_cast<std::uint16_t>(slot));
}

void recordObjectArgument(CompilerContext& context, std::int16_t slot, std::uint16_t classId, std::uint16_t reg,
                          bool addReference)
{
    // The list entry and the added reference are independent: a temporary's object is listed
    // without a new reference being emitted.
    if (CallNode* node = currentCallNode(context))
        node->objectCopies.push_back({static_cast<std::uint16_t>(slot), classId});
    if (addReference) emitAddReference(context, objectClassRefs(context, classId), false, reg);
}

std::int16_t copyElementToTemporary(CompilerContext& context, std::uint16_t arrayRegister, std::uint16_t offsetRegister,
                                    std::uint16_t size, std::uint16_t type, std::uint16_t typeId)
{
    // A call must be open, since the node is used without a test. The array handle and the element
    // offset are saved in the argument area because their registers are freed before the call, yet
    // the write-back needs them after it. Starting from an empty area, a 4-byte element gets slots
    // -2, -4 and -8. The value slot is only reserved here; the caller fills it.
    CallNode& node = *currentCallNode(context);
    std::int16_t handleSlot = takeSlot(context, node, 2);
    std::int16_t offsetSlot = takeSlot(context, node, 2);
    emitOp(context, OP_STOREP_I, handleSlot, arrayRegister);
    emitOp(context, OP_STOREP_I, offsetSlot, offsetRegister);
    std::int16_t valueSlot = takeSlot(context, node, size);
    node.writeBacks.push_back({static_cast<std::uint16_t>(handleSlot), static_cast<std::uint16_t>(offsetSlot),
                               static_cast<std::uint16_t>(valueSlot), type, typeId});
    return valueSlot;
}

int passArgument(CompilerContext& context, Operand& a)
{
    CallNode* node = currentCallNode(context);
    if (node == nullptr) return fail(context, MSG_ARGUMENT_MISMATCH);
    // Read now because makeDescriptor rewrites the operand; the flag later decides that the slot
    // is recorded as a descriptor.
    const bool descriptor = (a.typeWord & TW_FIXED_ARRAY) != 0;
    if (descriptor) makeDescriptor(context, a);

    bool writeBack = false;
    // Matching may convert the operand or mark it by value, so type, size and storage are read
    // only after this.
    if (matchParameter(context, a, writeBack) != 0) return 1;
    addArgumentType(context, static_cast<std::uint16_t>(a.typeWord & (TYPE_MASK | TW_ARRAY | TW_BYVAL)), a.typeId);

    const std::uint16_t type = valueTypeOf(a.typeWord);
    const bool byValue = (a.typeWord & TW_BYVAL) != 0;
    bool fromVariable = false;
    if (a.typeWord & TW_MEMORY) {
        // A by-reference variable is not copied: the operand keeps its storage bits and
        // pushArgumentAddress pushes the variable's address. An object still gets one more
        // reference for the duration of the call, except in a member call.
        if (!byValue) {
            if (type == VT_OBJECT && !isArray(a.typeWord) && !callIsMemberCall(context)) {
                std::uint16_t r = loadOperand(context, a);
                keepObjectReference(context, *node, r, a.typeId, true);
                freeTemp(context, r);
            }
            return 0;
        }
        std::uint16_t r = loadOperand(context, a);
        // storeRegister will list this slot among the call's string copies, so it must hold a
        // string of its own and not the variable's.
        if (type == VT_STRING && !isArray(a.typeWord)) emitOp(context, OP_COPY_STR, r);
        a = registerValue(a.typeWord & ~STORAGE_BITS, r, a.typeId);
        // The variable keeps its own reference to an object, so storing the value must add another
        // instead of taking that one over.
        fromVariable = true;
    }

    const std::uint16_t size = argumentSize(context, a);
    std::int16_t b = 0;
    const Storage storage = storageOf(a);
    if (storage == Storage::Element) {
        const std::uint16_t arrayRegister = operandRegister(a), offsetRegister = elementOffsetRegister(a);
        // The write-back variant emits stores of both registers, so it must run before the code
        // below loads the element or frees them.
        b = writeBack ? copyElementToTemporary(context, arrayRegister, offsetRegister, size, type, a.typeId)
                      : takeSlot(context, *node, size);
        if (type == VT_USER_TYPE) {
            // A user type is copied straight from the element to the slot as a whole, without
            // passing through a value register.
            emitOp(context, OP_ELEM_TO_P_UDT, b, arrayRegister, offsetRegister, registerUsedType(context, a.typeId));
            freeTemp(context, arrayRegister);
            freeTemp(context, offsetRegister);
        } else {
            std::uint16_t r = loadOperand(context, a);
            if (type == VT_STRING && byValue) emitOp(context, OP_COPY_STR, r);
            switch (type) {
                case VT_INTEGER:
                case VT_STRING:
                    emitOp(context, OP_STOREP_I, b, r);
                    break;
                case VT_DOUBLE:
                    emitOp(context, OP_STORE_FRAME_D, PARAMS_OFFSET_OPERAND, b, r);
                    break;
                case VT_OBJECT:
                    emitOp(context, OP_STOREP_L, b, r);
                    // The element keeps its own reference, so the call adds one here just as it
                    // does for a variable.
                    if (!callIsMemberCall(context) && !isArray(a.typeWord))
                        keepObjectReference(context, *node, r, a.typeId, true);
                    break;
                default:
                    emitOp(context, OP_STOREP_L, b, r);
                    break;
            }
            freeTemp(context, r);
        }
    } else if (storage == Storage::Constant) {
        b = takeSlot(context, *node, size);
        switch (type) {
            case VT_INTEGER:
                emitStoreParamInt(context, b, a.value.integer);
                break;
            case VT_LONG:
            case VT_OBJECT:
                emitOp(context, OP_STOREPI_L, b, Imm32{a.value.longValue});
                break;
            case VT_SINGLE:
                // The single is written as its bit pattern; a numeric conversion to long would
                // lose the fraction.
                emitOp(context, OP_STOREPI_L, b, Imm32{bitsOf(a.value.single)});
                break;
            case VT_DOUBLE:
                emitOp(context, OP_STOREI_FRAME_D, PARAMS_OFFSET_OPERAND, b, ImmDouble{a.value.dbl});
                break;
            case VT_STRING:
                emitStoreParamInt(context, b,
                                  static_cast<std::int16_t>(storeConstantInData(context, a.value.constantId)));
                // A script procedure may replace the string in its parameter.
                if (isScriptKind(node->calleeKind)) recordStringArgument(context, b);
                break;
            default:
                break;
        }
    } else {
        const std::uint16_t r = operandRegister(a);
        b = takeSlot(context, *node, size);
        // A descriptor built for this call is listed so that it can be dealt with after it; an
        // array that already had a run-time handle goes through storeRegister and is not listed.
        if (descriptor) {
            emitOp(context, OP_STOREP_I, b, r);
            recordDescriptorArgument(context, b);
        } else {
            storeRegister(context, *node, a, r, b, fromVariable);
        }
        freeTemp(context, r);
    }
    // The operand now stands for the params slot. With the storage and constant bits gone,
    // pushArgumentAddress takes its default branch and pushes the address of this offset.
    a.typeWord = static_cast<std::uint16_t>(a.typeWord & ~(STORAGE_BITS | TW_CONSTANT));
    a.value.words[0] = static_cast<std::uint16_t>(b);
    a.value.words[1] = 0;
    return 0;
}

int pushArgumentAddress(CompilerContext& context, const Operand& a)
{
    // Returns the number of words pushed: 1 for the address alone, 2 for a generic call, 3 for a
    // parameter of any type. The named storage cases are variables left in place; the default is a
    // slot filled by passArgument.
    switch (storageOf(a)) {
        case Storage::RegisterAddress:
            emitPushRegister(context, operandRegister(a));
            break;
        case Storage::Indirect:
            // With no member offset, the address in the frame can be pushed directly, without a
            // register.
            if (memberOffset(a) != 0) {
                std::uint16_t r = allocTemp(context);
                emitLoadLocalInt(context, r, frameOffset(a), memberOffset(a));
                emitPushRegister(context, r);
            } else {
                emitOp(context, OP_PUSH_L2, frameOffset(a));
            }
            break;
        case Storage::Module:
            emitOp(context, OP_PUSH_IMM, operandAddress(a));
            break;
        case Storage::Local:
            emitOp(context, OP_PUSH_ADDR_L, localOffset(a));
            break;
        default:
            emitOp(context, OP_PUSH_ADDR_P, a.value.words[0]);
            break;
    }
    CallNode* node = currentCallNode(context);
    // Tested first, so a generic call gets address and type descriptor even when the argument is
    // also marked for a parameter of any type.
    if (node != nullptr && node->generic) {
        emitOp(context, OP_PUSH_IMM, typeDescriptor(a.typeWord));
        return 2;
    }
    if (a.typeWord & TW_ANY_ARGUMENT) {
        std::uint16_t index = 0;
        if (valueTypeOf(a.typeWord) == VT_OBJECT)
            index = registerUsedClass(context, a.typeId);
        else if (valueTypeOf(a.typeWord) == VT_USER_TYPE)
            index = registerUsedType(context, a.typeId);
        // The second word is always odd: index 3 gives 7, and a type that is neither object nor
        // user type keeps index 0 and gives 1.
        emitOp(context, OP_PUSH_IMM2, typeDescriptor(a.typeWord), static_cast<std::uint16_t>(index * 2 + 1));
        return 3;
    }
    return 1;
}

int passMissingArgument(CompilerContext& context, Operand& a)
{
    if (!nextArgumentOptional(context)) return MISSING_NOT_OPTIONAL;
    const std::uint16_t p = static_cast<std::uint16_t>(expectedParamType(context, false));
    const std::uint16_t type = valueTypeOf(p);
    // These parameters have no zero constant to stand in for them, so omitting the argument is
    // refused even if it is optional.
    if (isArray(p) || type == VT_DIALOG || type == VT_USER_TYPE || type == VT_OBJECT) return MISSING_NOT_OPTIONAL;
    a = Operand{};
    // A parameter of any type receives an Integer 0.
    bool typed = type >= VT_INTEGER && type <= VT_DOUBLE;
    // A numeric parameter gets a zero of its own type, for example a Double 0 for a Double. This
    // relies on the type codes from VT_INTEGER to VT_DOUBLE being consecutive.
    a.typeWord = static_cast<std::uint16_t>((typed ? type : std::uint16_t{VT_INTEGER}) | TW_CONSTANT);
    // Going through passArgument matches, counts and stores the zero like a written argument. On
    // failure the message has already been reported.
    return passArgument(context, a) == 0 ? MISSING_PASSED : MISSING_FAILED;
}

}  // namespace compiler
