/*
 * Keeps an unsorted array of name pairs behind a small header of count and capacity, in one part
 * of a symbol set. Additions go to the compilation's own set and may grow the part; lookups scan
 * the parts of the views in order, so a pair in an earlier view hides one for the same name in a
 * later view.
 */
#include "script/compiler/class_map.h"

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/type_table.h"

namespace compiler {

using platform::get16;
using platform::put16;

namespace {

constexpr std::uint16_t PAIR_GROWTH = 100;

}  // namespace

void addClassMap(CompilerContext& context, std::uint16_t classNameId, std::uint16_t otherNameId)
{
    SymbolSetView& own = context.views.own();
    unsigned char* map = own.part[PART_CLASS_MAP];
    std::uint16_t count = get16(map + CM_COUNT);
    std::uint32_t capacity = get16(map + CM_CAPACITY);
    if (count >= capacity) {
        capacity += PAIR_GROWTH;
        // The 32-bit capacity keeps this size from wrapping before it is checked. With 100 pairs
        // in 100 places, room for 200 is requested.
        if (CM_HEADER + CM_PAIR * capacity > MAX_BLOCK_SIZE ||
            !resizePart(own, PART_CLASS_MAP, CM_HEADER + CM_PAIR * capacity))
            abortOutOfMemory(context);
        // Resizing may move the part, so the old pointer must not be used after it.
        map = own.part[PART_CLASS_MAP];
        put16(map + CM_CAPACITY, static_cast<std::uint16_t>(capacity));
    }
    unsigned char* pair = map + CM_HEADER + CM_PAIR * count;
    put16(pair, classNameId);
    put16(pair + 2, otherNameId);
    put16(map + CM_COUNT, static_cast<std::uint16_t>(count + 1));
}

std::uint16_t findClassMap(CompilerContext& context, std::uint16_t nameId)
{
    for (int v = 0; v < context.views.count(); ++v) {
        const unsigned char* map = context.views[v].part[PART_CLASS_MAP];
        if (map == nullptr) continue;
        std::uint16_t count = get16(map + CM_COUNT);
        for (std::uint16_t i = 0; i < count; ++i) {
            const unsigned char* pair = map + CM_HEADER + CM_PAIR * i;
            // The first match wins: a second pair added for the same name is never reached.
            if (get16(pair) == nameId) return get16(pair + 2);
        }
    }
    return 0;
}

}  // namespace compiler
