/*
 * Closes a run's directory search and clears the pointer, so that ending it again does not close
 * the same search twice.
 */
#include "script/runtime/system_run_state.h"

#include "script/runtime/script_services.h"

namespace runtime {

void endDirSearch(SystemRunState& state)
{
    support::findClose(state.dirSearch);
    state.dirSearch = nullptr;
}

void closeSystemRunState(SystemRunState& state)
{
    endDirSearch(state);
}

SystemRunState& systemRunState(VmState* st)
{
    return st->services->system;
}

}  // namespace runtime
