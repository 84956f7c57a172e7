// Changing resource files: adding, deleting and rewriting resources,
// writing the directory, and compressing a file.
//
// Data is always appended at the end of the file; what it replaces is only
// noted in the file's free list, and the on-disk directory keeps referring
// to the old places until the directory is written. Compression squeezes
// the freed blocks out, and only ever after a successful directory write.
#pragma once

#include <cstdint>

#include "tools/lib/resource/resource_records.h"

namespace tools {

std::int32_t addResource(std::int32_t handle, ResourceType type, ResourceId id, const void* data, std::uint32_t size,
                         const char* alias);
// Requires an alias; accepts one that another id of the type carries.
std::int32_t addResourceAlias(std::int32_t handle, ResourceType type, ResourceId id, const void* data,
                              std::uint32_t size, const char* alias);
std::int32_t deleteResource(std::int32_t handle, ResourceType type, ResourceId id, const char* alias);
std::int32_t deleteResourceById(std::int32_t handle, ResourceType type, ResourceId id);

// Changes the size of a loaded resource's buffer before it is written back;
// null with resourceError() set on failure.
void* resizeResource(void* data, std::uint32_t newSize);
// Writes a loaded resource back: in place when its stored size is the same,
// else appended at the end with the old block freed.
std::int32_t writeResource(const void* data);

std::int32_t flushDirectory(std::int32_t handle);
// Writes the directory and then rebuilds the file without its freed blocks,
// through a temporary file that replaces it only when complete.
std::int32_t compressFile(std::int32_t handle);

// Pieces used by the other parts of the manager.
std::int32_t addFreeBlock(std::int32_t handle, std::uint32_t offset, std::uint32_t size);
// At a type's first index change since the directory was written, the
// index area it had on disk is given up.
void freeIndexArea(std::int32_t handle, TypeEntry& type);
void releaseTypeTableSpace(std::int32_t handle);

}  // namespace tools
