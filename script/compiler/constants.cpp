/*
 * Makes and folds compile-time constants on top of the constant table and applies the rules of the
 * `const` statement. Values travel as Operands: a number sits in the operand itself, while a
 * String operand carries only an identifier whose text is fetched from the table. defineConstant
 * checks the name and the value and then goes through copyConstant; releaseProcedureNames later
 * drops the constants declared under a procedure's names.
 */
#include "script/compiler/constants.h"

#include <string>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

// The length is read at byte 2 and the characters begin at byte 4. The view points into the table
// and lasts only as long as the record does.
std::string_view textOf(const unsigned char* value)
{
    return {reinterpret_cast<const char*>(value + 4), platform::get16(value + 2)};
}

// Named and kept constants have a nonzero name word and so survive.
void freeIfUnnamed(CompilerContext& context, std::uint16_t id)
{
    if (constantNameWord(context, id) == CONSTANT_UNNAMED) freeConstantEntry(context, id);
}

}  // namespace

std::uint16_t copyConstant(CompilerContext& context, std::uint16_t nameId, const Operand& constant)
{
    const std::uint16_t type = valueTypeOf(constant.typeWord);
    switch (type) {
        case VT_STRING: {
            const unsigned char* value = constantValue(context, constant.value.constantId);
            // This copy of the text does not depend on the record staying in place while the table
            // is added to.
            std::string text = value != nullptr ? std::string(textOf(value)) : std::string();
            return addStringConstant(context, nameId, text);
        }
        case VT_INTEGER:
            return addConstant(context, nameId, type, 0, &constant.value.integer);
        case VT_LONG:
            return addConstant(context, nameId, type, 0, &constant.value.longValue);
        case VT_SINGLE:
            return addConstant(context, nameId, type, 0, &constant.value.single);
        case VT_DOUBLE:
            return addConstant(context, nameId, type, 0, &constant.value.dbl);
        case VT_OBJECT:
            // Only objects pass a class identifier along with the value.
            return addConstant(context, nameId, type, constant.typeId, &constant.value.longValue);
        default:
            return addConstant(context, nameId, type, 0, nullptr);
    }
}

std::uint16_t concatStringConstants(CompilerContext& context, std::uint16_t a, std::uint16_t b)
{
    const unsigned char* first = constantValue(context, a);
    const unsigned char* second = constantValue(context, b);
    std::string text;
    if (first != nullptr) text.append(textOf(first));
    if (second != nullptr) text.append(textOf(second));
    if (text.size() > MAX_CONSTANT_TEXT) {
        reportError(context, MSG_EXPRESSION_OVERFLOW);
        abortCompile(context, ABORT_REPORTED);
    }
    // Added while a and b still exist, so the new identifier cannot be one of theirs.
    std::uint16_t joined = addStringConstant(context, CONSTANT_UNNAMED, text);
    freeIfUnnamed(context, a);
    if (b != a) freeIfUnnamed(context, b);
    return joined;
}

std::uint16_t makeNameConstant(CompilerContext& context, NameKey name)
{
    char text[MAX_NAME_LENGTH + 2];
    const char* shown = nameText(context, name, text, MAX_NAME_LENGTH + 1);
    return addStringConstant(context, CONSTANT_UNNAMED, shown != nullptr ? shown : "");
}

// All three checks come before copyConstant, so a refused declaration leaves the table unchanged.
int defineConstant(CompilerContext& context, NameKey name, const Operand& value)
{
    const std::uint16_t nameId = nameIdOf(name);
    if (constantOperand(context, nameId, nullptr)) {
        reportError(context, MSG_ALREADY_A_CONSTANT);
        return 1;
    }
    if (findVariable(context, name) != NOT_FOUND) {
        reportError(context, MSG_NAME_IN_USE);
        return 1;
    }
    if (!isConstant(value.typeWord)) {
        reportError(context, MSG_NOT_CONSTANT);
        return 1;
    }
    copyConstant(context, nameId, value);
    return 0;
}

void releaseProcedureNames(CompilerContext& context)
{
    releaseNamesOfProcedure(context, context.currentProcedure, [&](std::uint16_t nameId) {
        if (constantOperand(context, nameId, nullptr)) dropConstantsNamed(context, nameId);
    });
}

}  // namespace compiler
