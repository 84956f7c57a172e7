#include "script/runtime/array_routines.h"

#include <array>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"

namespace runtime {

namespace {

// A header holds the dimension count in one byte.
constexpr unsigned MAX_DIMENSIONS = 255;
// Blocks never exceed 16-bit sizes.
constexpr std::uint64_t BLOCK_LIMIT = 0xFFFF;

struct Bound {
    std::int16_t upper;
    std::int16_t lower;
    std::uint32_t extent() const { return static_cast<std::uint32_t>(std::int32_t{upper} - lower + 1); }
};

// The pairs on the stack, checked (lower <= upper), and the block size of
// an array of that shape.
std::uint64_t readBounds(VmState* st, unsigned count, std::uint16_t elementSize, std::array<Bound, MAX_DIMENSIONS>& b)
{
    std::uint64_t elements = 1;
    for (unsigned d = 0; d < count; ++d) {
        b[d].upper = static_cast<std::int16_t>(vmStackWord(st, static_cast<int>(2 * d)));
        b[d].lower = static_cast<std::int16_t>(vmStackWord(st, static_cast<int>(2 * d + 1)));
        if (b[d].lower > b[d].upper) vmRaiseError(st, ERR_ILLEGAL_CALL);
        // Extents are at most 65536, so the product stays exact until it is
        // far past any block.
        if (elements <= BLOCK_LIMIT) elements *= b[d].extent();
    }
    return pcode::arrayHeaderSize(count) + elements * elementSize;
}

void writeBounds(unsigned char* header, unsigned count, const std::array<Bound, MAX_DIMENSIONS>& b)
{
    header[7] = static_cast<std::uint8_t>(count);
    for (unsigned d = 0; d < count; ++d) {
        platform::put16(header + 8 + 4 * d, static_cast<std::uint16_t>(b[d].upper));
        platform::put16(header + 10 + 4 * d, static_cast<std::uint16_t>(b[d].lower));
    }
}

void popBounds(VmState* st, unsigned count)
{
    setStackTop(*st, stackTop(*st) + 4 * count);
}

// Gives an array without dimensions its first shape, in its own block.
std::uint16_t shapeEmptyArray(VmState* st, std::uint16_t handle, unsigned count)
{
    std::uint16_t elementSize;
    {
        LockedArray array(st, handle);
        elementSize = arrayElementSize(array.header());
    }
    std::array<Bound, MAX_DIMENSIONS> bounds;
    std::uint64_t size = readBounds(st, count, elementSize, bounds);
    if (size >= BLOCK_LIMIT) vmRaiseError(st, ERR_OUT_OF_MEMORY);
    if (!blockHeapRealloc(st->heap, handle, static_cast<std::size_t>(size))) vmRaiseError(st, ERR_OUT_OF_MEMORY);
    unsigned char* header = blockHeapLock(st->heap, handle);
    writeBounds(header, count, bounds);
    std::memset(header + pcode::arrayHeaderSize(count), 0,
                static_cast<std::size_t>(size) - pcode::arrayHeaderSize(count));
    blockHeapUnlock(st->heap, handle);
    popBounds(st, count);
    return handle;
}

// Clears the elements and leaves the array without dimensions.
std::uint16_t dropDimensions(VmState* st, std::uint16_t handle)
{
    {
        LockedArray array(st, handle);
        clearArrayElements(st->module, array.header(), array.elements(), false);
        array.header()[7] = 0;
    }
    // Shrinking never fails; should it, the larger block holds the same
    // header.
    blockHeapRealloc(st->heap, handle, pcode::ARRAY_HEADER_FIXED_SIZE);
    return handle;
}

// A new block of the new shape; the elements whose indices lie within the
// old bounds move into it, the rest of the old block is released.
std::uint16_t reshapeArray(VmState* st, std::uint16_t handle, unsigned count)
{
    std::uint16_t fresh;
    {
        LockedArray old(st, handle);
        const unsigned char* oldHeader = old.header();
        std::uint16_t size = arrayElementSize(oldHeader);
        std::array<Bound, MAX_DIMENSIONS> bounds;
        std::uint64_t blockSize = readBounds(st, count, size, bounds);
        if (blockSize > BLOCK_LIMIT) vmRaiseError(st, ERR_OUT_OF_MEMORY);
        fresh = blockHeapAlloc(st->heap, static_cast<std::size_t>(blockSize));
        if (!fresh) vmRaiseError(st, ERR_OUT_OF_MEMORY);

        unsigned char* header = blockHeapLock(st->heap, fresh);
        std::memcpy(header, oldHeader, pcode::ARRAY_HEADER_FIXED_SIZE);
        writeBounds(header, count, bounds);
        unsigned char* elements = header + pcode::arrayHeaderSize(count);

        // Old strides, header dimension 0 fastest.
        std::array<std::uint32_t, MAX_DIMENSIONS> stride;
        std::array<std::int32_t, MAX_DIMENSIONS> index;
        std::uint32_t step = size;
        for (unsigned d = 0; d < count; ++d) {
            stride[d] = step;
            step *= static_cast<std::uint32_t>(std::int32_t{arrayUpper(oldHeader, d)} - arrayLower(oldHeader, d) + 1);
            index[d] = bounds[d].lower;
        }
        std::uint32_t total =
            static_cast<std::uint32_t>((blockSize - pcode::arrayHeaderSize(count)) / (size ? size : 1));
        for (std::uint32_t n = 0; n < total; ++n) {
            unsigned char* to = elements + std::size_t{n} * size;
            bool inside = true;
            std::uint32_t from = 0;
            for (unsigned d = 0; d < count && inside; ++d) {
                inside = index[d] >= arrayLower(oldHeader, d) && index[d] <= arrayUpper(oldHeader, d);
                from += static_cast<std::uint32_t>(index[d] - arrayLower(oldHeader, d)) * stride[d];
            }
            if (inside) {
                unsigned char* source = old.at(from, size);
                std::memcpy(to, source, size);
                std::memset(source, 0, size);
            } else {
                std::memset(to, 0, size);
            }
            for (unsigned d = 0; d < count; ++d) {
                if (++index[d] <= bounds[d].upper) break;
                index[d] = bounds[d].lower;
            }
        }
        blockHeapUnlock(st->heap, fresh);
        // What stayed behind releases its strings, objects and arrays.
        clearArrayElements(st->module, oldHeader, old.elements(), false);
    }
    blockHeapFree(st->heap, handle);
    popBounds(st, count);
    return fresh;
}

}  // namespace

std::uint16_t redimArray(VmState* st, std::uint16_t handle, unsigned count)
{
    if (handle == 0) vmRaiseError(st, ERR_SUBSCRIPT);
    unsigned dimensions;
    {
        LockedArray array(st, handle);
        if (arrayFlags(array.header()) & pcode::ARRAY_FIXED) vmRaiseError(st, ERR_FIXED_ARRAY);
        dimensions = arrayDimensions(array.header());
    }
    if (count > MAX_DIMENSIONS || (dimensions != 0 && count != 0 && count != dimensions))
        vmRaiseError(st, ERR_ILLEGAL_CALL);
    if (dimensions == 0) return count == 0 ? handle : shapeEmptyArray(st, handle, count);
    if (count == 0) return dropDimensions(st, handle);
    return reshapeArray(st, handle, count);
}

}  // namespace runtime
