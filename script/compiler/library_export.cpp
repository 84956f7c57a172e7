// The one export of quilcomp.
#include "include/quilcomp.h"
#include "script/compiler/entry_points.h"

QL_API CompilerRoutineTable* QL_STDCALL ExpCompilerRtns(CompilerRoutineTable* table)
{
    return compiler::fillRoutineTable(table);
}
