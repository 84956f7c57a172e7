/* The break key of the script runtime.
 *
 * A script run that checks for breaks (context property 10) suspends at its
 * next poll after the key was pressed, as a stop statement does. The runtime
 * installs no signal handler: a host that wants Ctrl+C to break a script
 * calls qlPressBreakKey from its own handler (the call is
 * async-signal-safe). A press made before a run starts is discarded. */
#ifndef QUIL_BREAK_KEY_H
#define QUIL_BREAK_KEY_H

#include "quil_export.h"

QL_API void QL_STDCALL qlPressBreakKey(void);

#endif
