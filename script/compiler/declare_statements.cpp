#include "script/compiler/declare_statements.h"

#include "script/compiler/call_check.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constants.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/procedures.h"
#include "script/compiler/tokens.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/variables.h"

namespace compiler {

namespace {

bool isFunctionKind(std::uint16_t kind)
{
    return kind == PROTO_SCRIPT_FUNCTION || kind == PROTO_FORWARD_FUNCTION;
}

// The parameter list's names, rows and types go; so does its scope.
void endParameterScope(CompilerContext& context)
{
    releaseProcedureNames(context);
    releaseLocals(context);
    releaseTypeDefs(context);
    resetScope(context);
    --context.currentProcedure;
}

}  // namespace

int beginDeclare(CompilerContext& context, std::uint16_t kindToken, NameKey name)
{
    buildLineTable(context);
    const std::uint16_t kind = kindToken == TOK_FUNCTION ? PROTO_SCRIPT_FUNCTION : PROTO_SCRIPT_SUB;
    setParameterBase(context, kind);
    context.variables.scopeLevel = 1;
    // Without a defined procedure of the name the check becomes a forward
    // one, which finds the prototype of earlier calls, if any.
    if (beginCallCheck(context, kind, name, 0, false) == nullptr) return 1;
    ++context.currentProcedure;
    return 0;
}

int endDeclare(CompilerContext& context, const Operand& as)
{
    CallCheck* current = currentCallCheck(context);
    std::uint16_t returnType = 0, returnId = 0;
    if (isFunctionKind(current->record.kind())) {
        returnType = as.typeWord;
        returnId = as.typeId;
        const char typeChar = static_cast<char>(current->record.bytes[PR_TYPE_CHAR]);
        if (returnType == 0 && typeChar != 0) returnType = typeOfCharacter(typeChar);
        if (returnType == 0) {
            reportError(context, MSG_FUNCTION_NOT_TYPED);
            return 1;
        }
    }
    std::unique_ptr<CallCheck> check = endCallCheck(context, returnType, returnId);
    if (!check) return 1;
    if (check->prototype) {
        // The procedure is defined or was called already: its prototype
        // stays, and the declaration must agree with it; after calls, its
        // parameters take what they passed.
        const std::uint16_t earlier = prototypeKindOf(prototypeAt(context, check->prototype));
        const bool called = earlier == PROTO_FORWARD_SUB || earlier == PROTO_FORWARD_FUNCTION;
        if ((called ? checkEarlierCalls(context, *check) : checkArguments(context, *check)) != 0) return 1;
        if (!forwardResultFits(context, *check, returnType, returnId)) {
            reportError(context, MSG_DEFINED_AS_OTHER_TYPE);
            return 1;
        }
    } else {
        // Calls refer to a label: a later definition places it at its
        // entry; without one the procedure is external.
        const std::uint16_t label = newLabel(context);
        check->record.set(PR_ROUTINE, label);
        addExternalProc(context, keepCallPrototype(context, *check), label);
    }
    endParameterScope(context);
    return 0;
}

}  // namespace compiler
