/*
 * Checks operands and names, records declarations and emits the p-code for arrays, members,
 * assignments, built-in functions and print items. The int functions return 0 for success and
 * another value after a failure, and hand their results over in an Operand. What has to last
 * between calls is kept in the context: the construct stack holds the bounds being collected and
 * the current member chain, and the stack of expected types holds the type of an assignment's
 * target. The begin and end functions therefore belong together in pairs, with the steps that use
 * the stacked state between them.
 */
#include "script/compiler/grammar_actions.h"

#include <cmath>
#include <string_view>

#include "script/compiler/arguments.h"
#include "script/compiler/calls.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/constants.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/default_types.h"
#include "script/compiler/expected_types.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/name_table.h"
#include "script/compiler/object_calls.h"
#include "script/compiler/object_references.h"
#include "script/compiler/operands.h"
#include "script/compiler/procedures.h"
#include "script/compiler/stores.h"
#include "script/compiler/temp_registers.h"
#include "script/compiler/tokens.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"
#include "script/compiler/variables.h"
#include "script/pcode/instruction.h"

namespace compiler {

int optionBase(CompilerContext& context, const Operand& number)
{
    const bool integerLiteral = valueTypeOf(number.typeWord) == VT_INTEGER;
    if (!integerLiteral || (number.value.integer != 0 && number.value.integer != 1)) {
        reportError(context, MSG_ZERO_OR_ONE_EXPECTED);
        return 1;
    }
    // Later bounds without a lower limit start here, both the constant ones in fixedBound and
    // those pushed by pushArrayBound. A refused number leaves the base as it was.
    context.optionBase = number.value.integer;
    return 0;
}

void rejectLibraryClause(CompilerContext& context)
{
    // The syntax-error text with `lib` as the encountered token and no
    // expecting list.
    beginSyntaxError(context, TOK_LIB);
    reportExpected(context);
}

}  // namespace compiler

namespace compiler {

int namedType(CompilerContext& context, NameKey name, std::uint16_t message, Operand& out)
{
    out = Operand{};
    const std::uint16_t id = nameIdOf(name);
    // A name with a type character cannot name a type and goes straight to the message, which the
    // caller chooses. Type definitions are asked first; a class is tried only when none is found.
    if (typeCharOf(name) == 0) {
        if (findTypeDef(context, id) != 0) {
            out.typeWord = VT_USER_TYPE;
            out.typeId = id;
            return 0;
        }
        if (isClassName(context, id)) {
            out.typeWord = VT_OBJECT;
            out.typeId = id;
            return 0;
        }
    }
    reportError(context, message);
    return 1;
}

int classType(CompilerContext& context, NameKey name, Operand& out)
{
    out = Operand{};
    // Stricter than namedType: the name of a user type is refused here too, because only a class
    // will do.
    if (typeCharOf(name) == 0 && isClassName(context, nameIdOf(name))) {
        out.typeWord = VT_OBJECT;
        out.typeId = nameIdOf(name);
        return 0;
    }
    reportError(context, MSG_VARIABLE_TYPE_EXPECTED);
    return 1;
}

int parameter(CompilerContext& context, bool byValue, NameKey name, bool array, const Operand& as)
{
    std::uint16_t type = as.typeWord;
    if (array) type |= TW_ARRAY;
    if (byValue) {
        // Arrays and user types can be passed by reference only. An accepted parameter carries
        // exactly one of the two passing bits, so declareParameter need not assume a default.
        if (array) {
            reportError(context, MSG_ARRAY_BY_VALUE);
            return 1;
        }
        if (valueTypeOf(type) == VT_USER_TYPE) {
            reportError(context, MSG_TYPE_BY_VALUE);
            return 1;
        }
        type |= TW_BYVAL;
    } else {
        type |= TW_BYREF;
    }
    return declareParameter(context, name, type, as.typeId);
}

}  // namespace compiler

namespace compiler {

namespace {

// The bits that say where a value is, as opposed to what type it has. memberAccess carries them
// over from the base to its member, and parenthesised removes them once the value is in a
// register.
constexpr std::uint16_t STORAGE_BITS = TW_INDIRECT | TW_MEMORY | TW_PRIVATE | TW_ELEMENT | TW_PUBLIC;

bool inMemory(const Operand& o)
{
    // Tells a place that can be assigned to from a constant or a value in registers. compileLen
    // relies on the difference to know whether there is a register to free.
    return (o.typeWord & (TW_MEMORY | TW_ELEMENT | TW_INDIRECT)) != 0 && !isConstant(o.typeWord);
}

}  // namespace

NameKey keywordKey(const Operand& keyword)
{
    return makeNameKey(keyword.token, keyword.typeChar);
}

int declareLocal(CompilerContext& context, NameKey name, std::uint16_t type)
{
    // Only the locals are searched, so a local may have the name of a module variable. The
    // module-level declarations search with findVariable instead.
    if (findLocal(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    return addLocal(context, name, type) == NO_OFFSET ? 1 : 0;
}

namespace {

struct ElementDescription {
    std::uint16_t code = 0;
    std::uint16_t index = 0;  // image type or class index
    std::uint16_t size = 0;
};

// Collects what the array instructions need to know of an element. For user types and classes this
// also enters the type in the list of those used, since the instruction refers to it by its index
// there.
ElementDescription describeElements(CompilerContext& context, const VariableRef& array)
{
    ElementDescription e;
    e.code = valueTypeOf(array.typeWord);
    e.size = valueSize(e.code);
    if (e.code == VT_USER_TYPE) {
        e.index = registerUsedType(context, array.typeId);
        TypeDefView view;
        // The size of a user type comes from its definition, or is 0 when there is none to be
        // found.
        e.size = findTypeDef(context, array.typeId, &view) != 0 ? view.size() : 0;
    } else if (e.code == VT_OBJECT) {
        e.index = registerUsedClass(context, array.typeId);
        e.size = 4;
    }
    return e;
}

}  // namespace

// Replaces the array held by a variable. The variable may be a plain local, whose slot holds the
// array, or one reached through an address; the second half of the function handles that case with
// the same instructions on registers.
int compileRedim(CompilerContext& context, NameKey name, std::uint16_t dimensions, const Operand& as)
{
    VariableRef ref;
    int found = findVariable(context, name, &ref);
    if (found == NOT_FOUND) {
        if (addLocalArray(context, name, as.typeWord, as.typeId) == NO_OFFSET) return 1;
        // Looked up again because the first search found nothing to fill `ref` with; the checks
        // below then treat the new local like an existing array.
        found = findVariable(context, name, &ref);
    }
    if (found == FOUND_OTHER_TYPE_CHAR) {
        reportError(context, MSG_TYPE_CHAR_MISMATCH_VARIABLE);
        return 1;
    }
    if (!isArray(ref.typeWord)) {
        reportError(context, MSG_NOT_ARRAY_TYPE);
        return 1;
    }
    // A type word of 0 means that no type was given, and the array keeps its own. A given type
    // must agree both in its code and in the name id, so one user type cannot replace another.
    if (as.typeWord != 0 && (valueTypeOf(as.typeWord) != valueTypeOf(ref.typeWord) || as.typeId != ref.typeId)) {
        reportError(context, MSG_REDIM_TYPE_CHANGE);
        return 1;
    }
    const ElementDescription e = describeElements(context, ref);
    const bool preserve = context.redimPreserve;
    const std::uint16_t reg0 = pcode::registerOperand(0);
    // The mask drops the low four bits, the rest must be exactly these two flags. Any further
    // flag, such as that of a parameter by reference, means the address is not simply the local's
    // own offset.
    if ((ref.typeWord & 0xFFF0) == (TW_ARRAY | TW_MEMORY)) {
        const auto local = static_cast<std::int16_t>(ref.address);
        if (preserve) {
            const std::uint16_t h = allocTemp(context);
            emitLoadLocalInt(context, h, local, 0);
            emitOp(context, pcode::OP_REDIM, h, e.code, e.index, e.size, dimensions);
            freeTemp(context, h);
        } else {
            // Without preserve the old contents are released first, because the store below
            // overwrites the only handle the variable has to them.
            emitOp(context, pcode::OP_ERASE_L, local);
            emitOp(context, pcode::OP_NEW_ARRAY, e.code, e.index, e.size, dimensions);
        }
        // The instruction that made or resized the array leaves its handle in register 0, so it is
        // stored at once, before other code can reuse that register.
        emitOp(context, pcode::OP_STOREL_I, local, reg0);
        return 0;
    }
    // A module array, or an array parameter: through its address.
    const std::uint16_t a = allocTemp(context), h = allocTemp(context);
    // `a` receives the address of the array variable: inside a procedure it is loaded from the
    // local slot, otherwise the address is known now and goes in as an immediate. `h` then gets
    // the handle found there.
    if (ref.inProcedure)
        emitLoadLocalInt(context, a, static_cast<std::int16_t>(ref.address), 0);
    else
        emitLoadIntImmediate(context, a, static_cast<std::int16_t>(ref.address));
    emitOp(context, pcode::OP_LOADREF_I, h, a);
    if (preserve) {
        emitOp(context, pcode::OP_REDIM, h, e.code, e.index, e.size, dimensions);
    } else {
        emitOp(context, pcode::OP_ERASE_R, h);
        emitOp(context, pcode::OP_NEW_ARRAY, e.code, e.index, e.size, dimensions);
    }
    // The new handle goes back through `a`, which is why that register is held until after this
    // store.
    emitOp(context, pcode::OP_STOREREF_I, a, reg0);
    freeTemp(context, h);
    freeTemp(context, a);
    return 0;
}

int pushArrayBound(CompilerContext& context, const Operand* lower, Operand upper, bool withBase)
{
    if (lower != nullptr) {
        // A copy, since compileArrayIndex takes an operand it may change and the caller's is
        // const. With a lower bound given, only that one is pushed; `upper` is left alone in this
        // call.
        Operand value = *lower;
        return compileArrayIndex(context, value);
    }
    // The base is pushed before the upper bound, so a dimension without a written lower limit
    // leaves the same pair on the stack as one that has it.
    if (withBase) emitOp(context, pcode::OP_PUSH_IMM, static_cast<std::uint16_t>(context.optionBase));
    return compileArrayIndex(context, upper);
}

int declareLocalArray(CompilerContext& context, NameKey name, std::uint16_t dimensions, const Operand& as)
{
    if (findLocal(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    const std::uint16_t offset = addLocalArray(context, name, as.typeWord, as.typeId);
    if (offset == NO_OFFSET) return 1;
    VariableRef ref;
    // addLocalArray gives only an offset; the lookup supplies the type word and type id that
    // describe the elements.
    findLocal(context, name, &ref);
    const ElementDescription e = describeElements(context, ref);
    // Fixed dimensions are marked by adding 0x100, so two of them are passed as 0x102, while
    // compileRedim passes the plain count. An array declared without dimensions passes 0.
    emitOp(context, pcode::OP_NEW_ARRAY, e.code, e.index, e.size,
           static_cast<std::uint16_t>(dimensions != 0 ? dimensions + 0x100 : 0));
    emitOp(context, pcode::OP_STOREL_I, offset, pcode::registerOperand(0));
    return 0;
}

void beginFixedBounds(CompilerContext& context)
{
    // Opens the node in which fixedBound collects dimensions. It has to come before them;
    // declareModuleArray or typeMember takes the bounds from the node and then removes it.
    pushConstruct(context, CONSTRUCT_BOUNDS);
}

int fixedBound(CompilerContext& context, const Operand* lower, const Operand& upper)
{
    ConstructNode* node = findConstruct(context, CONSTRUCT_BOUNDS);
    // Only module arrays collect their bounds here.
    if (node == nullptr || !node->bounds) return 0;
    auto integerConstant = [](const Operand& o) {
        return isConstant(o.typeWord) && valueTypeOf(o.typeWord) == VT_INTEGER && !isArray(o.typeWord);
    };
    // These bounds are recorded while compiling and not computed by emitted code, so both have to
    // be Integer constants.
    if (!integerConstant(upper) || (lower != nullptr && !integerConstant(*lower))) {
        reportError(context, MSG_INTEGER_EXPECTED);
        return 1;
    }
    // With an option base of 1, a single bound of 10 gives the dimension 1 to 10; with base 0 it
    // gives 0 to 10.
    const std::int16_t low = lower != nullptr ? lower->value.integer : context.optionBase;
    appendBoundsDimension(context, *node->bounds, low, upper.value.integer);
    return 0;
}

int declareModuleArray(CompilerContext& context, NameKey name, const Operand& as)
{
    ConstructNode* node = findConstruct(context, CONSTRUCT_BOUNDS);
    if (findVariable(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    const int result = addModuleArray(context, name, as.typeWord, as.typeId, *node->bounds);
    // Popped only after the declaration has read the bounds, because they belong to the node.
    popConstruct(context);
    return result;
}

void beginDefType(CompilerContext& context, std::uint16_t type)
{
    buildLineTable(context);
    // setDefType gets just the letters from letterRange, so the type they stand for has to be
    // pending before the first range arrives.
    setPendingDefType(context, type);
    // The procedure number stays one higher until endDefType lowers it, so the two calls must come
    // in pairs or later procedures would be numbered wrongly.
    ++context.currentProcedure;
}

int letterRange(CompilerContext& context, NameKey first, NameKey last)
{
    const char a = singleCharacterName(context, first);
    const char b = singleCharacterName(context, last);
    // A result of 0 means that the name is longer than one character. A letter with a type
    // character is refused as well, since the range concerns bare letters.
    if (a == 0 || b == 0 || typeCharOf(first) != 0 || typeCharOf(last) != 0) {
        reportError(context, MSG_SINGLE_CHARACTER_EXPECTED);
        return 1;
    }
    return setDefType(context, a, b);
}

void endDefType(CompilerContext& context)
{
    setPendingDefType(context, 0);
    // The names are released while the raised number is still in force; lowering it first would
    // apply the release to another procedure number.
    releaseProcedureNames(context);
    --context.currentProcedure;
}

namespace {

std::uint16_t memberNameId(const Operand& word)
{
    // A member may be called like a keyword. Such a word has no name key, and its token then
    // serves as the name id, both when the member is declared and when it is looked up.
    return word.nameKey != 0 ? nameIdOf(word.nameKey) : word.token;
}

}  // namespace

int beginTypeDefinition(CompilerContext& context, NameKey name)
{
    buildLineTable(context);
    return beginTypeDef(context, VT_USER_TYPE, nameIdOf(name), 0, 0);
}

int typeMember(CompilerContext& context, const Operand& word, const Operand& type, bool array)
{
    // Only an array member has bounds on the construct stack. For any other member the stack is
    // left alone, so a node that belongs to something else is not taken by mistake.
    ConstructNode* node = array ? findConstruct(context, CONSTRUCT_BOUNDS) : nullptr;
    std::uint16_t typeWord = type.typeWord;
    if (type.nameKey != 0) {
        // A member of a user type or a class; a dialog type or any other
        // name is no type for a member.
        Operand named;
        if (namedType(context, type.nameKey, MSG_UNKNOWN_TYPE, named) != 0) return 1;
        typeWord = named.typeWord;
    }
    if (array) typeWord |= TW_ARRAY;
    // The type's name goes along as a key, so the id that namedType found is not needed here. The
    // bounds are passed as a pointer into the node, which is popped afterwards.
    addTypeMember(context, typeWord, memberNameId(word), type.nameKey, node != nullptr ? node->bounds.get() : nullptr);
    if (node != nullptr) popConstruct(context);
    return 0;
}

int declareLocalOfType(CompilerContext& context, NameKey name, NameKey typeName)
{
    if (findLocal(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    return addLocalOfType(context, name, typeName) == NO_OFFSET ? 1 : 0;
}

int declareModuleOfType(CompilerContext& context, NameKey name, NameKey typeName)
{
    if (findVariable(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    return addModuleVariableOfType(context, name, typeName);
}

// Turns a base and a member name into an operand for the member. For a user type this is the
// base's address plus the member's offset, added while compiling where the address is known and by
// emitted code where it is in a register.
int memberAccess(CompilerContext& context, const Operand& given, const Operand& word, Operand& out)
{
    Operand base;
    if (memberBase(context, given, base) != 0) return 1;
    // Members of an object have no offset: they are properties, and reading one compiles a call
    // for it.
    if (valueTypeOf(base.typeWord) == VT_OBJECT) return readProperty(context, base, memberKey(word), out);
    TypeDefView type;
    TypeMember member;
    if (findTypeDef(context, base.typeId, &type) == 0 || !findMember(type, memberNameId(word), &member)) {
        reportError(context, MSG_INVALID_MEMBER_NAME);
        return 1;
    }
    out = base;
    // The place comes from the base and the type from the member, so an Integer inside a public
    // variable is a public Integer.
    out.typeWord = static_cast<std::uint16_t>((base.typeWord & STORAGE_BITS) | member.typeWord);
    out.typeId = member.typeId;
    out.nameKey = 0;
    if (isArray(member.typeWord)) out.value.words[2] = member.boundsId;
    // The first member lies at the address of the base itself and needs neither code nor a changed
    // address.
    if (member.offset == 0) return 0;
    // The order of these tests matters, as each kind of base keeps its address somewhere else. For
    // a private or public base at 100, members at offsets 4 and then 2 give 104 and 106 in
    // words[0] without emitting anything.
    if (storageOf(base) == Storage::RegisterAddress) {
        emitOp(context, pcode::OP_ADDI_I, operandRegister(base), member.offset);
    } else if (base.typeWord & TW_ELEMENT) {
        emitOp(context, pcode::OP_ADDI_I, elementOffsetRegister(base), member.offset);
    } else if (base.typeWord & TW_INDIRECT) {
        out.value.words[1] = static_cast<std::uint16_t>(out.value.words[1] + member.offset);
    } else if (base.typeWord & (TW_PRIVATE | TW_PUBLIC)) {
        out.value.words[0] = static_cast<std::uint16_t>(out.value.words[0] + member.offset);
    } else {
        out.value.words[1] = static_cast<std::uint16_t>(out.value.words[1] + member.offset);
    }
    return 0;
}

int beginMemberChain(CompilerContext& context, const Operand& target)
{
    Operand base = target;
    // A type word of 0 with a name key is a bare name not yet looked up. It is resolved before the
    // node is pushed, so an unknown name leaves nothing on the stack.
    if (target.typeWord == 0 && target.nameKey != 0 && variableOperand(context, target.nameKey, base) != 0) return 1;
    pushConstruct(context, CONSTRUCT_OPERAND);
    topConstruct(context)->operand = base;
    return 0;
}

int stepMemberChain(CompilerContext& context, const Operand& word)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_OPERAND);
    // The result goes into an operand of its own and replaces the node's only on success. For
    // a.b.c the node holds a, then a.b, and the last member is added to that.
    Operand next;
    if (memberAccess(context, node.operand, word, next) != 0) return 1;
    node.operand = next;
    return 0;
}

void endMemberChain(CompilerContext& context)
{
    popConstruct(context);
}

int memberTarget(CompilerContext& context, const Operand& word, Operand& destination)
{
    ConstructNode& node = *findConstruct(context, CONSTRUCT_OPERAND);
    if (memberAccess(context, node.operand, word, destination) != 0) return 1;
    // The right-hand side is compiled against this type, which endAssignment pops. The chain's
    // node stays on the stack until endMemberChain.
    pushExpectedType(context, destination.typeWord);
    return 0;
}

int declareModuleVariable(CompilerContext& context, NameKey name, std::uint16_t type)
{
    if (findVariable(context, name) != NOT_FOUND) {
        reportError(context, MSG_ALREADY_A_VARIABLE);
        return 1;
    }
    return addModuleVariable(context, name, type);
}

int nameOperand(CompilerContext& context, NameKey name, Operand& out)
{
    if (findVariable(context, name) != NOT_FOUND) return variableOperand(context, name, out);
    // A name that is no variable is compiled as a call, without arguments, of a function that may
    // be declared later.
    if (beginFunctionCall(context, CALL_FORWARD_FUNCTION, name) != 0) return 1;
    return endFunctionCall(context, out, pushArguments(context), CALL_FORWARD_FUNCTION);
}

int namedConstant(CompilerContext& context, const Operand& token, Operand& out)
{
    out = Operand{};
    if (!constantOperand(context, nameIdOf(token.constantName), &out)) {
        reportError(context, MSG_NAME_NOT_DEFINED, "");
        return 1;
    }
    return 0;
}

int parenthesised(CompilerContext& context, const Operand& inner, Operand& out)
{
    out = inner;
    // Constants and register values are already values of their own, so the parentheses change
    // nothing for them.
    if (!inMemory(inner)) return 0;
    const std::uint16_t type = valueTypeOf(inner.typeWord);
    if ((type == VT_USER_TYPE || type == VT_DIALOG) && !isArray(inner.typeWord)) {
        reportError(context, MSG_TYPE_BY_VALUE);
        return 1;
    }
    const std::uint16_t r = loadOperand(context, inner);
    // The loaded register still refers to the variable's text. The copy gives the result a text of
    // its own, so that using it up does not touch the variable.
    if (type == VT_STRING && !isArray(inner.typeWord)) emitOp(context, pcode::OP_COPY_STR, r);
    // A copy of an object, like the result of a call, holds a reference of
    // its own, which whatever takes the value takes over.
    if (type == VT_OBJECT && !isArray(inner.typeWord))
        emitAddReference(context, objectClassRefs(context, inner.typeId), false, r);
    // Without the storage bits the result no longer counts as being in memory, so beginAssignment
    // refuses it as a target.
    out = registerValue(static_cast<std::uint16_t>(inner.typeWord & ~STORAGE_BITS), r, inner.typeId);
    return 0;
}

int compileLen(CompilerContext& context, const Operand& value, Operand& out)
{
    // Strings and Variants need a call at run time. For other types the length is the size of the
    // value, known from the type alone, so a Double gives the constant 8 and no code for the
    // length.
    if (isArray(value.typeWord)) {
        reportError(context, MSG_INTEGER_EXPECTED);
        return 1;
    }
    const std::uint16_t type = valueTypeOf(value.typeWord);
    if (type == VT_STRING || type == VT_VARIANT) {
        // A Variant's length is that of its text, as len gives it.
        Operand text = value;
        // The conversion works on the copy in `text`, because the given operand is const, and the
        // converted text is what the call receives.
        if (type == VT_VARIANT && emitConversion(context, text, VT_STRING) != 0) {
            reportError(context, MSG_STRING_EXPECTED);
            return 1;
        }
        if (beginFunctionCall(context, CALL_FUNCTION, makeNameKey(TOK_LEN, 0)) != 0) return 1;
        if (compileArgument(context, text) != 0) return 1;
        return endFunctionCall(context, out, pushArguments(context), CALL_FUNCTION);
    }
    std::int16_t size = 0;
    switch (type) {
        case VT_INTEGER:
            size = 2;
            break;
        case VT_LONG:
        case VT_SINGLE:
            size = 4;
            break;
        case VT_DOUBLE:
            size = 8;
            break;
        case VT_USER_TYPE: {
            TypeDefView view;
            size = findTypeDef(context, value.typeId, &view) != 0 ? static_cast<std::int16_t>(view.size()) : 0;
            break;
        }
        default:
            break;
    }
    // Only the size is used: a value in registers is given up.
    if (!isConstant(value.typeWord) && !inMemory(value)) freeTemp(context, value.value.words[0]);
    out = integerConstant(size);
    return 0;
}

int compileChr(CompilerContext& context, const Operand& keyword, const Operand& value, Operand& out)
{
    const std::uint16_t type = valueTypeOf(value.typeWord);
    // A string constant is refused now. A Variant constant gets past this test and the next one,
    // and goes to the run-time function like any variable.
    if (isArray(value.typeWord) || (isConstant(value.typeWord) && type == VT_STRING)) {
        reportError(context, MSG_INTEGER_EXPECTED);
        return 1;
    }
    // The code of a constant is known, so the character becomes a string constant and no call is
    // emitted.
    if (isConstant(value.typeWord) && type != VT_VARIANT) {
        double code = 0;
        switch (type) {
            case VT_INTEGER:
                code = value.value.integer;
                break;
            case VT_LONG:
                code = value.value.longValue;
                break;
            case VT_SINGLE:
                code = value.value.single;
                break;
            default:
                code = value.value.dbl;
                break;
        }
        // The fraction is cut off before the range test: 65.9 becomes 65, and 255.9 still passes
        // as 255, while 256 is refused.
        code = std::trunc(code);
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too and never reaches the cast.
        if (!(code >= 0 && code <= 255)) {
            reportError(context, MSG_EXPRESSION_OVERFLOW);
            return 1;
        }
        const char text[1] = {static_cast<char>(static_cast<unsigned char>(code))};
        // The length is given explicitly, so code 0 makes a string of one character and not an
        // empty one.
        out = stringConstant(addStringConstant(context, CONSTANT_UNNAMED, std::string_view(text, 1)));
        return 0;
    }
    Operand argument = value;
    if (beginFunctionCall(context, CALL_FUNCTION, keywordKey(keyword)) != 0) return 1;
    if (compileArgument(context, argument) != 0) return 1;
    return endFunctionCall(context, out, pushArguments(context), CALL_FUNCTION);
}

int beginAssignment(CompilerContext& context, const Operand& target, Operand& destination)
{
    if (target.typeWord == 0 && target.nameKey != 0) {
        // A bare name that is not known yet becomes a new local here, whereas a target that
        // already has a type is taken as it is.
        if (variableOrNewLocal(context, target.nameKey, destination) != 0) return 1;
    } else {
        destination = target;
    }
    // The result of a call is a value in registers, not a place, and gets the same message as a
    // constant.
    if (isConstant(destination.typeWord) || !inMemory(destination)) {
        reportError(context, MSG_ASSIGN_TO_CONSTANT);
        return 1;
    }
    pushExpectedType(context, destination.typeWord);
    return 0;
}

int endAssignment(CompilerContext& context, const Operand& destination, const Operand& value)
{
    // Takes off what beginAssignment or memberTarget pushed. It happens before the store is
    // compiled, so the stack is balanced even when the assignment fails.
    popExpectedType(context);
    return compileAssignment(context, destination, value);
}

int functionResultTarget(CompilerContext& context, const Operand& name, Operand& out)
{
    const ProcedureState& p = context.procedure;
    // Only the name ids are compared, so the name matches with or without its type character. The
    // next test then accepts a missing character or the function's own, and no other.
    if (p.kindToken != TOK_FUNCTION || nameIdOf(name.nameKey) != nameIdOf(p.name)) {
        reportError(context, MSG_ASSIGN_TO_FUNCTION);
        return 1;
    }
    if (typeCharOf(name.nameKey) != 0 && typeCharOf(name.nameKey) != typeCharOf(p.name)) {
        char text[96];
        const char* shown = nameText(context, name.nameKey, text, sizeof text);
        reportError(context, MSG_TYPE_CHAR_MISMATCH_CALL, shown != nullptr ? shown : "");
        return 1;
    }
    VariableRef ref;
    // The result is kept in a local with the function's own name. It is looked up with the type
    // character of the declaration, not with the one written in the assignment.
    if (findLocal(context, makeNameKey(nameIdOf(p.name), typeCharOf(p.name)), &ref) == NOT_FOUND) {
        reportError(context, MSG_ASSIGN_TO_FUNCTION);
        return 1;
    }
    out = Operand{};
    out.typeWord = ref.typeWord;
    out.typeId = ref.typeId;
    out.value.words[0] = ref.address;
    out.nameKey = p.name;
    return 0;
}

int beginStatementSubscripts(CompilerContext& context, NameKey name)
{
    VariableRef ref;
    // A statement that starts with a name and subscripts can only mean an array element or an
    // object here; a scalar variable gets the same message as an unknown name.
    if (findVariable(context, name, &ref) == NOT_FOUND ||
        !(isArray(ref.typeWord) || valueTypeOf(ref.typeWord) == VT_OBJECT)) {
        char text[96];
        const char* shown = nameText(context, name, text, sizeof text);
        reportError(context, MSG_NAME_NOT_DEFINED, shown != nullptr ? shown : "");
        return 1;
    }
    return beginIndexedOrCall(context, name);
}

int beginSubCallByName(CompilerContext& context, const Operand& target)
{
    // A type word other than 0 means that the target was already resolved to a value, and a
    // variable is nothing to call either. What is left is taken as a sub that may be declared
    // later.
    if (target.typeWord != 0 || findVariable(context, target.nameKey) != NOT_FOUND) {
        reportError(context, MSG_UNKNOWN_TYPE);
        return 1;
    }
    return beginSubCall(context, CALL_FORWARD_SUB, target.nameKey);
}

int printValue(CompilerContext& context, const Operand& value, Operand& out)
{
    out = value;
    // Cleared because printItem takes a token other than 0 for the tag of a position, as
    // printPosition sets it; one left over from the expression would be mistaken for that.
    out.token = 0;
    const std::uint16_t type = valueTypeOf(value.typeWord);
    // Tested before the type, so an array of structures gets the message about arrays.
    if (isArray(value.typeWord)) {
        reportError(context, MSG_ARRAY_PARAMETER_NOT_SUPPORTED);
        return 1;
    }
    if (type == VT_OBJECT || type == VT_DIALOG || type == VT_USER_TYPE) {
        reportError(context, MSG_STRUCTURE_PARAMETER_NOT_SUPPORTED);
        return 1;
    }
    return passArgument(context, out);
}

int printPosition(CompilerContext& context, const Operand& value, std::uint16_t tag, Operand& out)
{
    out = value;
    if (requireType(context, VT_INTEGER, out) != 0) return 1;
    if (passArgument(context, out) != 0) return 1;
    // The tag of tab and spc replaces the type: the bit tells them apart.
    out.token = static_cast<std::uint16_t>(tag | VT_INTEGER);
    return 0;
}

Operand printItem(CompilerContext& context, const Operand* value, std::uint16_t separator, const Operand* rest)
{
    // The tag has the separator in its high byte and the value type in its low byte. A token set
    // by printPosition replaces the whole tag, separator included.
    std::uint16_t tag = static_cast<std::uint16_t>(separator << 8);
    if (value != nullptr) {
        // The address is pushed before the tag, so the tag lies above it and can be read first to
        // tell what kind of value is below.
        pushArgumentAddress(context, *value);
        tag = value->token != 0 ? value->token : static_cast<std::uint16_t>(tag | valueTypeOf(value->typeWord));
    }
    // Doubling and adding one keeps the lowest bit of the pushed word set: separator 3 with type 2
    // is tag 0x302 and is pushed as 0x605.
    emitOp(context, pcode::OP_PUSH_IMM, static_cast<std::uint16_t>(tag * 2 + 1));
    Operand count;
    // The running number of items travels in typeId. A value counts once, with or without a
    // separator, and a separator alone counts as an item too because its tag was pushed.
    count.typeId = static_cast<std::uint16_t>((rest != nullptr ? rest->typeId : 0) + (value != nullptr ? 1 : 0) +
                                              (separator != 0 && value == nullptr ? 1 : 0));
    return count;
}

}  // namespace compiler
