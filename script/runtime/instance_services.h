// What an instance gets from the locale and print layers when it starts:
// the notify window that announces locale changes (with the locale settings
// it loads) and the default output of print.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// Creates the instance's notify window and loads its locale settings;
// false when the window cannot be made.
bool createNotifyWindow(ScriptInstance* instance);
void destroyNotifyWindow(ScriptInstance* instance);

// Writes print output to the process's standard output: `count` characters
// at `text`, or, when `text` is below 0x10000, that character `count` times.
void defaultOutputCallback(ScriptContext* context, intptr_t text, int32_t count, intptr_t userData);

}  // namespace runtime
