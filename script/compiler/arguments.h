// Argument passing: one argument of a call being compiled is matched
// against the callee's next parameter (another overload may be chosen),
// converted, stored into the call's argument area, and its address pushed
// afterwards. The call node keeps what must be undone after the call.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;
struct CallNode;

// 0, or 1 after a message. A variable passed by reference is left as it is
// (its own address is pushed); any other argument becomes the slot of the
// argument area that holds its value.
int passArgument(CompilerContext& context, Operand& argument);
// Pushes the argument's address and, for late-bound calls and `any`
// parameters, its type: the number of words pushed (1 to 3).
int pushArgumentAddress(CompilerContext& context, const Operand& argument);

enum MissingArgument : int { MISSING_PASSED = 0, MISSING_FAILED = 1, MISSING_NOT_OPTIONAL = 2 };
// A skipped optional argument: a zero of the parameter's type.
int passMissingArgument(CompilerContext& context, Operand& argument);

// The innermost call node, or null.
CallNode* currentCallNode(CompilerContext& context);
// The current call is an object member call past its object.
bool callIsMemberCall(CompilerContext& context);

void recordStringArgument(CompilerContext& context, std::int16_t slot);
void recordDescriptorArgument(CompilerContext& context, std::int16_t slot);
// Records an object reference to release after the call; with `addReference`
// the register's object gets the reference first.
void recordObjectArgument(CompilerContext& context, std::int16_t slot, std::uint16_t classId, std::uint16_t reg,
                          bool addReference);
// Reserves the handle and offset words of an array element passed by
// reference and records its copy back: the slot of the value.
std::int16_t copyElementToTemporary(CompilerContext& context, std::uint16_t arrayRegister, std::uint16_t offsetRegister,
                                    std::uint16_t size, std::uint16_t type, std::uint16_t typeId);

// The odd immediate that describes an argument's type on the stack.
constexpr std::uint16_t typeDescriptor(std::uint16_t typeWord)
{
    return static_cast<std::uint16_t>((typeWord & 0x410F) * 2 + 1);
}

}  // namespace compiler
