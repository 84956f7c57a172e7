// The platforms whose data layouts resource files may follow, by name and id.
#pragma once

#include <cstdint>

#include "tools/lib/resource/resource_format.h"

namespace tools {

// The first name of the platform, or "not recognized".
const char* platformName(std::int32_t platformId);
// The id of the first row whose name equals the text exactly; 10 (the native
// platform) when none does.
std::int32_t platformIdByName(const char* name);
// The layout of the first row with that id, or null.
const PlatformLayout* platformLayout(std::int32_t platformId);
const PlatformLayout& nativeLayout();

}  // namespace tools
