// The shared library quilrun: everything is in quilrun_core; this unit only
// gives the library target a source of its own.
#include "include/quilrun.h"
