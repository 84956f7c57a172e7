/*
 * Finds a module's path from /proc/self/exe for the program, or from the dynamic loader's entry
 * for a shared library.
 */
#include "platform/module_file.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/windows_errors.h"

namespace platform {

namespace {

bool programFileName(std::string& out)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a completely filled buffer cannot be told
    // from a truncated one and is reported as too long.
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        setLastError(length < 0 ? windowsErrorFromErrno(errno) : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    buffer.resize(static_cast<std::size_t>(length));
    out = std::move(buffer);
    return true;
}

}  // namespace

bool moduleFileName(const void* address, std::string& out)
{
    if (address == nullptr) return programFileName(out);
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        setLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    // The program's own entry in the loader's list has an empty name.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return programFileName(out);
    char resolved[PATH_MAX];
    // realpath makes the loader's name absolute and resolves links; if it fails, the loader's name
    // is returned as it stands.
    out = realpath(map->l_name, resolved) != nullptr ? resolved : map->l_name;
    return true;
}

}  // namespace platform
