/* The compiler's host header compiled as C, as a C host compiles it. */
#include <stddef.h>

#include "include/quilcomp.h"

size_t quilcompLayoutFromC(int which)
{
    switch (which) {
    case 0: return sizeof(SymbolSet);
    case 1: return sizeof(SymbolSetCollection);
    case 2: return offsetof(SymbolSetCollection, callback);
    case 3: return sizeof(CompileRequest);
    case 4: return offsetof(CompileRequest, messageLine);
    case 5: return sizeof(CompilerRoutineTable);
    default: return 0;
    }
}
