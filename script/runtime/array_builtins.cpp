/*
 * Carries out the script's array built-ins on array blocks: erasing, reading bounds and dimension
 * counts, sorting and resizing. The built-ins fetch a handle through arrayArgument and open it
 * with LockedArray, which ends the lock when its scope closes. The sort entry points share
 * sortArray and differ in the element type, width and comparison they pass. Erasing and resizing
 * clear the elements under the lock and change the block's size after it ends. Byte 7 of an array
 * header holds the number of dimensions.
 */
#include "script/runtime/array_builtins.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "platform/global_block.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/quick_sort.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// The slot gives the variable's address, not the handle itself, so the handle is read from there.
// A result of 0 means the variable has no array yet, and callers differ in how they treat that.
std::uint16_t arrayArgument(VmState* st, int slot)
{
    return platform::get16(vmArgAddress(st, slot));
}

bool isFixed(const unsigned char* header)
{
    return arrayFlags(header) & pcode::ARRAY_FIXED;
}

void eraseArray(VmState* st, std::uint16_t handle)
{
    // Kept outside the inner scope because the header can no longer be read once the lock has
    // ended, and the block must be unlocked before it is resized. A fixed array keeps its
    // dimensions and its block size; only its elements are cleared.
    bool fixed;
    {
        LockedArray array(st, handle);
        fixed = isFixed(array.header());
        clearArrayElements(st->module, array.header(), array.elements(), fixed);
        if (!fixed) array.header()[7] = 0;
    }
    // The variable keeps its handle: a dynamic array stays a live block
    // without dimensions, as a new one starts out.
    if (!fixed) blockHeapRealloc(st->heap, handle, pcode::ARRAY_HEADER_FIXED_SIZE);
}

// Slot 0 takes the result, slot 1 the array and slot 2 the optional dimension, which defaults to
// 1. An array without dimensions raises the subscript error, since even n = 1 exceeds 0.
int bound(VmState* st, bool upper)
{
    std::uint16_t handle = arrayArgument(st, 1);
    int n = vmArgCount(st) >= 2 ? vmArgInt(st, 2) : 1;
    LockedArray array(st, handle);
    int dimensions = arrayDimensions(array.header());
    if (n < 1 || n > dimensions) vmRaiseError(st, ERR_SUBSCRIPT);
    // The header stores bounds in reverse order, last dimension first. With three dimensions, n =
    // 1 reads entry 2 and n = 3 reads entry 0.
    unsigned d = static_cast<unsigned>(dimensions - n);
    vmSetInt(st, 0, upper ? arrayUpper(array.header(), d) : arrayLower(array.header(), d));
    return 0;
}

// ---- Sorting

template <typename T>
int compareValues(T a, T b)
{
    // Unordered values (NaN) compare equal.
    return a < b ? -1 : b < a ? 1 : 0;
}

// The cast to a signed type matters: the stored bytes FFFF must count as -1 and sort before 0, not
// as 65535 after everything else.
int compareIntegers(const void* a, const void* b)
{
    return compareValues(static_cast<std::int16_t>(platform::get16(static_cast<const unsigned char*>(a))),
                         static_cast<std::int16_t>(platform::get16(static_cast<const unsigned char*>(b))));
}
int compareLongs(const void* a, const void* b)
{
    return compareValues(static_cast<std::int32_t>(platform::get32(static_cast<const unsigned char*>(a))),
                         static_cast<std::int32_t>(platform::get32(static_cast<const unsigned char*>(b))));
}
int compareDoubles(const void* a, const void* b)
{
    return compareValues(platform::getDouble(static_cast<const unsigned char*>(a)),
                         platform::getDouble(static_cast<const unsigned char*>(b)));
}
int compareSingles(const void* a, const void* b)
{
    return compareValues(platform::getFloat(static_cast<const unsigned char*>(a)),
                         platform::getFloat(static_cast<const unsigned char*>(b)));
}

// A String element while the sort runs: its text stays locked.
struct SortedString {
    // Valid only while the string's lock is held, so the release has to wait until the sort is
    // over.
    const char* text;
    std::uint16_t handle;
};

int compareStrings(const void* a, const void* b)
{
    const auto* x = static_cast<const SortedString*>(a);
    const auto* y = static_cast<const SortedString*>(b);
    return support::compareBinary(x->text, stringLength(x->text), y->text, stringLength(y->text));
}

// Sorts handles by the text they refer to; the texts themselves do not move. The array's elements
// stay untouched until the sort is done, so an error raised while locking leaves the old order in
// place.
void sortStrings(VmState* st, unsigned char* elements, std::uint32_t count)
{
    platform::GlobalBlock block = platform::GlobalBlock::allocate(std::size_t{count} * sizeof(SortedString));
    if (!block) vmRaiseError(st, ERR_OUT_OF_MEMORY);
    auto* entries = reinterpret_cast<SortedString*>(block.data());
    // Counts the entries whose text is already locked. If the third string raises, it stands at 2
    // and the handler releases entries 0 and 1 before passing the error on.
    std::uint32_t locked = 0;
    try {
        for (; locked < count; ++locked) {
            std::uint16_t handle = platform::get16(elements + 2 * locked);
            entries[locked] = {vmStringText(st, handle), handle};
        }
    } catch (const VmRaise&) {
        for (std::uint32_t i = 0; i < locked; ++i) vmStringRelease(st, entries[i].handle);
        throw;
    }
    support::sortElements(entries, count, sizeof(SortedString), compareStrings);
    for (std::uint32_t i = 0; i < count; ++i) {
        platform::put16(elements + 2 * i, entries[i].handle);
        vmStringRelease(st, entries[i].handle);
    }
}

// An array without a handle or without dimensions has nothing to sort and returns quietly.
// `compare` is not used for strings, which go through sortStrings, so it may be null there.
int sortArray(VmState* st, std::uint16_t elementType, std::uint16_t elementSize, support::ElementCompare compare)
{
    std::uint16_t handle = arrayArgument(st, 0);
    if (handle == 0) return 0;
    LockedArray array(st, handle);
    unsigned dimensions = arrayDimensions(array.header());
    if (dimensions == 0) return 0;
    if (dimensions > 1) vmRaiseError(st, ERR_TOO_MANY_DIMENSIONS);
    // The routine was chosen by the element type; an array of another kind
    // would be read with the wrong width.
    if (arrayElementType(array.header()) != elementType || arrayElementSize(array.header()) != elementSize)
        vmRaiseError(st, ERR_TYPE_MISMATCH);
    std::uint32_t count = arrayElementCount(array.header());
    if (elementType == pcode::TYPE_STRING)
        sortStrings(st, array.elements(), count);
    else
        support::sortElements(array.elements(), count, elementSize, compare);
    return 0;
}

}  // namespace

int builtinErase(VmState* st)
{
    int count = vmArgCount(st);
    // Variables without an array are skipped here, because LockedArray raises an error for handle
    // 0.
    for (int i = 0; i < count; ++i)
        if (std::uint16_t handle = arrayArgument(st, i)) eraseArray(st, handle);
    return 0;
}

int builtinLBound(VmState* st)
{
    return bound(st, false);
}
int builtinUBound(VmState* st)
{
    return bound(st, true);
}

int builtinArrayDims(VmState* st)
{
    std::uint16_t handle = arrayArgument(st, 1);
    int dimensions = 0;
    // Unlike the bound functions, this reports 0 for a variable without an array and raises
    // nothing.
    if (handle) {
        LockedArray array(st, handle);
        dimensions = arrayDimensions(array.header());
    }
    vmSetInt(st, 0, static_cast<std::int16_t>(dimensions));
    return 0;
}

int builtinSortStrings(VmState* st)
{
    return sortArray(st, pcode::TYPE_STRING, 2, nullptr);
}
int builtinSortIntegers(VmState* st)
{
    return sortArray(st, pcode::TYPE_INTEGER, 2, compareIntegers);
}
int builtinSortLongs(VmState* st)
{
    return sortArray(st, pcode::TYPE_LONG, 4, compareLongs);
}
int builtinSortDoubles(VmState* st)
{
    return sortArray(st, pcode::TYPE_DOUBLE, 8, compareDoubles);
}
int builtinSortSingles(VmState* st)
{
    return sortArray(st, pcode::TYPE_SINGLE, 4, compareSingles);
}

int resizeStringArray(VmState* st, std::uint16_t handle, std::int32_t count)
{
    if (handle == 0 || count < 0) return ERR_ILLEGAL_CALL;
    // Read from the old header before the dimension is dropped, because the shrink below discards
    // the stored bounds.
    std::int32_t lower = 0;
    {
        LockedArray array(st, handle);
        unsigned char* header = array.header();
        if (isFixed(header)) return ERR_FIXED_ARRAY;
        if (arrayDimensions(header) > 1) return ERR_TOO_MANY_DIMENSIONS;
        if (arrayDimensions(header) == 1) lower = arrayLower(header, 0);
        clearArrayElements(st->module, header, array.elements(), false);
        header[7] = 0;
    }
    // Cuts the block down to the fixed header part. This also is the final state for a count of 0
    // and for the failures below.
    blockHeapRealloc(st->heap, handle, pcode::ARRAY_HEADER_FIXED_SIZE);
    if (count == 0) return 0;
    if (lower + count > INT16_MAX) return ERR_ILLEGAL_CALL;
    // Each element is a two-byte handle. A count of 32767 from lower bound 0 passes the check
    // above but needs 65534 bytes plus the header, which exceeds 65535 and gives the out-of-memory
    // error.
    std::uint32_t size = static_cast<std::uint32_t>(pcode::arrayHeaderSize(1)) + 2 * static_cast<std::uint32_t>(count);
    if (size > 0xFFFF || !blockHeapRealloc(st->heap, handle, size)) return ERR_OUT_OF_MEMORY;
    unsigned char* header = blockHeapLock(st->heap, handle);
    // The single bound pair is stored upper first, then lower: lower bound 1 and count 5 give 5 at
    // offset 8 and 1 at offset 10.
    header[7] = 1;
    platform::put16(header + 8, static_cast<std::uint16_t>(lower + count - 1));
    platform::put16(header + 10, static_cast<std::uint16_t>(lower));
    // Handle 0 stands for an empty element. Without the clearing, leftover bytes in the grown
    // block could be taken for string handles.
    std::memset(header + pcode::arrayHeaderSize(1), 0, 2 * static_cast<std::size_t>(count));
    blockHeapUnlock(st->heap, handle);
    return 0;
}

}  // namespace runtime
