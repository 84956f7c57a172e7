/*
 * Answers a debugger's basic questions from a compiled image: which procedure holds an offset,
 * bears an entry value or is running now. The lookups walk the image's procedures from the first
 * and leave the caller's cursor on the match, ready for fillProcInfo; after a false result the
 * cursor names no match. The walks take the image as given, so it must be tested for null
 * beforehand.
 */
#include "script/runtime/debugger_queries.h"

#include <cstring>
#include <new>

#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/module_format.h"
#include "script/runtime/object_access.h"
#include "script/runtime/vm_state.h"
#include "script/support/text_routines.h"

namespace runtime {

ImageView imageOf(void* object)
{
    ImageView v;
    switch (objKind(object)) {
        case QL_KIND_MODULE:
        case QL_KIND_CONTEXT:
            v.module = objModule(object);
            break;
        default:
            return v;
    }
    if (v.module) v.image = static_cast<const unsigned char*>(v.module->compiled.moduleImage);
    // Module and image are null together, so one test on the image covers both.
    if (!v.image) v.module = nullptr;
    return v;
}

bool procedureAt(const unsigned char* image, std::uint16_t offset, ProcCursor& p)
{
    // The end offset still belongs to the procedure.
    for (bool more = procCursorFirst(image, p); more; more = procCursorNext(p))
        if (offset >= p.codeStart && offset <= p.codeEnd) return true;
    return false;
}

bool procedureWithEntry(const unsigned char* image, std::uint32_t entry, ProcCursor& p)
{
    // Needs the exact pair of start and end; an offset inside the procedure does not match.
    for (bool more = procCursorFirst(image, p); more; more = procCursorNext(p))
        if (procedureEntry(p) == entry) return true;
    return false;
}

bool sameName(const char* name, std::string_view wanted)
{
    std::size_t n = std::strlen(name);
    // Equal lengths come first, so that the loop can index both names with one counter.
    if (n != wanted.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (support::asciiUpper(static_cast<unsigned char>(name[i])) !=
            support::asciiUpper(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

void fillProcInfo(const unsigned char* image, const ProcCursor& p, ScriptModule* module, ProcInfo* info)
{
    *info = ProcInfo{};
    support::copyBounded(info->name, p.name, sizeof info->name);
    info->kind = p.kind;
    info->returnType = p.returnType;
    info->returnIndex = p.returnIndex;
    info->firstLine = codeToLine(image, p.codeStart);
    info->lastLine = codeToLine(image, p.codeEnd);
    info->entry = procedureEntry(p);
    info->module = module;
}

void fillVarInfo(const VarCursor& v, VarInfo* info)
{
    *info = VarInfo{};
    // Hosts see the type and the array bit; how a parameter was passed is
    // the compiler's business.
    info->typeWord = static_cast<std::uint16_t>(v.typeWord & (pcode::TYPE_CODE_MASK | pcode::TYPE_ARRAY));
    info->typeIndex = v.typeIndex;
    info->offset = static_cast<std::uint16_t>(v.offset);
    support::copyBounded(info->name, v.name, sizeof info->name);
}

CurrentProcedure currentProcedure(ScriptContext* context)
{
    CurrentProcedure c;
    VmState* st = objExecState(context);
    if (!st || !st->image) return c;
    c.found = procedureAt(st->image, st->instructionOffset, c.proc);
    // At codeStart the entry instruction has not run yet, so there is no frame to read parameters
    // and locals from.
    c.frameReady = c.found && context->state != QL_STATE_IDLE && st->instructionOffset != c.proc.codeStart;
    return c;
}

}  // namespace runtime
