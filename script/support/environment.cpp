/*
 * Reads environment variables into one string that outlives the call, so the returned pointer
 * stays usable until the next call that refills it.
 */
#include "script/support/environment.h"

#include <stdlib.h>

#include <new>
#include <string>

extern char** environ;

namespace support {

namespace {

std::string& lastValue()
{
    static std::string value;
    return value;
}

}  // namespace

const char* getEnv(const char* name)
{
    std::string& buffer = lastValue();
    try {
        if (name == nullptr) {
            buffer.clear();
            for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
                buffer += *entry;
                buffer += '\0';
            }
            // With no entries, the block is this NUL alone.
            buffer += '\0';
            return buffer.c_str();
        }
        const char* value = getenv(name);
        // Returning before the assignment leaves the text of an earlier call intact.
        if (value == nullptr || value[0] == '\0') return nullptr;
        buffer = value;
        return buffer.c_str();
    } catch (const std::bad_alloc&) {
        // No room for the text: as good as no value.
        return nullptr;
    }
}

}  // namespace support
