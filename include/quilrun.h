/* Host interface of the script runtime quilrun. */
#ifndef QUILRUN_H
#define QUILRUN_H

#include "quil_export.h"

typedef struct RuntimeRoutineTable RuntimeRoutineTable;

/* Fills the host's table of runtime entry points and returns it. */
QL_API RuntimeRoutineTable* QL_STDCALL ExpRuntimeRoutines(RuntimeRoutineTable* table);

#endif
