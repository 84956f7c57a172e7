// The module writer: the table block of the compiled module. While the
// script compiles it notes the code offset of every source line and keeps a
// record per finished procedure and the procedures called but not defined;
// at the end it lays out the line table, the variable sections, the external
// procedures and the type, class and name tables through the module format's
// writers. No section is ever cut short: one that does not fit ends the
// compilation with message 24.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiler/operand.h"
#include "script/compiler/prototype_table.h"
#include "script/pcode/module_format.h"

namespace compiler {

struct CompilerContext;

// A procedure called before (or without) its definition.
struct ExternalProc {
    PrototypeRef prototype;
    std::uint16_t label = 0;
    std::uint16_t number = 0;  // 2n + 1 once numbered
};

struct ModuleWriter {
    std::vector<pcode::ProcedureRecord> procedures;
    // Code offset of each source line from line 1; 0 where no statement
    // begins.
    std::vector<std::uint16_t> lines;
    std::vector<ExternalProc> externals;
    std::uint16_t numberedExternals = 0;
};

// Records the current line's code offset; the first statement of a line
// gives its entry. A line table that would not fit its section is message
// 24 and ends the compilation.
void buildLineTable(CompilerContext& context);

// The descriptors of the current procedure's variables (filter 0), of the
// private (TW_PRIVATE) or of the public (TW_PUBLIC) module variables, with
// the bytes their values take.
pcode::VarSection serializeVariables(CompilerContext& context, std::uint16_t filter);

// The record of the procedure that ends here: 0, or 1 after message 24.
int appendProcedureRecord(CompilerContext& context, NameKey name, std::uint16_t entryLabel, std::uint16_t returnType,
                          std::uint16_t returnId);

void addExternalProc(CompilerContext& context, PrototypeRef prototype, std::uint16_t label);
// 2n + 1 for the external procedure with the label (numbered on first
// request), 0 when no external procedure has it.
std::uint16_t numberExternalProcs(CompilerContext& context, std::uint16_t label);

// The image index of a type word's user type or class; 0 for other types.
std::uint16_t externalIndex(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier);

// The end of the compilation: the whole table block into the module's
// blocks. Message 24 ends the compilation when it would not fit.
void writeImageTables(CompilerContext& context);

}  // namespace compiler
