// Queries by code about loaded resources, open files, files by name and
// the resources of a type, and the manager's statistics.
//
// Every query writes through an output of a given size: numbers need 4
// bytes, references sizeof(void*), and texts are cut to the size given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/lib/resource/resource_records.h"

namespace tools {

// Codes of queryResource.
inline constexpr std::int32_t QUERY_SIZE_IN_MEMORY = 1;
inline constexpr std::int32_t QUERY_TYPE = 2;
inline constexpr std::int32_t QUERY_ID = 3;
inline constexpr std::int32_t QUERY_HOLDER = 4;
inline constexpr std::int32_t QUERY_PATH = 5;         // const char*
inline constexpr std::int32_t QUERY_ALIAS = 7;        // const char*, null without alias
inline constexpr std::int32_t QUERY_STORED_SIZE = 16;
inline constexpr std::int32_t QUERY_PLATFORM = 17;
inline constexpr std::int32_t QUERY_LAYOUT = 18;      // const PlatformLayout*

std::int32_t queryResource(void* output, std::size_t outputSize, const void* buffer, std::int32_t code);
std::int32_t queryFile(void* output, std::size_t outputSize, std::int32_t handle, std::int32_t code,
                       ResourceOwner* owner);
std::int32_t queryFileByName(void* output, std::size_t outputSize, const char* name, std::int32_t code);
std::int32_t queryType(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                       std::int32_t code, std::int32_t argument);
std::int32_t queryByAlias(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                          std::int32_t code, std::int32_t argument, const char* name);

// 1 when the file has no record with that id (a deleted record counts as
// present), else 0.
std::int32_t resourceAbsent(std::int32_t handle, ResourceType type, ResourceId id);

inline constexpr std::uint32_t OWNER_NORMAL_LIST = 0x1;
inline constexpr std::uint32_t OWNER_PRIORITY_LIST = 0x4;
std::int32_t countOwnerHandles(const ResourceOwner* owner, std::uint32_t lists);
// Writes at most max handles, the normal list first, each newest first.
std::int32_t copyOwnerHandles(std::int32_t* output, std::int32_t max, const ResourceOwner* owner,
                              std::uint32_t lists);

const ResourceStatistics& resourceStatistics();

}  // namespace tools
