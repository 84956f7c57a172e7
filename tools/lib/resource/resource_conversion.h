// What the resource-file manager needs from the conversion of resource data
// between a file's platform layout and the native one: the platform table,
// the data definitions and their programs (tools/lib), and the programs of
// the types, built from the types' 'dDef' resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/lib/conversion_program.h"
#include "tools/lib/platform_layouts.h"

namespace tools {

inline constexpr std::int32_t PLATFORM_NONE = 0;
inline constexpr std::int32_t PLATFORM_PACKED = 1;  // the layout of stored data definitions
inline constexpr std::int32_t PLATFORM_NATIVE = 10;

struct ConversionProgramDeleter {
    void operator()(ConversionProgram* program) const;
};
using ConversionProgramPtr = std::unique_ptr<ConversionProgram, ConversionProgramDeleter>;

// The program of a definition into an empty slot: CONVERT_SLOT_IN_USE when
// the slot is missing or holds a program. Reports whether all items are
// naturally aligned and the program's size, when asked.
std::int32_t compileConverter(std::int32_t* allNatural, std::uint32_t* programSize, ConversionProgramPtr* slot,
                              std::span<const unsigned char> definition);

// Builds the program of a type from its 'dDef' resource: that of the file of
// the handle, else of the owner's searchable files (handle 0: only those),
// else the built-in one of 'dDef' and 'Alia'; CONVERT_NO_DEFINITION when
// there is none. A definition stored for another layout than the target is
// adapted to the target first; without a target it is used as stored.
std::int32_t buildConverter(ConversionProgramPtr& out, const PlatformLayout* target, std::int32_t handle,
                            ResourceType type);
inline std::int32_t buildConverter(ConversionProgramPtr& out, const PlatformLayout& target, std::int32_t handle,
                                   ResourceType type)
{
    return buildConverter(out, &target, handle, type);
}
// The program of 'dDef' data itself, compiled once and kept; null when it
// cannot be had.
const ConversionProgram* dDefConverter();

// Each item keeps its size and position, so data can be converted where it
// lies.
bool convertsInPlace(const ConversionProgram& program);
// The program moves doubles.
bool needsAlignedData(const ConversionProgram& program);

// From the file layout to the native one. With convert false only the
// native size is computed; with convert true, native receives the data
// (nativeCapacity bytes at most; bytes between items are zero). Native and
// file may be the same buffer for a program that converts in place.
std::int32_t convertFromFile(std::size_t& nativeSize, void* native, std::size_t nativeCapacity,
                             const ConversionProgram& program, const void* file, std::size_t fileSize, bool convert);
// From the native layout to the file one, likewise.
std::int32_t convertToFile(std::size_t& fileSize, void* file, std::size_t fileCapacity,
                           const ConversionProgram& program, const void* native, std::size_t nativeSize, bool convert);

}  // namespace tools
