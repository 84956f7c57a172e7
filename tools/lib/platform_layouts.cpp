/*
 * Answers lookups by name and by id over one constant table that ties platform names to ids and
 * layouts. Names are unique but ids are shared, so a lookup by id goes through rowOf and the first
 * matching row decides. Nothing changes at run time, so the pointers handed out stay valid as long
 * as the program runs.
 */
#include "tools/lib/platform_layouts.h"

#include <cstring>
#include <iterator>

namespace tools {

namespace {

struct PlatformRow {
    const char* name;
    std::int32_t id;
    PlatformLayout layout;
};

// Words: alignment of char, short, long, two unused words, alignment of
// double, then the short, long and double formats.
constexpr PlatformLayout INTEL_NATURAL{{1, 2, 4, 4, 4, 8, 0, 0, 0}};
// Alignment 1 throughout means no padding: a short after a char sits at offset 1, where
// INTEL_NATURAL puts it at 2.
constexpr PlatformLayout PACKED_LITTLE{{1, 1, 1, 1, 1, 1, 0, 0, 0}};
// Nothing is aligned beyond 2, so a double after a char starts at offset 2; BIG_NATURAL has the
// same formats but starts it at 8.
constexpr PlatformLayout MAC_68K{{1, 2, 2, 2, 2, 2, 1, 2, 1}};
constexpr PlatformLayout BIG_NATURAL{{1, 2, 4, 4, 4, 8, 1, 2, 1}};
constexpr PlatformLayout BIG_DOUBLE4{{1, 2, 4, 4, 4, 4, 1, 2, 1}};
// Differs from PACKED_LITTLE only in the double format.
constexpr PlatformLayout VAX_PACKED{{1, 1, 1, 1, 1, 1, 0, 0, 2}};
constexpr PlatformLayout INTEL_DOUBLE4{{1, 2, 4, 4, 4, 4, 0, 0, 0}};

// Lookups by id find the first row of the id, so the order matters.
constexpr PlatformRow PLATFORMS[] = {
    {"4x", 0, INTEL_NATURAL},
    {"4xData", 0, INTEL_NATURAL},
    {"pc", 1, PACKED_LITTLE},
    {"pcData", 1, PACKED_LITTLE},
    {"mac", 3, MAC_68K},
    {"macData", 3, MAC_68K},
    {"clipper", 2, INTEL_NATURAL},
    {"clipperData", 2, INTEL_NATURAL},
    {"clipperEv", 20, INTEL_NATURAL},
    {"clipperX", 21, INTEL_NATURAL},
    {"sparc", 4, BIG_NATURAL},
    {"sparcData", 4, BIG_NATURAL},
    {"hp700", 6, BIG_NATURAL},
    {"hp700Data", 6, BIG_NATURAL},
    {"vax", 5, VAX_PACKED},
    {"vaxData", 5, VAX_PACKED},
    {"rs6000", 9, BIG_DOUBLE4},
    {"rs6000Data", 9, BIG_DOUBLE4},
    {"winNT", 10, INTEL_NATURAL},
    {"winNTData", 10, INTEL_NATURAL},
    {"packedLittleEndian", 1, PACKED_LITTLE},
    {"packedLittleEndianData", 1, PACKED_LITTLE},
    {"sgimips", 7, BIG_NATURAL},
    {"sgimipsData", 7, BIG_NATURAL},
    {"SolarisX86", 12, INTEL_DOUBLE4},
    {"SolarisX86Data", 12, INTEL_DOUBLE4},
    {"LinuxX86", 18, INTEL_DOUBLE4},
    {"LinuxX86Data", 18, INTEL_DOUBLE4},
    {"powerMac", 14, BIG_NATURAL},
    {"powerMacData", 14, BIG_NATURAL},
    {"os2x86", 16, INTEL_NATURAL},
    {"os2x86Data", 16, INTEL_NATURAL},
    {"powerMacMWERKS", 22, BIG_DOUBLE4},
    {"powerMacMWERKSData", 22, BIG_DOUBLE4},
    {"macMWERKS", 19, BIG_DOUBLE4},
    {"macMWERKSData", 19, BIG_DOUBLE4},
    {"native", 10, INTEL_NATURAL},
    {"nativeData", 10, INTEL_NATURAL},
};
// Stops the build when a row is lost or added by accident; a deliberate change must update the
// number.
static_assert(std::size(PLATFORMS) == 38);

constexpr std::int32_t NATIVE_PLATFORM = 10;

const PlatformRow* rowOf(std::int32_t platformId)
{
    for (const PlatformRow& row : PLATFORMS)
        if (row.id == platformId) return &row;
    return nullptr;
}

}  // namespace

const char* platformName(std::int32_t platformId)
{
    const PlatformRow* row = rowOf(platformId);
    // A name need not survive the round trip: "native" has id 10, whose first row is "winNT".
    return row ? row->name : "not recognized";
}

std::int32_t platformIdByName(const char* name)
{
    if (name)
        for (const PlatformRow& row : PLATFORMS)
            if (std::strcmp(row.name, name) == 0) return row.id;
    // Null and unknown names end here too, so the result does not tell them from the native
    // platform.
    return NATIVE_PLATFORM;
}

const PlatformLayout* platformLayout(std::int32_t platformId)
{
    const PlatformRow* row = rowOf(platformId);
    return row ? &row->layout : nullptr;
}

const PlatformLayout& nativeLayout()
{
    // Needs no null test as long as the table keeps a row with id 10.
    return rowOf(NATIVE_PLATFORM)->layout;
}

}  // namespace tools
