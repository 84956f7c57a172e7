// format$ (value, format): a Single, a Double or a text rendered by a named
// format or a pattern, in the instance's locale.
#pragma once

#include "include/quilrun.h"

namespace runtime {

int builtinFormatSingle(VmState* st);  // 320
int builtinFormatDouble(VmState* st);  // 321
int builtinFormatText(VmState* st);    // 322

}  // namespace runtime
