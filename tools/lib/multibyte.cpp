#include "tools/lib/multibyte.h"

namespace tools {

int initMultiByte(int* enabled)
{
    if (enabled != nullptr) *enabled = 0;
    return 1;
}

void installStringFunctions(int /*enabled*/) {}

}  // namespace tools
