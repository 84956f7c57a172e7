#include "script/compiler/call_check.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"

namespace compiler {

namespace {

constexpr std::uint16_t ARGUMENT_BITS = TYPE_MASK | TW_ARRAY | TW_PASSING;
constexpr std::uint16_t MATCH_BITS = TYPE_MASK | TW_ARRAY;

std::uint16_t recordNameId(const PrototypeRecord& r)
{
    return r.get(PR_NAME);
}
char recordTypeChar(const PrototypeRecord& r)
{
    return static_cast<char>(r.bytes[PR_TYPE_CHAR]);
}

NameKey calleeName(const PrototypeRecord& r)
{
    return makeNameKey(recordNameId(r), recordTypeChar(r));
}

// The callee's name for a message.
struct ShownName {
    char text[MAX_NAME_LENGTH + 2] = {};
};
ShownName shownName(CompilerContext& context, const PrototypeRecord& r)
{
    ShownName shown;
    if (nameText(context, calleeName(r), shown.text, sizeof shown.text) == nullptr) shown.text[0] = '\0';
    return shown;
}

bool compareModeFits(CompilerContext& context, std::uint16_t flags)
{
    if (!(flags & PF_COMPARE_MODE)) return true;
    return ((flags & PF_COMPARE_TEXT) != 0) == context.optionCompareText;
}

bool isProcedureKind(std::uint16_t kind)
{
    return (kind >= PROTO_SCRIPT_SUB && kind <= PROTO_DECLARED_FUNCTION) || kind == PROTO_FORWARD_SUB ||
           kind == PROTO_FORWARD_FUNCTION;
}

bool isForwardKind(std::uint16_t kind)
{
    return kind == PROTO_FORWARD_SUB || kind == PROTO_FORWARD_FUNCTION;
}

bool isMemberKind(std::uint16_t kind)
{
    return kind >= PROTO_METHOD && kind <= PROTO_PROPERTY_READ;
}

// An argument fits a parameter exactly: the same type and array bit (the
// passing marks aside), the same type or class for 7 and 8; a parameter of
// type 0 asks only that both are arrays or both are not.
bool exactFit(std::uint16_t argType, std::uint16_t argId, std::uint16_t paramType, std::uint16_t paramId)
{
    std::uint16_t a = argType & MATCH_BITS;
    std::uint16_t p = paramType & MATCH_BITS;
    if (valueTypeOf(p) == VT_NONE) return (a & TW_ARRAY) == (p & TW_ARRAY);
    if (a != p) return false;
    std::uint16_t code = valueTypeOf(p);
    return (code != VT_USER_TYPE && code != VT_OBJECT) || argId == paramId;
}

// Which argument types a parameter's type accepts by conversion: the
// numeric types among themselves, every other type only itself.
bool convertible(std::uint16_t from, std::uint16_t to)
{
    auto numeric = [](std::uint16_t t) { return t == VT_INTEGER || t == VT_LONG || t == VT_SINGLE || t == VT_DOUBLE; };
    if (from == VT_NONE || to == VT_NONE) return false;
    if (numeric(from) && numeric(to)) return true;
    return from == to && from <= VT_OBJECT;
}

PrototypeRef searchPrototypes(CompilerContext& context, std::uint16_t kind, std::uint16_t nameId, char typeChar,
                              bool& otherTypeChar)
{
    otherTypeChar = false;
    for (PrototypeRef ref = newestPrototype(context, 0); ref; ref = olderPrototype(context, ref)) {
        const unsigned char* r = prototypeAt(context, ref);
        if (prototypeKindOf(r) != kind || prototypeWord(r, PR_NAME) != nameId) continue;
        if (!compareModeFits(context, prototypeWord(r, PR_FLAGS))) continue;
        char recordChar = static_cast<char>(r[PR_TYPE_CHAR]);
        if (isProcedureKind(kind)) {
            if (typeChar == 0 || typeChar == recordChar) return ref;
            otherTypeChar = true;
            return {};
        }
        if (typeChar == recordChar) return ref;
    }
    return {};
}

std::unique_ptr<CallCheck> unlinkCurrent(CompilerContext& context)
{
    std::unique_ptr<CallCheck> check = std::move(context.callChecks.head);
    if (check) context.callChecks.head = std::move(check->next);
    return check;
}

const unsigned char* currentPrototype(CompilerContext& context)
{
    CallCheck* check = currentCallCheck(context);
    return check != nullptr ? prototypeAt(context, check->prototype) : nullptr;
}

std::uint16_t kindWordFragment(std::uint16_t kind)
{
    switch (kind) {
        case PROTO_DECLARED_SUB:
        case PROTO_DECLARED_FUNCTION:
            return FRAG_KIND_EXTERNAL;
        case PROTO_SCRIPT_FUNCTION:
        case PROTO_FUNCTION:
        case PROTO_FORWARD_FUNCTION:
            return FRAG_KIND_FUNCTION;
        default:
            return FRAG_KIND_COMMAND;
    }
}

}  // namespace

int findPrototype(CompilerContext& context, CallCheck& check)
{
    bool otherTypeChar = false;
    check.prototype = searchPrototypes(context, check.record.kind(), recordNameId(check.record),
                                       recordTypeChar(check.record), otherTypeChar);
    if (check.prototype) return PROTOTYPE_FOUND;
    return otherTypeChar ? PROTOTYPE_OTHER_TYPE_CHAR : PROTOTYPE_MISSING;
}

CallCheck* beginCallCheck(CompilerContext& context, std::uint16_t kind, NameKey name, std::uint16_t entry,
                          bool defining)
{
    auto check = std::make_unique<CallCheck>();
    PrototypeRecord& r = check->record;
    platform::put32(r.bytes + PR_KIND, kind);
    r.set(PR_NAME, nameIdOf(name));
    r.bytes[PR_TYPE_CHAR] = static_cast<unsigned char>(typeCharOf(name));
    r.set(PR_ROUTINE, entry);
    r.set(PR_MIN_ARGS, 0);
    r.set(PR_MAX_ARGS, MAX_PARAMETERS);
    check->next = std::move(context.callChecks.head);
    context.callChecks.head = std::move(check);
    CallCheck& current = *context.callChecks.head;

    int found = findPrototype(context, current);
    if (found == PROTOTYPE_FOUND) return &current;
    if (found == PROTOTYPE_OTHER_TYPE_CHAR) {
        ShownName shown = shownName(context, current.record);
        reportError(context, MSG_TYPE_CHAR_MISMATCH_CALL, shown.text);
        unlinkCurrent(context);
        return nullptr;
    }

    if (defining && (kind == PROTO_SCRIPT_SUB || kind == PROTO_SCRIPT_FUNCTION)) {
        // A procedure called before its definition takes over the forward
        // call's prototype: its label now stands at the entry, so every
        // earlier call reaches the procedure.
        std::uint16_t forward = kind == PROTO_SCRIPT_SUB ? PROTO_FORWARD_SUB : PROTO_FORWARD_FUNCTION;
        bool otherTypeChar = false;
        PrototypeRef ref = searchPrototypes(context, forward, nameIdOf(name), typeCharOf(name), otherTypeChar);
        if (ref && ref.view == 0) {
            unsigned char* p = context.views.own().part[PART_PROTOTYPES] + ref.offset;
            defineLabel(context, entry, platform::get16(p + PR_ROUTINE));
            platform::put32(p + PR_KIND, kind);
            platform::put16(p + PR_ROUTINE, entry);
            platform::put16(p + PR_FLAGS,
                            static_cast<std::uint16_t>(platform::get16(p + PR_FLAGS) & ~PF_NO_ROUTINE_NUMBER));
            current.prototype = ref;
        }
        return &current;
    }

    if (context.forwardReferencesAllowed) {
        std::uint16_t searchKind = kind;
        if (kind == PROTO_SCRIPT_SUB || kind == PROTO_FORWARD_SUB)
            searchKind = PROTO_FORWARD_SUB;
        else if (kind == PROTO_SCRIPT_FUNCTION || kind == PROTO_FORWARD_FUNCTION)
            searchKind = PROTO_FORWARD_FUNCTION;
        platform::put32(r.bytes + PR_KIND, searchKind);
        int forward = findPrototype(context, current);
        if (forward == PROTOTYPE_OTHER_TYPE_CHAR) {
            ShownName shown = shownName(context, current.record);
            reportError(context, MSG_TYPE_CHAR_MISMATCH_CALL, shown.text);
            unlinkCurrent(context);
            return nullptr;
        }
        if (forward != PROTOTYPE_FOUND) {
            current.prototype = {};
            // The name stays known after the procedure it was met in.
            moveNameToModule(context, name);
        }
        return &current;
    }

    ShownName shown = shownName(context, current.record);
    if (isMemberKind(kind))
        reportError(context, MSG_MEMBER_NOT_FOUND, shown.text);
    else
        reportError(context, MSG_PROCEDURE_NOT_DEFINED, compilerString(kindWordFragment(kind)), shown.text);
    unlinkCurrent(context);
    return nullptr;
}

CallCheck* currentCallCheck(CompilerContext& context)
{
    return context.callChecks.head.get();
}

void addArgumentType(CompilerContext& context, std::uint16_t typeWord, std::uint16_t identifier)
{
    CallCheck* check = currentCallCheck(context);
    if (check == nullptr) return;
    PrototypeRecord& r = check->record;
    std::uint16_t count = check->arguments();
    if (count >= MAX_PARAMETERS) {
        ShownName shown = shownName(context, r);
        reportError(context, MSG_TOO_MANY_ARGUMENTS, shown.text);
        abortCompile(context, ABORT_REPORTED);
    }
    typeWord &= ARGUMENT_BITS;
    // A procedure not yet defined receives every argument by reference
    // unless it is marked as passed by value.
    if (isForwardKind(r.kind()) && !(typeWord & TW_BYVAL)) typeWord |= TW_BYREF;
    r.set(PR_PARAMETERS + PARAMETER_SIZE * count, typeWord);
    r.set(PR_PARAMETERS + PARAMETER_SIZE * count + 2, identifier);
    r.set(PR_MIN_ARGS, static_cast<std::uint16_t>(count + 1));
}

std::uint32_t expectedParamType(CompilerContext& context, bool skipOverloads)
{
    CallCheck* check = currentCallCheck(context);
    const unsigned char* p = currentPrototype(context);
    if (p == nullptr) return 0;
    if (skipOverloads && (prototypeWord(p, PR_FLAGS) & PF_OVERLOADED)) return 0;
    std::uint16_t position = check->arguments();
    if (position >= prototypeWord(p, PR_MAX_ARGS)) return 0;
    return parameterType(p, position) | (std::uint32_t{parameterId(p, position)} << 16);
}

bool nextArgumentOptional(CompilerContext& context)
{
    CallCheck* check = currentCallCheck(context);
    const unsigned char* p = currentPrototype(context);
    if (p == nullptr || (prototypeWord(p, PR_FLAGS) & PF_OVERLOADED)) return false;
    // Positions count from 1: at least the minimum, below the maximum.
    std::uint32_t position = check->arguments() + 1u;
    return position >= prototypeWord(p, PR_MIN_ARGS) && position < prototypeWord(p, PR_MAX_ARGS);
}

std::uint16_t calleeKind(CompilerContext& context)
{
    const unsigned char* p = currentPrototype(context);
    return p != nullptr ? prototypeKindOf(p) : std::uint16_t{0};
}

std::unique_ptr<CallCheck> endCallCheck(CompilerContext& context, std::uint16_t returnType, std::uint16_t returnId)
{
    std::unique_ptr<CallCheck> check = unlinkCurrent(context);
    if (!check) return check;
    PrototypeRecord& r = check->record;
    r.setParameterCount(check->arguments());
    r.set(PR_RETURN_TYPE, returnType);
    r.set(PR_RETURN_ID, returnId);
    return check;
}

void setDeclareNames(CompilerContext& context, std::uint16_t libraryConstant, std::uint16_t entryConstant)
{
    CallCheck* check = currentCallCheck(context);
    if (check == nullptr) return;
    if (entryConstant == 0) {
        ShownName shown = shownName(context, check->record);
        std::string_view name = shown.text;
        splitTypeCharacter(name);
        entryConstant = addStringConstant(context, CONSTANT_UNNAMED, name);
    }
    // Every call of the procedure stores the names again.
    markConstantKept(context, libraryConstant);
    markConstantKept(context, entryConstant);
    check->record.set(PR_DECLARE_LIBRARY, libraryConstant);
    check->record.set(PR_DECLARE_ENTRY, entryConstant);
}

void declareConstants(CompilerContext& context, const CallCheck& check, std::uint16_t& library, std::uint16_t& entry)
{
    library = entry = 0;
    const unsigned char* p = prototypeAt(context, check.prototype);
    if (p == nullptr) return;
    library = storeConstantInData(context, prototypeWord(p, PR_DECLARE_LIBRARY));
    entry = storeConstantInData(context, prototypeWord(p, PR_DECLARE_ENTRY));
}

bool selectOverload(CompilerContext& context, std::uint16_t argumentType, std::uint16_t argumentId)
{
    CallCheck* check = currentCallCheck(context);
    if (check == nullptr || !check->prototype) return false;
    const std::uint16_t kind = check->record.kind();
    const std::uint16_t nameId = recordNameId(check->record);
    const std::uint16_t count = check->arguments();
    PrototypeRef fallback;
    for (PrototypeRef ref = check->prototype; ref; ref = olderPrototype(context, ref)) {
        const unsigned char* p = prototypeAt(context, ref);
        if (prototypeKindOf(p) != kind || prototypeWord(p, PR_NAME) != nameId) continue;
        if (!compareModeFits(context, prototypeWord(p, PR_FLAGS))) continue;
        if (prototypeWord(p, PR_MAX_ARGS) <= count) continue;
        bool earlierFit = true;
        for (std::uint16_t i = 0; i < count && earlierFit; ++i) {
            std::uint16_t at = static_cast<std::uint16_t>(PR_PARAMETERS + PARAMETER_SIZE * i);
            earlierFit =
                exactFit(check->record.get(at), check->record.get(at + 2), parameterType(p, i), parameterId(p, i));
        }
        if (!earlierFit) continue;
        std::uint16_t paramType = parameterType(p, count);
        if (exactFit(argumentType, argumentId, paramType, parameterId(p, count))) {
            check->prototype = ref;
            return true;
        }
        if (!fallback && !isArray(argumentType) && !isArray(paramType) &&
            convertible(valueTypeOf(argumentType), valueTypeOf(paramType)))
            fallback = ref;
    }
    if (fallback && (fallback.view != check->prototype.view || fallback.offset != check->prototype.offset)) {
        check->prototype = fallback;
        return true;
    }
    return false;
}

namespace {

int argumentsFit(CompilerContext& context, const CallCheck& check, bool definition)
{
    const unsigned char* p = prototypeAt(context, check.prototype);
    if (p == nullptr) return 0;
    const std::uint16_t count = check.arguments();
    const std::uint16_t kind = check.record.kind();
    if (isMemberKind(kind) && count == 0) {
        reportError(context, MSG_MEMBER_NOT_FOUND, shownName(context, check.record).text);
        return 1;
    }
    const std::uint16_t minimum = prototypeWord(p, PR_MIN_ARGS);
    if (count < minimum) {
        reportError(context, MSG_TOO_FEW_ARGUMENTS, shownName(context, check.record).text);
        return 1;
    }
    if (count > prototypeWord(p, PR_MAX_ARGS)) {
        reportError(context, MSG_TOO_MANY_ARGUMENTS, shownName(context, check.record).text);
        return 1;
    }
    for (std::uint16_t i = 0; i < minimum; ++i) {
        std::uint16_t at = static_cast<std::uint16_t>(PR_PARAMETERS + PARAMETER_SIZE * i);
        const bool fits =
            definition
                ? exactFit(parameterType(p, i), parameterId(p, i), check.record.get(at), check.record.get(at + 2))
                : exactFit(check.record.get(at), check.record.get(at + 2), parameterType(p, i), parameterId(p, i));
        if (fits) continue;
        reportError(context, MSG_ARGUMENT_MISMATCH, shownName(context, check.record).text, i + 1);
        return 1;
    }
    return 0;
}

}  // namespace

int checkArguments(CompilerContext& context, const CallCheck& check)
{
    return argumentsFit(context, check, false);
}

int checkEarlierCalls(CompilerContext& context, const CallCheck& definition)
{
    return argumentsFit(context, definition, true);
}

PrototypeRef keepCallPrototype(CompilerContext& context, const CallCheck& check)
{
    const unsigned char* p = prototypeAt(context, check.prototype);
    if (p != nullptr) {
        if (!(prototypeWord(p, PR_FLAGS) & PF_NO_ROUTINE_NUMBER)) return {};
        // A procedure keeps one forward prototype: its label is the one the
        // definition places, so a second record would strand its calls.
        if (isForwardKind(prototypeKindOf(p))) return check.prototype;
    }
    PrototypeRecord record = check.record;
    if (isForwardKind(record.kind()))
        record.set(PR_FLAGS, static_cast<std::uint16_t>(record.flags() | PF_NO_ROUTINE_NUMBER));
    return appendPrototype(context, record);
}

std::uint16_t currentReturnType(CompilerContext& context)
{
    const unsigned char* p = currentPrototype(context);
    return p != nullptr ? prototypeWord(p, PR_RETURN_TYPE) : std::uint16_t{0};
}

std::uint16_t currentReturnId(CompilerContext& context)
{
    const unsigned char* p = currentPrototype(context);
    return p != nullptr ? prototypeWord(p, PR_RETURN_ID) : std::uint16_t{0};
}

std::uint16_t currentRoutineNumber(CompilerContext& context)
{
    const unsigned char* p = currentPrototype(context);
    return p != nullptr ? prototypeWord(p, PR_ROUTINE) : std::uint16_t{0};
}

std::uint16_t currentExtensionModule(CompilerContext& context)
{
    const unsigned char* p = currentPrototype(context);
    return p != nullptr ? prototypeWord(p, PR_MODULE) : std::uint16_t{0};
}

void clearCallChecks(CompilerContext& context)
{
    context.callChecks.head.reset();
}

void freeCallChecks(CompilerContext& context)
{
    // Unlinked one by one, so a long list cannot recurse deeply.
    while (context.callChecks.head) unlinkCurrent(context);
}

}  // namespace compiler
