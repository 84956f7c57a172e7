// Loading resources: a buffer of a resource's data in native layout, shared
// by every caller that loads the same resource, freed with its last user.
#pragma once

#include <cstdint>
#include <string>

#include "tools/lib/resource/resource_records.h"

namespace tools {

// The resource's data, or null with resourceError() set. Handle 0 searches
// the owner's searchable files (the default owner when none is given).
void* load(std::int32_t handle, ResourceType type, ResourceId id, const char* alias = nullptr,
           ResourceOwner* owner = nullptr);
void* loadResource(std::int32_t handle, ResourceType type, ResourceId id);
// Releases one use; -907 when the buffer is not a loaded resource.
std::int32_t freeResource(void* buffer);

// The loaded resource of a buffer, or null for any other address.
LoadedResource* loadedResourceOf(const void* buffer);
// The first user handle that belongs to the owner, or 0.
std::int32_t holderOf(const LoadedResource& loaded, const ResourceOwner* owner);
// The handle that acts for a loaded resource: the default owner's user,
// else the first one.
std::int32_t actingHandle(const LoadedResource& loaded);
LoadedResource* findLoaded(std::int32_t handle, ResourceType type, ResourceId id, const char* alias);
// Gives a loaded resource a new buffer and size (the file is untouched).
void replaceLoadedBuffer(LoadedResource& loaded, void* buffer, std::uint32_t size);

struct LoadedStatistics {
    std::string path;
    std::uint32_t loadedResources = 0;
    std::uint32_t lastSize = 0;  // of the last loaded resource in tree order
};
std::int32_t loadedStatistics(LoadedStatistics& out, std::int32_t handle);

// Frees every loaded resource (shutdown).
void releaseAllLoads();

// Conversion between the file's layout and the native one.
bool typeNeedsConversion(std::int32_t handle, ResourceType type);
// 0: data stored as in memory; 1: *program converts it; or an error. A
// program built for a type the file does not have yet is handed over in
// built, for the caller to keep with the type once it exists.
std::int32_t getConverter(const ConversionProgram** program, std::int32_t handle, ResourceType type, TypeEntry* entry,
                          ConversionProgramPtr* built = nullptr);

}  // namespace tools
