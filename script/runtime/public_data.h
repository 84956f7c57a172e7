// Public variables shared by the scripts of an instance. The instance keeps
// engine-wide records of them (and of the types and object classes they
// use) in five pools made at the first link that needs them; every loaded
// module that declares a public variable of the same name, type and shape
// shares one value in the data pool, which outlives the modules until the
// instance ends or another declaration of the name replaces it. A module
// reaches its public data through its offset table: the u16 at an operand's
// byte offset is the value's offset in the data pool.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// 0, or the link error (1, 19, 27, 28, 29) that rtLoadModule returns.
int linkModuleData(ScriptModule* module);
void unlinkModuleData(ScriptModule* module);
void freeLinkerPools(ScriptInstance* instance);

// The element type index of an array: public arrays made by the linker
// carry the engine-wide id of their user type or class (bit 15 set), which
// this gives as the module's own image index (found by name); other indices
// are the module's already. NO_IMAGE_TYPE when the module has no such type.
constexpr std::uint16_t NO_IMAGE_TYPE = 0xFFFF;
std::uint16_t imageTypeIndex(const ScriptModule* module, std::uint16_t typeCode, std::uint16_t index);

}  // namespace runtime
