// The channel statements and functions: open, close, reset, freefile,
// fileattr, eof, loc, lof, seek, width, lock, unlock and FileCopy. Functions
// have their result in slot 0 and their arguments from slot 1; statements
// their arguments from slot 0.
#pragma once

#include "include/quilrun.h"

namespace runtime {

// Slot 0 the immediate mode | access clause << 8 | lock clause << 12, then
// the path, the file number and (argument count 3) the record length.
int builtinOpen(VmState* st);
// The file numbers in order; none closes every channel.
int builtinClose(VmState* st);
int builtinReset(VmState* st);
int builtinFreeFile(VmState* st);
int builtinFileAttr(VmState* st);
int builtinEof(VmState* st);
int builtinLoc(VmState* st);
int builtinLof(VmState* st);
int builtinSeekFunction(VmState* st);
int builtinSeekStatement(VmState* st);
int builtinWidth(VmState* st);
// The argument count gives the range: 1 none, 2 one record (slot 1), 3 up
// to the record in slot 2, 4 from slot 1 to slot 2.
int builtinLock(VmState* st);
int builtinUnlock(VmState* st);
int builtinFileCopy(VmState* st);

}  // namespace runtime
