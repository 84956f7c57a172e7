/*
 * Connects the labels named in the source with the emitter's jump labels, whichever comes first,
 * the definition or a reference. The first mention of a name creates its entry in
 * context.lineLabels, and later ones find it by name id. createLineLabelTable starts the table,
 * and checkLineLabels ends it once all code is emitted. A result of 1 means an error was reported.
 */
#include "script/compiler/line_labels.h"

#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"

namespace compiler {

namespace {

// The pointer holds until the next push_back, which may move the entries.
LineLabel* findLineLabel(CompilerContext& context, std::uint16_t nameId)
{
    for (LineLabel& label : context.lineLabels.labels)
        if (label.nameId == nameId) return &label;
    return nullptr;
}

// A name written with a type character is no label.
bool refuseTypeCharacter(CompilerContext& context, NameKey name)
{
    if (typeCharOf(name) == 0) return false;
    reportError(context, MSG_TYPE_CHAR_ON_LABEL);
    return true;
}

}  // namespace

int createLineLabelTable(CompilerContext& context)
{
    context.lineLabels.labels.clear();
    // Room to start with, not a limit.
    context.lineLabels.labels.reserve(20);
    context.lineLabels.open = true;
    return 0;
}

int defineLineLabel(CompilerContext& context, NameKey name)
{
    if (refuseTypeCharacter(context, name)) return 1;
    std::uint16_t here = codeOffset(context);
    LineLabel* label = findLineLabel(context, nameIdOf(name));
    if (label != nullptr && label->defined) {
        reportError(context, MSG_DUPLICATE_LABEL);
        return 1;
    }
    // Reached when a reference came first. The flag shares a word with the label number, so it is
    // masked off before the number is passed on.
    if (label != nullptr) {
        defineLabel(context, here, label->jumpLabel & ~LABEL_DEFINED);
        label->jumpLabel |= LABEL_DEFINED;
        label->defined = true;
        return 0;
    }
    std::uint16_t jump = defineLabel(context, here, NEW_LABEL);
    context.lineLabels.labels.push_back({nameIdOf(name), static_cast<std::uint16_t>(jump | LABEL_DEFINED), true});
    return 0;
}

int referenceLineLabel(CompilerContext& context, NameKey name, std::uint16_t slot)
{
    if (refuseTypeCharacter(context, name)) return 1;
    LineLabel* label = findLineLabel(context, nameIdOf(name));
    if (label != nullptr) {
        addLabelRef(context, slot, label->jumpLabel & ~LABEL_DEFINED);
        if (label->jumpLabel & LABEL_DEFINED) label->defined = true;
        return 0;
    }
    // A forward reference: the entry stays undefined until defineLineLabel meets the name.
    std::uint16_t jump = addLabelRef(context, slot, NEW_LABEL);
    context.lineLabels.labels.push_back({nameIdOf(name), jump, false});
    return 0;
}

// Reports just the first undefined label and then leaves the table in place; it is freed here on
// success alone.
int checkLineLabels(CompilerContext& context)
{
    for (const LineLabel& label : context.lineLabels.labels) {
        if (label.defined) continue;
        char text[MAX_NAME_LENGTH + 2];
        const char* name = nameText(context, label.nameId, text, sizeof text);
        reportError(context, MSG_LABEL_NOT_DEFINED, name != nullptr ? name : "");
        return 1;
    }
    freeLineLabels(context);
    return 0;
}

void freeLineLabels(CompilerContext& context)
{
    context.lineLabels = LineLabelTable{};
}

}  // namespace compiler
