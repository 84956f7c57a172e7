#include "script/runtime/script_services.h"

#include <new>

#include "script/runtime/dde_builtins.h"
#include "script/runtime/file_channels.h"

namespace runtime {

ScriptServices* newScriptServices()
{
    return new (std::nothrow) ScriptServices{};
}

void closeScriptServices(ScriptServices* services)
{
    if (!services) return;
    closeAllDdeChannels(services);
    // Nobody is left to hear of bytes that could not be written.
    closeAllChannels(services);
}

void freeScriptServices(ScriptServices* services)
{
    if (!services) return;
    closeScriptServices(services);
    delete services;
}

void vmEndServices(VmState* st)
{
    closeScriptServices(st->services);
}

}  // namespace runtime
