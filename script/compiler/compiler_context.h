// The state of one compilation or of one open symbol-set handle. A context is
// never shared; everything it holds is owned, so freeing it (also on an
// abort) frees every partial block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/global_block.h"
#include "script/compiler/call_check.h"
#include "script/compiler/calls.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/control_statements.h"
#include "script/compiler/data_area.h"
#include "script/compiler/default_types.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/lexer.h"
#include "script/compiler/line_labels.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/operand.h"
#include "script/compiler/procedures.h"
#include "script/compiler/stores.h"
#include "script/compiler/symbol_set.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"

namespace compiler {

// The three blocks of the compiled module while they are built; they pass
// to the host only when the compilation succeeds.
struct ModuleBlocks {
    platform::GlobalBlock code;
    platform::GlobalBlock data;
    platform::GlobalBlock table;
};

struct CompilerContext {
    MessageState messages;
    SetViews views;
    LexerState lexer;
    // The semantic value of the token the lexer returned last.
    Operand value;
    ModuleBlocks module;
    ModuleWriter writer;
    ProcedureState procedure;
    CallState calls;
    LoopState loops;

    // Procedure whose names are being registered; 0 at module level.
    std::uint16_t currentProcedure = 0;

    // Code generation.
    CodeState code;
    LabelTable labels;
    LineLabelTable lineLabels;
    DefaultTypes defaultTypes;
    VariableTables variables;
    TempRegisters temps;
    ConstructStack constructs;
    CallCheckList callChecks;
    ExpectedTypes expectedTypes;
    TypeDefWork typeDefWork;
    std::vector<DialogCode> dialogCode;
    DataAreaState dataArea;
    UsedLists usedLists;
    // Option Compare Text: string comparisons and the string routines that
    // exist in two variants ignore case.
    bool optionCompareText = false;
    // Option Base: the lower bound of arrays declared with upper bounds only.
    std::int16_t optionBase = 0;
    // A `set` statement is being compiled: assignments are of objects.
    bool setStatement = false;
    // `redim preserve` keeps the elements of the arrays it resizes.
    bool redimPreserve = false;
    MemberCallHooks memberCalls;

    bool cancelPolling = false;
    bool parserNotStarted = true;
    // The parser's stack ran out: message 29 has been reported.
    bool parserStackOverflow = false;
    // The token the lexer delivered to the parser last.
    std::uint16_t lastParserToken = 0;
    // A script may call its procedures before their definition; extension
    // tables may not.
    bool forwardReferencesAllowed = false;
};

// A new, empty context; null when memory is short.
std::unique_ptr<CompilerContext> newContext();

}  // namespace compiler
