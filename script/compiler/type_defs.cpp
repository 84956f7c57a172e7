/*
 * Builds the records of user types, dialogs and classes and answers questions about them.
 * beginTypeDef opens a record in `context.typeDefWork`, the add calls append members to it, and
 * endTypeDef copies it into the own set's table; there is a single work record, so definitions
 * can't be nested. Lookups then go through the views in order and read the stored bytes in place.
 * A dialog can also have initialising code, kept in `context.dialogCode`, which emitDialogInit
 * copies and relocates for a variable. releaseTypeDefs ends a scope's types by marking their
 * records, without moving any.
 */
#include "script/compiler/type_defs.h"

#include <cstring>

#include "script/compiler/array_bounds.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/data_area.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/symbol_set.h"
#include "script/compiler/type_table.h"
#include "script/pcode/instruction.h"

namespace compiler {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

namespace {

constexpr std::uint16_t TABLE_GROWTH = 1024;
// The largest value of a type: its size is a 16-bit word.
constexpr std::uint32_t MAX_TYPE_SIZE = 0xFFFF;

// Bytes a record takes in the table, a multiple of 4. They cover the 24 header bytes, the members
// and at least 2 bytes more: one member gives 26 + 10 + 3 = 39, cut down to 36. Table walks step
// by this size, so it must agree with what storeTypeDef adds to the next free offset.
std::size_t storedSize(std::uint16_t members)
{
    return (26 + TD_MEMBER_SIZE * members + 3) & ~std::size_t{3};
}

[[noreturn]] void abandonWith(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    abortCompile(context, ABORT_REPORTED);
}

// The first record of a table for which `visit` answers true, or null.
template <class Byte, class F>
Byte* findRecord(Byte* table, F&& visit)
{
    if (table == nullptr) return nullptr;
    Byte* end = table + get32(table + TD_NEXT_FREE);
    // The step depends on the member count, so a record marked TYPEDEF_GONE has to keep its count
    // or the walk would lose its way.
    for (Byte* record = table + TD_HEADER; record < end; record += storedSize(get16(record + TDR_COUNT)))
        if (visit(TypeDefView(record))) return record;
    return nullptr;
}

void putMember(std::vector<unsigned char>& record, std::uint16_t index, const TypeMember& m)
{
    unsigned char* at = record.data() + TDR_MEMBERS + TD_MEMBER_SIZE * index;
    put16(at + 0, m.offset);
    put16(at + 2, m.typeWord);
    put16(at + 4, m.typeId);
    put16(at + 6, m.nameId);
    put16(at + 8, m.boundsId);
}

// Appends a member to the record under construction; the type grows by
// `bytes`, refused when it would pass the 16-bit size of a value.
std::uint16_t addWorkMember(CompilerContext& context, TypeMember m, std::uint32_t bytes)
{
    TypeDefWork& work = context.typeDefWork;
    // The sum is 32 bits wide, so 65530 + 8 gives 65538 and is refused, where 16 bits would have
    // wrapped to 2.
    if (work.size + bytes > MAX_TYPE_SIZE) abandonWith(context, MSG_TOO_MANY_VARIABLES);
    std::uint16_t count = get16(work.record.data() + TDR_COUNT);
    if (count == 0xFFFF) abandonWith(context, MSG_TOO_MANY_VARIABLES);
    // A member starts where the value has ended so far, with no alignment: after an Integer at 0,
    // a Long gets offset 2 and the size becomes 6.
    m.offset = static_cast<std::uint16_t>(work.size);
    work.record.resize(TDR_MEMBERS + TD_MEMBER_SIZE * (count + 1u));
    putMember(work.record, count, m);
    put16(work.record.data() + TDR_COUNT, static_cast<std::uint16_t>(count + 1));
    work.size += bytes;
    put16(work.record.data() + TDR_SIZE, static_cast<std::uint16_t>(work.size));
    return m.offset;
}

void storeTypeDef(CompilerContext& context, const std::vector<unsigned char>& work)
{
    SymbolSetView& own = context.views.own();
    unsigned char* table = own.part[PART_TYPE_DEFS];
    std::uint16_t members = get16(work.data() + TDR_COUNT);
    std::size_t size = storedSize(members);
    std::size_t at = get32(table + TD_NEXT_FREE);
    std::size_t capacity = get16(table + TD_CAPACITY);
    // Capacity grows by whole steps until the record fits: with 1039 bytes, a free offset of 1020
    // and a 36-byte record, 1056 bytes are needed and 2063 are asked for.
    if (at + size > capacity) {
        while (at + size > capacity) capacity += TABLE_GROWTH;
        if (capacity > MAX_BLOCK_SIZE || !resizePart(own, PART_TYPE_DEFS, capacity)) abortOutOfMemory(context);
        // The resize can put the block elsewhere, so the old pointer must not be used again.
        table = own.part[PART_TYPE_DEFS];
        put16(table + TD_CAPACITY, static_cast<std::uint16_t>(capacity));
    }
    // The work record ends with its last member, a few bytes short of the stored size; clearing
    // first makes the rest zero.
    std::memset(table + at, 0, size);
    std::memcpy(table + at, work.data(), std::min(work.size(), size));
    put32(table + TD_NEXT_FREE, static_cast<std::uint32_t>(at + size));
    put16(table + TD_RECORD_COUNT, static_cast<std::uint16_t>(get16(table + TD_RECORD_COUNT) + 1));
}

// The view is null when the id names no live user or dialog type, so callers test it before they
// read from it.
TypeDefView typeOfMember(CompilerContext& context, const TypeMember& m)
{
    TypeDefView nested;
    findTypeDef(context, m.typeId, &nested);
    return nested;
}

}  // namespace

TypeMember TypeDefView::member(std::uint16_t i) const
{
    const unsigned char* at = p_ + TDR_MEMBERS + TD_MEMBER_SIZE * i;
    return {get16(at), get16(at + 2), get16(at + 4), get16(at + 6), get16(at + 8)};
}

// Starts a definition by throwing away whatever the work record held, so an earlier one must have
// gone through endTypeDef or freeTypeDefWork.
int beginTypeDef(CompilerContext& context, std::uint16_t kind, std::uint16_t nameId, std::uint16_t moduleId,
                 std::uint16_t classId)
{
    TypeDefWork& work = context.typeDefWork;
    work = TypeDefWork{};
    // The zeroed header stands for no members, size 0 and no dialog code.
    work.record.assign(TDR_MEMBERS, 0);
    unsigned char* r = work.record.data();
    put16(r + TDR_SCOPE, context.variables.scopeLevel);
    put16(r + TDR_NAME, nameId);
    put16(r + TDR_KIND, kind);
    if (kind == TYPEDEF_CLASS) {
        put16(r + TDR_MODULE, moduleId);
        put16(r + TDR_CLASS_ID, classId);
    } else if (kind == TYPEDEF_DIALOG) {
        // The code that fills a dialog value is a block of its own, copied
        // into each procedure that declares one; it cannot call ahead.
        beginNestedBlock(context);
        work.savedForwardReferences = context.forwardReferencesAllowed;
        context.forwardReferencesAllowed = false;
        put16(r + TDR_CLASS_ID, DIALOG_FIRST_FIELD);
        // With the size starting at 2, addWorkMember gives the first field offset 2 and keeps the
        // value's first word free of fields.
        work.size = DIALOG_FIRST_FIELD;
        put16(r + TDR_SIZE, DIALOG_FIRST_FIELD);
    }
    work.active = true;
    return 0;
}

std::uint16_t addTypeMember(CompilerContext& context, std::uint16_t typeWord, std::uint16_t memberNameId,
                            NameKey typeName, const BoundsList* bounds)
{
    TypeDefWork& work = context.typeDefWork;
    TypeDefView record(work.record.data());
    if (findMember(record, memberNameId)) abandonWith(context, MSG_DUPLICATE_MEMBER);

    std::uint16_t code = valueTypeOf(typeWord);
    // Sized by the bare code: with TW_ARRAY still set, valueSize would answer 2 for the handle
    // instead of the element's size.
    std::uint32_t elementSize = valueSize(code);
    if (code == VT_USER_TYPE) {
        TypeDefView type;
        // The record under construction is in no table yet, so a member can't resolve to the very
        // type being defined.
        if (typeCharOf(typeName) != 0 || findTypeDef(context, nameIdOf(typeName), &type) != TYPEDEF_USER)
            abandonWith(context, MSG_UNKNOWN_TYPE);
        elementSize = type.size();
    }
    TypeMember m;
    m.typeWord = static_cast<std::uint16_t>(typeWord & (TYPE_MASK | TW_ARRAY));
    m.typeId = nameIdOf(typeName);
    m.nameId = memberNameId;
    m.boundsId = NO_MEMBER_BOUNDS;
    std::uint32_t bytes = elementSize;
    if (isArray(typeWord)) {
        // An inline array has no size without dimensions, so an empty bounds list ends the
        // compilation.
        if (bounds == nullptr || bounds->count == 0) abandonWith(context, MSG_INTEGER_EXPECTED);
        // Array members lie inline in the value.
        FixedArray array = addArrayBounds(context, code, m.typeId, static_cast<std::uint16_t>(elementSize), *bounds);
        m.boundsId = array.boundsId;
        bytes = array.bytes;
    }
    return addWorkMember(context, m, bytes);
}

// The control value is kept in `typeId` and the name id stays 0, so findMember and walkTypeMembers
// pass the field over. endTypeDef reads the value back for the field table.
std::uint16_t addDialogField(CompilerContext& context, std::uint16_t typeWord, std::uint16_t value)
{
    TypeMember m;
    m.typeWord = static_cast<std::uint16_t>(typeWord & TYPE_MASK);
    m.typeId = value;
    m.boundsId = NO_MEMBER_BOUNDS;
    return addWorkMember(context, m, valueSize(typeWord));
}

// Offsets count from the start of the nested code block, header included, because emitDialogInit
// applies them before it drops the first CODE_START bytes.
void addDialogReloc(CompilerContext& context, std::uint16_t codeOffset)
{
    context.typeDefWork.relocations.push_back(codeOffset);
}

// Closes the definition and empties the work record, whether it was stored or refused. Only a user
// type is refused for having no members; an empty dialog or class is stored.
int endTypeDef(CompilerContext& context)
{
    TypeDefWork& work = context.typeDefWork;
    unsigned char* r = work.record.data();
    std::uint16_t kind = get16(r + TDR_KIND);
    std::uint16_t count = get16(r + TDR_COUNT);
    if (kind == TYPEDEF_DIALOG) {
        // The field table: its size, then each field's control value. A
        // context without data area (a handle's) has no module to put it
        // in, and extension dialogs have no fields: their table stays 0.
        std::vector<unsigned char> fields(2 + 2 * count);
        // The size word counts itself: three fields make 2 + 6 = 8 bytes, with 8 in the first
        // word.
        put16(fields.data(), static_cast<std::uint16_t>(fields.size()));
        for (std::uint16_t i = 0; i < count; ++i) put16(fields.data() + 2 + 2 * i, TypeDefView(r).member(i).typeId);
        put16(r + TDR_CLASS_ID, hasDataArea(context) ? appendData(context, fields.data(), fields.size()) : 0);
        platform::GlobalBlock code = endNestedBlock(context);
        context.forwardReferencesAllowed = work.savedForwardReferences;
        if (!work.relocations.empty() || code.size() > CODE_START) {
            context.dialogCode.push_back({std::move(work.relocations), std::move(code)});
            // The push comes first, so the new length is the index plus 1, and 0 is left to mean a
            // dialog without code.
            put32(r + TDR_DIALOG, static_cast<std::uint32_t>(context.dialogCode.size()));
        }
    } else if (kind == TYPEDEF_USER && count == 0) {
        reportError(context, MSG_NO_MEMBERS);
        work = TypeDefWork{};
        return 1;
    }
    storeTypeDef(context, work.record);
    work = TypeDefWork{};
    return 0;
}

void freeTypeDefWork(CompilerContext& context)
{
    // `active` is tested first, since an idle work record has no bytes to read a kind from. A
    // dialog left open still has its nested block, which is closed here and its code dropped.
    if (context.typeDefWork.active && get16(context.typeDefWork.record.data() + TDR_KIND) == TYPEDEF_DIALOG &&
        context.code.nested)
        endNestedBlock(context);
    context.typeDefWork = TypeDefWork{};
    context.dialogCode.clear();
}

// Works on the current scope level, so it must run before the level changes. The records keep
// their space in the table; lookups skip them by their kind.
void releaseTypeDefs(CompilerContext& context)
{
    unsigned char* table = context.views.own().part[PART_TYPE_DEFS];
    const std::uint16_t level = context.variables.scopeLevel;
    if (table == nullptr) return;
    unsigned char* end = table + get32(table + TD_NEXT_FREE);
    for (unsigned char* record = table + TD_HEADER; record < end; record += storedSize(get16(record + TDR_COUNT))) {
        TypeDefView type(record);
        if (type.kind() == TYPEDEF_GONE || type.scope() != level) continue;
        // The slot is emptied, not erased, because other dialogs refer to their code by its place
        // in the list.
        if (std::uint32_t code = type.dialogCode(); code != 0 && code <= context.dialogCode.size())
            context.dialogCode[code - 1] = DialogCode{};
        put16(record + TDR_KIND, TYPEDEF_GONE);
    }
}

// Classes don't match here, so a class can't hide a user type of the same name.
TypeDefView typeDefInView(CompilerContext& context, int view, std::uint16_t nameId)
{
    return TypeDefView(findRecord(context.views[view].part[PART_TYPE_DEFS], [&](TypeDefView type) {
        return type.nameId() == nameId && (type.kind() == TYPEDEF_DIALOG || type.kind() == TYPEDEF_USER);
    }));
}

// The first view with a match decides, so a type there hides one of the same name in a later view.
// `out` is left alone when the answer is 0.
int findTypeDef(CompilerContext& context, std::uint16_t nameId, TypeDefView* out)
{
    for (int v = 0; v < context.views.count(); ++v) {
        TypeDefView type = typeDefInView(context, v, nameId);
        if (!type) continue;
        if (out != nullptr) *out = type;
        return type.kind();
    }
    return 0;
}

bool isClassName(CompilerContext& context, std::uint16_t nameId, TypeDefView* out)
{
    for (int v = 0; v < context.views.count(); ++v) {
        const unsigned char* record = findRecord(context.views[v].part[PART_TYPE_DEFS], [&](TypeDefView type) {
            return type.nameId() == nameId && type.kind() == TYPEDEF_CLASS;
        });
        if (record == nullptr) continue;
        if (out != nullptr) *out = TypeDefView(record);
        return true;
    }
    return false;
}

bool findMember(const TypeDefView& type, std::uint16_t nameId, TypeMember* out)
{
    // Dialog fields without name carry id 0, so a search for 0 would hit the first of them.
    if (nameId == 0) return false;
    for (std::uint16_t i = 0; i < type.memberCount(); ++i) {
        TypeMember m = type.member(i);
        if (m.nameId != nameId) continue;
        if (out != nullptr) *out = m;
        return true;
    }
    return false;
}

// Goes down into nested types and stops at the first string. An array of strings counts too, since
// valueTypeOf ignores the array flag; a nested type that can't be found counts as having none.
bool typeHasString(CompilerContext& context, const TypeDefView& type)
{
    for (std::uint16_t i = 0; i < type.memberCount(); ++i) {
        TypeMember m = type.member(i);
        std::uint16_t code = valueTypeOf(m.typeWord);
        if (code == VT_STRING) return true;
        if (code == VT_DIALOG || code == VT_USER_TYPE) {
            TypeDefView nested = typeOfMember(context, m);
            if (nested && typeHasString(context, nested)) return true;
        }
    }
    return false;
}

// Goes depth first and adds each member's offset to `base`, so the routine gets offsets measured
// from the same origin at every level.
void walkTypeMembers(CompilerContext& context, const TypeDefView& type, const MemberRoutine& routine, std::int32_t base)
{
    for (std::uint16_t i = 0; i < type.memberCount(); ++i) {
        TypeMember m = type.member(i);
        if (m.nameId == 0) continue;
        std::uint16_t code = valueTypeOf(m.typeWord);
        std::int32_t at = base + m.offset;
        if (isArray(m.typeWord)) {
            FixedArray array = fixedArrayOf(context, m.boundsId);
            if (code == VT_USER_TYPE) {
                TypeDefView element = typeOfMember(context, m);
                if (!element) continue;
                for (std::uint32_t k = 0; k < array.elementCount; ++k)
                    walkTypeMembers(context, element, routine, at + static_cast<std::int32_t>(k * element.size()));
            } else {
                // Elements are reported one by one with the bare code, without TW_ARRAY. With `at`
                // at -16 and 4-byte elements, the offsets are -16, -12, -8; the sum is unsigned,
                // and the cast to 16 bits brings the sign back.
                for (std::uint32_t k = 0; k < array.elementCount; ++k)
                    routine(context, code, m.typeId, static_cast<std::int16_t>(at + k * array.elementSize));
            }
        } else if (code == VT_DIALOG || code == VT_USER_TYPE) {
            TypeDefView nested = typeOfMember(context, m);
            if (nested) walkTypeMembers(context, nested, routine, at);
        } else {
            routine(context, m.typeWord, m.typeId, static_cast<std::int16_t>(at));
        }
    }
}

void emitDialogInit(CompilerContext& context, const TypeDefView& dialog, std::int16_t frameOffset)
{
    emitOp(context, pcode::OP_DIALOG_INIT, frameOffset, dialog.fieldTable());
    std::uint32_t index = dialog.dialogCode();
    if (index == 0 || index > context.dialogCode.size()) return;
    const DialogCode& code = context.dialogCode[index - 1];
    if (!code.code || code.relocations.empty()) return;
    // A copy whose frame operands are moved to the variable's place.
    std::size_t size = get16(code.code.data());
    // The stored code keeps its offsets relative to the value, because the next variable of the
    // type is relocated from them again.
    std::vector<unsigned char> copy(code.code.data(), code.code.data() + size);
    // An operand of 4 in a variable at -30 becomes -26. An offset whose word would not lie inside
    // the code is passed over.
    for (std::uint16_t at : code.relocations)
        if (at + 2u <= size) put16(copy.data() + at, static_cast<std::uint16_t>(get16(copy.data() + at) + frameOffset));
    emitBytes(context, copy.data() + CODE_START, size - CODE_START);
}

}  // namespace compiler
