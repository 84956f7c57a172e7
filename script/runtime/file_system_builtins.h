// The built-ins on files and directories: the current directory and drive,
// making and removing directories, deleting and renaming files, what a
// directory entry tells (existence, length, time, attributes), free disk
// space, the runtime's own directory, the parts of a path, and the
// directory searches of dir$, FileList, FileDirs and DiskDrives. Every path
// but those of name is made a full path first; the file layer's failures
// are raised as runtime errors.
#pragma once

#include "include/quilrun.h"

namespace runtime {

int builtinCurDir(VmState* st);        // 48 [drive]
int builtinChDir(VmState* st);         // 55 path
int builtinChDrive(VmState* st);       // 56 drive
int builtinFileExists(VmState* st);    // 58 path
int builtinHomeDir(VmState* st);       // 61
int builtinDir(VmState* st);           // 66 [pattern[, attributes]]
int builtinMkDir(VmState* st);         // 71 path
int builtinDiskDrives(VmState* st);    // 74 array
int builtinFileParse(VmState* st);     // 78 path[, part]
int builtinFileList(VmState* st);      // 83 array[, pattern[, include[, exclude]]]
int builtinFileDirs(VmState* st);      // 84 array[, pattern]
int builtinKill(VmState* st);          // 98 pattern
int builtinRmDir(VmState* st);         // 99 path
int builtinName(VmState* st);          // 114 old, new
int builtinDiskFree(VmState* st);      // 130 [path]
int builtinFileDateTime(VmState* st);  // 279 path
int builtinFileLen(VmState* st);       // 280 path
int builtinGetAttr(VmState* st);       // 281 path
int builtinSetAttr(VmState* st);       // 282 path, attributes

}  // namespace runtime
