// The financial built-ins: PV, FV, PMT, NPER, IPMT, PPMT, RATE, NPV, IRR,
// MIRR, SLN, SYD and DDB. Every argument and result is a Double; cash flows
// come as one-dimensional Double arrays of 1 to 29 elements.
#pragma once

#include "include/quilrun.h"

namespace runtime {

int builtinPV(VmState* st);
int builtinFV(VmState* st);
int builtinPMT(VmState* st);
int builtinNPER(VmState* st);
int builtinIPMT(VmState* st);
int builtinPPMT(VmState* st);
int builtinRATE(VmState* st);
int builtinNPV(VmState* st);
int builtinIRR(VmState* st);
int builtinMIRR(VmState* st);
int builtinSLN(VmState* st);
int builtinSYD(VmState* st);
int builtinDDB(VmState* st);

}  // namespace runtime
