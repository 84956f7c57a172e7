// The keyword statements that compile into calls of built-in statements:
// `name`, the `mid$` statement, `rset`, `lset`, the file statements, `print`
// to a file and the `input$` function. The call is begun at the keyword, the
// arguments are passed in the order of the routine's parameters, and the
// pushes lay them out on the stack as each routine reads them; the extra
// immediate words describe types, modes and ranges.
#pragma once

#include <cstdint>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// The built-in statement registered under the keyword's token: 0, or 1.
int beginKeywordStatement(CompilerContext& context, const Operand& keyword);
// The usual end: the addresses pushed from the last argument back to the
// first, the call with their count.
int endKeywordStatement(CompilerContext& context);

// References: the targets of `mid$`, `rset`, `lset`, `get` and `put`, whose
// base name must be a variable (message 21, from variableOperand). With
// subscripts it must be an array (message 22); a member must lie in memory
// (message 92). The variables of `input #` and `line input #` are the same,
// except that a name not declared yet becomes a local first.
int beginReferenceSubscripts(CompilerContext& context, NameKey name);
int beginInputSubscripts(CompilerContext& context, NameKey name);
int referenceMember(CompilerContext& context, const Operand& base, const Operand& word, Operand& out);
// The element of a member array ending a reference; its subscripts were
// compiled after `beginMemberParentheses`.
int endReferenceMemberElement(CompilerContext& context, Operand& out);

// `mid$(target, start[, length]) = text`: the target and the start are
// passed as they are read; the text and then the length at the end.
int endMidStatement(CompilerContext& context, Operand& text, Operand* length);
// `rset target = value`: the value ends on top.
int endRSetStatement(CompilerContext& context, Operand& value);
// `lset target = value`: strings or user types (messages 91, 7, 101).
int lsetTarget(CompilerContext& context, Operand& target);
int endLSetStatement(CompilerContext& context, Operand& value);

// A file number: an Integer (message 54), passed as the next argument.
int fileNumberArgument(CompilerContext& context, Operand& number);

// The clauses of `open`, as the immediate word combines them.
enum OpenMode : std::uint16_t {
    OPEN_INPUT = 1,
    OPEN_OUTPUT = 2,
    OPEN_RANDOM = 4,
    OPEN_APPEND = 8,
    OPEN_BINARY = 0x20,
};
enum OpenAccess : std::uint16_t { ACCESS_NONE = 0, ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_READ_WRITE = 3 };
enum OpenLock : std::uint16_t { LOCK_NONE = 0, LOCK_SHARED = 1, LOCK_READ = 2, LOCK_WRITE = 3, LOCK_READ_WRITE = 4 };
// The access clause must suit the mode (message 98).
int checkOpenAccess(CompilerContext& context, std::uint16_t mode, std::uint16_t access);
int endOpenStatement(CompilerContext& context, std::uint16_t mode, std::uint16_t access, std::uint16_t lock);

// `write #n, items`: each item a scalar of a plain type (messages 94, 95).
int writeItem(CompilerContext& context, Operand& item);
int endWriteStatement(CompilerContext& context);
// `input #n, variables`: each variable is pushed with its type as soon as it
// is passed; the file number comes last.
int inputItem(CompilerContext& context, Operand& variable);
int endInputStatement(CompilerContext& context);
int endLineInputStatement(CompilerContext& context, Operand& variable);

// `get` / `put` #n, [record], variable (messages 93, 94).
int endGetPutStatement(CompilerContext& context, Operand* record, Operand& variable);

// `lock` / `unlock` #n [, range]: the form of the range travels in the
// argument count.
enum LockRange : std::uint16_t { RANGE_NONE = 1, RANGE_RECORD = 2, RANGE_UP_TO = 3, RANGE_FROM_TO = 4 };
int endLockStatement(CompilerContext& context, LockRange form, Operand* first, Operand* last);

// `print #n, items`: the call is unchecked like `print`; the file number is
// passed first (message 54) and pushed last.
int printFileNumber(CompilerContext& context, const Operand& number, Operand& out);
void endPrintToFile(CompilerContext& context, const Operand& number, std::uint16_t items);

}  // namespace compiler
