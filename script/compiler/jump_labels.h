// Jump labels: numbered places in the code that jumps and calls refer to
// before the place is known. References and definitions are collected while
// the script compiles and resolved when it has compiled without error.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace compiler {

struct CompilerContext;

// Label numbers are 15 bits; bit 15 of a label word marks a definition.
inline constexpr std::uint16_t LABEL_DEFINED = 0x8000;
inline constexpr std::uint16_t FIRST_LABEL = 1;
inline constexpr std::uint16_t NEW_LABEL = 0xFFFF;  // "take a new number" for addLabelRef and defineLabel

struct LabelEntry {
    std::uint16_t word;    // label number, with LABEL_DEFINED for a definition; 0 once resolved
    std::uint16_t offset;  // code offset of the definition, or of the word to patch
};

struct LabelTable {
    bool created = false;
    std::vector<LabelEntry> entries;
    std::uint16_t nextLabel = FIRST_LABEL;
    // Code offset of each label's first definition (0: none), kept after
    // the entries are resolved.
    std::vector<std::uint16_t> definitions;
};

void createLabelTable(CompilerContext& context);
void freeLabelTable(CompilerContext& context);

// The next label number; message 75 and abandon when the numbers run out.
std::uint16_t newLabel(CompilerContext& context);
// The word at `offset` must receive the label's position.
std::uint16_t addLabelRef(CompilerContext& context, std::uint16_t offset, std::uint16_t label);
// The label lies at `offset`.
std::uint16_t defineLabel(CompilerContext& context, std::uint16_t offset, std::uint16_t label);
// The code offset of the label's definition, 0 when it has none.
std::uint16_t labelOffset(const CompilerContext& context, std::uint16_t label);

// Answers, for a label that is referenced but never defined, the odd call
// target 2n+1 of the external procedure it belongs to, or 0.
using ExternalLabelNumbering = std::function<std::uint16_t(std::uint16_t label)>;

// Patches every reference with its label's position. References of labels
// without definition get the external procedure's call target; a label
// that is neither defined nor external gets 0, which no valid script
// produces.
void resolveLabels(CompilerContext& context, const ExternalLabelNumbering& externalNumber);

}  // namespace compiler
