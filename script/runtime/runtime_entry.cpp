#include "include/quilrun.h"

QL_API RuntimeRoutineTable* QL_STDCALL ExpRuntimeRoutines(RuntimeRoutineTable* table)
{
    return table;
}
