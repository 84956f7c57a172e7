// Control statements: the truth-value tests of If, While and Do, the For
// loop, Exit, and the labels, jumps and error traps of a procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiler/operand.h"
#include "script/pcode/operations.h"

namespace compiler {

struct CompilerContext;

// The step of each open For loop, innermost last.
struct LoopState {
    std::vector<Operand> steps;
};

// Jumps to the label when the condition is `when` (true or false); a
// constant condition jumps unconditionally or not at all. Message 58 for a
// value that is no truth value. 0, or 1.
int compileConditionalJump(CompilerContext& context, Operand condition, bool when, std::uint16_t label);

int beginIf(CompilerContext& context, const Operand& condition);
// Before `else` or `elseif`: the end of the true part.
void elseOfIf(CompilerContext& context, bool block);
void endIf(CompilerContext& context);

void beginWhile(CompilerContext& context);
int whileCondition(CompilerContext& context, const Operand& condition);
void endWhile(CompilerContext& context);

void beginDo(CompilerContext& context);
// `do while` (whileKeyword) or `do until`.
int doTopCondition(CompilerContext& context, const Operand& condition, bool whileKeyword);
void endDoTop(CompilerContext& context);
// `loop`, `loop while`, `loop until`; `condition` null for a plain loop.
int endDoBottom(CompilerContext& context, const Operand* condition, bool whileKeyword);

int beginFor(CompilerContext& context, NameKey control, const Operand& start);
// `step` null when the loop has none.
int compileForHeader(CompilerContext& context, Operand limit, const Operand* step);
// `next` with the name written after it (0 when none).
int compileNext(CompilerContext& context, NameKey name);

// Select Case: the selector stays in a register that every item is
// compared with.
int beginSelect(CompilerContext& context, const Operand& selector);
void beginCase(CompilerContext& context);
// One item: `is` with a relation (the selector on its left), a value (=).
int caseTest(CompilerContext& context, std::uint16_t relation, const Operand& item);
int caseRange(CompilerContext& context, const Operand& low, const Operand& high);
void beginCaseBody(CompilerContext& context);
void endCaseBody(CompilerContext& context);
void beginCaseElse(CompilerContext& context);
void endCaseElse(CompilerContext& context);
void endSelect(CompilerContext& context);

// `exit do`, `exit for`, `exit sub`, `exit function`.
int compileExit(CompilerContext& context, std::uint16_t keywordToken);

int compileGoto(CompilerContext& context, pcode::Operation op, NameKey label);
int compileLabel(CompilerContext& context, NameKey label);
int compileOnError(CompilerContext& context, const Operand* label, const Operand* number);
int compileResume(CompilerContext& context, const Operand* label, const Operand* number, bool next);

}  // namespace compiler
