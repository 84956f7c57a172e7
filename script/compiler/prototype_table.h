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
inline constexpr std::size_t PR_KIND = 8;  // u32
inline constexpr std::size_t PR_MODULE = 12;   // name id of the extension module
inline constexpr std::size_t PR_ROUTINE = 14;  // routine or member number; entry offset; forward label
inline constexpr std::size_t PR_DECLARE_LIBRARY = 16;
inline constexpr std::size_t PR_DECLARE_ENTRY = 18;
inline constexpr std::size_t PR_RETURN_TYPE = 20;
inline constexpr std::size_t PR_RETURN_ID = 22;
inline constexpr std::size_t PR_MIN_ARGS = 24;
inline constexpr std::size_t PR_MAX_ARGS = 26;
inline constexpr std::size_t PR_PARAMETERS = 28;  // u16 type word and u16 identifier each
inline constexpr std::size_t PROTOTYPE_SIZE = 28;  // without parameters
inline constexpr std::size_t PARAMETER_SIZE = 4;
inline constexpr std::uint16_t MAX_PARAMETERS = 30;
inline constexpr std::size_t MAX_PROTOTYPE_SIZE = PROTOTYPE_SIZE + PARAMETER_SIZE * MAX_PARAMETERS;

// A record being built, in the stored layout; its first word holds its
// length until it is appended.
struct PrototypeRecord {
    unsigned char bytes[MAX_PROTOTYPE_SIZE] = {};

    std::uint16_t flags() const { return get(PR_FLAGS); }
    std::uint16_t kind() const { return get(PR_KIND); }
    std::uint16_t count() const { return get(PR_MAX_ARGS); }
    void set(std::size_t at, std::uint16_t v);
    std::uint16_t get(std::size_t at) const;
    // Sets the parameter count and the length word that goes with it.
    void setParameterCount(std::uint16_t count);
    std::size_t length() const { return PROTOTYPE_SIZE + PARAMETER_SIZE * count(); }
};

// Reading a stored record.
std::uint16_t prototypeWord(const unsigned char* record, std::size_t at);
std::uint16_t prototypeKindOf(const unsigned char* record);
std::uint16_t parameterType(const unsigned char* record, std::uint16_t index);
std::uint16_t parameterId(const unsigned char* record, std::uint16_t index);

// Where a prototype lies: its view and its offset in that view's table.
// Records are found again through it, since the own table moves as it grows.
struct PrototypeRef {
    int view = -1;
    std::uint16_t offset = 0;
    explicit operator bool() const { return view >= 0; }
};

const unsigned char* prototypeAt(CompilerContext& context, PrototypeRef ref);
// The record before `ref` in the search order (older in its table, then the
// newest of the following views); an empty ref after the last.
PrototypeRef olderPrototype(CompilerContext& context, PrototypeRef ref);
PrototypeRef newestPrototype(CompilerContext& context, int view);

// Appends a record to the own table on a 4-byte boundary; the table grows
// by 4096 bytes as needed, message 24 and abandon when it cannot (it stays
// within its 16-bit size).
PrototypeRef appendPrototype(CompilerContext& context, const PrototypeRecord& record);

bool createPrototypeTable(SymbolSet& set);
void shrinkPrototypeTable(SymbolSetView& view);

// What a name key names among the prototypes of every view: 0 (nothing or an
// ordinary identifier), a kind that answers at once (script and declared
// procedures, object members), or the statement/function classification 5,
// 6, 7 or 12.
std::uint16_t prototypeKind(CompilerContext& context, NameKey key);

}  // namespace compiler
