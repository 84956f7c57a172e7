#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

namespace {

// Widens [address, address + size) outwards to page boundaries.
void pageRange(void* address, std::size_t size, void*& start, std::size_t& length)
{
    const std::uintptr_t page = pageSize();
    std::uintptr_t first = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(address) + size + page - 1) & ~(page - 1);
    start = reinterpret_cast<void*>(first);
    length = last - first;
}

}  // namespace

void* reserveAddressSpace(std::size_t size)
{
    if (size == 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commitAddressSpace(void* address, std::size_t size)
{
    if (size == 0) return true;
    void* start;
    std::size_t length;
    pageRange(address, size, start, length);
    return mprotect(start, length, PROT_READ | PROT_WRITE) == 0;
}

bool decommitAddressSpace(void* address, std::size_t size)
{
    if (size == 0) return true;
    void* start;
    std::size_t length;
    pageRange(address, size, start, length);
    // Fresh anonymous pages in place of the old ones: the memory is given
    // back and reads as zero if it is committed again.
    void* p = mmap(start, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
}

void releaseAddressSpace(void* base, std::size_t size)
{
    if (base != nullptr && size != 0) munmap(base, size);
}

}  // namespace platform
