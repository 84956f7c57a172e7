#include "script/compiler/constant_heap.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/compiler_memory.h"

namespace compiler {

using platform::get32;
using platform::put32;

namespace {

// Block layout: u32 end of the used area, then records, each a u32 prefix
// (the size, with FREE_BIT while free) and its data padded to 4 bytes.
constexpr std::uint32_t HP_TOP = 0;
constexpr std::uint32_t HP_FIRST = 4;
constexpr std::uint32_t PREFIX = 4;
constexpr std::uint32_t FREE_BIT = 0x80000000u;
constexpr std::uint32_t INITIAL_SIZE = 1024;

std::uint32_t footprint(std::uint32_t size)
{
    return PREFIX + ((size + 3) & ~3u);
}

unsigned char* bytes(QlGlobalHandle heap)
{
    return static_cast<unsigned char*>(heap);
}

}  // namespace

QlGlobalHandle heapCreate()
{
    QlGlobalHandle heap = newRawBlock(INITIAL_SIZE);
    if (heap != nullptr) put32(bytes(heap) + HP_TOP, HP_FIRST);
    return heap;
}

void heapDestroy(QlGlobalHandle heap)
{
    qlGlobalFree(heap);
}

std::uint32_t heapAlloc(QlGlobalHandle& heap, std::uint32_t size)
{
    const std::uint32_t need = footprint(size);
    unsigned char* base = bytes(heap);
    std::uint32_t top = get32(base + HP_TOP);
    // First fit among the free records, joining free neighbours on the way.
    for (std::uint32_t at = HP_FIRST, span = 0; at < top; at += span) {
        std::uint32_t word = get32(base + at);
        span = footprint(word & ~FREE_BIT);
        if (!(word & FREE_BIT)) continue;
        while (at + span < top && (get32(base + at + span) & FREE_BIT))
            span += footprint(get32(base + at + span) & ~FREE_BIT);
        if (at + span == top) {  // a free tail gives its room back
            top = at;
            put32(base + HP_TOP, top);
            break;
        }
        put32(base + at, FREE_BIT | (span - PREFIX));
        if (span < need) continue;
        if (span - need >= PREFIX + 4) {
            put32(base + at + need, FREE_BIT | (span - need - PREFIX));
            span = need;
        }
        // A record that keeps a few spare bytes records them, so the walk
        // still steps over it exactly.
        put32(base + at, span == need ? size : span - PREFIX);
        std::memset(base + at + PREFIX, 0, span - PREFIX);
        return at + PREFIX;
    }
    if (top + need > CONSTANT_HEAP_LIMIT) return 0;
    if (top + need > qlGlobalSize(heap)) {
        std::size_t grown =
            std::min<std::size_t>(std::max<std::size_t>(2 * qlGlobalSize(heap), top + need), CONSTANT_HEAP_LIMIT);
        QlGlobalHandle moved = resizeRawBlock(heap, grown);
        if (moved == nullptr) return 0;
        heap = moved;
        base = bytes(heap);
    }
    put32(base + top, size);
    std::memset(base + top + PREFIX, 0, need - PREFIX);
    put32(base + HP_TOP, top + need);
    return top + PREFIX;
}

void heapFree(QlGlobalHandle heap, std::uint32_t offset)
{
    unsigned char* base = bytes(heap);
    std::uint32_t at = offset - PREFIX;
    std::uint32_t size = get32(base + at) & ~FREE_BIT;
    if (at + footprint(size) == get32(base + HP_TOP))
        put32(base + HP_TOP, at);
    else
        put32(base + at, FREE_BIT | size);
}

std::uint32_t heapSize(QlGlobalHandle heap, std::uint32_t offset)
{
    return get32(bytes(heap) + offset - PREFIX) & ~FREE_BIT;
}

}  // namespace compiler
