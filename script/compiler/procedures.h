// Sub and Function definitions: the entry with its frame, the declaration of
// parameters and result, and the end of a procedure with its exit code and
// its record in the module.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;
struct CallCheck;

// The procedure being compiled.
struct ProcedureState {
    std::uint16_t kindToken = 0;  // TOK_SUB or TOK_FUNCTION; 0 at module level
    NameKey name = 0;
    std::uint16_t entryLabel = 0;
    std::uint16_t exitLabel = 0;
    std::uint16_t frameOperand = 0;  // code offset of the frame-size operand of OP_ENTER
    std::uint16_t returnType = 0;
    std::uint16_t returnId = 0;
};

// After `sub` or `function` and the name: 0, or 1 after a message.
int beginProcedure(CompilerContext& context, std::uint16_t kindToken, NameKey name);
// One parameter of the header, with its type word (TW_ARRAY, TW_BYVAL or
// TW_BYREF included) and the name id of its type: 0, or 1.
int declareParameter(CompilerContext& context, NameKey name, std::uint16_t typeWord, std::uint16_t typeId);
// After the header: the result variable of a Function (an `as` type, else
// the name's type character; message 35 without either), the prototype, and
// the entry instruction. 0, or 1.
int beginProcedureBody(CompilerContext& context, std::uint16_t asType, std::uint16_t asTypeId);
// At `end sub` / `end function`: 0, or 1 after a message.
int endProcedure(CompilerContext& context);

// Whether a Function's result type agrees with the type that the calls
// compiled before its definition or declaration read from their result
// slots (a result of another size would overrun them).
bool forwardResultFits(CompilerContext& context, const CallCheck& check, std::uint16_t type, std::uint16_t id);

// What the procedure's exit code releases for one local.
void cleanupLocal(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier, std::int16_t offset);

}  // namespace compiler
