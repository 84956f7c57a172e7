// Type definitions (part 5 of a symbol set) and the class map (part 7):
// their life with the set.
#pragma once

#include <cstddef>

#include "script/compiler/symbol_set.h"

namespace compiler {

// Type definition table: header, then records from TD_HEADER.
inline constexpr std::size_t TD_CAPACITY = 0;
inline constexpr std::size_t TD_RECORD_COUNT = 6;
inline constexpr std::size_t TD_NEXT_FREE = 8;  // u32 offset of the next free byte
inline constexpr std::size_t TD_HEADER = 12;

// Class map: count, capacity, then pairs of name ids.
inline constexpr std::size_t CM_COUNT = 0;
inline constexpr std::size_t CM_CAPACITY = 2;
inline constexpr std::size_t CM_HEADER = 4;
inline constexpr std::size_t CM_PAIR = 4;

bool createTypeDefTable(SymbolSet& set);
void shrinkTypeDefTable(SymbolSetView& view);
bool createClassMap(SymbolSet& set);
void shrinkClassMap(SymbolSetView& view);

}  // namespace compiler
