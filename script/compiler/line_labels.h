// Line labels: the names written before a colon and used by GoTo, GoSub,
// On Error GoTo and Resume. Each maps onto a jump label; the table lives for
// one procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

struct LineLabel {
    std::uint16_t nameId;
    std::uint16_t jumpLabel;  // with LABEL_DEFINED once the line label is defined
    bool defined;
};

struct LineLabelTable {
    bool open = false;
    std::vector<LineLabel> labels;
};

// After a procedure's header; 0 (the table cannot fail to exist).
int createLineLabelTable(CompilerContext& context);
// The label stands at the current code offset: 0, or 1 after message 85 or 41.
int defineLineLabel(CompilerContext& context, NameKey name);
// The jump slot at `slot` refers to the label: 0, or 1 after message 85.
int referenceLineLabel(CompilerContext& context, NameKey name, std::uint16_t slot);
// At the end of a procedure: 0 and the table freed, or 1 after message 28
// with the first label that was referenced but never defined.
int checkLineLabels(CompilerContext& context);
void freeLineLabels(CompilerContext& context);

}  // namespace compiler
