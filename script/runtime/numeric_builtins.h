// The numeric conversion and math functions of the built-in library: one
// argument in slot 1, the result in slot 0. A failed conversion or function
// raises the runtime error of its MathStatus (overflow 6, division by zero
// 11, invalid 5).
#pragma once

#include "include/quilrun.h"

namespace runtime {

int builtinCdbl(VmState* st);  // 233
int builtinCsng(VmState* st);  // 234
int builtinCint(VmState* st);  // 235
int builtinClng(VmState* st);  // 236
int builtinInt(VmState* st);   // 237
int builtinFix(VmState* st);   // 238
int builtinAtn(VmState* st);   // 242
int builtinCos(VmState* st);   // 243
int builtinTan(VmState* st);   // 244
int builtinSin(VmState* st);   // 245
int builtinSqr(VmState* st);   // 246
int builtinExp(VmState* st);   // 247
int builtinLog(VmState* st);   // 248

int builtinAbsSingle(VmState* st);  // 230
int builtinAbsDouble(VmState* st);  // 231
int builtinAbsLong(VmState* st);    // 232
int builtinSgnDouble(VmState* st);  // 239
int builtinSgnSingle(VmState* st);  // 240
int builtinSgnLong(VmState* st);    // 241

}  // namespace runtime
