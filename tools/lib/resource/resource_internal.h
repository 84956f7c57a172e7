// Calls between the parts of the resource-file manager that callers outside
// it have no use for.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/lib/resource/resource_records.h"

namespace tools {

// Paths: the name resolved along DC_RSRCPATH, or the search's failure code.
std::int32_t resolveResourcePath(const char* name, std::string& path);

// Directory (reading, chunks).
std::int32_t readDirectory(std::int32_t handle, std::span<const ResourceType> typeCodes);
// Frees the in-memory directory of a file, taking its chunks off the list
// of loaded chunks.
void releaseDirectory(ResourceFileRecord& file);
void unloadChunk(IndexChunk& chunk);
// A chunk with unwritten changes is never unloaded before the next write.
void markChunkChanged(IndexChunk& chunk);

// Changes.
std::int32_t flushDirectory(std::int32_t handle);
// Compression of a file whose directory has just been written.
std::int32_t compressWrittenFile(std::int32_t handle);
std::int32_t addFreeBlock(std::int32_t handle, std::uint32_t offset, std::uint32_t size);

// Loads.
void releaseHandleLoads(std::int32_t handle);
// Adjusts the data offsets of the loaded resources of a file after its
// blocks moved down.
// blocks moved down; freed is sorted, merged and lies inside the file.
void moveLoadedOffsets(const ResourceFileRecord& file, std::span<const FreeBlock> freed);
// An offset lowered by the sizes of the freed blocks that lie below it.
std::uint32_t offsetAfterCompression(std::uint32_t offset, std::span<const FreeBlock> freed);

// Read cache upkeep.
void dropCachedBlocks(const ResourceFileRecord& file, std::uint64_t offset, std::uint64_t length);
void dropAllCachedBlocks(const ResourceFileRecord& file);

// Stored string lists: the cached parts of (type, id) are stale once the
// resource is added, deleted or written.
void dropStringListNodes(ResourceFileRecord& file, ResourceType type, ResourceId id);

}  // namespace tools
