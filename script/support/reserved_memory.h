// Regions of address space reserved whole and committed from their start as
// they grow. The sub-heaps, the record pools and the runtime's handle heap sit
// on them: a region never moves, so every address inside it stays valid for
// the region's whole life.
#pragma once

#include <cstddef>

namespace support {

// Reserves `reserveBytes` of address space without access and makes its first
// `commitBytes` readable and writable. Returns the base, or nullptr when either
// step fails (nothing stays reserved then) or commitBytes exceeds reserveBytes.
void* reserveMemory(std::size_t reserveBytes, std::size_t commitBytes);

// Makes the first `bytes` of the reservation at `base` readable and writable;
// pages already committed keep their contents. False when `base` is not a
// reservation of reserveMemory, when `bytes` runs past its end, or when the
// system refuses.
bool commitMemory(void* base, std::size_t bytes);

// Releases the whole reservation at `base` (nullptr is ignored).
void releaseMemory(void* base);

}  // namespace support
