#include "script/runtime/string_space.h"

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/public_data.h"
#include "script/runtime/structured_values.h"

namespace runtime {

namespace {

constexpr std::uint64_t SEGMENT_BYTES = 65535;
constexpr std::uint64_t MAX_SEGMENTS = 0xFFFF;

// A value stored inline (a variable that is no module array, a member, an
// element of an inline member array) that refers to the old heap.
void dropInlineValue(ScriptModule* module, std::uint16_t code, std::uint16_t typeIndex, unsigned char* at)
{
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    const auto* constants = static_cast<const unsigned char*>(module->compiled.dataArea);
    if (code == pcode::TYPE_STRING) {
        platform::put16(at, 0);
        return;
    }
    if (code != pcode::TYPE_USER) return;
    MemberCursor m;
    for (bool more = memberCursorFirst(image, typeIndex, m); more; more = memberCursorNext(m)) {
        unsigned char* member = at + m.offset;
        if (!pcode::isArrayType(m.typeWord)) {
            dropInlineValue(module, pcode::typeCode(m.typeWord), m.typeIndex, member);
            continue;
        }
        // A member array keeps its elements inside the value; its template
        // in the constant pool gives their shape.
        const unsigned char* shape = constants + m.bounds;
        const std::uint32_t count = arrayElementCount(shape);
        const std::uint16_t size = arrayElementSize(shape);
        for (std::uint32_t i = 0; i < count; ++i)
            dropInlineValue(module, arrayElementType(shape), arrayElementIndex(shape), member + i * size);
    }
}

// Runs while the old heap is still the instance's: module arrays are
// released through it (their strings freed, their objects released).
void dropModuleHeapValues(ScriptModule* module)
{
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    VarCursor v;
    for (bool more = localCursorFirst(image, v); more; more = localCursorNext(v)) {
        unsigned char* at = module->data + static_cast<std::uint16_t>(v.offset);
        if (pcode::isArrayType(v.typeWord)) {
            clearArrayItem(module, 0, at, false);
            platform::put16(at, 0);
        } else {
            dropInlineValue(module, pcode::typeCode(v.typeWord), v.typeIndex, at);
        }
    }
}

}  // namespace

intptr_t setStringSpace(ScriptInstance* instance, intptr_t bytes)
{
    if (bytes <= 0) return 0;
    const std::uint64_t segments = (static_cast<std::uint64_t>(bytes) + SEGMENT_BYTES - 1) / SEGMENT_BYTES;
    if (segments > MAX_SEGMENTS) return 0;
    QlBlockHeap* heap = blockHeapCreate(static_cast<unsigned>(segments));
    if (!heap) return 0;

    freeLinkerPools(instance);
    for (ScriptModule* m = instance->firstModule; m; m = m->next)
        if (m->data) dropModuleHeapValues(m);
    blockHeapDestroy(instance->heap);
    instance->heap = heap;

    // Link results are not reported here; a module that failed is refused
    // when a context is made for it.
    for (ScriptModule* m = instance->firstModule; m; m = m->next) {
        m->relinkResult = 0;
        if (m->data && createModuleArrays(m, m->data) != 0) m->relinkResult = 1;
        if (int r = linkModuleData(m); r != 0 && m->relinkResult == 0) m->relinkResult = r;
    }
    return 1;
}

}  // namespace runtime
