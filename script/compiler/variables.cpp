/*
 * Keeps the variables of procedures and of the module in two row tables and gives each variable
 * its place. Locals grow down from `localCursor`, parameters go up from `parameterCursor`, and
 * module variables fill the private or public data area. setParameterBase must come before the
 * first addParameter, and frameSize and forEachLocal before releaseLocals, which frees the rows
 * and puts the local cursor back. A row whose type word is 0 is free, and free procedure rows are
 * chained for reuse.
 */
#include "script/compiler/variables.h"

#include "script/compiler/array_bounds.h"
#include "script/compiler/call_check.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/default_types.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/name_table.h"
#include "script/compiler/operands.h"
#include "script/compiler/type_defs.h"
#include "script/pcode/operations.h"

namespace compiler {

namespace {

constexpr std::uint16_t LOCAL_FLAGS = TW_MEMORY;
constexpr std::uint16_t REFERENCE_FLAGS = TW_MEMORY | TW_INDIRECT;
constexpr std::uint16_t PRIVATE_FLAGS = TW_MEMORY | TW_PRIVATE;
constexpr std::uint16_t PUBLIC_FLAGS = TW_MEMORY | TW_PUBLIC;
// Under this mask a procedure row shows how it is held: TW_MEMORY alone is a value in the frame,
// TW_MEMORY with TW_INDIRECT a reference. The complement strips these bits from a type word.
constexpr std::uint16_t STORAGE_FLAGS = TW_MEMORY | TW_INDIRECT | TW_PRIVATE;

[[noreturn]] void tooManyVariables(CompilerContext& context)
{
    reportError(context, MSG_TOO_MANY_VARIABLES);
    abortCompile(context, ABORT_REPORTED);
}

// Rows are numbered by 16 bits; the tables grow in steps of 1024 rows.
void makeRoom(CompilerContext& context, std::vector<VariableEntry>& rows, std::size_t& capacity)
{
    if (rows.size() < capacity) return;
    // Capacity never passes NO_ROW, so the highest row number stays below it and can't be mistaken
    // for the end mark of the free chain.
    if (capacity + VARIABLE_ROWS_STEP > NO_ROW) tooManyVariables(context);
    capacity += VARIABLE_ROWS_STEP;
    // Growing can move the rows, so a reference into the table must not be kept across a call that
    // adds one.
    rows.reserve(capacity);
}

// Takes the head of the free chain before it lengthens the table. A free row keeps the number of
// the next one in `scope`, read before the entry overwrites it: with rows 2 and 5 free, the call
// returns 2 and leaves 5 as head.
std::uint16_t newProcedureRow(CompilerContext& context, const VariableEntry& entry)
{
    VariableTables& t = context.variables;
    if (t.freeHead != NO_ROW) {
        std::uint16_t row = t.freeHead;
        t.freeHead = t.procedure[row].scope;
        if (t.freeHead == NO_ROW) t.freeTail = NO_ROW;
        t.procedure[row] = entry;
        return row;
    }
    makeRoom(context, t.procedure, t.procedureCapacity);
    t.procedure.push_back(entry);
    return static_cast<std::uint16_t>(t.procedure.size() - 1);
}

void newModuleRow(CompilerContext& context, const VariableEntry& entry)
{
    VariableTables& t = context.variables;
    makeRoom(context, t.module, t.moduleCapacity);
    t.module.push_back(entry);
}

// The type of a declared variable from its name's type character and the
// declared type; 0 after message 4.
std::uint16_t declaredTypeOf(CompilerContext& context, NameKey name, std::uint16_t declared)
{
    // A type character settles the type, and a declared type may only repeat it: `n%` declared as
    // Long is refused, while `n%` declared as Integer or without type is an Integer.
    if (char c = typeCharOf(name)) {
        std::uint16_t fromChar = typeOfCharacter(c);
        if (declared != 0 && declared != fromChar) {
            reportError(context, MSG_TYPE_CHAR_NOT_DEFINED_TYPE);
            return 0;
        }
        return fromChar;
    }
    return declared != 0 ? declared : defaultType(context, name);
}

// Places a local of `size` bytes below the others; message 3 when the frame
// would pass the range of stack operands.
std::int16_t placeLocal(CompilerContext& context, std::uint32_t size)
{
    VariableTables& t = context.variables;
    // From a cursor of -6, a 4-byte local gets -10, the lowest of its bytes.
    std::int32_t offset = t.localCursor - static_cast<std::int32_t>(size);
    if (-offset > MAX_FRAME_SIZE) tooManyVariables(context);
    t.localCursor = offset;
    return static_cast<std::int16_t>(offset);
}

// Rows hold addresses as unsigned words, so a frame offset of -10 is kept and returned as 65526;
// users cast it back to a signed word.
std::uint16_t addLocalRow(CompilerContext& context, NameKey name, std::uint16_t type, std::uint32_t size,
                          std::uint16_t identifier, std::uint16_t extraFlags = 0)
{
    std::int16_t offset = placeLocal(context, size);
    newProcedureRow(context, {nameIdOf(name), context.variables.scopeLevel, static_cast<std::uint16_t>(offset),
                              static_cast<std::uint16_t>(type | LOCAL_FLAGS | extraFlags), identifier, 0});
    return static_cast<std::uint16_t>(offset);
}

// Lays out `size` bytes of the declaration area's module data: the operand
// address and the flags of the variable, or false for area 0. The data of
// each area is addressed by 14 bits; message 3 past that.
bool placeModuleData(CompilerContext& context, std::uint32_t size, std::uint16_t& address, std::uint16_t& flags)
{
    VariableTables& t = context.variables;
    if (t.area == AREA_NONE) return false;
    std::uint32_t& used = t.area == AREA_PRIVATE ? t.privateDataSize : t.publicDataSize;
    if (used + size > MODULE_DATA_LIMIT) tooManyVariables(context);
    // The count before the addition is the variable's place, and the address constant combined
    // with it tells the two areas apart. After one 4-byte private variable, the next one gets 4
    // combined with PRIVATE_ADDRESS.
    address = static_cast<std::uint16_t>(used | (t.area == AREA_PRIVATE ? PRIVATE_ADDRESS : PUBLIC_ADDRESS));
    flags = t.area == AREA_PRIVATE ? PRIVATE_FLAGS : PUBLIC_FLAGS;
    used += size;
    return true;
}

// A name written without type character fits a variable of any type. A name with one never fits a
// type that has no character, such as a Variant.
bool sameTypeCharacter(NameKey name, std::uint16_t typeWord)
{
    char c = typeCharOf(name);
    return c == 0 || c == typeCharacterOf(valueTypeOf(typeWord));
}

int findIn(const std::vector<VariableEntry>& rows, bool inProcedure, NameKey name, VariableRef* out)
{
    const std::uint16_t id = nameIdOf(name);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const VariableEntry& e = rows[row];
        // Free rows and temporaries have no name id to match, so they are never found by name.
        if (e.typeWord == 0 || e.nameId != id || id == 0) continue;
        // The first row with the name ends the search even when the type character differs, and
        // `out` is then left alone.
        if (!sameTypeCharacter(name, e.typeWord)) return FOUND_OTHER_TYPE_CHAR;
        if (out != nullptr)
            *out = {inProcedure, static_cast<std::uint16_t>(row), e.address, e.typeWord, e.typeId, e.boundsId};
        return FOUND;
    }
    return NOT_FOUND;
}

// Links the released rows, lowest first.
void rebuildFreeList(VariableTables& t)
{
    t.freeHead = t.freeTail = NO_ROW;
    // Going from the last row to the first makes the lowest free row the head: with rows 1 and 4
    // free, 4 ends the chain as its tail and 1 links to it.
    for (std::size_t row = t.procedure.size(); row-- > 0;) {
        if (t.procedure[row].typeWord != 0) continue;
        t.procedure[row].scope = t.freeHead;
        t.freeHead = static_cast<std::uint16_t>(row);
        if (t.freeTail == NO_ROW) t.freeTail = t.freeHead;
    }
}

// The row stays in the table, so other rows keep their numbers. It can be reused only after the
// caller has run rebuildFreeList.
void release(VariableEntry& e)
{
    e.typeWord = 0;
    e.nameId = 0;
}

}  // namespace

bool createVariableTables(CompilerContext& context)
{
    VariableTables& t = context.variables;
    t = VariableTables{};
    t.procedure.reserve(VARIABLE_ROWS_STEP);
    t.module.reserve(VARIABLE_ROWS_STEP);
    // Capacity is counted apart from the vector's own, because reserve may give more than was
    // asked for.
    t.procedureCapacity = t.moduleCapacity = VARIABLE_ROWS_STEP;
    t.created = true;
    return true;
}

void freeVariableTables(CompilerContext& context)
{
    context.variables = VariableTables{};
}

void resetScope(CompilerContext& context)
{
    context.variables.scopeLevel = 0;
}

// Puts the cursor at the first parameter's slot, which is chosen separately for functions (kind 2)
// and for everything else.
void setParameterBase(CompilerContext& context, int kind)
{
    context.variables.parameterCursor = kind == 2 ? FUNCTION_PARAMETER_BASE : SUB_PARAMETER_BASE;
}

// Without a type character the answer is Integer, whereas declaredTypeOf would ask defaultType.
std::uint16_t typeOfNameChar(NameKey key)
{
    char c = typeCharOf(key);
    return c == 0 ? std::uint16_t{VT_INTEGER} : typeOfCharacter(c);
}

// The result is held by reference in a fixed slot, so neither cursor moves. Once its row exists,
// addParameter refuses a parameter of the same name.
std::uint16_t addResultVariable(CompilerContext& context, NameKey name, std::uint16_t typeWord,
                                std::uint16_t identifier)
{
    return newProcedureRow(context,
                           {nameIdOf(name), context.variables.scopeLevel, static_cast<std::uint16_t>(RESULT_OFFSET),
                            static_cast<std::uint16_t>(typeWord | REFERENCE_FLAGS), identifier, 0});
}

int addParameter(CompilerContext& context, NameKey name, std::uint16_t typeWord, std::uint16_t identifier)
{
    VariableTables& t = context.variables;
    // Names clash by id alone, whatever their type characters, so `a%` and `a$` can't both be
    // parameters.
    for (const VariableEntry& e : t.procedure) {
        if (e.typeWord == 0 || e.nameId != nameIdOf(name)) continue;
        char text[MAX_NAME_LENGTH + 2];
        const char* shown = nameText(context, name, text, sizeof text);
        reportError(context, MSG_DUPLICATE_PARAMETER, shown != nullptr ? shown : "");
        return 1;
    }
    if (char c = typeCharOf(name)) {
        // Passing flags may already be set in the word, so only the value type bits are tested.
        if (valueTypeOf(typeWord) != 0) {
            reportError(context, MSG_TYPE_CHAR_ON_TYPED_PARAMETER);
            return 1;
        }
        typeWord = static_cast<std::uint16_t>(typeWord | typeOfCharacter(c));
    } else if (typeWord == 0) {
        // Every parameter list marks how its parameters are passed, so a
        // parameter without type keeps type 0 and takes any argument.
        typeWord = defaultType(context, name);
    }
    newProcedureRow(context, {nameIdOf(name), t.scopeLevel, static_cast<std::uint16_t>(t.parameterCursor),
                              static_cast<std::uint16_t>(typeWord | REFERENCE_FLAGS), identifier, 0});
    // A slot takes 2 bytes whatever the type, since it holds a reference and not the value.
    t.parameterCursor = static_cast<std::int16_t>(t.parameterCursor + 2);
    addArgumentType(context, typeWord, identifier);
    return 0;
}

std::uint16_t addLocal(CompilerContext& context, NameKey name, std::uint16_t declaredType)
{
    std::uint16_t type = declaredTypeOf(context, name, declaredType);
    if (type == 0) return NO_OFFSET;
    return addLocalRow(context, name, type, valueSize(type), 0);
}

// Name id 0 keeps the temporary out of name searches, so the caller must hold on to the returned
// offset. releaseLocalAt frees the row, but the bytes stay taken until releaseLocals.
std::uint16_t addTempLocal(CompilerContext& context, std::uint16_t typeWord)
{
    return addLocalRow(context, 0, static_cast<std::uint16_t>(typeWord & ~STORAGE_FLAGS), valueSize(typeWord), 0);
}

// Gives a parameter held by reference its own place among the locals and hands back operands for
// both places. The same row is rewritten, so later lookups of the name find the local. False means
// that no such parameter of this scope uses `slot`.
bool moveParameterToLocal(CompilerContext& context, std::int16_t slot, Operand& passed, Operand& local)
{
    VariableTables& t = context.variables;
    for (VariableEntry& e : t.procedure) {
        if (e.typeWord == 0 || e.scope != t.scopeLevel || (e.typeWord & STORAGE_FLAGS) != REFERENCE_FLAGS) continue;
        if (static_cast<std::int16_t>(e.address) != slot) continue;
        const auto type = static_cast<std::uint16_t>(e.typeWord & ~STORAGE_FLAGS);
        passed = indirectVariable(type, slot, 0, e.typeId);
        // This moves the cursor but adds no row, so the reference `e` stays good.
        const std::int16_t offset = placeLocal(context, valueSize(type));
        e.address = static_cast<std::uint16_t>(offset);
        e.typeWord = static_cast<std::uint16_t>(type | LOCAL_FLAGS);
        local = localVariable(type, offset, e.typeId);
        return true;
    }
    return false;
}

// The frame holds the array's 2-byte handle, whatever the element type.
std::uint16_t addLocalArray(CompilerContext& context, NameKey name, std::uint16_t declaredType,
                            std::uint16_t identifier)
{
    std::uint16_t type = declaredTypeOf(context, name, declaredType);
    if (type == 0) return NO_OFFSET;
    return addLocalRow(context, name, type, 2, identifier, TW_ARRAY);
}

// User and dialog types are looked up before classes, so they win when a name is both.
std::uint16_t addLocalOfType(CompilerContext& context, NameKey name, NameKey typeName)
{
    if (typeCharOf(name) != 0) {
        reportError(context, MSG_TYPE_CHAR_NOT_DEFINED_TYPE);
        return NO_OFFSET;
    }
    if (typeCharOf(typeName) != 0) {
        reportError(context, MSG_UNKNOWN_TYPE);
        return NO_OFFSET;
    }
    const std::uint16_t typeId = nameIdOf(typeName);
    TypeDefView type;
    switch (findTypeDef(context, typeId, &type)) {
        case TYPEDEF_DIALOG: {
            std::uint16_t offset = addLocalRow(context, name, VT_DIALOG, type.size(), typeId);
            // The initialising code goes out at the declaration itself, once the variable has the
            // offset that the code is relocated to.
            emitDialogInit(context, type, static_cast<std::int16_t>(offset));
            return offset;
        }
        case TYPEDEF_USER:
            return addLocalRow(context, name, VT_USER_TYPE, type.size(), typeId);
        default:
            break;
    }
    if (isClassName(context, typeId)) return addLocalRow(context, name, VT_OBJECT, 4, typeId);
    reportError(context, MSG_UNKNOWN_TYPE);
    return NO_OFFSET;
}

int addModuleVariable(CompilerContext& context, NameKey name, std::uint16_t declaredType)
{
    // Leaves without a message and before the type is checked, because placeModuleData gives no
    // address outside a declaration area.
    if (context.variables.area == AREA_NONE) return 1;
    std::uint16_t type = declaredTypeOf(context, name, declaredType);
    if (type == 0) return 1;
    std::uint16_t address = 0, flags = 0;
    placeModuleData(context, valueSize(type), address, flags);
    newModuleRow(context, {nameIdOf(name), 0, address, static_cast<std::uint16_t>(type | flags), 0, 0});
    return 0;
}

int addModuleVariableOfType(CompilerContext& context, NameKey name, NameKey typeName)
{
    if (context.variables.area == AREA_NONE) return 1;
    if (typeCharOf(name) != 0) {
        reportError(context, MSG_TYPE_CHAR_NOT_DEFINED_TYPE);
        return 1;
    }
    const std::uint16_t typeId = nameIdOf(typeName);
    TypeDefView type;
    std::uint16_t code = 0;
    std::uint32_t size = 0;
    if (typeCharOf(typeName) == 0) {
        // A dialog type is refused for module variables: the lookup fills `type`, so the class
        // test below fails as well and `code` stays 0.
        if (findTypeDef(context, typeId, &type) == TYPEDEF_USER) {
            code = VT_USER_TYPE;
            size = type.size();
        } else if (!type && isClassName(context, typeId)) {
            code = VT_OBJECT;
            size = 4;
        }
    }
    if (code == 0) {
        reportError(context, MSG_UNKNOWN_TYPE);
        return 1;
    }
    std::uint16_t address = 0, flags = 0;
    placeModuleData(context, size, address, flags);
    newModuleRow(context, {nameIdOf(name), 0, address, static_cast<std::uint16_t>(code | flags), typeId, 0});
    return 0;
}

std::uint16_t makeModuleBounds(CompilerContext& context, std::uint16_t type, std::uint16_t identifier,
                               const BoundsList& bounds)
{
    if (bounds.count == 0) return BOUNDS_DYNAMIC;
    std::uint16_t elementSize = valueSize(type);
    // valueSize answers 0 for a user type, so the element size comes from its definition. A
    // missing type ends the compilation here, while the callers' own errors are returned.
    if (type == VT_USER_TYPE) {
        TypeDefView typeDef;
        if (findTypeDef(context, identifier, &typeDef) != TYPEDEF_USER) {
            reportError(context, MSG_UNKNOWN_TYPE);
            abortCompile(context, ABORT_REPORTED);
        }
        elementSize = typeDef.size();
    }
    return addArrayBounds(context, type, identifier, elementSize, bounds).boundsId;
}

int addModuleArray(CompilerContext& context, NameKey name, std::uint16_t declaredType, std::uint16_t identifier,
                   const BoundsList& bounds)
{
    if (context.variables.area == AREA_NONE) return 1;
    std::uint16_t type = declaredTypeOf(context, name, declaredType);
    if (type == 0) return 1;
    // The bounds come first, so an unknown element type stops the work before any module data is
    // taken. Even with dimensions the variable takes 2 bytes, unlike an array member of a user
    // type, which lies inline.
    std::uint16_t boundsId = makeModuleBounds(context, type, identifier, bounds);
    std::uint16_t address = 0, flags = 0;
    placeModuleData(context, 2, address, flags);
    newModuleRow(context, {nameIdOf(name), 0, address, static_cast<std::uint16_t>(type | flags | TW_ARRAY), identifier,
                           boundsId});
    return 0;
}

// Procedure variables hide those of the module. One with the same name but another type character
// ends the search too, so the module's variable is not considered.
int findVariable(CompilerContext& context, NameKey name, VariableRef* out)
{
    int found = findIn(context.variables.procedure, true, name, out);
    if (found != NOT_FOUND) return found;
    return findIn(context.variables.module, false, name, out);
}

int findLocal(CompilerContext& context, NameKey name, VariableRef* out)
{
    return findIn(context.variables.procedure, true, name, out);
}

// Frees the current scope's parameters, result and temporaries along with its locals; rows of
// another level stay.
void releaseLocals(CompilerContext& context)
{
    VariableTables& t = context.variables;
    for (VariableEntry& e : t.procedure)
        if (e.typeWord != 0 && e.scope == t.scopeLevel) release(e);
    rebuildFreeList(t);
    t.localCursor = LOCAL_CURSOR_START;
}

void releaseLocalAt(CompilerContext& context, std::uint16_t address)
{
    VariableTables& t = context.variables;
    // The address is compared as the unsigned word that the functions adding locals return. Only
    // the first live row with it is freed.
    for (VariableEntry& e : t.procedure) {
        if (e.typeWord == 0 || e.address != address) continue;
        release(e);
        break;
    }
    rebuildFreeList(t);
}

std::uint16_t frameSize(const CompilerContext& context)
{
    // A cursor at -10 gives a frame of 10 bytes. Temporaries count even after releaseLocalAt,
    // which leaves the cursor alone.
    return static_cast<std::uint16_t>(-context.variables.localCursor);
}

void forEachLocal(CompilerContext& context, const LocalCleanup& routine)
{
    VariableTables& t = context.variables;
    // Walking a type can emit code but never declares, so the rows stay put.
    for (std::size_t row = 0; row < t.procedure.size(); ++row) {
        const VariableEntry e = t.procedure[row];
        if (e.typeWord == 0 || e.scope != t.scopeLevel) continue;
        // References are passed over, since their slots only point to a value held elsewhere. A
        // parameter that moveParameterToLocal has rewritten passes this test and is visited like a
        // local.
        if ((e.typeWord & (TW_MEMORY | TW_INDIRECT | TW_PRIVATE)) != TW_MEMORY) continue;
        const std::int16_t offset = static_cast<std::int16_t>(e.address);
        const std::uint16_t code = valueTypeOf(e.typeWord);
        if (!isArray(e.typeWord) && code == VT_USER_TYPE) {
            TypeDefView type;
            // A user type is reported member by member at frame offsets, whereas an array local
            // reaches the routine whole, as its handle, in the last branch.
            if (findTypeDef(context, e.typeId, &type) == TYPEDEF_USER) walkTypeMembers(context, type, routine, offset);
        } else if (!isArray(e.typeWord) && code == VT_DIALOG) {
            // One instruction clears the whole dialog, so the routine is not called for it or its
            // fields.
            emitOp(context, pcode::OP_DIALOG_CLEAR, offset);
        } else {
            routine(context, static_cast<std::uint16_t>(e.typeWord & (TYPE_MASK | TW_ARRAY)), e.typeId, offset);
        }
    }
}

}  // namespace compiler
