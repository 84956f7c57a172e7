/*
 * Emits the code of assignments. compileAssignment checks the operands and takes one of three
 * ways: a call of the destination's default member, a copy of a whole user-type value, or, after
 * any conversion, storeValue. storeValue brings the value into a register, copies a string or
 * counts an object reference where needed, lets the destination's old value go and writes the new
 * one with the instruction that suits its storage. That order lets a value be assigned to itself.
 * Registers held by the operands are given back once the store is emitted.
 */
#include "script/compiler/stores.h"

#include <cstring>

#include "script/compiler/arguments.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/used_lists.h"
#include "script/pcode/instruction.h"

namespace compiler {

using namespace pcode;

namespace {

// Returns 1 so that a caller can report and leave in a single return statement.
int fail(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    return 1;
}

// A value in a register belongs to the expression that made it, so its string or object reference
// can pass to the destination without a copy or another count.
bool isFreshTemporary(const Operand& o)
{
    return storageOf(o) == Storage::Register;
}
bool isVariableOrElement(const Operand& o)
{
    return (o.typeWord & (TW_MEMORY | TW_ELEMENT)) != 0;
}

// The bits are taken over unchanged, not converted to a number: 1.0 gives 0x3F800000, where a cast
// would give 1.
std::int32_t bitsOf(float value)
{
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Loads the value to store; an Integer register stored into a Long is
// widened first.
std::uint16_t loadValue(CompilerContext& context, const Operand& destination, const Operand& value)
{
    std::uint16_t r = loadOperand(context, value);
    if (valueTypeOf(destination.typeWord) == VT_LONG && valueTypeOf(value.typeWord) == VT_INTEGER)
        emitOp(context, OP_CVT_I_L, r);
    return r;
}

// Whether a String value must become an owned copy before it is stored.
bool copiesString(const Operand& destination, const Operand& value)
{
    if (isFreshTemporary(value)) return false;
    // Without the copy two variables would hold the same string handle, and freeing one would
    // leave the other with a dead handle.
    if (isVariableOrElement(value)) return true;
    // A constant is a handle into this module's data area. Public variables
    // are read by other scripts against their own data areas, and an
    // indirect destination may be one: those get a copy.
    switch (storageOf(destination)) {
        case Storage::Module:
            return (destination.typeWord & TW_PUBLIC) != 0;
        case Storage::Indirect:
        case Storage::RegisterAddress:
            return true;
        case Storage::Element:
            return (destination.typeWord & TW_PUBLIC) != 0;
        default:
            return false;
    }
}

// The register holding the destination's operand address (indirect and
// register-address destinations).
std::uint16_t destinationAddress(CompilerContext& context, const Operand& d)
{
    // The register is already part of the operand here, while an indirect destination gets a new
    // one. releaseDestination frees it in both cases.
    if (storageOf(d) == Storage::RegisterAddress) return operandRegister(d);
    std::uint16_t a = allocTemp(context);
    emitLoadLocalInt(context, a, frameOffset(d), memberOffset(d));
    return a;
}

// Frees the destination's old string.
void freeOldString(CompilerContext& context, const Operand& d, std::uint16_t address)
{
    // A local is freed through its frame offset and needs no register. For the other storages the
    // two-byte handle is first loaded into a temporary. The address argument is read only for
    // indirect and register-address destinations, so callers may pass 0 for the rest.
    switch (storageOf(d)) {
        case Storage::Local:
            emitOp(context, OP_FREE_STR_L, localOffset(d));
            return;
        case Storage::Element:
            return;  // the element store frees it
        default:
            break;
    }
    std::uint16_t r = allocTemp(context);
    switch (storageOf(d)) {
        case Storage::Module:
            emitOp(context, OP_LOAD_MEM, r, operandAddress(d), 2);
            break;
        case Storage::Indirect:
            emitOp(context, OP_LOADREF_I, r, address);
            break;
        default:
            emitOp(context, OP_LOAD_IND, r, address, 2);
            break;
    }
    emitOp(context, OP_FREE_STR_R, r);
    freeTemp(context, r);
}

// Releases the reference the destination holds before it is overwritten.
void releaseOldObject(CompilerContext& context, const Operand& d, std::uint16_t address, const ObjectClassRefs& refs)
{
    // Untracked objects carry no count, so nothing is emitted for them.
    if (refs.kind == OBJECT_UNTRACKED) return;
    if (storageOf(d) == Storage::Local) {
        emitReleaseReference(context, refs, true, static_cast<std::uint16_t>(localOffset(d)));
        return;
    }
    // Works like freeOldString, but an object reference takes four bytes, and array elements are
    // handled here too because OP_STORE_ELEM does not release what it overwrites.
    std::uint16_t r = allocTemp(context);
    switch (storageOf(d)) {
        case Storage::Module:
            emitOp(context, OP_LOAD_MEM, r, operandAddress(d), 4);
            break;
        case Storage::Indirect:
            emitOp(context, OP_LOADREF_L, r, address);
            break;
        case Storage::RegisterAddress:
            emitOp(context, OP_LOAD_IND, r, address, 4);
            break;
        default:
            emitOp(context, OP_LOAD_ELEM, r, operandRegister(d), elementOffsetRegister(d), 4);
            break;
    }
    emitReleaseReference(context, refs, false, r);
    freeTemp(context, r);
}

// The store instruction itself, the value in register v.
void emitStore(CompilerContext& context, const Operand& d, std::uint16_t v, std::uint16_t address)
{
    // The value type decides the width: Integer and String take two bytes, Long, Single and Object
    // four, Double eight. Local and indirect destinations have an instruction for each width,
    // whereas the memory, register-address and element forms get the size as an operand.
    const std::uint16_t type = valueTypeOf(d.typeWord);
    const std::uint16_t size = valueSize(d.typeWord);
    switch (storageOf(d)) {
        case Storage::Local: {
            const std::int16_t offset = localOffset(d);
            if (type == VT_INTEGER || type == VT_STRING)
                emitOp(context, OP_STOREL_I, offset, v);
            else if (type == VT_LONG || type == VT_SINGLE || type == VT_OBJECT)
                emitOp(context, OP_STOREL_L, offset, v);
            else if (type == VT_DOUBLE)
                emitOp(context, OP_STORE_FRAME_D, LOCALS_OFFSET_OPERAND, offset, v);
            break;
        }
        case Storage::Module:
            emitOp(context, OP_STORE_MEM, operandAddress(d), v, size);
            break;
        case Storage::Indirect:
            if (type == VT_INTEGER || type == VT_STRING)
                emitOp(context, OP_STOREREF_I, address, v);
            else if (type == VT_LONG || type == VT_SINGLE || type == VT_OBJECT)
                emitOp(context, OP_STOREREF_L, address, v);
            else if (type == VT_DOUBLE)
                emitOp(context, OP_STORE_IND, address, v, 8);
            break;
        case Storage::RegisterAddress:
            emitOp(context, OP_STORE_IND, address, v, size);
            break;
        // Array elements are addressed by two registers, the array's and the offset's. Strings
        // have their own instruction, which also frees the old string; this is why freeOldString
        // skips elements.
        default:
            if (type == VT_STRING)
                emitOp(context, OP_STORE_ELEM_STR, operandRegister(d), elementOffsetRegister(d), v);
            else
                emitOp(context, OP_STORE_ELEM, operandRegister(d), elementOffsetRegister(d), v, size);
            break;
    }
}

// A constant stored into a local needs no register.
bool storeLocalConstant(CompilerContext& context, const Operand& d, const Operand& value)
{
    // On false nothing has been emitted, and the caller goes on with the general way through a
    // register.
    if (storageOf(d) != Storage::Local || !isConstant(value.typeWord)) return false;
    const std::int16_t offset = localOffset(d);
    // The destination's type selects which field of the constant is read, so the constant must
    // already have been converted to that type.
    switch (valueTypeOf(d.typeWord)) {
        case VT_INTEGER:
            emitOp(context, OP_STORELI_I, offset, value.value.integer);
            return true;
        case VT_STRING:
            // The string goes into the module's data area, and what is stored in the local is its
            // two-byte handle, which is why the Integer instruction serves here.
            emitOp(context, OP_STORELI_I, offset, storeConstantInData(context, value.value.constantId));
            return true;
        case VT_LONG:
        case VT_OBJECT:
            emitOp(context, OP_STORELI_L, offset, Imm32{value.value.longValue});
            return true;
        case VT_SINGLE:
            emitOp(context, OP_STORELI_L, offset, Imm32{bitsOf(value.value.single)});
            return true;
        case VT_DOUBLE:
            emitOp(context, OP_STOREI_FRAME_D, LOCALS_OFFSET_OPERAND, offset, ImmDouble{value.value.dbl});
            return true;
        default:
            return false;
    }
}

// Gives back the registers that the destination used. Local and module destinations hold none. It
// must run after the store, which still reads them.
void releaseDestination(CompilerContext& context, const Operand& d, std::uint16_t address)
{
    switch (storageOf(d)) {
        case Storage::Indirect:
        case Storage::RegisterAddress:
            freeTemp(context, address);
            break;
        case Storage::Element:
            freeTemp(context, operandRegister(d));
            freeTemp(context, elementOffsetRegister(d));
            break;
        default:
            break;
    }
}

// The address of a user-type value in memory, in a register.
std::uint16_t userTypeAddress(CompilerContext& context, const Operand& o)
{
    // The caller frees the returned register in every case, including the operand's own. Array
    // elements do not come here, since they have no single address register; copyUserTypeValue
    // handles them with instructions of their own.
    switch (storageOf(o)) {
        case Storage::RegisterAddress:
        case Storage::Register:
            return operandRegister(o);
        case Storage::Indirect: {
            std::uint16_t r = allocTemp(context);
            emitLoadLocalInt(context, r, frameOffset(o), memberOffset(o));
            return r;
        }
        case Storage::Module: {
            std::uint16_t r = allocTemp(context);
            emitLoadIntImmediate(context, r, static_cast<std::int16_t>(operandAddress(o)));
            return r;
        }
        default: {
            std::uint16_t r = allocTemp(context);
            emitOp(context, OP_ADDR_L, r, localOffset(o));
            return r;
        }
    }
}

// Compiles the assignment as a method call with member number 0 on the destination and the value
// as its one argument. The message number is set to 0 during the call, so that a failure which
// reported nothing can be recognised; after success the earlier number is put back.
int assignDefaultMember(CompilerContext& context, const Operand& destination, Operand value)
{
    const std::uint16_t before = context.messages.lastMessage;
    context.messages.lastMessage = 0;
    pushConstruct(context, CONSTRUCT_OPERAND);
    // The method call hooks get no operand argument; the destination is handed to them on the
    // construct stack and so must be there before beginMethodCall.
    topConstruct(context)->operand = destination;
    const MemberCallHooks& calls = context.memberCalls;
    // The hooks are tested before use, as they may not be set. The chain stops at the first
    // failure, so the value is passed only after the call has been opened.
    bool done = calls.beginMethodCall && calls.endMethodCall && calls.beginMethodCall(context, 0, false) == 0 &&
                passArgument(context, value) == 0;
    if (done) {
        pushArgumentAddress(context, value);
        done = calls.endMethodCall(context, 1) == 0;
    }
    if (done) {
        popConstruct(context);
        context.messages.lastMessage = before;
        return 0;
    }
    // The first message ends the compilation; a failure without one still
    // gets one.
    if (context.messages.lastMessage == 0) reportError(context, MSG_TOO_MANY_VARIABLES);
    return 1;
}

}  // namespace

void storeValue(CompilerContext& context, const Operand& d, const Operand& value)
{
    const std::uint16_t type = valueTypeOf(d.typeWord);
    const bool isString = type == VT_STRING;
    const bool isObject = type == VT_OBJECT;
    // A constant cannot share storage with the destination, so the old string may be freed before
    // the new one is stored. Objects are left out because their references must be counted.
    if (storageOf(d) == Storage::Local && isConstant(value.typeWord) && !isObject) {
        if (isString) freeOldString(context, d, 0);
        if (storeLocalConstant(context, d, value)) return;
    }
    const ObjectClassRefs refs = isObject ? objectClassRefs(context, d.typeId) : ObjectClassRefs{};
    // The value is loaded before the destination is touched. For a string variable assigned to
    // itself, the handle is loaded, copied, the old string freed and the copy stored; freeing
    // first would copy from a string that is gone.
    std::uint16_t v = loadValue(context, d, value);
    // The new string is copied, and the new reference added, before the
    // destination's old value is let go, so that a value which is the
    // destination itself (or shares its storage) survives.
    if (isString && copiesString(d, value)) emitOp(context, OP_COPY_STR, v);
    // A temporary already brings its own reference, which passes to the destination. Any other
    // source keeps its reference, so the destination needs one more.
    if (isObject && !isFreshTemporary(value)) emitAddReference(context, refs, false, v);
    const bool needsAddress = storageOf(d) == Storage::Indirect || storageOf(d) == Storage::RegisterAddress;
    // The address is worked out once and used both for letting the old value go and for the store.
    // Other storages do not read it, so 0 will do.
    std::uint16_t address = needsAddress ? destinationAddress(context, d) : 0;
    if (isString) freeOldString(context, d, address);
    if (isObject) releaseOldObject(context, d, address, refs);
    emitStore(context, d, v, address);
    // Only the register is given back; a string or reference that was in it now belongs to the
    // destination.
    freeTemp(context, v);
    releaseDestination(context, d, address);
}

// Picks the copy instruction by where the two values lie. An array element needs two registers, a
// local is named by its frame offset, and everything else goes through an address in a register.
// Both sides must have the same user type, since only the destination's type is registered and
// given to the instruction; compileAssignment checks this before the call.
int copyUserTypeValue(CompilerContext& context, const Operand& d, const Operand& value)
{
    const std::uint16_t t = registerUsedType(context, d.typeId);
    if (storageOf(d) != Storage::Element) {
        if (storageOf(value) == Storage::Element) {
            if (storageOf(d) == Storage::Local)
                emitOp(context, OP_ELEM_TO_L_UDT, localOffset(d), operandRegister(value), elementOffsetRegister(value),
                       t);
            else {
                std::uint16_t c = userTypeAddress(context, d);
                emitOp(context, OP_ELEM_TO_REF_UDT, c, operandRegister(value), elementOffsetRegister(value), t);
                freeTemp(context, c);
            }
            freeTemp(context, operandRegister(value));
            freeTemp(context, elementOffsetRegister(value));
            return 0;
        }
        // Neither side is an element here, so two plain addresses are enough, whatever storage
        // they come from.
        std::uint16_t c = userTypeAddress(context, d);
        std::uint16_t b = userTypeAddress(context, value);
        emitOp(context, OP_COPY_UDT, c, b, t);
        freeTemp(context, c);
        freeTemp(context, b);
        return 0;
    }
    // These two registers take part in each of the copies below and are freed only after the
    // switch.
    const std::uint16_t a = operandRegister(d), o = elementOffsetRegister(d);
    switch (storageOf(value)) {
        case Storage::Element:
            emitOp(context, OP_ELEM_TO_ELEM_UDT, a, o, operandRegister(value), elementOffsetRegister(value), t);
            freeTemp(context, operandRegister(value));
            freeTemp(context, elementOffsetRegister(value));
            break;
        // The instruction takes the frame offset itself, so no address register is allocated or
        // freed.
        case Storage::Local:
            emitOp(context, OP_L_TO_ELEM_UDT, a, o, localOffset(value), t);
            break;
        default: {
            std::uint16_t b = userTypeAddress(context, value);
            emitOp(context, OP_REF_TO_ELEM_UDT, a, o, b, t);
            freeTemp(context, b);
            break;
        }
    }
    freeTemp(context, a);
    freeTemp(context, o);
    return 0;
}

// The checks go from the destination to the value: whole arrays and dialogs are refused first,
// then objects are split by whether the statement is a Set, and only then are the two value types
// compared. Returns 0, or 1 after a message.
int compileAssignment(CompilerContext& context, Operand d, Operand v)
{
    if (isArray(d.typeWord) || isArray(v.typeWord)) return fail(context, MSG_WHOLE_ARRAY_ASSIGNMENT);
    std::uint16_t dt = valueTypeOf(d.typeWord);
    if (dt == VT_DIALOG) return fail(context, MSG_ASSIGN_TO_USER_TYPE);
    const bool set = context.setStatement;
    // Without Set, a Variant destination is treated as an object and goes on to the default member
    // below.
    if (dt == VT_VARIANT && !set) {
        emitConversion(context, d, VT_OBJECT);
        dt = VT_OBJECT;
    }
    if (dt == VT_OBJECT) {
        // An object of a known class (typeId not 0) can only be assigned with Set. Without a class
        // id the value goes to the object's default member.
        if (!set) {
            if (d.typeId != 0) return fail(context, MSG_USE_SET_FOR_OBJECTS);
            return assignDefaultMember(context, d, v);
        }
        // The class ids must be equal; an object of another class is refused even though it is an
        // object too.
        if (valueTypeOf(v.typeWord) != VT_OBJECT || v.typeId != d.typeId)
            return fail(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
        storeValue(context, d, v);
        return 0;
    }
    if (set) return fail(context, MSG_SET_FOR_OBJECTS);
    const std::uint16_t vt = valueTypeOf(v.typeWord);
    if (dt == vt) {
        if (dt != VT_USER_TYPE) {
            storeValue(context, d, v);
            return 0;
        }
        // Equal value types are not enough for user types: two different records both have
        // VT_USER_TYPE, and copying one over the other would mix their layouts.
        if (d.typeId != v.typeId) return fail(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
        return copyUserTypeValue(context, d, v);
    }
    // The value is converted, never the destination: for an Integer assigned to a Double, v
    // becomes a Double before storeValue sees it.
    if (emitConversion(context, v, dt) != 0) return fail(context, MSG_ASSIGNMENT_TYPE_MISMATCH);
    storeValue(context, d, v);
    return 0;
}

}  // namespace compiler
