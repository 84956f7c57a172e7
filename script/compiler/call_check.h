// The call check: the record that accompanies every call while its
// arguments are compiled, from the lookup of the callee's prototype to the
// final check of the argument list, with the choice among overloads.
#pragma once

#include <cstdint>
#include <memory>

#include "script/compiler/operand.h"
#include "script/compiler/prototype_table.h"

namespace compiler {

struct CompilerContext;

struct CallCheck {
    std::unique_ptr<CallCheck> next;  // the enclosing call (calls nest inside arguments)
    PrototypeRef prototype;           // none: a procedure not yet defined
    // The call's own record: kind and name, the argument type words one by
    // one. While the call is open its minimum count field counts the
    // arguments and its maximum is 30.
    PrototypeRecord record;

    std::uint16_t arguments() const { return record.get(PR_MIN_ARGS); }
};

// The calls being compiled, innermost first.
struct CallCheckList {
    std::unique_ptr<CallCheck> head;
};

enum FindPrototypeResult : int { PROTOTYPE_FOUND = 0, PROTOTYPE_MISSING = 1, PROTOTYPE_OTHER_TYPE_CHAR = 2 };

// Searches the views, each table newest first, for the call's kind and name.
int findPrototype(CompilerContext& context, CallCheck& check);

// Begins a call of `kind` to `name`. `entry` goes into the record's routine
// field: the label of a call to a procedure not yet defined, or, when a
// procedure is being defined (`defining`), the code offset of its entry.
// Null after a message (unknown callee, type character mismatch).
CallCheck* beginCallCheck(CompilerContext& context, std::uint16_t kind, NameKey name, std::uint16_t entry,
                          bool defining);
CallCheck* currentCallCheck(CompilerContext& context);
// Records the next argument's type word and identifier; the 31st argument
// is refused with message 25 and the compilation abandoned.
void addArgumentType(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier);
// The parameter at the next argument's position: type word in the low half,
// identifier in the high half; 0 when there is none, or when skipping
// overloads and the prototype has some.
std::uint32_t expectedParamType(CompilerContext& context, bool skipOverloads);
bool nextArgumentOptional(CompilerContext& context);
std::uint16_t calleeKind(CompilerContext& context);
// Unlinks the current call check and completes its record.
std::unique_ptr<CallCheck> endCallCheck(CompilerContext& context, std::uint16_t returnType, std::uint16_t returnId);

void setDeclareNames(CompilerContext& context, std::uint16_t libraryConstant, std::uint16_t entryConstant);
void declareConstants(CompilerContext& context, const CallCheck& check, std::uint16_t& library, std::uint16_t& entry);

// Another prototype of the callee that fits the arguments so far and the
// new one: true when it was made the call's prototype.
bool selectOverload(CompilerContext& context, std::uint16_t argumentType, std::uint16_t argumentId);
// 0 when the arguments fit the prototype; else the message is reported.
int checkArguments(CompilerContext& context, const CallCheck& check);
// The same for a definition whose prototype was made by calls compiled
// before it: there the definition's parameters take the calls' arguments.
int checkEarlierCalls(CompilerContext& context, const CallCheck& definition);
// Stores the call's record as a prototype when the call has none, or one
// without routine number; the stored record of a call to a procedure not
// yet defined carries flag 1, so the lexer keeps the name an identifier.
// A call that found the forward prototype of its procedure gets that one
// back instead of a second record.
PrototypeRef keepCallPrototype(CompilerContext& context, const CallCheck& check);

// The current call's prototype; 0 when it has none.
std::uint16_t currentReturnType(CompilerContext& context);
std::uint16_t currentReturnId(CompilerContext& context);
std::uint16_t currentRoutineNumber(CompilerContext& context);
std::uint16_t currentExtensionModule(CompilerContext& context);

void clearCallChecks(CompilerContext& context);
void freeCallChecks(CompilerContext& context);

}  // namespace compiler
