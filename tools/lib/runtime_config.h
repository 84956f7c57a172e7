// The run-time configuration record ('rtCf') of the product's resource file.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr char PRODUCT_RESOURCE_FILE[] = "corval.rsc";

// The record's size in bytes (0 when there is none) with its bytes in out,
// or -1 when the product's resource file cannot be opened. The file is
// "corval.rsc" in the directory named by DC (else found along DC_RSRCPATH);
// DC_RTCONFIG, when set, picks the record by its alias.
std::int32_t loadRuntimeConfig(std::vector<unsigned char>& out);

}  // namespace tools
