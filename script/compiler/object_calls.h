// Members of objects and structures: method calls, property reads and
// writes, member arrays of user types, `set` values (Nothing, New) and the
// tests against Nothing. The object or structure on the left of the '.' is
// held in the innermost operand construct while its member is compiled.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// The name key a member word stands for (a reserved word's key is its
// token).
NameKey memberKey(const Operand& word);

// A method call without result (`method`) or a property write on the object
// of the innermost operand construct; the object is passed at once as the
// first argument. 0, or 1 after a message (103 for an unknown method, 84
// for an unknown property).
int beginMethodCall(CompilerContext& context, NameKey member, bool method);
// Ends it: `argumentWord` as pushArguments gives it, the object not counted.
int endMethodCall(CompilerContext& context, std::uint16_t argumentWord);
// A method call with result (`method`) or a property read on the object of
// the innermost operand construct; for a user type it begins the subscripts
// of a member array instead.
int beginPropertyCall(CompilerContext& context, NameKey member, bool method);
// Ends what beginPropertyCall began; for a property call `argumentWord` is
// pushArguments' word (subscripts are pushed as they are compiled).
int endPropertyCall(CompilerContext& context, Operand& out, std::uint16_t argumentWord);

// `base.member` without parentheses for an object or a Variant (a property
// read); `base` has already been checked as an object.
int readProperty(CompilerContext& context, const Operand& base, NameKey member, Operand& out);
// The left side of a '.': an object, or a user type in memory, as it is;
// a Variant in a register becomes an object of no class; anything else
// gives message 81.
int memberBase(CompilerContext& context, const Operand& base, Operand& out);
// An element of an array member of the user-type value `base` (messages 97
// and 10); the subscripts have been pushed.
int compileMemberArrayElement(CompilerContext& context, const Operand& base, NameKey member, std::uint16_t count,
                              Operand& out);

// Grammar actions of a member followed by parentheses. With `base` the left
// side is an expression, held in a construct of its own until the end;
// without it the member continues the member chain of the innermost
// operand construct.
int beginMemberParentheses(CompilerContext& context, const Operand* base, const Operand& word);
int endMemberParentheses(CompilerContext& context, bool ownBase, Operand& out);
// `.member(...).`: the member in parentheses is ended and the member chain
// continues on its result.
int continueAfterParentheses(CompilerContext& context);
// `.member(...) =`: the member in parentheses is ended; only the element of
// a member array is a place to store into, the result of a property or
// method gives message 92.
int memberElementTarget(CompilerContext& context, Operand& destination);

// `member` followed by an argument list or nothing as a statement: a method
// call; `member =`: a field assignment for a structure, a property write
// for an object (the value is passed as its argument at the end).
int beginMemberStatement(CompilerContext& context, const Operand& word);
int endMemberStatement(CompilerContext& context);
int beginMemberAssignment(CompilerContext& context, const Operand& word, Operand& destination);
int endMemberAssignment(CompilerContext& context, const Operand& destination, const Operand& value);

// `set` values: Nothing is an object constant 0 that takes the class of
// the destination it is assigned to; `new class` makes the object in a new
// register (message 47 for a name that is no class with a class id).
Operand nothingValue();
int newObjectValue(CompilerContext& context, NameKey className, Operand& out);
// `set` destination = value.
int beginSetStatement(CompilerContext& context);
int endSetAssignment(CompilerContext& context, const Operand& destination, Operand value);
void endSetStatement(CompilerContext& context);
// `dim name as new class`: the local is declared and the object made in it.
int declareLocalNew(CompilerContext& context, NameKey name, NameKey className);
// `expression is [not] nothing`.
int compareWithNothing(CompilerContext& context, std::uint16_t op, const Operand& left, Operand& out);

// A constant followed by parentheses: an object constant calls its default
// member; any other constant has no parentheses (message 22 with its name).
int beginConstantParentheses(CompilerContext& context, const Operand& constant);
int endConstantParentheses(CompilerContext& context, Operand& out);

// Gives the assignments to the default member of an object without class
// the member calls of this file.
void installMemberCallHooks(CompilerContext& context);

}  // namespace compiler
