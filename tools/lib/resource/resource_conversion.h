// What the resource-file manager needs from the conversion of resource data
// between a file's platform layout and the native one.
//
// The conversion module itself (platform table, data definitions, conversion
// programs and their interpreter) is a separate part of the tool library and
// fills this interface. Until it is linked in, conversion_standin.cpp serves
// it: it knows the native layout and the packed layout of stored data
// definitions, the built-in definitions, and the one program the manager
// cannot do without, that of 'dDef' data, which is the identity on this
// little-endian host (a definition is a run of 32-bit words at 4-byte
// positions). Any other conversion reports RSC_NO_PROGRAM, so data of a file
// in a foreign layout is refused rather than handed out unconverted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tools/lib/resource/resource_format.h"

namespace tools {

inline constexpr std::int32_t PLATFORM_NONE = 0;
inline constexpr std::int32_t PLATFORM_PACKED = 1;  // the layout of stored data definitions
inline constexpr std::int32_t PLATFORM_NATIVE = 10;

// The layout of a listed platform, or null.
const PlatformLayout* platformLayout(std::int32_t platformId);
const PlatformLayout& nativeLayout();

// The built-in data definition of 'dDef' or 'Alia' in its stored form, or an
// empty vector for any other type.
std::vector<unsigned char> builtinDefinition(ResourceType type);
// A copy of a stored definition whose items take their alignment and format
// from the layout; RSC_OUT_OF_MEMORY or RSC_BAD_VALUE (damaged definition).
std::int32_t adaptDefinition(std::vector<unsigned char>& out, std::span<const unsigned char> definition,
                             const PlatformLayout& layout);

struct ConversionProgram;
struct ConversionProgramDeleter {
    void operator()(ConversionProgram* program) const;
};
using ConversionProgramPtr = std::unique_ptr<ConversionProgram, ConversionProgramDeleter>;

// Builds the program of a type from its 'dDef' resource (in the file of the
// handle, or in the default owner's searchable files for handle 0) for the
// target layout.
std::int32_t buildConverter(ConversionProgramPtr& out, const PlatformLayout& target, std::int32_t handle,
                            ResourceType type);
// The program of 'dDef' data itself, shared and never freed; null when it
// cannot be had.
const ConversionProgram* dDefConverter();

bool isNotConvertible(const ConversionProgram& program);
// The native and the file form have the same size item for item, so data
// can be converted where it lies.
bool convertsInPlace(const ConversionProgram& program);
// The program moves doubles and wants 8-byte aligned native data.
bool needsAlignedData(const ConversionProgram& program);

// From the file layout to the native one. With convert false only the
// native size is computed; with convert true, native receives the data
// (nativeCapacity bytes at most). Native and file may be the same buffer for
// a program that converts in place.
std::int32_t convertFromFile(std::size_t& nativeSize, void* native, std::size_t nativeCapacity,
                             const ConversionProgram& program, const void* file, std::size_t fileSize, bool convert);
// From the native layout to the file one, likewise.
std::int32_t convertToFile(std::size_t& fileSize, void* file, std::size_t fileCapacity,
                           const ConversionProgram& program, const void* native, std::size_t nativeSize, bool convert);

}  // namespace tools
