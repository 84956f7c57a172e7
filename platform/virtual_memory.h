// Reserved and committed address space, for the structures that reserve a
// large range up front and commit pages as they grow.
#pragma once

#include <cstddef>

namespace platform {

// Reserves `size` bytes of address space with no access; nullptr on failure.
void* reserveAddressSpace(std::size_t size);
// Makes [address, address + size) of a reservation readable and writable.
// The range is widened to whole pages. Returns false on failure.
bool commitAddressSpace(void* address, std::size_t size);
// Returns a committed range to no access; its contents are discarded.
bool decommitAddressSpace(void* address, std::size_t size);
// Releases a whole reservation made by reserveAddressSpace.
void releaseAddressSpace(void* base, std::size_t size);

std::size_t pageSize();

}  // namespace platform
