/* Host interface of the script compiler quilcomp. */
#ifndef QUILCOMP_H
#define QUILCOMP_H

#include "quil_export.h"

typedef struct CompilerRoutineTable CompilerRoutineTable;

/* Fills the host's table of compiler entry points and returns it. */
QL_API CompilerRoutineTable* QL_STDCALL ExpCompilerRtns(CompilerRoutineTable* table);

#endif
