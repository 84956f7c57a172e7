// Runs a conversion program over one resource's data: from a file's
// platform layout to the native one, or back, or only to compute the size
// of the result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/lib/conversion_program.h"

namespace tools {

inline constexpr std::int32_t FROM_FILE = 0;
inline constexpr std::int32_t TO_FILE = 1;

struct ConversionRun {
    std::int32_t direction = FROM_FILE;
    // The side read: the file data from the file, the native data to it.
    const unsigned char* source = nullptr;
    std::size_t sourceSize = 0;
    // The side written, used only when converting. It may be the source
    // itself (conversion in place) or a separate buffer, never an overlap.
    unsigned char* destination = nullptr;
    std::size_t destinationCapacity = 0;
    bool convert = false;  // false: a size pass, which writes nothing
    std::size_t resultSize = 0;
};

// CONVERT_OK with the result size (native size from the file, file size to
// it), or the first error. A failed run may leave the destination partly
// written. Every item read and written lies inside the given sizes:
// CONVERT_SHORT_DATA when the file data ends early, CONVERT_SHORT_BUFFER
// when the native data or the destination does.
std::int32_t runConversion(ConversionRun& run, const ConversionProgram* program);

}  // namespace tools
