// The property entry: the object's kind word selects the table (instance,
// module or context) and the index the handler, which gets the object and
// the two arguments. Setters take their value in b (a callback's user data
// in a); getters of pairs write through a and b.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

constexpr int INSTANCE_PROPERTIES = 19;
constexpr int MODULE_PROPERTIES = 1;
constexpr int CONTEXT_PROPERTIES = 16;

// An unknown kind or an index outside the kind's table has no effect and
// gives 0.
intptr_t rtProperty(void* object, int index, intptr_t a, intptr_t b);

}  // namespace runtime
