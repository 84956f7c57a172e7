// Assignment: checks that a value can be assigned to a destination,
// converts it, and emits the store that fits the destination's storage
// class and type, with the ownership of strings and object references.
#pragma once

#include <cstdint>
#include <functional>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// The method calls through which a value is assigned to the default member
// of an object without class; the code of procedure and member calls
// provides them.
struct MemberCallHooks {
    // Begins a call of the member (name key 0 is the default member) on the
    // object held in the innermost operand construct: 0, or 1.
    std::function<int(CompilerContext&, NameKey member, bool withResult)> beginMethodCall;
    std::function<int(CompilerContext&, std::uint16_t argumentCount)> endMethodCall;
};

// 0, or 1 after a message.
int compileAssignment(CompilerContext& context, Operand destination, Operand value);
// Emits the store of a value of the destination's type.
void storeValue(CompilerContext& context, const Operand& destination, const Operand& value);
// Copies a value of a user type into a destination of the same type.
int copyUserTypeValue(CompilerContext& context, const Operand& destination, const Operand& value);

}  // namespace compiler
