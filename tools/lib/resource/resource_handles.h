// Opening, sharing, creating and closing resource files; the handle table
// and the pool of twelve OS files behind it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "tools/lib/resource/resource_records.h"

namespace tools {

// Opens a file (found along DC_RSRCPATH) for the default owner.
std::int32_t openResourceFile(std::int32_t* outHandle, const char* name, std::uint32_t mode);
std::int32_t openFileForOwner(std::int32_t* outHandle, const char* name, std::uint32_t mode, ResourceOwner* owner);
// Mode 0, default owner; only the listed types (and always 'Alia' and
// 'dDef') are indexed when the file is newly opened.
std::int32_t openFileFiltered(std::int32_t* outHandle, const char* name, std::span<const ResourceType> typeCodes);
std::int32_t openFileSearch(std::int32_t* outHandle, const char* name, std::uint32_t mode, ResourceOwner* owner,
                            std::span<const ResourceType> typeCodes);

// An invalid handle is ignored. The last close of a file writes its
// directory (unless opened with RF_MODE_NO_FLUSH) and compresses it when
// blocks were freed and the directory was written.
void closeFile(std::int32_t handle);
void closeOwnerFiles(ResourceOwner* owner);
void closePriorityFiles();
void closeMarkedFiles();

std::int32_t createResourceFile(const char* name, const char* title, std::uint32_t userValue, std::int32_t platformId);
std::int32_t createNativeResourceFile(const char* name, const char* title, std::uint32_t userValue);
// 1 when the name resolves to a file whose first 340 bytes carry a resource
// file's signature, else 0.
std::int32_t isResourceFile(const char* name);

std::int32_t setSearchable(std::int32_t handle, bool on);
void lockFile(std::int32_t handle);
std::int32_t checkHandle(std::int32_t handle);
ResourceHandle* handleEntry(std::int32_t handle);
ResourceOwner* getDefaultOwner();
// Closes every handle and frees every table; the library can be used again.
void shutdownResources();

// The last error of the operations that return a pointer or nothing.
std::int32_t resourceError();
void setResourceError(std::int32_t code);

// File access for the rest of the manager. The stream may be closed by the
// next request for an OS-file slot: fetch it right before each use and
// never keep it.
std::FILE* fileStream(std::int32_t handle);
inline constexpr int WRITE_AT_OFFSET = 0;
inline constexpr int WRITE_AT_END = 2;
std::int32_t readAt(void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset);
std::int32_t writeAt(const void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset, int mode);
// End-of-file offset, 0 when the handle fails.
std::uint64_t fileSize(std::int32_t handle);
std::int32_t truncateResourceFile(std::int32_t handle, std::uint64_t size);

}  // namespace tools
