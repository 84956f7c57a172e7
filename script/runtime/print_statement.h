// The print statement without a file number (built-in routine 164): its
// items go through the print engine to the instance's output callback.
#pragma once

#include "include/quilrun.h"

namespace runtime {

class PrintStatement;

// Slots, from the top: per item its tag (an immediate) and, for every kind
// but the separator-only item, the address of its value. The argument count
// is the number of items. Without an output callback nothing happens; an
// unknown item kind raises 5.
int builtinPrint(VmState* st);
// The item list from `firstSlot` on (the argument count is the number of
// items) through `print`, ending the statement; shared with print #.
void vmPrintItems(VmState* st, PrintStatement& print, int firstSlot);

}  // namespace runtime
