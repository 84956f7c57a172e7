// The file a loaded module (the program or a shared library) was loaded from.
#pragma once

#include <string>

namespace platform {

// The absolute file name of the module that holds `address`; the program
// itself for nullptr. False with the last error ERROR_MOD_NOT_FOUND when no
// module holds the address.
bool moduleFileName(const void* address, std::string& out);

}  // namespace platform
