// Rule actions of the grammar that are more than a call: each returns 0, or
// 1 after it reported its message.
#pragma once

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// `option base` takes the Integer literal 0 or 1 (message 57).
int optionBase(CompilerContext& context, const Operand& number);
// A `declare` with a `lib` clause is refused as a syntax error at `lib`:
// scripts do not call into shared libraries.
void rejectLibraryClause(CompilerContext& context);

}  // namespace compiler

namespace compiler {

// `as` with a name: a user or dialog type (type 7 with its name id) or an
// object class (type 8); anything else, or a name with a type character,
// gives `message`.
int namedType(CompilerContext& context, NameKey name, std::uint16_t message, Operand& out);
// `as` with a name where only a class will do (message 76).
int classType(CompilerContext& context, NameKey name, Operand& out);
// One parameter of a procedure header (messages 38 and 77 for by-value
// arrays and user types).
int parameter(CompilerContext& context, bool byValue, NameKey name, bool array, const Operand& as);

}  // namespace compiler

namespace compiler {

// The built-in routine of `print` without a file number.
inline constexpr std::uint16_t PRINT_ROUTINE = 164;

// The name key of a keyword that names a built-in: its token and type
// character.
NameKey keywordKey(const Operand& keyword);

int declareLocal(CompilerContext& context, NameKey name, std::uint16_t type);
// Pushes one bound of an array made at run time: the lower bound, or with
// `lower` null an upper bound, preceded by the Option Base unless
// `withBase` is false.
int pushArrayBound(CompilerContext& context, const Operand* lower, Operand upper, bool withBase = true);
// `dim name(bounds)`: a new array of the pushed bounds in the local.
int declareLocalArray(CompilerContext& context, NameKey name, std::uint16_t dimensions, const Operand& as);
// Bounds that must be Integer constants (message 13), collected for a
// module array.
void beginFixedBounds(CompilerContext& context);
int fixedBound(CompilerContext& context, const Operand* lower, const Operand& upper);
int declareModuleArray(CompilerContext& context, NameKey name, const Operand& as);
// DefType statements: the letters are registered in a scope of their own.
void beginDefType(CompilerContext& context, std::uint16_t type);
int letterRange(CompilerContext& context, NameKey first, NameKey last);
void endDefType(CompilerContext& context);
// `redim [preserve] name(bounds) [as type]` for one array (messages 48, 49,
// 107).
int compileRedim(CompilerContext& context, NameKey name, std::uint16_t dimensions, const Operand& as);
// User types: the definition, its members, variables of the type and the
// access to members of a value in memory (messages 81, 97).
int beginTypeDefinition(CompilerContext& context, NameKey name);
int typeMember(CompilerContext& context, const Operand& word, const Operand& type, bool array);
int declareLocalOfType(CompilerContext& context, NameKey name, NameKey typeName);
int declareModuleOfType(CompilerContext& context, NameKey name, NameKey typeName);
int memberAccess(CompilerContext& context, const Operand& base, const Operand& word, Operand& out);
// `target.member...`: the left side stays in an operand construct.
int beginMemberChain(CompilerContext& context, const Operand& target);
int stepMemberChain(CompilerContext& context, const Operand& word);
void endMemberChain(CompilerContext& context);
// `.member =`: the member as the destination of an assignment.
int memberTarget(CompilerContext& context, const Operand& word, Operand& destination);
int declareModuleVariable(CompilerContext& context, NameKey name, std::uint16_t type);

// A name in an expression: its variable, or a call without arguments of a
// function not yet known.
int nameOperand(CompilerContext& context, NameKey name, Operand& out);
int namedConstant(CompilerContext& context, const Operand& token, Operand& out);
// `(` expression `)`: a value in memory is copied into a register.
int parenthesised(CompilerContext& context, const Operand& inner, Operand& out);
int compileLen(CompilerContext& context, const Operand& value, Operand& out);
// chr$ of a constant from 0 to 255 is a String constant (message 68 out of
// that range); of anything else a call.
int compileChr(CompilerContext& context, const Operand& keyword, const Operand& value, Operand& out);

// Assignments: `target =` resolves the destination and makes its type the
// expected one; the end stores the value.
int beginAssignment(CompilerContext& context, const Operand& target, Operand& destination);
int endAssignment(CompilerContext& context, const Operand& destination, const Operand& value);
int functionResultTarget(CompilerContext& context, const Operand& name, Operand& out);
// A name at the start of a statement followed by `(`: an array's element.
int beginStatementSubscripts(CompilerContext& context, NameKey name);
// A name used as a statement: a call of a Sub not yet defined.
int beginSubCallByName(CompilerContext& context, const Operand& target);

// Print items: each value is passed when compiled; its address and tag are
// pushed as the items reduce, the last first. The result counts the items
// (in typeId) on top of `rest`.
int printValue(CompilerContext& context, const Operand& value, Operand& out);
int printPosition(CompilerContext& context, const Operand& value, std::uint16_t tag, Operand& out);
Operand printItem(CompilerContext& context, const Operand* value, std::uint16_t separator, const Operand* rest);

}  // namespace compiler
