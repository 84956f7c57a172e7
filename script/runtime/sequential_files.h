// The text statements of file channels: print # and write # through an
// Output channel's buffer, input #, line input # and input$ through an Input
// channel's buffer with one character of look-ahead.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// Slot 0 the file number, then the item list of print.
int builtinPrintChannel(VmState* st);
// Slot 0 the file number, then per item a tag (type in the low 4 bits) and
// the value; the argument count is the number of items.
int builtinWriteChannel(VmState* st);
// Slot 0 the file number, then per variable a tag and the variable by
// reference; the first variable of the statement is in the deepest pair.
int builtinInputChannel(VmState* st);
// Slot 0 the file number, slot 1 the String variable.
int builtinLineInputChannel(VmState* st);
// input$ (count in slot 1, file number in slot 2) of an Input or Binary
// channel.
int builtinInputText(VmState* st);

}  // namespace runtime
