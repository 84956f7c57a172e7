// Numbered trace switches of the resource-file manager and the handle dump.
// Every line goes to standard output; paths and aliases are passed to the
// formats as arguments, never used as formats.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/lib/resource/resource_format.h"

namespace tools {

inline constexpr int TRACE_SWITCH_BITS = 320;

// Toggles switch n (1..319) given as decimal text; 0 dumps the handle table.
// Any other number, or a text that does not begin with one, changes nothing.
void setDebugSwitch(const char* text);
void dumpHandleTable();
// Formats a line of at most 1023 characters and writes it unchanged.
void traceMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool traceSwitch(int n);

// The manager's trace lines, one function per line so that every format
// stands in one place.
void traceOpenFile(std::int32_t handle, std::uint32_t mode);
void traceOpenDuplicate(std::int32_t existing, std::int32_t handle, std::uint32_t mode);
void traceCloseDuplicate(std::int32_t handle);
void traceCloseFile(std::int32_t handle);
void traceOsOpen(std::string_view path);
void traceOsReactivate(std::string_view path);
void traceOsDormant(std::string_view path);
void traceOsClose(std::string_view path);
void traceLoad(std::int32_t handle, ResourceType type, ResourceId id, const char* alias);
void traceFree(std::int32_t handle, ResourceType type, ResourceId id, std::uint32_t remaining);
void traceAliasType(ResourceType type);
void traceAliasRead(ResourceId id, std::string_view name);
void traceAdd(std::int32_t handle, ResourceType type, ResourceId id, const char* alias);
void traceDelete(std::int32_t handle, ResourceType type, ResourceId id, const char* alias);
void traceFreeBlock(std::uint32_t offset, std::uint32_t size);
void traceCompressType(std::int32_t handle, ResourceType type);
void traceCompareBlock(std::uint32_t offset, std::uint32_t size);
void traceIndexOffset(std::uint32_t offset);
void traceChunkOffset(std::uint32_t offset, std::uint32_t adjust);
void traceDataOffset(ResourceId id, std::uint32_t offset, std::uint32_t adjust);

}  // namespace tools
