// Calls of statements, built-in and extension routines and script
// procedures (also before their definition), the access to variables and
// array elements by name, and the end of every call: the argument area, the
// clean-up of what the arguments made, and the result.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// Prototype kinds of calls.
enum CallKind : std::uint16_t {
    CALL_SCRIPT_SUB = 1,
    CALL_SCRIPT_FUNCTION = 2,
    CALL_STATEMENT = 5,
    CALL_FUNCTION = 6,
    CALL_FORWARD_SUB = 13,
    CALL_FORWARD_FUNCTION = 14,
};

// The arguments of the calls being compiled, innermost last: each argument
// is passed when it is compiled and its address pushed when the list ends.
struct ArgumentFrame {
    std::vector<Operand> arguments;
    bool subscripts = false;  // the list is an array's subscripts
    Operand array;            // the array, for subscripts
    std::uint16_t count = 0;  // written and missing arguments
    // Member calls: the object, passed first and pushed last.
    bool member = false;
    Operand object;
    NameKey memberName = 0;
    // A member the object's class does not have, reported when the call
    // ends, so that a syntax error before the end takes precedence.
    std::uint16_t missingMember = 0;
};

struct CallState {
    std::vector<ArgumentFrame> frames;
};

// 0, or 1 after a message.
int beginSubCall(CompilerContext& context, std::uint16_t kind, NameKey name);
int beginFunctionCall(CompilerContext& context, std::uint16_t kind, NameKey name);
// A call without prototype (print): every argument is taken with its type.
void beginUncheckedCall(CompilerContext& context);

// One argument of the innermost list: 0, or 1.
int compileArgument(CompilerContext& context, Operand& argument);
// A missing argument (nothing before a comma): 0, or 1.
int compileMissingArgument(CompilerContext& context);
// Pushes the addresses of the innermost list, last first: the argument-list
// word (count in the low byte, words pushed in the high byte).
std::uint16_t pushArguments(CompilerContext& context);

int endSubCall(CompilerContext& context, std::uint16_t argumentWord, std::uint16_t kind);
int endFunctionCall(CompilerContext& context, Operand& result, std::uint16_t argumentWord, std::uint16_t kind);
// The end of an unchecked call: the built-in routine with the count.
void endUncheckedCall(CompilerContext& context, std::uint16_t routine, std::uint16_t count);

// The parts of a call that member calls share: the call node with its
// argument frame, the clean-up after the call, its end and the result read
// from the slot into a new register (which also ends the argument area).
struct CallNode;
CallNode& openCallNode(CompilerContext& context, std::uint16_t kind);
void releaseCallTemps(CompilerContext& context, const CallNode& node);
void finishCall(CompilerContext& context, const CallNode& node);
void closeCallNode(CompilerContext& context);
Operand callResult(CompilerContext& context, std::uint16_t resultType, std::uint16_t resultId, std::int16_t slot);

// The variable named by the key (message 21, or 107 for another type
// character): 0, or 1.
int variableOperand(CompilerContext& context, NameKey name, Operand& out);
// The variable, declared as a local of its default type when it is not
// found inside a procedure.
int variableOrNewLocal(CompilerContext& context, NameKey name, Operand& out);

// A name followed by `(`: array subscripts, or a call of a function not yet
// known. 0, or 1.
int beginIndexedOrCall(CompilerContext& context, NameKey name);
int endIndexedOrCall(CompilerContext& context, Operand& result);

}  // namespace compiler
