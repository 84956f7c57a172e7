// The start-up, shut-down and version entries and the entry table.
#include <new>

#include "include/quilcomp.h"
#include "script/compiler/builtin_table.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/entry_points.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/keywords.h"
#include "script/compiler/messages.h"

namespace compiler {

namespace {

// Builds the built-in set from the built-in table; false on any failure.
bool buildBuiltinSet(SymbolSet& builtin)
{
    // The context and the scratch collection serve only this build; the context is freed on
    // return.
    std::unique_ptr<CompilerContext> context = newContext();
    if (!context) return false;
    SymbolSetCollection scratch{};
    if (!context->views.build(&scratch, nullptr, nullptr)) return false;
    std::span<const unsigned char> table = builtinTable();
    if (table.size() < 2) return false;
    bool stored = false;
    // cmpInit is noexcept, so an exception leaving this function would terminate the process.
    // Caught here, it leaves `stored` false and becomes an ordinary failure.
    try {
        stored = loadExtensionTable(*context, nullptr, table.data(), table.size()) &&
                 context->views.storeOwnSet(QL_ALL_SETS);
    } catch (const CompileAbort&) {
    } catch (const std::bad_alloc&) {
    }
    // The set's entry is copied out because the scratch collection ends with this function.
    if (stored) builtin = scratch.sets[0];
    return stored;
}

}  // namespace

std::int32_t QL_STDCALL cmpInit() noexcept
{
    CompilerGlobals& g = globals();
    // Repeated calls succeed without rebuilding and are not counted, so a single cmpTerm ends them
    // all.
    if (g.started) return 0;
    initKeywords();
    if (!buildBuiltinSet(g.builtinSet)) {
        g.builtinSet = SymbolSet{};
        return QL_COMPILER_INIT_FAILED;
    }
    // Nonzero means failure; the built-in set made just before must then be released, as `started`
    // stays false.
    if (loadParserMessages() != 0) {
        releaseSymbolSet(g.builtinSet);
        return QL_COMPILER_INIT_FAILED;
    }
    g.started = true;
    return 0;
}

// No compilation may be running, because cmpCompile builds its views over the set released here.
// Clearing `started` lets a later cmpInit build everything again.
void QL_STDCALL cmpTerm() noexcept
{
    CompilerGlobals& g = globals();
    releaseSymbolSet(g.builtinSet);
    termKeywords();
    freeParserMessages();
    g.started = false;
}

std::uint16_t QL_STDCALL cmpVersion() noexcept
{
    return QL_COMPILER_VERSION;
}

CompilerRoutineTable* fillRoutineTable(CompilerRoutineTable* table)
{
    // A null table is handed back as null, with nothing filled in.
    if (table == nullptr) return nullptr;
    table->cmpAddExtension = cmpAddExtension;
    table->cmpOpen = cmpOpen;
    table->cmpClose = cmpClose;
    table->cmpCompile = cmpCompile;
    table->cmpVersion = cmpVersion;
    table->cmpDropSets = cmpDropSets;
    table->cmpInit = cmpInit;
    table->cmpTerm = cmpTerm;
    return table;
}

}  // namespace compiler
