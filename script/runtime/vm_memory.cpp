/*
 * Turns a 16-bit operand into a pointer by its area bits: frame, private module data, or public
 * data through an offset table. vmOperandSpan serves a run and raises an error for a range outside
 * its area, while moduleOperandAddress works from the module alone and gives null.
 */
#include "script/runtime/vm_memory.h"

namespace runtime {

void vmRaiseBadOperand(VmState* st)
{
    vmRaiseError(st, ERR_INTERNAL);
}

unsigned char* vmOperandSpan(VmState* st, std::uint16_t v, std::uint32_t bytes)
{
    switch (v & pcode::AREA_MASK) {
        case pcode::FRAME_AREA:
            if (std::uint32_t{v} + bytes > st->stackSize) vmRaiseBadOperand(st);
            return st->stackBase + v;
        case pcode::PRIVATE_AREA: {
            std::uint32_t off = v & 0x3FFF;
            if (off + bytes > st->moduleDataSize) vmRaiseBadOperand(st);
            return st->moduleData + off;
        }
        default: {
            // Public values lie in the instance's data pool, whose offsets
            // are 16 bits.
            unsigned char* p = sharedAddress(st, v & 0x3FFF);
            // The sum is measured from the pool's base: an entry of 0xFFF0 admits 14 bytes and
            // refuses 15.
            if (static_cast<std::uint32_t>(p - st->sharedDataBase) + bytes > 0xFFFE) vmRaiseBadOperand(st);
            return p;
        }
    }
}

unsigned char* moduleOperandAddress(ScriptModule* module, std::uint16_t v)
{
    switch (v & pcode::AREA_MASK) {
        case pcode::FRAME_AREA:
            return nullptr;
        case pcode::PRIVATE_AREA: {
            std::uint32_t off = v & 0x3FFF;
            return off < module->dataSize ? module->data + off : nullptr;
        }
        default: {
            std::uint32_t index = v & 0x3FFF;
            auto* pool = static_cast<unsigned char*>(module->instance ? module->instance->dataPool : nullptr);
            // An entry is two bytes wide, so a 10-byte table accepts index 8 at most.
            if (!pool || !module->publicOffsets || index + 2 > module->publicOffsetsSize) return nullptr;
            return pool + platform::get16(module->publicOffsets + index);
        }
    }
}

}  // namespace runtime
