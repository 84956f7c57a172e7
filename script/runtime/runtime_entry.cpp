// The library's one entry-table export and the bodies of the slots that
// are not lifecycle entries.
#include "include/quilrun.h"
#include "script/runtime/embedding.h"
#include "script/runtime/lifecycle.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/object_access.h"
#include "script/runtime/properties.h"
#include "script/runtime/vm_errors.h"
#include "script/support/text_routines.h"

namespace runtime {

// Raises an error in the running script of a context; the host routine
// that called it does not get control back. A context that is not running
// has nothing to raise into, so the call then does nothing.
void raiseFromHost(ScriptContext* context, int kind, int number, const char* text)
{
    // A pointer that objContext turns down is treated like a context at rest: the call returns and
    // nothing is raised.
    ScriptContext* ctx = objContext(context);
    if (!ctx || ctx->state != QL_STATE_RUNNING) return;
    VmState* st = objExecState(ctx);
    // Only the low 16 bits of the number survive, so 65537 would be stored as 1.
    st->errorNumber = static_cast<std::uint16_t>(number);
    // Whatever is not ERROR_UNTRAPPABLE is stored as ERROR_TRAPPABLE, so an unknown value from the
    // host never reaches errorKind.
    st->errorKind = kind == ERROR_UNTRAPPABLE ? ERROR_UNTRAPPABLE : ERROR_TRAPPABLE;
    st->lineOverride = NO_LINE_OVERRIDE;
    // The copy is bounded by the size of the context's field. With no text the field is emptied,
    // or the message of an earlier error would be kept beside the new number.
    if (text)
        support::copyBounded(ctx->customErrorText, text, sizeof ctx->customErrorText);
    else
        ctx->customErrorText[0] = 0;
    // The error fields must be complete before the throw, because nothing after it runs: it
    // unwinds through slotRuntimeError and the host routine that called it.
    throw VmRaise{};
}

namespace {

uint16_t QL_STDCALL slotVersion()
{
    return rtVersion();
}
void QL_STDCALL slotRuntimeError(ScriptContext* c, int kind, int number, const char* text)
{
    raiseFromHost(c, kind, number, text);
}
int QL_STDCALL slotInit(QlHostDispatcher d, QlExtensionLoader l, QlExtensionUnloader u)
{
    return rtInit(d, l, u);
}
void QL_STDCALL slotTerm()
{
    rtTerm();
}
int QL_STDCALL slotInitInstance(ScriptInstance* i)
{
    return rtInitInstance(i);
}
void QL_STDCALL slotDestroyInstance(ScriptInstance* i)
{
    rtDestroyInstance(i);
}
void QL_STDCALL slotDestroyContext(ScriptContext* c)
{
    rtDestroyContext(c);
}
void QL_STDCALL slotUnloadModule(ScriptModule* m)
{
    rtUnloadModule(m);
}
int QL_STDCALL slotLoadModule(ScriptModule* m)
{
    return rtLoadModule(m);
}
int QL_STDCALL slotCreateContext(ScriptContext* c, const EntryRequest* r)
{
    return rtCreateContext(c, r);
}
void QL_STDCALL slotRun(ScriptContext* c)
{
    rtRun(c);
}
intptr_t QL_STDCALL slotProperty(void* o, int index, intptr_t a, intptr_t b)
{
    return rtProperty(o, index, a, b);
}
const char* QL_STDCALL slotModuleName(const void* image, int index)
{
    return rtModuleNameChecked(image, index);
}
void QL_STDCALL slotModuleInfo(const void* image, ModuleInfo* info)
{
    rtModuleInfoChecked(image, info);
}

}  // namespace

}  // namespace runtime

// Fills the caller's table in place and returns the same pointer; a null table comes straight
// back. A new slot needs a QL_STDCALL wrapper above and an assignment here, since a member that is
// not assigned keeps whatever the caller had in it.
QL_API RuntimeRoutineTable* QL_STDCALL ExpRuntimeRoutines(RuntimeRoutineTable* table)
{
    using namespace runtime;
    if (!table) return table;
    table->rtVersion = slotVersion;
    table->qlRuntimeError = slotRuntimeError;
    table->rtInit = slotInit;
    table->rtTerm = slotTerm;
    table->rtInitInstance = slotInitInstance;
    table->rtDestroyInstance = slotDestroyInstance;
    table->rtDestroyContext = slotDestroyContext;
    table->rtUnloadModule = slotUnloadModule;
    table->rtLoadModule = slotLoadModule;
    table->rtCreateContext = slotCreateContext;
    table->rtRun = slotRun;
    table->rtProperty = slotProperty;
    table->rtModuleName = slotModuleName;
    table->rtModuleInfo = slotModuleInfo;
    return table;
}
