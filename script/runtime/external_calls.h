// Calls of procedures that another loaded script of the instance defines
// (odd call targets). A call is resolved by name on its first use, checked
// against the defining procedure's signature and cached per calling module;
// the context then runs in the called module until the procedure returns.
//
// The cross-module frame, below the return offset the call pushed (words,
// from the stack top up): 2 x (argument words) + 1, the argument words, the
// external procedure number, the calling module (64 bits), the bytes of the
// argument copies, the copies. An argument that lies in the caller's module
// data (private or public) would be read through the called module's own
// areas, so it is passed as a copy on the stack and copied back on return.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// Enters external procedure (target - 1) / 2 of the running module; the
// return offset is already pushed. Returns the offset to continue at.
// Raises 35 when no loaded module (nor the host's resolver) defines it, 13
// when the first module that defines it declares another signature.
std::uint16_t vmCallExternal(VmState* st, std::uint16_t target);
// Returns from a procedure entered through vmCallExternal; `frameWord` is the
// odd return word that marks the cross-module frame, the stack top the word
// above it. Returns the offset to continue at in the caller.
std::uint16_t vmReturnExternal(VmState* st, std::uint16_t frameWord);
// 0 resolved (the cache entry is filled and given), 1 not defined, 2 defined
// with another signature. `only` limits the search to one module.
int resolveExternalProc(VmState* st, std::uint32_t n, ExternalCallEntry* entry, ScriptModule* only);
int resolveCall(ScriptModule* caller, std::uint32_t n, ExternalCallEntry* entry, ScriptModule* only);
bool externalProcCached(const ScriptModule* module, std::uint32_t n, ExternalCallEntry* entry);
// The module the state runs in: its code, constants, variable areas, public
// offset table and object slots.
void enterModule(VmState* st, ScriptModule* module);
// For walkers of the call stack: the calling module and the return offset
// of the cross-module frame whose odd word lies at `frameTop`; false when
// the words there do not form one.
bool externalFrameCaller(VmState* st, std::uint32_t frameTop, ScriptModule** caller, std::uint16_t* back);
// Whether every external procedure that the module may reach resolves among
// the loaded modules: the module's own, and transitively those of every
// module that defines one of them. 0, or 2 one is not defined, 27 one is
// defined with another signature, with the calling module and its external
// procedure number in *failure. Resolved calls are cached.
struct LinkFailure {
    ScriptModule* caller;
    std::uint32_t external;
};
int checkModuleLinks(ScriptModule* module, LinkFailure* failure);
// Resets every other module's cache entries that name this module (it is
// being unloaded) and frees its own cache.
void clearCallCaches(ScriptModule* module);

}  // namespace runtime
