// Array blocks: an ArrayHeader {u16 element type, u16 type or class index,
// u16 element size, u8 flags, u8 dimensions, per dimension i16 upper and i16
// lower bound} followed by the elements, or, for fixed arrays whose elements
// lie elsewhere, by the OperandAddress of the first element (flag bit 1) or
// by the handle of the array block holding them and a byte offset into its
// elements (flag bit 2).
#pragma once

#include <cstdint>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap_layout.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

inline std::uint16_t arrayElementType(const unsigned char* h)
{
    return platform::get16(h);
}
inline std::uint16_t arrayElementIndex(const unsigned char* h)
{
    return platform::get16(h + 2);
}
inline std::uint16_t arrayElementSize(const unsigned char* h)
{
    return platform::get16(h + 4);
}
inline std::uint8_t arrayFlags(const unsigned char* h)
{
    return h[6];
}
inline std::uint8_t arrayDimensions(const unsigned char* h)
{
    return h[7];
}
inline std::int16_t arrayUpper(const unsigned char* h, unsigned d)
{
    return static_cast<std::int16_t>(platform::get16(h + 8 + 4 * d));
}
inline std::int16_t arrayLower(const unsigned char* h, unsigned d)
{
    return static_cast<std::int16_t>(platform::get16(h + 10 + 4 * d));
}
inline std::size_t arrayHeaderSize(const unsigned char* h)
{
    return pcode::arrayHeaderSize(arrayDimensions(h));
}
// Product of the extents; 0 for an array without dimensions (or an empty
// extent).
inline std::uint32_t arrayElementCount(const unsigned char* h)
{
    unsigned dims = arrayDimensions(h);
    if (dims == 0) return 0;
    if (dims == 1) {  // the common case, without the loop's wide product
        std::int32_t extent = std::int32_t{arrayUpper(h, 0)} - arrayLower(h, 0) + 1;
        return extent > 0 ? static_cast<std::uint32_t>(extent) : 0;
    }
    std::uint64_t count = 1;
    for (unsigned d = 0; d < dims; ++d) {
        std::int32_t extent = std::int32_t{arrayUpper(h, d)} - arrayLower(h, d) + 1;
        if (extent <= 0) return 0;
        count *= static_cast<std::uint64_t>(extent);
        if (count > 0xFFFF) return 0x10000;  // more than any block holds
    }
    return static_cast<std::uint32_t>(count);
}
inline std::uint32_t arrayDataBytes(const unsigned char* h)
{
    return arrayElementCount(h) * arrayElementSize(h);
}

// Element location during a run (built-in routines use these too): the
// elements of a fixed array inside another block lock that block until
// vmUnlockArrayData.
unsigned char* vmArrayData(VmState* st, const unsigned char* header);
inline unsigned char* vmLockArrayData(VmState* st, const unsigned char* header)
{
    return vmArrayData(st, header);
}
void vmUnlockArrayData(VmState* st, const unsigned char* header);
inline void vmUnlockArrayBlock(VmState* st, const unsigned char* header)
{
    vmUnlockArrayData(st, header);
}
// Outside a run, through the module's instance heap.
unsigned char* moduleArrayData(ScriptModule* module, const unsigned char* header);
void moduleUnlockArrayData(ScriptModule* module, const unsigned char* header);

// An array block locked for an operation, with its elements' extent; the
// destructor releases what the constructor locked, also when the operation
// raises. Handle 0 raises 9; a handle that names no live block raises 51.
class LockedArray {
public:
    LockedArray(VmState* st, std::uint16_t handle);
    ~LockedArray();
    LockedArray(const LockedArray&) = delete;
    LockedArray& operator=(const LockedArray&) = delete;

    unsigned char* header() const { return header_; }
    unsigned char* elements() const { return elements_; }
    std::uint32_t extent() const { return extent_; }
    // The address of `bytes` bytes at element offset `offset`; 9 when they
    // lie outside the elements.
    unsigned char* at(std::uint32_t offset, std::uint32_t bytes) const;

private:
    VmState* st_;
    std::uint16_t handle_;
    std::uint16_t inner_ = 0;
    unsigned char* header_;
    unsigned char* elements_ = nullptr;
    std::uint32_t extent_ = 0;
};

// An array's header and elements for one access that allocates nothing
// before it ends, so that no block needs a lock: the checks and errors of
// LockedArray without the locking, for the element operations.
struct ArrayView {
    unsigned char* header;
    unsigned char* elements;
    std::uint32_t extent;
};
// Elements in another block or at an operand: the checks of LockedArray. The
// addresses stay valid after its locks are released, since nothing
// allocates before the access ends.
ArrayView viewArrayElsewhere(VmState* st, std::uint16_t handle);

// The header of array `handle`, whole inside its block, for an operation
// that reads only the header (an element's offset): where the elements lie
// is checked by the access that follows. `blockBytes` is the block's size.
[[gnu::always_inline]] inline unsigned char* viewArrayHeader(VmState* st, std::uint16_t handle, std::size_t& blockBytes)
{
    if (handle == 0) vmRaiseError(st, ERR_SUBSCRIPT);
    unsigned char* h = blockHeapPeek(st->heap, handle, blockBytes);
    if (!h || blockBytes < pcode::ARRAY_HEADER_FIXED_SIZE) vmRaiseError(st, ERR_INTERNAL);
    if (arrayHeaderSize(h) > blockBytes) vmRaiseError(st, ERR_INTERNAL);
    return h;
}

[[gnu::always_inline]] inline ArrayView viewArray(VmState* st, std::uint16_t handle)
{
    std::size_t blockBytes = 0;
    unsigned char* h = viewArrayHeader(st, handle, blockBytes);
    std::size_t headerBytes = arrayHeaderSize(h);
    if ((arrayFlags(h) & pcode::ARRAY_FIXED) &&
        (arrayFlags(h) & (pcode::ARRAY_DATA_IN_BLOCK | pcode::ARRAY_DATA_AT_OPERAND)))
        return viewArrayElsewhere(st, handle);
    std::uint32_t extent = arrayDataBytes(h);
    if (headerBytes + extent > blockBytes) vmRaiseError(st, ERR_INTERNAL);
    return ArrayView{h, h + headerBytes, extent};
}
// The address of `bytes` bytes at element offset `offset`; 9 when they lie
// outside the elements.
inline unsigned char* viewElement(VmState* st, const ArrayView& array, std::uint32_t offset, std::uint32_t bytes)
{
    if (offset + bytes > array.extent) vmRaiseError(st, ERR_SUBSCRIPT);
    return array.elements + offset;
}

}  // namespace runtime
