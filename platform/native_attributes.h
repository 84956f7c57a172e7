// The Windows attribute bits of a directory entry, made from its Linux mode:
// read-only when the owner has no write bit (whoever is asking, root
// included), hidden when the name begins with a period, archive on every
// regular file, normal when no other bit applies. Nothing is a system file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace platform {

constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

inline bool isReadOnlyMode(mode_t mode)
{
    return (mode & S_IWUSR) == 0;
}

std::uint32_t nativeAttributes(std::string_view name, const struct stat& st);

}  // namespace platform
