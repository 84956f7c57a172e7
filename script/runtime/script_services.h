// The state a run keeps for the built-in library (file channels, DDE
// conversations, the open directory search, random numbers), shared by the
// contexts of an instance or owned by one context. The built-ins that fill
// it are not offered yet; the record only has its lifecycle.
#pragma once

#include "include/quilrun.h"
#include "script/runtime/system_run_state.h"

namespace runtime {

struct ScriptServices {
    int unused;
    SystemRunState system;  // dir$ and random numbers
};

ScriptServices* newScriptServices();
void closeScriptServices(ScriptServices* services);
void freeScriptServices(ScriptServices* services);
// The end statement closes what the running state's record holds.
void vmEndServices(VmState* st);

}  // namespace runtime
