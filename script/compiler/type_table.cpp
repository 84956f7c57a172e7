/*
 * Allocates the type definition table and the class map of a symbol set at a fixed starting size
 * and later cuts them down to the bytes in use.
 */
#include "script/compiler/type_table.h"

#include "platform/byte_codec.h"
#include "script/compiler/compiler_memory.h"

namespace compiler {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

namespace {

constexpr std::uint16_t TYPE_TABLE_SIZE = 1039;
constexpr std::uint16_t CLASS_PAIRS = 100;

}  // namespace

bool createTypeDefTable(SymbolSet& set)
{
    QlGlobalHandle block = newRawBlock(TYPE_TABLE_SIZE);
    if (block == nullptr) return false;
    unsigned char* table = static_cast<unsigned char*>(block);
    put16(table + TD_CAPACITY, TYPE_TABLE_SIZE);
    // The first record goes right behind the header, so an empty table has next free offset 12.
    put32(table + TD_NEXT_FREE, TD_HEADER);
    set.parts[PART_TYPE_DEFS] = block;
    return true;
}

void shrinkTypeDefTable(SymbolSetView& view)
{
    std::uint32_t used = get32(view.part[PART_TYPE_DEFS] + TD_NEXT_FREE);
    // The capacity changes only if the resize worked, and the block is reached through the view
    // again since it can have moved. With no slack left, storeTypeDef must grow the table to add a
    // record.
    if (resizePart(view, PART_TYPE_DEFS, used))
        put16(view.part[PART_TYPE_DEFS] + TD_CAPACITY, static_cast<std::uint16_t>(used));
}

bool createClassMap(SymbolSet& set)
{
    QlGlobalHandle block = newRawBlock(CM_HEADER + CM_PAIR * CLASS_PAIRS);
    if (block == nullptr) return false;
    put16(static_cast<unsigned char*>(block) + CM_CAPACITY, CLASS_PAIRS);
    set.parts[PART_CLASS_MAP] = block;
    return true;
}

void shrinkClassMap(SymbolSetView& view)
{
    std::uint16_t count = get16(view.part[PART_CLASS_MAP] + CM_COUNT);
    if (resizePart(view, PART_CLASS_MAP, CM_HEADER + CM_PAIR * count))
        put16(view.part[PART_CLASS_MAP] + CM_CAPACITY, count);
}

}  // namespace compiler
