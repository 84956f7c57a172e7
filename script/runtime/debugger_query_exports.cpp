// The host's view into loaded scripts: where a context is, its procedures,
// variables, user types, classes and call stack. Everything is read from the
// images and the context's state; nothing here changes a run.
#include <cstring>
#include <new>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/module_format.h"
#include "script/runtime/debugger_queries.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/object_access.h"
#include "script/runtime/vm_state.h"
#include "script/support/text_routines.h"

using namespace runtime;

// One enumeration in progress, of one of four kinds.
struct QlEnumCursor {
    // Tells which of the cursors below is in use; each next function refuses a cursor of another
    // kind.
    enum class Kind { Procedures, Variables, Members, Calls } kind;
    ImageView view;
    ProcCursor proc{};
    VarCursor var{};
    MemberCursor member{};
    // The call stack: the frame to report next.
    VmState* state = nullptr;
    // Code offset of the next frame to report; 0 ends the walk.
    std::uint16_t offset = 0;
    // Stack offset of that frame's saved words: the caller's frame at +0, the return offset at +8.
    std::uint16_t frame = 0;
    bool atInnermost = true;
};

namespace {

// Engine-wide type ids (bit 15) name records of the linker's pools; an
// instance has none of those unless public data was linked.
constexpr std::uint16_t ENGINE_WIDE_ID = 0x8000;

// Gives null when memory is short, which the exports pass on to the host. The position of the walk
// is left for the caller to set.
QlEnumCursor* newCursor(QlEnumCursor::Kind kind, const ImageView& view)
{
    auto* c = new (std::nothrow) QlEnumCursor{};
    if (c) {
        c->kind = kind;
        c->view = view;
    }
    return c;
}

// The variables of a scope, positioned at the first: 1 public, 2 module
// level, else a procedure entry.
bool firstVarOfScope(const ImageView& view, std::int32_t scope, VarCursor& v)
{
    if (scope == QL_SCOPE_PUBLIC) return false;  // linked public data has no records here
    if (!view.image) return false;
    if (scope == QL_SCOPE_MODULE) return localCursorFirst(view.image, v);
    ProcCursor p;
    // The entry has the code end in its upper half, so a procedure that ends at 0x8000 or later
    // arrives as a negative scope; the cast restores the bits.
    if (!procedureWithEntry(view.image, static_cast<std::uint32_t>(scope), p)) return false;
    return paramCursorFirst(p, v);
}

bool nextVarOfScope(VarCursor& v)
{
    // The mode in the cursor tells which walk began it, so the scope need not be kept.
    return v.mode == VARS_PRIVATE ? localCursorNext(v) : paramCursorNext(v);
}

// Ids run from 0 to typeCount - 1. The member and type queries pass through here before they touch
// a type record.
bool isImageType(const unsigned char* image, std::uint16_t id)
{
    return image && !(id & ENGINE_WIDE_ID) && id < typeCount(image);
}

void fillMemberInfo(const ImageView& view, const MemberCursor& m, VarInfo* info)
{
    *info = VarInfo{};
    info->typeWord = m.typeWord;
    info->typeIndex = m.typeIndex;
    info->offset = m.offset;
    // Arrays alone get a template. It points into the module's data area and is no copy, so it
    // depends on that area staying in place.
    if (pcode::isArrayType(m.typeWord))
        info->arrayTemplate = static_cast<const unsigned char*>(view.module->compiled.dataArea) + m.bounds;
    support::copyBounded(info->name, m.name, sizeof info->name);
}

void fillTypeInfo(std::uint16_t code, std::uint16_t index, const char* name, TypeInfo* info)
{
    *info = TypeInfo{};
    info->typeCode = code;
    info->index = index;
    support::copyBounded(info->name, name, sizeof info->name);
}

// Reports the frame the cursor stands at and moves it to the caller. The
// innermost frame may still be at a procedure's entry instruction: its
// frame is not built, and the return offset is the word at the stack top.
bool reportCall(QlEnumCursor* c, ProcInfo* info, std::uint16_t* line)
{
    const unsigned char* image = c->view.image;
    VmState* st = c->state;
    ProcCursor p;
    // A zero offset, or one that no procedure holds, ends the walk with the outputs untouched.
    if (c->offset == 0 || !procedureAt(image, c->offset, p)) return false;
    if (info) fillProcInfo(image, p, c->view.module, info);
    if (line) *line = codeToLine(image, c->offset);

    const std::uint16_t word = platform::get16(st->codeBase + c->offset);
    std::uint16_t back = 0;
    // Until the entry instruction runs, the frame offset still belongs to the caller. It is
    // therefore left alone here, and the next report uses it as it stands.
    if (c->atInnermost && pcode::wordOperation(word) == pcode::OP_ENTER && pcode::wordOperandCount(word) == 2) {
        std::uint32_t top = stackTop(*st);
        back = top + 2 <= st->stackSize ? platform::get16(st->stackBase + top) : 0;
    } else {
        std::uint32_t frame = c->frame;
        // Ten bytes cover the words at +0 and +8. A frame that would reach past the stack ends the
        // walk after this report.
        if (frame + 10 > st->stackSize) {
            back = 0;
        } else {
            back = platform::get16(st->stackBase + frame + 8);
            c->frame = platform::get16(st->stackBase + frame);
        }
    }
    c->atInnermost = false;
    // An odd return word marks a frame of a call from another script; no
    // such frame is built while calls across scripts are not linked, so the
    // walk ends there.
    c->offset = back & 1 ? 0 : back;
    // Still true when the walk has just ended: this frame was reported, and the zero offset makes
    // the next call fail. A return word of 0x0124 leads on to the caller, 0x0125 stops.
    return true;
}

}  // namespace

// Writes nothing without a state, an image or a record. An offset outside the procedures still
// gets its current line, with the other three fields 0.
QL_API void QL_STDCALL qlDebugInfo(ScriptContext* context, DebugInfo* info)
{
    VmState* st = objExecState(context);
    if (!st || !info || !st->image) return;
    const std::uint16_t offset = st->instructionOffset;
    info->currentLine = codeToLine(st->image, offset);
    ProcCursor p;
    if (!procedureAt(st->image, offset, p)) {
        info->firstLine = 0;
        info->lastLine = 0;
        info->entry = 0;
        return;
    }
    info->firstLine = codeToLine(st->image, p.codeStart);
    info->lastLine = codeToLine(st->image, p.codeEnd);
    // All ones stand for a procedure whose first instruction has not run yet; its lines are
    // reported all the same.
    info->entry = offset == p.codeStart ? 0xFFFFFFFFu : procedureEntry(p);
}

QL_API int32_t QL_STDCALL qlGetProcInfo(void* object, const char* name, ProcInfo* info)
{
    ImageView view = imageOf(object);
    if (!view.image || !name || !info) return 0;
    ProcCursor p;
    for (bool more = procCursorFirst(view.image, p); more; more = procCursorNext(p)) {
        if (!sameName(p.name, name)) continue;
        fillProcInfo(view.image, p, view.module, info);
        return 1;
    }
    return 0;
}

// Reports the first procedure itself, so qlGetNextProc starts from the second. The cursor belongs
// to the host, which ends it with qlEnumClose; null means that no cursor was made and info was not
// filled.
QL_API QlEnumCursor* QL_STDCALL qlGetFirstProc(void* object, ProcInfo* info)
{
    ImageView view = imageOf(object);
    if (!view.image || !info) return nullptr;
    ProcCursor p;
    if (!procCursorFirst(view.image, p)) return nullptr;
    QlEnumCursor* c = newCursor(QlEnumCursor::Kind::Procedures, view);
    if (!c) return nullptr;
    c->proc = p;
    fillProcInfo(view.image, p, view.module, info);
    return c;
}

// At the end it returns 0, leaves info as it was and keeps the cursor, which still has to be
// closed.
QL_API int32_t QL_STDCALL qlGetNextProc(QlEnumCursor* cursor, ProcInfo* info)
{
    if (!cursor || cursor->kind != QlEnumCursor::Kind::Procedures || !info) return 0;
    if (!procCursorNext(cursor->proc)) return 0;
    fillProcInfo(cursor->view.image, cursor->proc, cursor->view.module, info);
    return 1;
}

QL_API int32_t QL_STDCALL qlGetVarInfo(void* object, const char* name, int32_t scope, VarInfo* info)
{
    if (!name || !info) return 0;
    VarCursor v;
    // imageOf may give a null image; firstVarOfScope turns that into an empty walk.
    for (bool more = firstVarOfScope(imageOf(object), scope, v); more; more = nextVarOfScope(v)) {
        if (!sameName(v.name, name)) continue;
        fillVarInfo(v, info);
        return 1;
    }
    return 0;
}

QL_API QlEnumCursor* QL_STDCALL qlGetFirstVar(void* object, int32_t scope, VarInfo* info)
{
    ImageView view = imageOf(object);
    VarCursor v;
    if (!info || !firstVarOfScope(view, scope, v)) return nullptr;
    QlEnumCursor* c = newCursor(QlEnumCursor::Kind::Variables, view);
    if (!c) return nullptr;
    c->var = v;
    fillVarInfo(v, info);
    return c;
}

QL_API int32_t QL_STDCALL qlGetNextVar(QlEnumCursor* cursor, VarInfo* info)
{
    if (!cursor || cursor->kind != QlEnumCursor::Kind::Variables || !info) return 0;
    if (!nextVarOfScope(cursor->var)) return 0;
    fillVarInfo(cursor->var, info);
    return 1;
}

QL_API int32_t QL_STDCALL qlGetMemberInfo(void* object, uint16_t typeId, const char* name, VarInfo* info)
{
    ImageView view = imageOf(object);
    if (!name || !info || !isImageType(view.image, typeId)) return 0;
    MemberCursor m;
    for (bool more = memberCursorFirst(view.image, typeId, m); more; more = memberCursorNext(m)) {
        if (!sameName(m.name, name)) continue;
        fillMemberInfo(view, m, info);
        return 1;
    }
    return 0;
}

QL_API QlEnumCursor* QL_STDCALL qlGetFirstMember(void* object, uint16_t typeId, VarInfo* info)
{
    ImageView view = imageOf(object);
    MemberCursor m;
    // The order matters: the id is checked before the type record is opened. A type without
    // members gives null, just as a bad id does.
    if (!info || !isImageType(view.image, typeId) || !memberCursorFirst(view.image, typeId, m)) return nullptr;
    QlEnumCursor* c = newCursor(QlEnumCursor::Kind::Members, view);
    if (!c) return nullptr;
    c->member = m;
    fillMemberInfo(view, m, info);
    return c;
}

QL_API int32_t QL_STDCALL qlGetNextMember(QlEnumCursor* cursor, VarInfo* info)
{
    if (!cursor || cursor->kind != QlEnumCursor::Kind::Members || !info) return 0;
    if (!memberCursorNext(cursor->member)) return 0;
    fillMemberInfo(cursor->view, cursor->member, info);
    return 1;
}

QL_API int32_t QL_STDCALL qlGetObjectInfo(void* object, uint16_t classId, TypeInfo* info)
{
    ImageView view = imageOf(object);
    if (!info || !view.image || (classId & ENGINE_WIDE_ID) || classId >= classCount(view.image)) return 0;
    ClassDesc c;
    objectTypeInfo(view.image, classId, c);
    fillTypeInfo(pcode::TYPE_OBJECT, classId, c.name, info);
    return 1;
}

QL_API int32_t QL_STDCALL qlGetStructInfo(void* object, uint16_t typeId, TypeInfo* info)
{
    ImageView view = imageOf(object);
    if (!info || !isImageType(view.image, typeId)) return 0;
    TypeDesc t;
    structInfo(view.image, typeId, t);
    fillTypeInfo(pcode::TYPE_USER, typeId, t.name, info);
    return 1;
}

// Starts from the context's live offset and stack. Later steps read that stack again, so the
// context must stay stopped between them; once it runs on, the saved frame no longer fits.
QL_API QlEnumCursor* QL_STDCALL qlGetFirstCall(ScriptContext* context, ProcInfo* info, uint16_t* line)
{
    VmState* st = objExecState(context);
    ImageView view = imageOf(context);
    if (!st || !view.image || !st->codeBase || !st->stackBase) return nullptr;
    QlEnumCursor* c = newCursor(QlEnumCursor::Kind::Calls, view);
    if (!c) return nullptr;
    c->state = st;
    c->offset = st->instructionOffset;
    c->frame = static_cast<std::uint16_t>(localsOffset(*st));
    // With no frame to report the cursor is freed here, since the host gets null and could not
    // close it.
    if (!reportCall(c, info, line)) {
        delete c;
        return nullptr;
    }
    return c;
}

// Unlike the other next functions it accepts a null info, and then still moves on to the caller.
QL_API int32_t QL_STDCALL qlGetNextCall(QlEnumCursor* cursor, ProcInfo* info, uint16_t* line)
{
    if (!cursor || cursor->kind != QlEnumCursor::Kind::Calls) return 0;
    return reportCall(cursor, info, line) ? 1 : 0;
}

QL_API void QL_STDCALL qlEnumClose(QlEnumCursor* cursor)
{
    delete cursor;
}

QL_API int32_t QL_STDCALL qlGetMemberArrayHeader(void*, const VarInfo* member, void* destination)
{
    // Array members from the member queries carry a template; records from the variable queries do
    // not and give 0.
    if (!member || !member->arrayTemplate || !destination) return 0;
    const std::size_t bytes = pcode::arrayHeaderSize(member->arrayTemplate[7]);
    // The destination must have room for the whole header, whose size depends on byte 7 of the
    // template and is returned.
    std::memcpy(destination, member->arrayTemplate, bytes);
    return static_cast<int32_t>(bytes);
}
