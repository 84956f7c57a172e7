/*
 * Turns calls from a host into work on a script's block heap, strings and arrays. The object
 * passed in selects the heap: a running context uses the heap of its run, and other objects fall
 * back to that of their instance. The string and block calls touch an existing block only after
 * its handle proves live; otherwise they return null, zero or an empty string, or do nothing. A
 * pointer from a lock call on a heap handle stays tied to the matching unlock, made with the same
 * object.
 */
#include <cstring>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/call_frame.h"
#include "script/runtime/embedding.h"
#include "script/runtime/object_access.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"

namespace runtime {

namespace {

// A running context's strings live in the heap its run holds; everything
// else uses the instance's.
QlBlockHeap* heapOf(void* object)
{
    if (VmState* st = objExecState(object)) return st->heap;
    ScriptInstance* in = objInstance(object);
    return in ? in->heap : nullptr;
}

bool liveHandle(QlBlockHeap* heap, std::uint16_t handle)
{
    return heap && blockHeapIsLive(heap, handle);
}

// The pointer sits two bytes into a zeroed buffer, so the bytes before the text read as a length
// word of 0, as they would before a real string. It needs no unlock.
const char* staticEmpty()
{
    static const char empty[4] = {0, 0, 0, 0};
    return empty + 2;
}

}  // namespace

// Keeps the lower bound but not the contents: the new elements are all zero. The checks run in
// order, giving 14 for handle 0, 1 for a dead handle or negative count, 15 for a fixed array and
// 16 for several dimensions. With lower bound 1 and count 10 the upper bound becomes 1 + 10 - 1 =
// 10.
int redimHostArray(VmState* st, std::uint16_t handle, std::int32_t count)
{
    if (handle == 0) return 14;
    if (!liveHandle(st->heap, handle) || count < 0) return 1;
    unsigned char* h = blockHeapLock(st->heap, handle);
    if (arrayFlags(h) & pcode::ARRAY_FIXED) {
        blockHeapUnlock(st->heap, handle);
        return 15;
    }
    if (arrayDimensions(h) > 1) {
        blockHeapUnlock(st->heap, handle);
        return 16;
    }
    // Must run while the header still describes the old elements. The size checks and the realloc
    // come later, so a 1 returned after this point leaves the old bounds over cleared elements.
    clearArrayElements(st->module, h, h + arrayHeaderSize(h), true);
    const std::int32_t lower = arrayDimensions(h) ? arrayLower(h, 0) : 0;
    const std::uint32_t size = arrayElementSize(h);
    blockHeapUnlock(st->heap, handle);

    // The block shrinks to its fixed header and the dimension byte becomes 0. The lower bound is
    // lost with it, so a later call counts from 0.
    if (count == 0) {
        if (!blockHeapRealloc(st->heap, handle, pcode::ARRAY_HEADER_FIXED_SIZE)) return 1;
        blockHeapLock(st->heap, handle)[7] = 0;
        blockHeapUnlock(st->heap, handle);
        return 0;
    }
    // The product is taken in 64 bits so that it cannot wrap: 20000 elements of 4 bytes give 80000
    // and are refused, although the upper bound of 19999 would fit its signed 16-bit word.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * size;
    if (lower + count - 1 > INT16_MAX || bytes > 0xFFF3) return 1;
    const std::size_t total = pcode::arrayHeaderSize(1) + static_cast<std::size_t>(bytes);
    if (!blockHeapRealloc(st->heap, handle, total)) return 1;
    // The block is locked again because the pointer from before the realloc is no longer valid to
    // use.
    h = blockHeapLock(st->heap, handle);
    h[7] = 1;
    platform::put16(h + 8, static_cast<std::uint16_t>(lower + count - 1));
    platform::put16(h + 10, static_cast<std::uint16_t>(lower));
    std::memset(h + pcode::arrayHeaderSize(1), 0, static_cast<std::size_t>(bytes));
    blockHeapUnlock(st->heap, handle);
    return 0;
}

}  // namespace runtime

using namespace runtime;

QL_API uint16_t QL_STDCALL qlCreateString(void* object, const char* text)
{
    QlBlockHeap* heap = heapOf(object);
    return heap ? newStringInHeap(heap, text ? text : "") : 0;
}

QL_API const char* QL_STDCALL qlLockString(void* object, uint16_t handle)
{
    if (isEmptyHandle(handle)) return staticEmpty();
    if (!isHeapString(handle)) {
        // A constant of the running module: only a context knows which.
        VmState* st = objExecState(object);
        // Here the handle is an offset into the constant pool. A text of 5 bytes at offset 10
        // needs 10 + 3 + 5 = 18 bytes of pool: two for the length word, five for the text, one for
        // the terminator. This first test makes the length word readable for the second.
        if (!st || !st->constantPool || std::uint32_t{handle} + 3 > st->constantPoolSize) return staticEmpty();
        const unsigned char* at = st->constantPool + handle;
        if (std::uint32_t{handle} + 3 + platform::get16(at) > st->constantPoolSize) return staticEmpty();
        return reinterpret_cast<const char*>(at + 2);
    }
    QlBlockHeap* heap = heapOf(object);
    if (!liveHandle(heap, handle)) return staticEmpty();
    return reinterpret_cast<const char*>(blockHeapLock(heap, handle) + 2);
}

QL_API void QL_STDCALL qlUnlockString(void* object, uint16_t handle)
{
    QlBlockHeap* heap = heapOf(object);
    // Empty and constant handles took no lock in qlLockString, so there is none to release.
    if (isHeapString(handle) && liveHandle(heap, handle)) blockHeapUnlock(heap, handle);
}

QL_API uint16_t QL_STDCALL qlAllocBlk(void* object, uint32_t size)
{
    QlBlockHeap* heap = heapOf(object);
    return heap ? blockHeapAlloc(heap, size & 0xFFFF) : 0;
}

QL_API void QL_STDCALL qlFreeBlk(void* object, uint16_t handle)
{
    QlBlockHeap* heap = heapOf(object);
    if (liveHandle(heap, handle)) blockHeapFree(heap, handle);
}

QL_API void* QL_STDCALL qlLockBlk(void* object, uint16_t handle)
{
    QlBlockHeap* heap = heapOf(object);
    return liveHandle(heap, handle) ? blockHeapLock(heap, handle) : nullptr;
}

QL_API void QL_STDCALL qlUnlockBlk(void* object, uint16_t handle)
{
    QlBlockHeap* heap = heapOf(object);
    if (liveHandle(heap, handle)) blockHeapUnlock(heap, handle);
}

QL_API int QL_STDCALL qlReAllocBlk(void* object, uint16_t handle, uint32_t size)
{
    QlBlockHeap* heap = heapOf(object);
    return liveHandle(heap, handle) && size <= BLOCK_HEAP_MAX_REQUEST && blockHeapRealloc(heap, handle, size) ? 1 : 0;
}

QL_API void QL_STDCALL qlRuntimeError(ScriptContext* context, int kind, int number, const char* text)
{
    raiseFromHost(context, kind, number, text);
}

QL_API void QL_STDCALL qlFreeString(void* object, uint16_t handle)
{
    QlBlockHeap* heap = heapOf(object);
    // Constants are part of the module's pool and are left alone.
    if (isHeapString(handle) && liveHandle(heap, handle)) freeStringInHeap(heap, handle);
}

QL_API uint16_t QL_STDCALL qlStringLen(const char* text)
{
    return text ? stringLength(text) : 0;
}

QL_API uint16_t QL_STDCALL qlAllocString(void* object, int32_t length)
{
    QlBlockHeap* heap = heapOf(object);
    return heap ? allocStringForHost(heap, length) : 0;
}

QL_API int QL_STDCALL qlRedimArray(void* context, uint16_t handle, int32_t count)
{
    // Only a running context has the state this needs; an idle one gets 1.
    VmState* st = objExecState(context);
    return st ? redimHostArray(st, handle, count) : 1;
}

QL_API void QL_STDCALL qlCheckMathError(intptr_t) {}

QL_API int QL_STDCALL qlCheckEntry(const CompiledModule* module, const char* name, int kind, uint16_t returnType,
                                   int16_t count, const void* arguments, int typesOnly, uint32_t* entry)
{
    return checkEntrySignature(module, name ? name : "", kind, returnType, count, arguments, typesOnly != 0, entry);
}

QL_API intptr_t QL_STDCALL qlGetOleObject(intptr_t, intptr_t, intptr_t)
{
    return 0;
}

QL_API void QL_STDCALL qlSetOleObject(intptr_t, intptr_t, intptr_t, intptr_t) {}

QL_API void QL_STDCALL qlRegisterOleObject(intptr_t, intptr_t, intptr_t) {}

QL_API void* QL_STDCALL qlLockArrayData(void* object, const void* header)
{
    if (!header) return nullptr;
    const auto* h = static_cast<const unsigned char*>(header);
    // The running state is tried first, and the kind is checked before the cast to a module.
    if (VmState* st = objExecState(object)) return vmLockArrayData(st, h);
    if (objKind(object) == QL_KIND_MODULE) return moduleArrayData(static_cast<ScriptModule*>(object), h);
    return nullptr;
}

QL_API void QL_STDCALL qlUnlockArrayData(void* object, const void* header)
{
    if (!header) return;
    const auto* h = static_cast<const unsigned char*>(header);
    // Chooses in the same order as qlLockArrayData, so the unlock reaches the side that took the
    // lock.
    if (VmState* st = objExecState(object)) {
        vmUnlockArrayData(st, h);
    } else if (objKind(object) == QL_KIND_MODULE) {
        moduleUnlockArrayData(static_cast<ScriptModule*>(object), h);
    }
}
