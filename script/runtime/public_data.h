// Public variables shared by the scripts of an instance. Linking them across
// scripts is not offered yet: a module gets no public-data offset table, and
// an operand that names public data raises "Internal error" when it runs.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// 0, or the link error (1, 19, 27, 28, 29) that rtLoadModule returns.
int linkModuleData(ScriptModule* module);
void unlinkModuleData(ScriptModule* module);
void freeLinkerPools(ScriptInstance* instance);

}  // namespace runtime
