/*
 * Creates, reads, frees, joins and compares the strings that 16-bit handles name. A handle is
 * empty, a block of the string heap, or an offset into the module's constant pool; in both
 * storages a length word comes before the text and a zero byte follows it. vmStringText checks a
 * handle and locks a heap block, and vmStringRelease must follow once the text is no longer
 * needed. Creating functions return 0 on failure, except vmReturnString and vmConcatStrings, which
 * raise the error themselves.
 */
#include "script/runtime/string_values.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/vm_errors.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// A zero length word followed by an empty text.
constexpr char EMPTY_STRING[4] = {0, 0, 0, 0};
// Points behind the length word, so stringLength can step back two bytes here as it does for any
// other text.
const char* emptyText()
{
    return EMPTY_STRING + 2;
}

// Checks a handle against the run's constant pool and heap.
void checkHandle(VmState* st, std::uint16_t handle)
{
    // An empty handle has no storage to check, and must not be taken for offset 0 of the constant
    // pool.
    if (isEmptyHandle(handle)) return;
    if (isHeapString(handle)) {
        if (!blockHeapIsLive(st->heap, handle)) vmRaiseError(st, ERR_INTERNAL);
        return;
    }
    std::uint32_t at = handle;
    // The smallest entry is a length word and a zero byte, 3 bytes. This must hold before the
    // length can be read; the second test then covers the text. In a pool of 20 bytes, offset 10
    // allows a length of 7 at most.
    if (at + 3 > st->constantPoolSize) vmRaiseError(st, ERR_INTERNAL);
    std::uint32_t length = platform::get16(st->constantPool + at);
    if (at + 3 + length > st->constantPoolSize) vmRaiseError(st, ERR_INTERNAL);
}

}  // namespace

// Valid only for a pointer to the start of a text with its length word in front, as vmStringText
// returns it. The text may contain zero bytes, so strlen could come out shorter.
std::uint16_t stringLength(const char* text)
{
    return platform::get16(reinterpret_cast<const unsigned char*>(text) - 2);
}

// A length of 0 still allocates a block of 3 bytes and returns its handle, so a result of 0 means
// failure here. If bytes lie in a heap block, that block must be locked during the call.
std::uint16_t makeString(QlBlockHeap* heap, const char* bytes, std::size_t length)
{
    if (length > MAX_STRING_LENGTH) return 0;
    std::uint16_t handle = blockHeapAlloc(heap, length + 3);
    if (!handle) return 0;
    unsigned char* p = blockHeapLock(heap, handle);
    platform::put16(p, static_cast<std::uint16_t>(length));
    if (length) std::memcpy(p + 2, bytes, length);
    p[2 + length] = 0;
    blockHeapUnlock(heap, handle);
    return handle;
}

// Measures with strlen, so the text ends at its first zero byte; use makeString for text that may
// contain one.
std::uint16_t newStringInHeap(QlBlockHeap* heap, const char* text)
{
    return makeString(heap, text, std::strlen(text));
}
std::uint16_t vmNewString(VmState* st, const char* text)
{
    return newStringInHeap(st->heap, text);
}

// For callers that cannot go on without the string: a failed allocation becomes a script error
// instead of a 0.
std::uint16_t vmReturnString(VmState* st, const char* text)
{
    std::uint16_t handle = vmNewString(st, text);
    if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
    return handle;
}

// Sets the length word and the closing zero but not the characters, which the caller must fill in.
std::uint16_t allocStringForHost(QlBlockHeap* heap, std::int32_t length)
{
    if (length < 0 || length > MAX_STRING_LENGTH) return 0;
    std::uint16_t handle = blockHeapAlloc(heap, static_cast<std::size_t>(length) + 3);
    if (!handle) return 0;
    unsigned char* p = blockHeapLock(heap, handle);
    platform::put16(p, static_cast<std::uint16_t>(length));
    p[2 + length] = 0;
    blockHeapUnlock(heap, handle);
    return handle;
}

std::uint16_t vmAllocString(VmState* st, std::int32_t length)
{
    return allocStringForHost(st->heap, length);
}

// The pointer into a heap block is good while the lock lasts. Empty and constant strings take no
// lock.
const char* vmStringText(VmState* st, std::uint16_t handle)
{
    checkHandle(st, handle);
    if (isEmptyHandle(handle)) return emptyText();
    if (isHeapString(handle)) return reinterpret_cast<const char*>(blockHeapLock(st->heap, handle) + 2);
    return reinterpret_cast<const char*>(st->constantPool + handle + 2);
}

void vmStringRelease(VmState* st, std::uint16_t handle)
{
    // Does nothing for constants and for blocks that are no longer live, so it can follow
    // vmStringText whatever the handle was.
    if (isHeapString(handle) && blockHeapIsLive(st->heap, handle)) blockHeapUnlock(st->heap, handle);
}

void vmFreeString(VmState* st, std::uint16_t handle)
{
    if (!isHeapString(handle)) return;
    // Freeing a heap handle that is no longer live raises an internal error here; freeStringInHeap
    // has no run state and goes without this check.
    checkHandle(st, handle);
    blockHeapFree(st->heap, handle);
}

void freeStringInHeap(QlBlockHeap* heap, std::uint16_t handle)
{
    if (isHeapString(handle)) blockHeapFree(heap, handle);
}

// Accepts constants as well as heap strings and gives a new heap block. The source stays locked
// until its bytes are copied. The caller must test for 0.
std::uint16_t vmCopyString(VmState* st, std::uint16_t handle)
{
    const char* text = vmStringText(st, handle);
    std::uint16_t copy = makeString(st->heap, text, stringLength(text));
    vmStringRelease(st, handle);
    return copy;
}

void vmConcatStrings(VmState* st, std::uint16_t left, std::uint16_t right, std::uint16_t* out)
{
    *out = 0;
    if (left == right && left == 0) return;
    // Both handles are checked before either is locked, so a bad right handle raises its error
    // with no lock left behind.
    checkHandle(st, left);
    checkHandle(st, right);
    const char* a = vmStringText(st, left);
    // A string joined to itself is locked once, and the release below is likewise done once.
    const char* b = left == right ? a : vmStringText(st, right);
    std::size_t la = stringLength(a);
    std::size_t lb = stringLength(b);
    std::uint16_t result = 0;
    bool failed = false;
    if (la == 0 && lb == 0) {
        result = 0;
    } else if (la == 0 || lb == 0) {
        // Copies the one text that has characters instead of returning its handle, so the result
        // is a block of its own that can be freed separately from the operands.
        result = la ? makeString(st->heap, a, la) : makeString(st->heap, b, lb);
        failed = result == 0;
    } else if (la + lb > MAX_STRING_LENGTH) {
        // Noted and raised only after the releases below, so that the error does not leave the
        // operands locked.
        failed = true;
    } else {
        // Both texts are locked, so the new block cannot move them.
        result = blockHeapAlloc(st->heap, la + lb + 3);
        if (result) {
            unsigned char* p = blockHeapLock(st->heap, result);
            platform::put16(p, static_cast<std::uint16_t>(la + lb));
            std::memcpy(p + 2, a, la);
            std::memcpy(p + 2 + la, b, lb);
            p[2 + la + lb] = 0;
            blockHeapUnlock(st->heap, result);
        }
        failed = result == 0;
    }
    vmStringRelease(st, left);
    if (left != right) vmStringRelease(st, right);
    if (failed) vmRaiseError(st, ERR_STRING_SPACE);
    *out = result;
}

namespace {

using CompareTexts = int (*)(const char*, std::uint16_t, const char*, std::uint16_t);

// Compares two strings and answers by mode: 0 for equal, 1 for greater, 2 for greater or equal,
// each as -1 for true and 0 for false; other modes give the raw order. "abd" against "abc" in mode
// 1 has an order above 0 and returns -1.
int compareStrings(CompareTexts compare, int mode, VmState* st, std::uint16_t left, std::uint16_t right)
{
    int order = 0;
    // Two equal handles name the same text.
    if (left != right) {
        // As in vmConcatStrings, both checks come before the first lock.
        checkHandle(st, left);
        checkHandle(st, right);
        const char* a = vmStringText(st, left);
        const char* b = vmStringText(st, right);
        order = compare(a, stringLength(a), b, stringLength(b));
        vmStringRelease(st, left);
        vmStringRelease(st, right);
    }
    switch (mode) {
        case 0:
            return order == 0 ? -1 : 0;
        case 1:
            return order > 0 ? -1 : 0;
        case 2:
            return order >= 0 ? -1 : 0;
        default:
            return order;
    }
}

}  // namespace

int vmCompareBinary(int mode, VmState* st, std::uint16_t left, std::uint16_t right)
{
    return compareStrings(support::compareBinary, mode, st, left, right);
}

int vmCompareText(int mode, VmState* st, std::uint16_t left, std::uint16_t right)
{
    return compareStrings(support::compareText, mode, st, left, right);
}

}  // namespace runtime
