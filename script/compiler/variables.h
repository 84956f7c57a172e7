// Variables: the procedure table (parameters, the function result, locals
// and hidden temporaries of the procedure being compiled) and the module
// table (variables declared at module level), the layout of a procedure's
// frame and of the module's private and public data, lookup by name and the
// release of a procedure's rows at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;
struct BoundsList;

struct VariableEntry {
    std::uint16_t nameId = 0;    // 0 for a hidden temporary
    std::uint16_t scope = 0;     // 0 module level, 1 in a procedure; a released row: the next free row
    std::uint16_t address = 0;   // frame offset, or a module variable's operand address
    std::uint16_t typeWord = 0;  // 0 marks a released row
    std::uint16_t typeId = 0;    // name id of the user type, dialog type or class, or of a parameter's type
    std::uint16_t boundsId = 0;  // module arrays: the bounds identifier, BOUNDS_DYNAMIC without bounds
};

inline constexpr std::uint16_t NO_ROW = 0xFFFF;
inline constexpr std::uint16_t BOUNDS_DYNAMIC = 0xFFFF;
inline constexpr std::uint16_t NO_OFFSET = 0xFFFF;  // a declaration that failed

// Tables grow by this many rows.
inline constexpr std::size_t VARIABLE_ROWS_STEP = 1024;

// The frame: call linkage at 0 to 9 above the locals base, a function's
// result reference at 10, parameters from 10 (sub) or 12 (function); locals
// below the base, the first ending at -2.
inline constexpr std::int16_t RESULT_OFFSET = 10;
inline constexpr std::int16_t SUB_PARAMETER_BASE = 10;
inline constexpr std::int16_t FUNCTION_PARAMETER_BASE = 12;
inline constexpr std::int16_t LOCAL_CURSOR_START = -2;
// A frame is addressed by stack operands, which reach this far.
inline constexpr std::int32_t MAX_FRAME_SIZE = 0x3FFF;
// Private and public module data each stay below this many bytes.
inline constexpr std::uint32_t MODULE_DATA_LIMIT = 0x4000;

inline constexpr std::uint16_t PRIVATE_ADDRESS = 0x8000;
inline constexpr std::uint16_t PUBLIC_ADDRESS = 0x4000;

enum DeclarationArea : std::uint8_t { AREA_NONE = 0, AREA_PRIVATE = 1, AREA_PUBLIC = 2 };

struct VariableTables {
    bool created = false;
    std::vector<VariableEntry> procedure;
    std::vector<VariableEntry> module;
    std::size_t procedureCapacity = 0;  // rows, grown in steps
    std::size_t moduleCapacity = 0;
    // Released procedure rows, lowest first.
    std::uint16_t freeHead = NO_ROW;
    std::uint16_t freeTail = NO_ROW;

    std::uint16_t scopeLevel = 0;
    std::int32_t localCursor = LOCAL_CURSOR_START;
    std::int16_t parameterCursor = SUB_PARAMETER_BASE;
    std::uint32_t privateDataSize = 0;
    std::uint32_t publicDataSize = 0;
    DeclarationArea area = AREA_NONE;
};

// Table set-up and release; false when the tables cannot be made.
bool createVariableTables(CompilerContext& context);
void freeVariableTables(CompilerContext& context);

void resetScope(CompilerContext& context);
// Kind 2 (a function) puts the parameters after the result reference.
void setParameterBase(CompilerContext& context, int kind);
// The value type of the key's type character: Integer without one, 0 for a
// character that names no type.
std::uint16_t typeOfNameChar(NameKey key);

// Declarations. A failed one has reported its message.
std::uint16_t addResultVariable(CompilerContext& context, NameKey name, std::uint16_t typeWord,
                                std::uint16_t identifier);
int addParameter(CompilerContext& context, NameKey name, std::uint16_t typeWord, std::uint16_t identifier);
std::uint16_t addLocal(CompilerContext& context, NameKey name, std::uint16_t declaredType);
std::uint16_t addTempLocal(CompilerContext& context, std::uint16_t typeWord);
// Gives the parameter whose reference lies in the frame slot a local of its
// own: its row then names the local, which the procedure's end cleans up.
// `passed` is the value as the caller passed it, `local` the new local;
// false when no parameter has the slot.
bool moveParameterToLocal(CompilerContext& context, std::int16_t slot, Operand& passed, Operand& local);
std::uint16_t addLocalArray(CompilerContext& context, NameKey name, std::uint16_t declaredType,
                            std::uint16_t identifier);
std::uint16_t addLocalOfType(CompilerContext& context, NameKey name, NameKey typeName);
int addModuleVariable(CompilerContext& context, NameKey name, std::uint16_t declaredType);
int addModuleVariableOfType(CompilerContext& context, NameKey name, NameKey typeName);
int addModuleArray(CompilerContext& context, NameKey name, std::uint16_t declaredType, std::uint16_t identifier,
                   const BoundsList& bounds);

// The bounds identifier of a module array's bounds list; BOUNDS_DYNAMIC for
// an empty list.
std::uint16_t makeModuleBounds(CompilerContext& context, std::uint16_t type, std::uint16_t identifier,
                               const BoundsList& bounds);

enum FindResult : int { NOT_FOUND = 0, FOUND = 1, FOUND_OTHER_TYPE_CHAR = 2 };

// What findVariable tells about the row it found.
struct VariableRef {
    bool inProcedure = false;
    std::uint16_t row = NO_ROW;
    std::uint16_t address = 0;
    std::uint16_t typeWord = 0;
    std::uint16_t typeId = 0;
    std::uint16_t boundsId = 0;
};

// The procedure table first, then the module table.
int findVariable(CompilerContext& context, NameKey name, VariableRef* out = nullptr);
int findLocal(CompilerContext& context, NameKey name, VariableRef* out = nullptr);

void releaseLocals(CompilerContext& context);
void releaseLocalAt(CompilerContext& context, std::uint16_t address);
// -(local cursor): the frame's local size.
std::uint16_t frameSize(const CompilerContext& context);

// The clean-up of one value a procedure holds, called at its end.
using LocalCleanup =
    std::function<void(CompilerContext&, std::uint16_t typeWord, std::uint16_t identifier, std::int16_t offset)>;
// Calls the routine for every plain local of the current scope, walking
// user types member by member; dialogs get their clearing instruction.
void forEachLocal(CompilerContext& context, const LocalCleanup& routine);

}  // namespace compiler
