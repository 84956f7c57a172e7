// The clock built-ins: date$ and time$ as functions and as statements that
// set this process's clock, Timer and sleep.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// A count of milliseconds that only ever goes forward, wrapping at 2^32.
std::uint32_t millisecondTicks();

int builtinDate(VmState* st);           // 123
int builtinTime(VmState* st);           // 124
int builtinDateStatement(VmState* st);  // 140 text
int builtinTimeStatement(VmState* st);  // 141 text
int builtinTimer(VmState* st);          // 147
int builtinSleep(VmState* st);          // 180 milliseconds

}  // namespace runtime
