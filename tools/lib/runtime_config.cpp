/*
 * Copies one configuration record from the product's resource file into a byte vector. It opens
 * the file, turns an optional alias into a resource id, loads the record, copies it out, and then
 * frees the record before closing the file.
 */
#include "tools/lib/runtime_config.h"

#include <cctype>
#include <new>
#include <string>

#include "tools/lib/environment.h"
#include "tools/lib/resource/resource.h"

namespace tools {

namespace {

constexpr ResourceType TYPE_RUNTIME_CONFIG = typeCode("rtCf");

// A development tree keeps the file in its source folder.
bool isDevelopmentTree(const std::string& dc)
{
    // Only the first five characters count, in either case: "\DCWS\main" matches, "c:\dcws" does
    // not.
    std::string lower;
    for (char c : dc.substr(0, 5)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "\\dcws" || lower == "/dcws";
}

std::int32_t openProductFile(std::int32_t& handle)
{
    const char* value = envLookup("DC");
    std::string dc = value ? value : "";
    // Kept apart from the text because a variable set to nothing still selects a path,
    // "\corval.rsc", while an unset one leaves the search to openResourceFile.
    bool haveDc = value != nullptr;
    envRelease(value);
    if (!haveDc) return openResourceFile(&handle, PRODUCT_RESOURCE_FILE, 0);
    std::string path = dc + "\\" + PRODUCT_RESOURCE_FILE;
    std::int32_t opened = openResourceFile(&handle, path.c_str(), 0);
    if (opened != RSC_OK && isDevelopmentTree(dc)) {
        path = dc + "\\source\\" + PRODUCT_RESOURCE_FILE;
        opened = openResourceFile(&handle, path.c_str(), 0);
    }
    return opened;
}

}  // namespace

std::int32_t loadRuntimeConfig(std::vector<unsigned char>& out)
{
    out.clear();
    std::int32_t handle = 0;
    if (openProductFile(handle) != RSC_OK) return -1;
    // The id stays -1 when no alias is set and also when the alias is not found, so an unknown
    // alias is no error.
    ResourceId id = -1;
    const char* alias = envLookup("DC_RTCONFIG");
    if (alias) {
        ResourceId named = 0;
        if (queryByAlias(&named, sizeof named, handle, TYPE_RUNTIME_CONFIG, 3, 0, alias) == RSC_OK) id = named;
    }
    envRelease(alias);
    std::int32_t size = 0;
    if (void* data = loadResource(0, TYPE_RUNTIME_CONFIG, id)) {
        std::uint32_t loaded = 0;
        // The size is returned as a signed 32-bit number, so a larger record is treated like a
        // missing one.
        if (queryResource(&loaded, sizeof loaded, data, QUERY_SIZE_IN_MEMORY) == RSC_OK && loaded <= INT32_MAX) {
            try {
                const auto* bytes = static_cast<const unsigned char*>(data);
                out.assign(bytes, bytes + loaded);
                // Set only after the copy succeeded; when memory runs out the result is 0 with an
                // empty vector.
                size = static_cast<std::int32_t>(loaded);
            } catch (const std::bad_alloc&) {
                out.clear();
            }
        }
        freeResource(data);
    }
    closeFile(handle);
    return size;
}

}  // namespace tools
