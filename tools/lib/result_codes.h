// Result codes of the tool library's utilities. Success is 0 throughout.
#pragma once

namespace tools {

constexpr int TOOLS_FAILURE = 0x8000;  // the general failure of the smaller utilities
constexpr int FILE_WRITE_ERROR = -111;
constexpr int FILE_NO_MEMORY = -116;
constexpr int FILE_READ_ERROR = -120;

}  // namespace tools
