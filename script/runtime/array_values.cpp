/*
 * Finds and locks the elements of an array, which can lie in three places: right after the bounds,
 * inside another array's block, or at an operand address. The header's flags choose the place, and
 * the bytes after the bounds then hold either the elements or a reference to them. The vm
 * functions raise an error for a dead block, while moduleArrayData returns null. LockedArray also
 * checks that the elements fit their block before handing out pointers.
 */
#include "script/runtime/array_values.h"

#include <algorithm>

#include "script/runtime/block_heap.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"

namespace runtime {

namespace {

bool isFixed(const unsigned char* h)
{
    return arrayFlags(h) & pcode::ARRAY_FIXED;
}
// The placement flags count only on a fixed array; a dynamic one has its elements after the bounds
// whatever else is set.
bool dataInBlock(const unsigned char* h)
{
    return isFixed(h) && (arrayFlags(h) & pcode::ARRAY_DATA_IN_BLOCK);
}
bool dataAtOperand(const unsigned char* h)
{
    return isFixed(h) && (arrayFlags(h) & pcode::ARRAY_DATA_AT_OPERAND);
}
const unsigned char* afterBounds(const unsigned char* h)
{
    return h + arrayHeaderSize(h);
}

}  // namespace

// Locks the inner block when the elements lie in one, so a call must be paired with
// vmUnlockArrayData. The outer block's own lock is the caller's concern.
unsigned char* vmArrayData(VmState* st, const unsigned char* header)
{
    const unsigned char* tail = afterBounds(header);
    if (dataInBlock(header)) {
        std::uint16_t block = platform::get16(tail);
        std::uint16_t offset = platform::get16(tail + 2);
        if (!blockHeapIsLive(st->heap, block)) vmRaiseError(st, ERR_INTERNAL);
        unsigned char* inner = blockHeapLock(st->heap, block);
        // The offset counts from the inner array's first element, not from the start of its block.
        return inner + arrayHeaderSize(inner) + offset;
    }
    if (dataAtOperand(header)) return vmOperandAddress(st, platform::get16(tail));
    return const_cast<unsigned char*>(tail);
}

void vmUnlockArrayData(VmState* st, const unsigned char* header)
{
    if (dataInBlock(header)) {
        std::uint16_t block = platform::get16(afterBounds(header));
        // A block freed in the meantime has no lock left to give back, so it is passed over.
        if (blockHeapIsLive(st->heap, block)) blockHeapUnlock(st->heap, block);
    }
}

// Works from a module instead of a running VmState. A null result means that the block is dead and
// nothing was locked.
unsigned char* moduleArrayData(ScriptModule* module, const unsigned char* header)
{
    const unsigned char* tail = afterBounds(header);
    if (dataInBlock(header)) {
        QlBlockHeap* heap = module->instance->heap;
        std::uint16_t block = platform::get16(tail);
        if (!blockHeapIsLive(heap, block)) return nullptr;
        unsigned char* inner = blockHeapLock(heap, block);
        return inner + arrayHeaderSize(inner) + platform::get16(tail + 2);
    }
    if (dataAtOperand(header)) return moduleOperandAddress(module, platform::get16(tail));
    return const_cast<unsigned char*>(tail);
}

void moduleUnlockArrayData(ScriptModule* module, const unsigned char* header)
{
    if (dataInBlock(header)) {
        QlBlockHeap* heap = module->instance->heap;
        std::uint16_t block = platform::get16(afterBounds(header));
        if (blockHeapIsLive(heap, block)) blockHeapUnlock(heap, block);
    }
}

LockedArray::LockedArray(VmState* st, std::uint16_t handle) : st_(st), handle_(handle)
{
    if (handle == 0) vmRaiseError(st, ERR_SUBSCRIPT);
    if (!blockHeapIsLive(st->heap, handle)) vmRaiseError(st, ERR_INTERNAL);
    header_ = blockHeapLock(st->heap, handle);
    std::size_t blockBytes = blockHeapDataSize(st->heap, handle);
    // From here on the destructor does not run if the constructor raises,
    // so every check unlocks first.
    auto fail = [&](unsigned number) {
        // Nonzero only once the inner block is involved, so failures before that point unlock the
        // outer block alone.
        if (inner_) blockHeapUnlock(st->heap, inner_);
        blockHeapUnlock(st->heap, handle);
        vmRaiseError(st, number);
    };
    // The size of the fixed part is tested first, because arrayHeaderSize reads the header to work
    // out the full size.
    if (blockBytes < pcode::ARRAY_HEADER_FIXED_SIZE || arrayHeaderSize(header_) > blockBytes) fail(ERR_INTERNAL);
    extent_ = arrayDataBytes(header_);
    const unsigned char* tail = afterBounds(header_);
    if (dataInBlock(header_)) {
        // The reference takes four bytes after the bounds: a block handle and an offset.
        if (arrayHeaderSize(header_) + 4 > blockBytes) fail(ERR_INTERNAL);
        std::uint16_t block = platform::get16(tail);
        std::uint32_t offset = platform::get16(tail + 2);
        if (!blockHeapIsLive(st->heap, block) || block == handle) fail(ERR_INTERNAL);
        inner_ = block;
        unsigned char* inner = blockHeapLock(st->heap, block);
        // With 20 element bytes in the inner array, an outer array of 8 bytes fits at offset 12
        // but is refused at 14.
        std::size_t innerBytes = blockHeapDataSize(st->heap, block);
        // The outer array lies inside the inner block's own elements.
        if (dataInBlock(inner) || dataAtOperand(inner) || arrayHeaderSize(inner) > innerBytes ||
            offset + extent_ > std::min<std::size_t>(arrayDataBytes(inner), innerBytes - arrayHeaderSize(inner)))
            fail(ERR_INTERNAL);
        elements_ = inner + arrayHeaderSize(inner) + offset;
    } else if (dataAtOperand(header_)) {
        if (arrayHeaderSize(header_) + 2 > blockBytes) fail(ERR_INTERNAL);
        std::uint16_t operand = platform::get16(tail);
        // vmOperandSpan raises by itself, without passing through `fail`, so the outer block has
        // to be unlocked here before the error travels on.
        try {
            elements_ = vmOperandSpan(st, operand, extent_);
        } catch (const VmRaise&) {
            blockHeapUnlock(st->heap, handle);
            throw;
        }
    } else {
        if (arrayHeaderSize(header_) + extent_ > blockBytes) fail(ERR_INTERNAL);
        elements_ = header_ + arrayHeaderSize(header_);
    }
}

LockedArray::~LockedArray()
{
    if (inner_) blockHeapUnlock(st_->heap, inner_);
    blockHeapUnlock(st_->heap, handle_);
}

ArrayView viewArrayElsewhere(VmState* st, std::uint16_t handle)
{
    LockedArray array(st, handle);
    return ArrayView{array.header(), array.elements(), array.extent()};
}

// The range must end within the elements: with an extent of 10, two bytes at offset 8 are allowed
// and two at 9 raise the subscript error.
unsigned char* LockedArray::at(std::uint32_t offset, std::uint32_t bytes) const
{
    if (offset + bytes > extent_) vmRaiseError(st_, ERR_SUBSCRIPT);
    return elements_ + offset;
}

}  // namespace runtime
