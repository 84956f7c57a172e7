// Symbol-set handles: a host opens a handle over its collection, adds its
// extension tables and closes it, which stores the set under the handle's
// id; it drops the stored sets of an id when it no longer needs them.
#include <new>

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/entry_points.h"
#include "script/compiler/extension_table.h"

namespace compiler {

SymbolSetHandle* QL_STDCALL cmpOpen(SymbolSetCollection* collection, std::uint16_t setId, SymbolSet* extra) noexcept
{
    std::unique_ptr<CompilerContext> context = newContext();
    if (!context) return nullptr;
    if (!context->views.build(collection, extra, &globals().builtinSet)) return nullptr;
    context->currentProcedure = 0;
    SymbolSetHandle* handle = allocationAllowed() ? new (std::nothrow) SymbolSetHandle{} : nullptr;
    if (handle == nullptr) return nullptr;
    handle->context = context.release();
    handle->collection = collection;
    handle->setId = setId;
    handle->failed = 0;
    return handle;
}

std::int32_t QL_STDCALL cmpAddExtension(SymbolSetHandle* handle, const char* moduleName, const void* table) noexcept
{
    if (handle == nullptr || handle == NO_HANDLE) return 1;
    try {
        if (loadExtensionTable(*handle->context, moduleName, static_cast<const unsigned char*>(table))) return 0;
    } catch (const CompileAbort&) {
    } catch (const std::bad_alloc&) {
    }
    // The handle stays with the host, which closes it; closing discards the set.
    handle->failed = 1;
    return 1;
}

std::int32_t QL_STDCALL cmpClose(SymbolSetHandle* handle) noexcept
{
    if (handle == NO_HANDLE) return 0;
    if (handle == nullptr) return 1;
    std::unique_ptr<CompilerContext> context(handle->context);
    const std::uint16_t setId = handle->setId;
    const bool failed = handle->failed != 0;
    delete handle;
    if (failed) return 1;
    return context->views.storeOwnSet(setId) ? 0 : 1;
}

SymbolSetCollection* QL_STDCALL cmpDropSets(SymbolSetCollection* collection, std::uint16_t setId) noexcept
{
    if (collection != nullptr) dropSetsById(*collection, setId);
    return collection;
}

}  // namespace compiler
