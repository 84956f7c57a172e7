// Public variables shared by the scripts of an instance. The instance keeps
// engine-wide records of them (and of the types and object classes they
// use) in five pools made at the first link that needs them; every loaded
// module that declares a public variable of the same name, type and shape
// shares one value in the data pool, which outlives the modules until the
// instance ends or another declaration of the name replaces it. A module
// reaches its public data through its offset table: the u16 at an operand's
// byte offset is the value's offset in the data pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// ---- Records of the linker pools (also read by the debugger's query exports)
//
// Pools of an instance: ScriptInstance.dataPool and .namePool are
// support::SubHeap, .variablePool (PublicVar), .typePool (TypeRecord) and
// .extensionPool (ExtensionRecord) support::RecordPool. A module's
// publicVars table holds one u16 variable-pool index per public variable
// of its section, in section order (0xFFFF: none).
// The pools' records are byte layouts of fixed size. Where a record names
// another record or a text, it holds a 32-bit field with a record index or
// a name-pool offset (never 0 for a text: name-pool blocks start past the
// pool's header).
constexpr std::size_t PUBLIC_VAR_SIZE = 20;
constexpr std::size_t TYPE_RECORD_SIZE = 16;
constexpr std::size_t EXTENSION_RECORD_SIZE = 12;

// PublicVar, and the member entries of a user type's member table.
constexpr std::size_t PV_NAME = 0;       // u32 name-pool offset
constexpr std::size_t PV_ARRAY = 4;      // u32 1 for an array
constexpr std::size_t PV_TYPE = 8;       // u32 type-pool index (of the elements for an array)
constexpr std::size_t PV_TEMPLATE = 12;  // u32 name-pool offset of a member array's template, else 0
constexpr std::size_t PV_DATA = 16;      // u16 data-pool offset of the value; a member's offset in its type
constexpr std::size_t PV_LINKS = 18;     // u16 modules linked to it (0 for members)

// TypeRecord.
constexpr std::size_t TR_NAME = 0;    // u32 name-pool offset; 0 for the intrinsic types
constexpr std::size_t TR_CODE = 4;    // u16
constexpr std::size_t TR_ID = 6;      // u16 0x8000 | index for user types and classes, else 0
constexpr std::size_t TR_DETAIL = 8;  // u32 member-table offset (code 7), extension index (code 8)
constexpr std::size_t TR_SIZE = 12;   // u16
constexpr std::size_t TR_USES = 14;   // u16 variables and members of this type

// ExtensionRecord.
constexpr std::size_t ER_NAME = 0;   // u16 name-pool offset
constexpr std::size_t ER_CLASS = 2;  // u16 class id
constexpr std::size_t ER_ENTRY = 4;  // 64-bit entry from the host's loader; 0 for ".Internal"

constexpr std::size_t MEMBER_TABLE_HEADER = 4;
// Bit 15 of a type id: an engine-wide TypeRecord (its pool index below).
constexpr std::uint16_t ENGINE_TYPE_ID = 0x8000;

// 0, or the link error (1, 19, 27, 28, 29) that rtLoadModule returns.
int linkModuleData(ScriptModule* module);
void unlinkModuleData(ScriptModule* module);
void freeLinkerPools(ScriptInstance* instance);

// The element type index in an array block's header. Blocks of a user type
// or class that a module's public data links carry the type's engine-wide id
// (bit 15 set), which reads the same in every script that links it; other
// blocks carry the image index of the module that is running (a call into
// another script rewrites the headers of the arrays it passes).
//
// headerTypeIndex gives the index a header made by the module holds for its
// image type or class `index`; imageTypeIndex gives the module's image index
// of a header's index (found by name for an engine-wide id), NO_IMAGE_TYPE
// when the module has no such type.
constexpr std::uint16_t NO_IMAGE_TYPE = 0xFFFF;
std::uint16_t headerTypeIndex(const ScriptModule* module, std::uint16_t typeCode, std::uint16_t index);
std::uint16_t imageTypeIndex(const ScriptModule* module, std::uint16_t typeCode, std::uint16_t index);

}  // namespace runtime
