#include "script/compiler/jump_labels.h"

#include <cassert>

#include "script/compiler/code_emitter.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"

namespace compiler {

namespace {

constexpr std::uint16_t LABEL_NUMBER_MASK = 0x7FFF;

std::uint16_t takeLabel(CompilerContext& context, std::uint16_t label)
{
    return label == NEW_LABEL ? newLabel(context) : label;
}

}  // namespace

void createLabelTable(CompilerContext& context)
{
    LabelTable& table = context.labels;
    table = LabelTable{};
    table.created = true;
    table.entries.reserve(512);
}

void freeLabelTable(CompilerContext& context)
{
    context.labels = LabelTable{};
}

std::uint16_t newLabel(CompilerContext& context)
{
    LabelTable& table = context.labels;
    // A number that reached bit 15 would read as a definition.
    if (table.nextLabel > LABEL_NUMBER_MASK) {
        reportError(context, MSG_SCRIPT_TOO_LARGE);
        abortCompile(context, ABORT_REPORTED);
    }
    return table.nextLabel++;
}

std::uint16_t addLabelRef(CompilerContext& context, std::uint16_t offset, std::uint16_t label)
{
    label = takeLabel(context, label);
    context.labels.entries.push_back({label, offset});
    return label;
}

std::uint16_t defineLabel(CompilerContext& context, std::uint16_t offset, std::uint16_t label)
{
    label = takeLabel(context, label);
    LabelTable& table = context.labels;
    table.entries.push_back({static_cast<std::uint16_t>(label | LABEL_DEFINED), offset});
    if (table.definitions.size() <= label) table.definitions.resize(label + 1u, 0);
    if (table.definitions[label] == 0) table.definitions[label] = offset;
    return label;
}

std::uint16_t labelOffset(const CompilerContext& context, std::uint16_t label)
{
    const std::vector<std::uint16_t>& definitions = context.labels.definitions;
    return label < definitions.size() ? definitions[label] : 0;
}

void resolveLabels(CompilerContext& context, const ExternalLabelNumbering& externalNumber)
{
    LabelTable& table = context.labels;
    // The first definition of a label in table order is its position.
    std::vector<std::uint16_t> position(table.nextLabel, 0);
    std::vector<bool> defined(table.nextLabel, false);
    for (LabelEntry& entry : table.entries) {
        if (!(entry.word & LABEL_DEFINED)) continue;
        std::uint16_t label = entry.word & LABEL_NUMBER_MASK;
        if (label < position.size() && !defined[label]) {
            position[label] = entry.offset;
            defined[label] = true;
        }
        entry.word = 0;
    }
    // Labels without definition are asked for in the order of their first
    // reference, so external procedures are numbered in call order.
    for (LabelEntry& entry : table.entries) {
        if (entry.word == 0) continue;
        std::uint16_t label = entry.word;
        if (label >= position.size()) continue;
        if (!defined[label]) {
            position[label] = externalNumber ? externalNumber(label) : 0;
            // Every label a call or jump refers to is either defined or an
            // external procedure; a target of 0 would run the block header.
            assert(position[label] != 0);
            defined[label] = true;
        }
        patchWord(context, entry.offset, position[label]);
        entry.word = 0;
    }
}

}  // namespace compiler
