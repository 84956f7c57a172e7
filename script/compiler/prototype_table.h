// Procedure prototypes (part 3 of a symbol set): the table's life with its
// set, and the lexer's question whether a name is a command, a function or
// neither.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"
#include "script/compiler/symbol_set.h"

namespace compiler {

struct CompilerContext;

// Prototype kinds, and the answers of prototypeKind.
enum PrototypeKind : std::uint16_t {
    PROTO_NONE = 0,
    PROTO_SCRIPT_SUB = 1,  // also an extension routine without a number
    PROTO_SCRIPT_FUNCTION = 2,
    PROTO_DECLARED_SUB = 3,
    PROTO_DECLARED_FUNCTION = 4,
    PROTO_STATEMENT = 5,  // built-in or extension statement
    PROTO_FUNCTION = 6,   // built-in or extension function
    PROTO_STATEMENT_AND_FUNCTION = 7,
    PROTO_METHOD = 8,
    PROTO_METHOD_WITH_RESULT = 9,
    PROTO_PROPERTY_WRITE = 10,
    PROTO_PROPERTY_READ = 11,
    PROTO_OTHER_TYPE_CHARACTER = 12,  // a statement or function spelt with another type character
    PROTO_FORWARD_SUB = 13,
    PROTO_FORWARD_FUNCTION = 14,
};

// Record flags.
enum PrototypeFlag : std::uint16_t {
    PF_NO_ROUTINE_NUMBER = 1,
    PF_OVERLOADED = 2,
    PF_COMPARE_MODE = 4,
    PF_COMPARE_TEXT = 8,
};

// Table header and record layout.
inline constexpr std::size_t PT_CAPACITY = 0;
inline constexpr std::size_t PT_LAST_RECORD = 2;  // offset of the newest record; 0 when empty
inline constexpr std::size_t PT_USED = 4;
inline constexpr std::size_t PT_HEADER = 8;
inline constexpr std::size_t PR_BACK = 0;  // distance back to the previous record
inline constexpr std::size_t PR_FLAGS = 2;
inline constexpr std::size_t PR_NAME = 4;
inline constexpr std::size_t PR_TYPE_CHAR = 6;
inline constexpr std::size_t PR_KIND = 8;
inline constexpr std::size_t PROTOTYPE_SIZE = 28;  // without parameters

bool createPrototypeTable(SymbolSet& set);
void shrinkPrototypeTable(SymbolSetView& view);

// What a name key names among the prototypes of every view: 0 (nothing or an
// ordinary identifier), a kind that answers at once (script and declared
// procedures, object members), or the statement/function classification 5,
// 6, 7 or 12.
std::uint16_t prototypeKind(CompilerContext& context, NameKey key);

}  // namespace compiler
