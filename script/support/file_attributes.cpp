/*
 * Converts attribute bits by masking the five whose values agree on both sides and mapping the
 * normal bit by hand.
 */
#include "script/support/file_attributes.h"

#include "platform/native_attributes.h"

namespace support {

namespace {

constexpr std::uint32_t kSharedBits = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE;

}  // namespace

std::uint32_t attrToNative(std::uint32_t attr)
{
    std::uint32_t native = attr & kSharedBits;
    // Attributes 97 (64 + 32 + 1) become 161 (128 + 32 + 1).
    if (attr & ATTR_NONE) native |= platform::FILE_ATTRIBUTE_NORMAL;
    return native;
}

std::uint32_t attrFromNative(std::uint32_t native)
{
    std::uint32_t attr = native & kSharedBits;
    if (native & platform::FILE_ATTRIBUTE_NORMAL) attr |= ATTR_NONE;
    return attr;
}

}  // namespace support
