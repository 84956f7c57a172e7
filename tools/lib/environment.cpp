/*
 * Environment values come from three optional hooks, kept in pointers shared by the whole process,
 * with getenv as the fallback. The copier serves getEnvValue alone, while lookup and release form
 * a pair behind envLookup and envRelease. A value should go back before either of that pair is
 * replaced.
 */
#include "tools/lib/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tools/lib/result_codes.h"

namespace tools {

namespace {

EnvValueCopier installedCopier = nullptr;
EnvLookup installedLookup = nullptr;
EnvRelease installedRelease = nullptr;

}  // namespace

int getEnvValue(char* buffer, const char* name, std::size_t size)
{
    if (installedCopier != nullptr) return installedCopier(buffer, name, size);
    const char* value = std::getenv(name);
    if (value == nullptr) return TOOLS_FAILURE;
    if (buffer != nullptr && size > 0) {
        // Leaves room for the NUL: with size 4, abcdef is stored as abc.
        std::size_t length = std::min(std::strlen(value), size - 1);
        std::memcpy(buffer, value, length);
        buffer[length] = '\0';
    }
    return 0;
}

const char* envLookup(const char* name)
{
    if (installedLookup != nullptr) return installedLookup(name);
    return std::getenv(name);
}

void envRelease(const char* value)
{
    // A string from getenv must not be freed, so without a lookup nothing is released.
    if (installedRelease != nullptr && installedLookup != nullptr) installedRelease(value);
}

EnvValueCopier setEnvValueCopier(EnvValueCopier copier)
{
    return std::exchange(installedCopier, copier);
}
EnvLookup setEnvLookup(EnvLookup lookup)
{
    return std::exchange(installedLookup, lookup);
}
EnvRelease setEnvRelease(EnvRelease release)
{
    return std::exchange(installedRelease, release);
}

}  // namespace tools
