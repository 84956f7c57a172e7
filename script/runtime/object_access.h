// Any runtime object (instance, module, context, or a compiled module record
// standing for a script that is not loaded) told apart by its kind word.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

std::uint16_t objKind(const void* object);
ScriptInstance* objInstance(void* object);
ScriptModule* objModule(void* object);
ScriptContext* objContext(void* object);
// The working copy of a running context's state, else its own state; null
// for other kinds.
VmState* objExecState(void* object);
const CompiledModule* objModuleImage(void* object);

}  // namespace runtime
