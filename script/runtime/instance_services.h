// What an instance gets from the locale and print layers when it starts:
// the notify window that keeps its locale settings in step with the system
// profile, and the default output of print.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// Loads the instance's locale settings from the profile and its name lists
// from the runtime's strings, and has the instance follow the profile's
// announced changes. false when it cannot follow them.
bool createNotifyWindow(ScriptInstance* instance);
// The instance stops following the profile; its settings stay as they are.
void destroyNotifyWindow(ScriptInstance* instance);

// Writes print output to the process's standard output: `count` characters
// at `text`, or, when `text` is below 0x10000, that character `count` times
// (nothing for a count below 1).
void defaultOutputCallback(ScriptContext* context, intptr_t text, int32_t count, intptr_t userData);

}  // namespace runtime
