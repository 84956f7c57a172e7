#include "script/runtime/script_services.h"

#include <new>

namespace runtime {

ScriptServices* newScriptServices()
{
    return new (std::nothrow) ScriptServices{};
}

void closeScriptServices(ScriptServices* services)
{
    if (services) closeSystemRunState(services->system);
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
