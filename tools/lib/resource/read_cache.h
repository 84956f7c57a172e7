// The optional read cache: blocks of 2000 bytes that serve small reads of
// resource data, replaced in the order they were loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

inline constexpr std::size_t CACHE_BLOCK_SIZE = 2000;

// -900 when smaller than one block, -904 when memory runs out.
std::int32_t initReadCache(std::size_t size);
void resetReadCache();
std::int32_t cachedRead(void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset);

}  // namespace tools
