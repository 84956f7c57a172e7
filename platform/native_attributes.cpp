/*
 * Builds a Windows attribute mask from a file's mode and name; a directory ".cache" without owner
 * write permission gets 0x01 | 0x02 | 0x10 = 0x13.
 */
#include "platform/native_attributes.h"

namespace platform {

std::uint32_t nativeAttributes(std::string_view name, const struct stat& st)
{
    std::uint32_t bits = 0;
    if (isReadOnlyMode(st.st_mode)) bits |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name.front() == '.') bits |= FILE_ATTRIBUTE_HIDDEN;
    if (S_ISDIR(st.st_mode)) bits |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(st.st_mode)) bits |= FILE_ATTRIBUTE_ARCHIVE;
    return bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace platform
