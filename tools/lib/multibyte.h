// The multi-byte text layer as the programs call it at start-up. Its tables
// come from the run-time configuration record of the product's resource file;
// until that record is read here, the layer stays off: every character is one
// byte and the string functions are the standard library's.
#pragma once

namespace tools {

// 0 when the tables were built, 1 when there is no configuration record (the
// layer is then off). The enabled flag becomes 1 only when characters may be
// longer than one byte.
int initMultiByte(int* enabled);

// Selects the multi-byte versions of the string functions when enabled is
// non-zero, else the standard library's.
void installStringFunctions(int enabled);

}  // namespace tools
