// The date built-ins: now, DateSerial, TimeSerial, Hour .. Weekday,
// DateValue, TimeValue and the forms of DateAdd, DatePart and DateDiff.
// Function results go to slot 0, the arguments follow from slot 1.
#pragma once

#include "include/quilrun.h"

namespace runtime {

int builtinNow(VmState* st);
int builtinDateSerial(VmState* st);
int builtinTimeSerial(VmState* st);
int builtinHour(VmState* st);
int builtinMinute(VmState* st);
int builtinSecond(VmState* st);
int builtinDay(VmState* st);
int builtinMonth(VmState* st);
int builtinYear(VmState* st);
int builtinWeekday(VmState* st);
int builtinDateValue(VmState* st);
int builtinTimeValue(VmState* st);
// The forms are named by the types of their date arguments.
int builtinDateAddText(VmState* st);
int builtinDateAdd(VmState* st);
int builtinDatePart(VmState* st);
int builtinDatePartText(VmState* st);
int builtinDateDiff(VmState* st);
int builtinDateDiffTextDate(VmState* st);
int builtinDateDiffDateText(VmState* st);
int builtinDateDiffTextText(VmState* st);

}  // namespace runtime
