/*
 * Carries out the instructions that work on strings, arrays, user types and objects, and passes
 * calls on to built-in and host routines. Operand words mostly name registers, and these hold
 * 16-bit handles or stack offsets; results go back through a register, an array element or the
 * stack. Indices and bounds are popped only after the work has succeeded. Raising an error does
 * not return, and the steps after each check depend on that. Several handlers therefore put a
 * harmless value in the result register before they can fail.
 */
#include "script/runtime/ops_data.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/pcode/operations.h"
#include "script/runtime/array_routines.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/public_data.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/runtime/vm_state.h"

namespace runtime {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

namespace {

std::uint16_t word(const unsigned char* w, int i)
{
    return get16(w + 2 * i);
}

// `bytes` bytes of a frame value at the locals or params base plus a
// displacement.
unsigned char* frameSpan(VmState& st, std::int32_t base, std::int16_t displacement, std::uint32_t bytes)
{
    // A negative sum wraps to a huge unsigned value and fails the first test: base 10 with
    // displacement -20 gives 4294967286. That test also keeps the end of the span from wrapping in
    // the second one.
    std::uint32_t off = static_cast<std::uint32_t>(base + displacement);
    if (off >= st.stackSize || off + bytes > st.stackSize) vmRaiseBadOperand(&st);
    return st.stackBase + off;
}

std::uint16_t typeSize(VmState& st, std::uint16_t typeIndex)
{
    TypeDesc t;
    structInfo(st.image, typeIndex, t);
    return t.size;
}

void raiseIf(VmState& st, int error)
{
    if (error) vmRaiseError(&st, static_cast<unsigned>(error));
}

// Writes the count word (and the result flag of host calls) below the stack
// top.
void setCallWords(VmState& st, std::uint16_t count, int resultFlag)
{
    // The stack top is not moved: the count goes to top - 2 and the flag to top - 4, where the
    // called routine finds them. Nothing may be pushed between this and the call, or the words are
    // overwritten. A negative resultFlag leaves the flag word unwritten.
    std::uint32_t top = stackTop(st);
    if (top < 4) vmRaiseError(&st, ERR_STACK_SPACE);
    put16(st.stackBase + top - 2, count);
    if (resultFlag >= 0) put16(st.stackBase + top - 4, static_cast<std::uint16_t>(resultFlag));
}

void requireObjectInSlot(VmState& st, int slot)
{
    // The stack word is the address of a 4-byte object reference, not the object itself, so the
    // reference is read through it; 0 means that no object is set.
    if (get32(vmSlotAddress(&st, vmStackWord(&st, slot))) == 0) vmRaiseError(&st, ERR_OBJECT_NOT_SET);
}

// A template's element offset for the indices on the stack, in 16-bit
// arithmetic; r1 is cleared before an error.
std::uint16_t templateOffset(VmState& st, std::uint16_t r1, std::uint16_t k, unsigned indices)
{
    const unsigned char* t = st.constantPool + k;
    if (arrayDimensions(t) != indices) {
        setReg16(st, r1, 0);
        vmRaiseError(&st, ERR_SUBSCRIPT);
    }
    // The first index varies fastest. With bounds 1 to 3 and 0 to 4, element size 2 and indices 2
    // and 3, the first step gives offset 2 and raises the factor to 6; the second adds 3 * 6, so
    // the result is 20.
    std::uint16_t offset = 0;
    std::uint16_t factor = arrayElementSize(t);
    for (unsigned d = 0; d < indices; ++d) {
        auto index = static_cast<std::int16_t>(vmStackWord(&st, static_cast<int>(d)));
        std::int16_t upper = arrayUpper(t, d);
        std::int16_t lower = arrayLower(t, d);
        if (index < lower || index > upper) {
            setReg16(st, r1, 0);
            vmRaiseError(&st, ERR_SUBSCRIPT);
        }
        offset = static_cast<std::uint16_t>(offset + (index - lower) * factor);
        factor = static_cast<std::uint16_t>(factor * (upper - lower + 1));
    }
    // Only the successful path pops the indices; after a subscript error they are still on the
    // stack.
    setStackTop(st, stackTop(st) + 2 * indices);
    return offset;
}

}  // namespace

// ---- Strings -----------------------------------------------------------------------

void opConcat(VmState& st, const unsigned char* w)
{
    std::uint16_t result;
    vmConcatStrings(&st, reg16(st, word(w, 1)), reg16(st, word(w, 2)), &result);
    setReg16(st, word(w, 0), result);
}

void opCopyString(VmState& st, const unsigned char* w)
{
    std::uint16_t r = word(w, 0);
    std::uint16_t copy = vmCopyString(&st, reg16(st, r));
    // Stored before the test, so that a failed copy leaves 0 in the register and not the handle of
    // the source string, which this register does not own.
    setReg16(st, r, copy);
    if (!copy) vmRaiseError(&st, ERR_OUT_OF_MEMORY);
}

void opFreeString(VmState& st, std::uint16_t handle)
{
    if (handle != 0) vmFreeString(&st, handle);
}

void opCompareStrings(VmState& st, const unsigned char* w, int mode, bool text)
{
    std::uint16_t a = reg16(st, word(w, 1));
    std::uint16_t b = reg16(st, word(w, 2));
    int result = text ? vmCompareText(mode, &st, a, b) : vmCompareBinary(mode, &st, a, b);
    setReg16(st, word(w, 0), static_cast<std::uint16_t>(result));
}

void opLike(VmState& st, const unsigned char* w, bool binary)
{
    std::int16_t result = matchLikePattern(&st, reg16(st, word(w, 1)), reg16(st, word(w, 2)), binary);
    setReg16(st, word(w, 0), static_cast<std::uint16_t>(result));
}

// ---- Arrays ----------------------------------------------------------------------------

void opErase(VmState& st, std::uint16_t handle)
{
    // Array handles are odd. An even value, 0 included, names no array to clear and is passed
    // over.
    if (handle & 1) vmClearArray(&st, handle, false);
}

void opNewArray(VmState& st, const unsigned char* w)
{
    std::uint16_t elementType = word(w, 0);
    std::uint16_t elementIndex = word(w, 1);
    std::uint16_t size = word(w, 2);
    std::uint8_t flags = static_cast<std::uint8_t>(word(w, 3) >> 8);
    unsigned dims = word(w, 3) & 0xFF;
    // A failure below then leaves 0 in register 0 instead of a stale value that could pass for the
    // new array's handle.
    setReg16(st, 0, 0);
    std::uint32_t dataBytes = size;
    for (unsigned d = 0; d < dims; ++d) {
        // Each dimension takes two stack words, the upper bound first and then the lower.
        auto upper = static_cast<std::int16_t>(vmStackWord(&st, static_cast<int>(2 * d)));
        auto lower = static_cast<std::int16_t>(vmStackWord(&st, static_cast<int>(2 * d + 1)));
        if (lower > upper) vmRaiseError(&st, ERR_ILLEGAL_CALL);
        // Multiplying stops once the size has passed 0xFFFF. The largest product before that is
        // 65535 * 65536, which still fits 32 bits, so an oversized array cannot wrap round to a
        // small size; it reaches the block size test and ends as out of memory.
        if (dataBytes <= 0xFFFF) dataBytes *= static_cast<std::uint32_t>(upper - lower + 1);
    }
    std::uint32_t blockBytes = pcode::arrayHeaderSize(dims) + dataBytes;
    std::uint16_t handle = blockBytes < 0x10000 ? blockHeapAlloc(st.heap, blockBytes) : 0;
    if (!handle) vmRaiseError(&st, ERR_OUT_OF_MEMORY);
    unsigned char* h = blockHeapLock(st.heap, handle);
    put16(h, elementType);
    put16(h + 2, headerTypeIndex(st.module, elementType, elementIndex));
    put16(h + 4, size);
    h[6] = flags;
    h[7] = static_cast<std::uint8_t>(dims);
    // The bounds lie on the stack in the order the header keeps them, so all pairs are copied in
    // one go. They must still be on the stack here, which is why the pop comes last.
    std::memcpy(h + 8, st.stackBase + stackTop(st), 4 * dims);
    std::memset(h + pcode::arrayHeaderSize(dims), 0, dataBytes);
    blockHeapUnlock(st.heap, handle);
    setStackTop(st, stackTop(st) + 4 * dims);
    setReg16(st, 0, handle);
}

void opStoreStringElement(VmState& st, const unsigned char* w)
{
    LockedArray array(&st, reg16(st, word(w, 0)));
    unsigned char* element = array.at(reg16(st, word(w, 1)), 2);
    std::uint16_t value = reg16(st, word(w, 2));
    std::uint16_t old = get16(element);
    // Storing an element's own handle back must do nothing: going on would free the string and
    // then put the dead handle into the element.
    if (old == value) return;
    // The element takes a heap string over; a constant or empty one is
    // copied into the heap first. A failed copy leaves the element as it was.
    std::uint16_t stored = isHeapString(value) ? value : vmCopyString(&st, value);
    if (!stored) vmRaiseError(&st, ERR_STRING_SPACE);
    if (isHeapString(old)) vmFreeString(&st, old);
    put16(element, stored);
}

void opElementAddressLocal(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = word(w, 0);
    // The sum is kept in 16 bits, so a negative displacement wraps to the right place: locals
    // offset 1000 and displacement -40 give 960, and an element offset of 20 then gives 980.
    std::uint16_t base = static_cast<std::uint16_t>(localsOffset(st) + static_cast<std::int16_t>(word(w, 1)));
    std::uint16_t offset = templateOffset(st, r1, word(w, 2), word(w, 3));
    setReg16(st, r1, static_cast<std::uint16_t>(base + offset));
}

void opElementAddress(VmState& st, const unsigned char* w)
{
    std::uint16_t r1 = word(w, 0);
    std::uint16_t offset = templateOffset(st, r1, word(w, 1), word(w, 2));
    // Register r1 holds the address of the array on entry and that of the element afterwards. It
    // is read only after templateOffset has succeeded, since a subscript error sets it to 0.
    setReg16(st, r1, static_cast<std::uint16_t>(reg16(st, r1) + offset));
}

void opArrayDescriptor(VmState& st, const unsigned char* w, DescriptorData data)
{
    std::uint16_t r1 = word(w, 0);
    std::uint16_t k = data == DescriptorData::InBlock ? word(w, 3) : word(w, 2);
    setReg16(st, r1, 0);
    // The template's length is stored in the two bytes before it. The block holds a copy of the
    // template and then a tail that says where the data is: one word for an address, or two
    // register words when the data is in a block.
    std::uint16_t length = get16(st.constantPool + k - 2);
    unsigned tail = data == DescriptorData::InBlock ? 4 : 2;
    std::uint16_t handle = blockHeapAlloc(st.heap, length + tail);
    if (!handle) vmRaiseError(&st, ERR_OUT_OF_MEMORY);
    unsigned char* h = blockHeapLock(st.heap, handle);
    std::memcpy(h, st.constantPool + k, length);
    switch (data) {
        case DescriptorData::AtRegister:
            // Replaces the flags copied from the template, because the descriptor must say where
            // its data is found.
            h[6] = pcode::ARRAY_FIXED | pcode::ARRAY_DATA_AT_OPERAND;
            put16(h + length, reg16(st, word(w, 1)));
            break;
        case DescriptorData::AtLocal:
            h[6] = pcode::ARRAY_FIXED | pcode::ARRAY_DATA_AT_OPERAND;
            put16(h + length, static_cast<std::uint16_t>(localsOffset(st) + static_cast<std::int16_t>(word(w, 1))));
            break;
        case DescriptorData::InBlock:
            h[6] = pcode::ARRAY_FIXED | pcode::ARRAY_DATA_IN_BLOCK;
            put16(h + length, reg16(st, word(w, 1)));
            put16(h + length + 2, reg16(st, word(w, 2)));
            break;
    }
    blockHeapUnlock(st.heap, handle);
    setReg16(st, r1, handle);
}

void opRedim(VmState& st, const unsigned char* w)
{
    std::uint16_t handle = reg16(st, word(w, 0));
    // The variable is stored from register 0 afterwards even when this
    // fails, so it holds the old handle until the new one exists.
    setReg16(st, 0, handle);
    setReg16(st, 0, redimArray(&st, handle, word(w, 4)));
}

// ---- User types -------------------------------------------------------------------------

void opCopyUserType(VmState& st, const unsigned char* w)
{
    std::uint16_t t = word(w, 2);
    std::uint16_t size = typeSize(st, t);
    // Both spans are requested for the full size of the type before copying starts, so a bad
    // operand is raised while the target is still untouched.
    unsigned char* to = vmOperandSpan(&st, reg16(st, word(w, 0)), size);
    const unsigned char* from = vmOperandSpan(&st, reg16(st, word(w, 1)), size);
    raiseIf(st, copyUserType(&st, t, from, to));
}

// Copies a whole user type value out of an array element or into one, depending on op. The array
// stays locked while its element pointer is in use. An error from the copy is kept in a variable
// and raised after the switch, when the LockedArray has gone out of scope.
void opUserTypeElementCopy(VmState& st, unsigned op, const unsigned char* w)
{
    std::uint16_t t = word(w, 3);
    std::uint16_t size = typeSize(st, t);
    int error = 0;
    switch (op) {
        case pcode::OP_ELEM_TO_L_UDT:
        case pcode::OP_ELEM_TO_P_UDT:
        case pcode::OP_ELEM_TO_REF_UDT: {
            LockedArray array(&st, reg16(st, word(w, 1)));
            const unsigned char* from = array.at(reg16(st, word(w, 2)), size);
            if (op == pcode::OP_ELEM_TO_L_UDT) {
                error = copyUserType(&st, t, from,
                                     frameSpan(st, localsOffset(st), static_cast<std::int16_t>(word(w, 0)), size));
            } else if (op == pcode::OP_ELEM_TO_P_UDT) {
                // Into an argument area, which holds no values yet.
                error = copyUserType(
                    &st, t, from, frameSpan(st, paramsOffset(st), static_cast<std::int16_t>(word(w, 0)), size), true);
            } else {
                error = copyUserType(&st, t, from, vmOperandSpan(&st, reg16(st, word(w, 0)), size));
            }
            break;
        }
        // Every op not listed above ends up here as a copy into an element, and one that is
        // neither the local nor the parameter form reads its source through a register. A new op
        // code needs its own case.
        default: {
            LockedArray array(&st, reg16(st, word(w, 0)));
            unsigned char* to = array.at(reg16(st, word(w, 1)), size);
            const unsigned char* from;
            if (op == pcode::OP_L_TO_ELEM_UDT)
                from = frameSpan(st, localsOffset(st), static_cast<std::int16_t>(word(w, 2)), size);
            else if (op == pcode::OP_P_TO_ELEM_UDT)
                from = frameSpan(st, paramsOffset(st), static_cast<std::int16_t>(word(w, 2)), size);
            else
                from = vmOperandSpan(&st, reg16(st, word(w, 2)), size);
            error = copyUserType(&st, t, from, to);
            break;
        }
    }
    raiseIf(st, error);
}

void opUserTypeElementToElement(VmState& st, const unsigned char* w)
{
    raiseIf(st, copyUserTypeElement(&st, word(w, 4), reg16(st, word(w, 3)), reg16(st, word(w, 2)),
                                    reg16(st, word(w, 1)), reg16(st, word(w, 0))));
}

// ---- Objects ----------------------------------------------------------------------------------

void opObjectReference(VmState& st, unsigned char* ref, std::uint16_t extension, std::uint16_t classId,
                       std::uint32_t operation)
{
    // An empty reference has no object to act on, so the host is not called.
    if (get32(ref) != 0) callHostObject(&st, extension, classId, operation, ref);
}

void opBuiltinObjectReference(VmState& st, const unsigned char* ref, std::uint16_t routine, std::uint16_t operation)
{
    std::uint32_t object = get32(ref);
    if (object == 0) return;
    // The routine gets the address of a copy of the reference on the stack, so ref itself is not
    // exposed to it. From top 100 the copy is at 96, its address at 94 and the operation at 92;
    // adding 8 afterwards restores 100.
    allocStack(st, 4);
    put32(st.stackBase + stackTop(st), object);
    vmPush(&st, static_cast<std::uint16_t>(stackTop(st)));
    vmPush(&st, operation);
    vmCallBuiltin(&st, routine);
    setStackTop(st, stackTop(st) + 8);
}

std::uint32_t opNewHostObject(VmState& st, std::uint16_t extension, std::uint16_t classId)
{
    allocStack(st, 4);
    vmPush(&st, static_cast<std::uint16_t>(stackTop(st)));
    setCallWords(st, 0, 1);
    vmCallHostRoutine(&st, extension, classId);
    // From top 100 the result slot is at 96 and its address at 94, which stays the top because
    // setCallWords does not move it. The object is thus read at top + 2, and 6 bytes are released.
    // The call must leave the stack top as it found it.
    std::uint32_t object = get32(st.stackBase + stackTop(st) + 2);
    setStackTop(st, stackTop(st) + 6);
    return object;
}

std::uint32_t opNewBuiltinObject(VmState& st, std::uint16_t routine)
{
    allocStack(st, 4);
    vmPush(&st, static_cast<std::uint16_t>(stackTop(st)));
    vmPush(&st, 0);
    vmCallBuiltin(&st, routine);
    // Here the zero word is really pushed, unlike in opNewHostObject, so the result slot lies 4
    // bytes above the top and 8 bytes are released.
    std::uint32_t object = get32(st.stackBase + stackTop(st) + 4);
    setStackTop(st, stackTop(st) + 8);
    return object;
}

// ---- Routine calls -------------------------------------------------------------------------------

void opCallBuiltin(VmState& st, std::uint16_t routine, std::uint16_t count)
{
    // Built-in routines get only the count word; -1 suppresses the result flag that host routines
    // expect.
    setCallWords(st, count, -1);
    vmCallBuiltin(&st, routine);
}

void opCallBuiltinMethod(VmState& st, std::uint16_t routine, std::uint16_t count, int objectSlot)
{
    // Must come before the call, so that a method never starts on an unset object.
    requireObjectInSlot(st, objectSlot);
    opCallBuiltin(st, routine, count);
}

void opCallHost(VmState& st, const unsigned char* w, bool hasResult)
{
    setCallWords(st, word(w, 2), hasResult ? 1 : 0);
    vmCallHostRoutine(&st, word(w, 0), word(w, 1));
}

void opCallHostMethod(VmState& st, const unsigned char* w, bool hasResult)
{
    // A call with a result has the address of the result slot on top of the stack, as in
    // opNewHostObject, which moves the object's address one slot down.
    requireObjectInSlot(st, hasResult ? 1 : 0);
    opCallHost(st, w, hasResult);
}

}  // namespace runtime
