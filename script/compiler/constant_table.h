// Constants (part 4 of a symbol set): every compile-time value, identified
// by a constant identifier that is unique across the sets of the process.
// An open table keeps its value records in a private heap; a stored set's
// table is compacted into one read-only block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/compiler/operand.h"
#include "script/compiler/symbol_set.h"

namespace compiler {

struct CompilerContext;

// Name word of an unnamed constant, of one marked as kept, of a free entry.
inline constexpr std::uint16_t CONSTANT_UNNAMED = 0;
inline constexpr std::uint16_t CONSTANT_KEPT = 1;
inline constexpr std::uint16_t CONSTANT_FREE = 0xFFFF;
// The highest constant identifier; 0xFFFF means "none".
inline constexpr std::uint16_t MAX_CONSTANT_ID = 0xFFFE;
inline constexpr std::uint16_t NO_CONSTANT = 0xFFFF;

// Set hooks.
bool createConstantTable(SymbolSet& set);
void freeConstantTable(void* table);
// Compacts the table of an open set into one block before the set is
// stored; false when memory is short (the table is then unchanged).
bool compactConstantTable(SymbolSetView& view);
// The first constant identifier of a table.
std::uint16_t firstConstantId(const SymbolSetView& view);

// Adds a constant to the own set: `value` points to the value of the type
// (i16, i32, float, double; for objects an i32), or for a String to its
// text. Message 24 and the compilation abandoned without memory.
std::uint16_t addConstant(CompilerContext& context, std::uint16_t nameId, std::uint16_t type, std::uint16_t classId,
                          const void* value);
std::uint16_t addStringConstant(CompilerContext& context, std::uint16_t nameId, std::string_view text);

// The value record of a constant identifier in any view, or null: u16 type,
// then the value (Strings: u16 length, characters, NUL).
const unsigned char* constantValue(CompilerContext& context, std::uint16_t id);
// The name word of a constant of any view (CONSTANT_FREE when there is none).
std::uint16_t constantNameWord(CompilerContext& context, std::uint16_t id);
// Frees a constant of the own set with its value; others are left alone.
void freeConstantEntry(CompilerContext& context, std::uint16_t id);
// An unnamed constant of the own set is kept when it is stored in the data
// area, instead of being freed.
void markConstantKept(CompilerContext& context, std::uint16_t id);
// Whether the own set has a named constant of this name.
bool ownConstantNamed(CompilerContext& context, std::uint16_t nameId);
// Frees every constant of the own set with this name.
void dropConstantsNamed(CompilerContext& context, std::uint16_t nameId);
// Copies the text of a String constant, cut to the buffer; an empty text for
// other constants. Returns the length copied.
std::size_t constantText(CompilerContext& context, std::uint16_t id, char* buffer, std::size_t size);
// Whether a named constant of the name exists in any view; fills the operand
// when one is given.
bool constantOperand(CompilerContext& context, std::uint16_t nameId, Operand* operand);

}  // namespace compiler
