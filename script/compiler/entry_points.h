// The eight entry points of the compiler's host table. None of them lets an
// exception out: aborts are caught where the entry began.
#pragma once

#include <cstdint>

#include "include/quilcomp.h"

namespace compiler {
struct CompilerContext;
}

// What a host holds between cmpOpen and cmpClose.
struct SymbolSetHandle {
    compiler::CompilerContext* context;
    SymbolSetCollection* collection;
    std::uint16_t setId;  // 0: never stored
    std::uint16_t reserved;
    // Nonzero after a table failed to load or an abort ended a load; the
    // handle stays valid and cmpClose discards its set.
    std::uint32_t failed;
};

namespace compiler {

std::int32_t QL_STDCALL cmpAddExtension(SymbolSetHandle* handle, const char* moduleName, const void* table) noexcept;
SymbolSetHandle* QL_STDCALL cmpOpen(SymbolSetCollection* collection, std::uint16_t setId, SymbolSet* extra) noexcept;
std::int32_t QL_STDCALL cmpClose(SymbolSetHandle* handle) noexcept;
std::uint16_t QL_STDCALL cmpCompile(CompileRequest* request, SymbolSet* extra) noexcept;
std::uint16_t QL_STDCALL cmpVersion() noexcept;
SymbolSetCollection* QL_STDCALL cmpDropSets(SymbolSetCollection* collection, std::uint16_t setId) noexcept;
std::int32_t QL_STDCALL cmpInit() noexcept;
void QL_STDCALL cmpTerm() noexcept;

// Fills the host's table with the eight entries (what ExpCompilerRtns does).
CompilerRoutineTable* fillRoutineTable(CompilerRoutineTable* table);

// The value a host passes to cmpClose for "no handle".
inline SymbolSetHandle* const NO_HANDLE = reinterpret_cast<SymbolSetHandle*>(1);

}  // namespace compiler
