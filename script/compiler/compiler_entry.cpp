#include "include/quilcomp.h"

QL_API CompilerRoutineTable* QL_STDCALL ExpCompilerRtns(CompilerRoutineTable* table)
{
    return table;
}
