// The script's file attribute bits and their conversion to and from the
// Windows attribute bits the directory searches work with.
#pragma once

#include <cstdint>

namespace support {

constexpr std::uint32_t ATTR_NORMAL = 0;
constexpr std::uint32_t ATTR_READONLY = 1;
constexpr std::uint32_t ATTR_HIDDEN = 2;
constexpr std::uint32_t ATTR_SYSTEM = 4;
constexpr std::uint32_t ATTR_VOLUME = 8;
constexpr std::uint32_t ATTR_DIRECTORY = 16;
constexpr std::uint32_t ATTR_ARCHIVE = 32;
constexpr std::uint32_t ATTR_NONE = 64;

// Read-only, hidden, system, directory and archive keep their bit; ATTR_NONE
// becomes the Windows normal bit (128); the volume bit and all others are
// dropped.
std::uint32_t attrToNative(std::uint32_t attr);
// Bits 1, 2, 4, 16 and 32 stay, the normal bit becomes ATTR_NONE, all other
// Windows bits are dropped.
std::uint32_t attrFromNative(std::uint32_t native);

}  // namespace support
