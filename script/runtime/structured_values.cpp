/*
 * Copies and clears script values by walking the member and element descriptions in the module
 * image and constant pool. copyUserType and copyArrayValue call each other for nested values, as
 * clearUserType and clearArrayElements do; at the leaves strings are duplicated or freed and
 * object references go to the host dispatcher. Array members lie inline in a user type, while a
 * module's array variables hold handles of heap blocks. A module's variable area is zeroed, given
 * its array blocks and later released variable by variable; zeroing comes first because handle 0
 * means nothing to release.
 */
#include "script/runtime/structured_values.h"

#include <algorithm>
#include <cstring>

#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/public_data.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"

namespace runtime {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

namespace {

// References of class id 0 or of the generic class are not counted: their 32 bits are copied or
// dropped without a host call.
bool countedClass(std::uint16_t classId)
{
    return classId != 0 && classId != pcode::GENERIC_CLASS_ID;
}

void dispatchObject(void* object, std::uint16_t extension, std::uint16_t classId, std::uint32_t operation,
                    unsigned char* ref)
{
    // The dispatcher gets the address of the reference in args[1], not its value. With no
    // dispatcher registered nothing is called, and the callers still store the reference.
    QlArgument args[2] = {0, reinterpret_cast<QlArgument>(ref)};
    if (QlHostDispatcher dispatcher = hostCallbacks().dispatcher)
        dispatcher(object, extension, classId, operation, args);
}

// `header` of an inline array member: its template in the constant pool.
const unsigned char* memberTemplate(const unsigned char* constantPool, std::uint16_t bounds)
{
    // `bounds` is a byte offset here: 40 means the array header starts 40 bytes into the constant
    // pool.
    return constantPool + bounds;
}

// For uninitialised destinations: the old content is never read, so garbage cannot be released as
// if it were a reference.
void addReference(VmState* st, std::uint16_t classIndex, const unsigned char* source, unsigned char* destination)
{
    std::uint32_t value = get32(source);
    if (value) {
        ClassDesc c;
        objectTypeInfo(st->image, classIndex, c);
        // Stored before the call because the dispatcher is handed the destination's address. The
        // store at the end repeats the source's value whatever the host left in the slot, and also
        // writes a null reference, which needs no call.
        put32(destination, value);
        if (countedClass(c.classId)) callHostObject(st, c.extensionIndex, c.classId, OBJECT_ADD_REFERENCE, destination);
    }
    put32(destination, value);
}

// `result` is written only on failure, so an error from an earlier string survives later
// successes. After a failure the destination holds 0, the empty string, and its old string is
// still freed.
void copyString(VmState* st, const unsigned char* source, unsigned char* destination, bool fresh, int failure,
                int& result)
{
    std::uint16_t from = get16(source);
    // Leftover bytes of fresh storage could look like an odd handle; 0 keeps them from being
    // freed.
    std::uint16_t old = fresh ? 0 : get16(destination);
    std::uint16_t copy = vmCopyString(st, from);
    if (!copy) result = failure;
    put16(destination, copy);
    // If both slots hold the same handle, the block still belongs to the source and must stay.
    if (isHeapString(old) && old != from) vmFreeString(st, old);
}

}  // namespace

// Strings count as their 2-byte handle and objects as their 4-byte reference, not what they refer
// to. `typeIndex` matters only for user types. An unknown code gives 0, so copyUserType copies no
// bytes for such a member.
std::uint16_t elementSize(const unsigned char* image, std::uint16_t typeCode, std::uint16_t typeIndex)
{
    switch (typeCode) {
        case pcode::TYPE_NONE:
        case pcode::TYPE_INTEGER:
        case pcode::TYPE_STRING:
        case pcode::TYPE_DIALOG:
            return 2;
        case pcode::TYPE_LONG:
        case pcode::TYPE_SINGLE:
        case pcode::TYPE_OBJECT:
            return 4;
        case pcode::TYPE_DOUBLE:
            return 8;
        case pcode::TYPE_USER: {
            TypeDesc t;
            structInfo(image, typeIndex, t);
            return t.size;
        }
        case pcode::TYPE_VARIANT:
            return 16;
        default:
            return 0;
    }
}

void callHostObject(VmState* st, std::uint16_t extension, std::uint16_t classId, std::uint32_t operation,
                    unsigned char* ref)
{
    dispatchObject(st->context, extension, classId, operation, ref);
}

void assignObjectRef(VmState* st, std::uint16_t classIndex, const unsigned char* source, unsigned char* destination)
{
    std::uint32_t value = get32(source);
    std::uint32_t old = get32(destination);
    // Null over null needs neither a class lookup nor a host call.
    if (value || old) {
        ClassDesc c;
        objectTypeInfo(st->image, classIndex, c);
        if (countedClass(c.classId)) {
            // The release is sent while the destination still holds the old reference, since the
            // host receives that address; the new value may be stored only afterwards.
            if (old) callHostObject(st, c.extensionIndex, c.classId, OBJECT_RELEASE, destination);
            // The destination is not yet overwritten, so the new reference is announced through
            // the source's address.
            if (value)
                callHostObject(st, c.extensionIndex, c.classId, OBJECT_ADD_REFERENCE,
                               const_cast<unsigned char*>(source));
        }
    }
    put32(destination, value);
}

int copyArrayValue(VmState* st, const unsigned char* header, const unsigned char* source, unsigned char* destination,
                   bool fresh)
{
    if (source == destination) return 0;
    std::uint32_t count = arrayElementCount(header);
    std::uint16_t size = arrayElementSize(header);
    // The header's element type is translated to an index of this module's image. A type the image
    // lacks is refused before any element is written.
    std::uint16_t index = imageTypeIndex(st->module, arrayElementType(header), arrayElementIndex(header));
    if (index == NO_IMAGE_TYPE) return ERR_TYPE_MISMATCH;
    int result = 0;
    switch (arrayElementType(header)) {
        case pcode::TYPE_STRING:
            for (std::uint32_t i = 0; i < count; ++i)
                copyString(st, source + i * size, destination + i * size, fresh, ERR_OUT_OF_MEMORY, result);
            break;
        case pcode::TYPE_USER:
            for (std::uint32_t i = 0; i < count; ++i) {
                int r = copyUserType(st, index, source + i * size, destination + i * size, fresh);
                // A failed element does not stop the loop; the last error is the one returned.
                if (r) result = r;
            }
            break;
        case pcode::TYPE_OBJECT:
            for (std::uint32_t i = 0; i < count; ++i) {
                if (fresh)
                    addReference(st, index, source + i * size, destination + i * size);
                else
                    assignObjectRef(st, index, source + i * size, destination + i * size);
            }
            break;
        default:
            // Plain elements move as one block: 10 longs of 4 bytes are 40 bytes. memmove allows
            // the two ranges to overlap.
            std::memmove(destination, source, count * size);
            break;
    }
    return result;
}

int copyUserType(VmState* st, std::uint16_t typeIndex, const unsigned char* source, unsigned char* destination,
                 bool fresh)
{
    if (source == destination) return 0;
    int result = 0;
    MemberCursor m;
    for (bool more = memberCursorFirst(st->image, typeIndex, m); more; more = memberCursorNext(m)) {
        const unsigned char* from = source + m.offset;
        unsigned char* to = destination + m.offset;
        int r = 0;
        if (pcode::isArrayType(m.typeWord)) {
            // The member's elements start directly at `from` and `to`; only their header lives in
            // the constant pool.
            r = copyArrayValue(st, memberTemplate(st->constantPool, m.bounds), from, to, fresh);
            // A failed string copy of a member array is an out-of-string-space
            // failure of the user type.
            if (r) r = ERR_STRING_SPACE;
        } else {
            switch (pcode::typeCode(m.typeWord)) {
                case pcode::TYPE_USER:
                    r = copyUserType(st, m.typeIndex, from, to, fresh);
                    break;
                case pcode::TYPE_STRING:
                    // The string error lands in `r`, which is 0 again for the next member, while
                    // `result` keeps it for the caller.
                    copyString(st, from, to, fresh, ERR_STRING_SPACE, r);
                    break;
                case pcode::TYPE_OBJECT:
                    if (fresh)
                        addReference(st, m.typeIndex, from, to);
                    else
                        assignObjectRef(st, m.typeIndex, from, to);
                    break;
                default:
                    std::memcpy(to, from, elementSize(st->image, pcode::typeCode(m.typeWord), m.typeIndex));
                    break;
            }
        }
        if (r) result = r;
    }
    return result;
}

int copyUserTypeElement(VmState* st, std::uint16_t typeIndex, std::uint16_t sourceOffset, std::uint16_t sourceArray,
                        std::uint16_t destinationOffset, std::uint16_t destinationArray)
{
    if (sourceArray == 0 || destinationArray == 0) return ERR_SUBSCRIPT;
    // The same element on both sides is done before anything is locked.
    if (sourceArray == destinationArray && sourceOffset == destinationOffset) return 0;
    TypeDesc t;
    structInfo(st->image, typeIndex, t);
    // Both arrays stay locked during the copy because it works on raw addresses inside their
    // blocks. The two handles may be equal, for two elements of one array.
    LockedArray from(st, sourceArray);
    LockedArray to(st, destinationArray);
    return copyUserType(st, typeIndex, from.at(sourceOffset, t.size), to.at(destinationOffset, t.size));
}

namespace {

// Whether an object reference lies in the first `limit` bytes of a value of
// the type (members, nested user types and inline arrays included).
bool objectWithin(const unsigned char* image, const unsigned char* constantPool, std::uint16_t typeIndex,
                  std::uint32_t limit)
{
    MemberCursor m;
    for (bool more = memberCursorFirst(image, typeIndex, m); more; more = memberCursorNext(m)) {
        // A reference that starts before the limit counts even if the limit cuts it: offset 8 with
        // limit 10 is inside, offset 10 is not.
        if (m.offset >= limit) continue;
        std::uint16_t code = pcode::typeCode(m.typeWord);
        std::uint16_t index = m.typeIndex;
        if (pcode::isArrayType(m.typeWord)) {
            const unsigned char* h = memberTemplate(constantPool, m.bounds);
            code = arrayElementType(h);
            index = arrayElementIndex(h);
        }
        if (code == pcode::TYPE_OBJECT) return true;
        // The nested limit is relative to the member: a user type at offset 6 under limit 10 is
        // searched for its first 4 bytes. For an array, looking at the first element is enough, as
        // an object in a later element has a counterpart earlier in the first.
        if (code == pcode::TYPE_USER && objectWithin(image, constantPool, index, limit - m.offset)) return true;
    }
    return false;
}

}  // namespace

int copyUserTypeBytes(VmState* st, std::uint16_t sourceType, const unsigned char* source, std::uint16_t destinationType,
                      unsigned char* destination)
{
    TypeDesc s, d;
    structInfo(st->image, sourceType, s);
    structInfo(st->image, destinationType, d);
    // Types of 12 and 8 bytes copy 8; the rest of a longer destination keeps its content.
    std::uint16_t n = std::min(s.size, d.size);
    // Both layouts are checked: a source reference would be duplicated without being added, and a
    // destination reference overwritten without being released.
    if (objectWithin(st->image, st->constantPool, sourceType, n) ||
        objectWithin(st->image, st->constantPool, destinationType, n))
        return ERR_TYPE_MISMATCH;
    std::memmove(destination, source, n);
    return 0;
}

// ---- Clearing ----------------------------------------------------------------

namespace {

const unsigned char* moduleImage(ScriptModule* module)
{
    return static_cast<const unsigned char*>(module->compiled.moduleImage);
}
const unsigned char* moduleConstants(ScriptModule* module)
{
    return static_cast<const unsigned char*>(module->compiled.dataArea);
}
QlBlockHeap* moduleHeap(ScriptModule* module)
{
    return module->instance->heap;
}

}  // namespace

// The unnamed parameters give this the common handler signature, so clearArrayElements can call it
// through a pointer. The slot is not zeroed and still holds the old handle number afterwards.
void clearStringItem(ScriptModule* module, std::uint16_t, unsigned char* value, bool)
{
    std::uint16_t handle = get16(value);
    // Values of a module variable area may have been written by any script;
    // only live blocks are freed.
    if (isHeapString(handle) && blockHeapIsLive(moduleHeap(module), handle)) blockHeapFree(moduleHeap(module), handle);
}

void clearObjectItem(ScriptModule* module, std::uint16_t classIndex, unsigned char* value, bool)
{
    // A null reference has nothing to release, so the class is not looked up.
    if (get32(value) == 0) return;
    ClassDesc c;
    objectTypeInfo(moduleImage(module), classIndex, c);
    // Clearing needs only a module, not a running VmState, so the module is the object passed to
    // the dispatcher.
    if (countedClass(c.classId)) dispatchObject(module, c.extensionIndex, c.classId, OBJECT_RELEASE, value);
}

// Releases what the members own, going down into nested types and inline arrays. Without `zero`
// the old handles and references remain in the bytes, so the value must not be used or cleared
// again before it is rewritten.
void clearUserType(ScriptModule* module, std::uint16_t typeIndex, unsigned char* value, bool zero)
{
    const unsigned char* image = moduleImage(module);
    MemberCursor m;
    for (bool more = memberCursorFirst(image, typeIndex, m); more; more = memberCursorNext(m)) {
        unsigned char* at = value + m.offset;
        if (pcode::isArrayType(m.typeWord)) {
            clearArrayElements(module, memberTemplate(moduleConstants(module), m.bounds), at, false);
            continue;
        }
        switch (pcode::typeCode(m.typeWord)) {
            case pcode::TYPE_STRING:
                clearStringItem(module, 0, at, false);
                break;
            case pcode::TYPE_USER:
                clearUserType(module, m.typeIndex, at, false);
                break;
            case pcode::TYPE_OBJECT:
                clearObjectItem(module, m.typeIndex, at, false);
                break;
            default:
                break;
        }
    }
    // Zeroing comes last because the handlers read the handles from these bytes, and the inner
    // calls pass false because this one memset covers all members.
    if (zero) {
        TypeDesc t;
        structInfo(image, typeIndex, t);
        std::memset(value, 0, t.size);
    }
}

void clearArrayElements(ScriptModule* module, const unsigned char* header, unsigned char* elements, bool zero)
{
    // An array without dimensions has no elements to visit, and a null address means there is no
    // data.
    if (arrayDimensions(header) == 0 || !elements) return;
    std::uint32_t count = arrayElementCount(header);
    std::uint16_t size = arrayElementSize(header);
    std::uint16_t index = imageTypeIndex(module, arrayElementType(header), arrayElementIndex(header));
    // Stays null for element types that own nothing, which skips the loop but not the zeroing
    // below.
    void (*clear)(ScriptModule*, std::uint16_t, unsigned char*, bool) = nullptr;
    switch (arrayElementType(header)) {
        case pcode::TYPE_STRING:
            clear = clearStringItem;
            break;
        case pcode::TYPE_USER:
            clear = clearUserType;
            break;
        case pcode::TYPE_OBJECT:
            clear = clearObjectItem;
            break;
        default:
            break;  // the elements own nothing
    }
    // Elements of a type the module does not know are left as they are.
    if (clear && index != NO_IMAGE_TYPE)
        for (std::uint32_t i = 0; i < count; ++i) clear(module, index, elements + i * size, false);
    // Covers the whole data: 10 elements of 4 bytes make 40 bytes.
    if (zero) std::memset(elements, 0, count * size);
}

void clearArrayItem(ScriptModule* module, std::uint16_t, unsigned char* value, bool zero)
{
    std::uint16_t handle = get16(value);
    QlBlockHeap* heap = moduleHeap(module);
    // Handle 0 is a variable that never got its block; a handle that is no longer live is skipped,
    // so it is not freed twice.
    if (handle == 0 || !blockHeapIsLive(heap, handle)) return;
    unsigned char* header = blockHeapLock(heap, handle);
    clearArrayElements(module, header, moduleArrayData(module, header), zero);
    // Data and header are unlocked in the reverse order of locking, and both before the block is
    // freed.
    moduleUnlockArrayData(module, header);
    blockHeapUnlock(heap, handle);
    blockHeapFree(heap, handle);
}

void vmClearArray(VmState* st, std::uint16_t handle, bool zero)
{
    if (handle == 0) return;
    {
        // The inner scope ends the lock before the block is freed.
        LockedArray array(st, handle);
        clearArrayElements(st->module, array.header(), array.elements(), zero);
    }
    blockHeapFree(st->heap, handle);
}

// ---- The module variable area ------------------------------------------------------

int createModuleArrays(ScriptModule* module, unsigned char* data)
{
    const unsigned char* image = moduleImage(module);
    QlBlockHeap* heap = moduleHeap(module);
    VarCursor v;
    for (bool more = localCursorFirst(image, v); more; more = localCursorNext(v)) {
        if (!pcode::isArrayType(v.typeWord)) continue;
        std::uint16_t code = pcode::typeCode(v.typeWord);
        std::uint16_t handle;
        // A dynamic array starts as a bare header with type code, type index and element size; it
        // has no element data yet.
        if (v.bounds == pcode::BOUNDS_DYNAMIC) {
            handle = blockHeapAlloc(heap, pcode::ARRAY_HEADER_FIXED_SIZE);
            // Blocks made so far stay in `data` for the caller to free, which works only if `data`
            // was zeroed beforehand.
            if (!handle) return 1;
            unsigned char* h = blockHeapLock(heap, handle);
            put16(h, code);
            put16(h + 2, v.typeIndex);
            put16(h + 4, elementSize(image, code, v.typeIndex));
            h[6] = 0;
            h[7] = 0;
            blockHeapUnlock(heap, handle);
        } else {
            // With fixed bounds the ready header is copied from the constant pool and the elements
            // follow it in the same block: a 12-byte header with 40 data bytes takes 52. Zeroed
            // elements are empty strings, null references and zero numbers.
            const unsigned char* t = moduleConstants(module) + v.bounds;
            std::size_t headerBytes = arrayHeaderSize(t);
            std::size_t dataBytes = arrayDataBytes(t);
            handle = blockHeapAlloc(heap, headerBytes + dataBytes);
            if (!handle) return 1;
            unsigned char* h = blockHeapLock(heap, handle);
            std::memcpy(h, t, headerBytes);
            std::memset(h + headerBytes, 0, dataBytes);
            blockHeapUnlock(heap, handle);
        }
        // The cast reads the offset as unsigned, 0 to 65535, and freeModuleArrays must use the
        // same cast to find the slot again.
        put16(data + static_cast<std::uint16_t>(v.offset), handle);
    }
    return 0;
}

int initModuleDataBlock(ScriptModule* module)
{
    // Must precede createModuleArrays: if that fails halfway, the cleanup visits every variable,
    // and those not yet filled must read as 0.
    std::memset(module->data, 0, module->dataSize);
    if (createModuleArrays(module, module->data) != 0) {
        freeModuleData(module);
        return 1;
    }
    return 0;
}

// Releases strings, user types and objects as well as arrays. The area itself is neither freed nor
// zeroed, so it must be initialised again before further use.
void freeModuleArrays(ScriptModule* module, unsigned char* data)
{
    VarCursor v;
    for (bool more = localCursorFirst(moduleImage(module), v); more; more = localCursorNext(v)) {
        unsigned char* at = data + static_cast<std::uint16_t>(v.offset);
        // Tested before the type code, because for an array variable that code describes the
        // elements while the slot holds a block handle.
        if (pcode::isArrayType(v.typeWord)) {
            clearArrayItem(module, 0, at, false);
            continue;
        }
        switch (pcode::typeCode(v.typeWord)) {
            case pcode::TYPE_STRING:
                clearStringItem(module, 0, at, false);
                break;
            case pcode::TYPE_USER:
                clearUserType(module, v.typeIndex, at, false);
                break;
            case pcode::TYPE_OBJECT:
                clearObjectItem(module, v.typeIndex, at, false);
                break;
            default:
                break;
        }
    }
}

void freeModuleData(ScriptModule* module)
{
    // A module without a variable area has nothing to release.
    if (module->data) freeModuleArrays(module, module->data);
}

}  // namespace runtime
