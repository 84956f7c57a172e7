#include "script/support/reserved_memory.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/virtual_memory.h"

namespace support {

namespace {

// Callers hand back only the base, so the size of every reservation is kept
// here: release needs it to unmap the whole range, and commit needs it to
// refuse a range past the end, which would otherwise change the protection of
// whatever mapping follows. The lock keeps the table as safe to use from
// several threads as the system calls it stands in for.
struct Reservations {
    std::mutex lock;
    std::unordered_map<void*, std::size_t> sizes;
};

Reservations& reservations()
{
    static Reservations table;
    return table;
}

std::size_t reservedSize(void* base)
{
    Reservations& table = reservations();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.sizes.find(base);
    return found == table.sizes.end() ? 0 : found->second;
}

}  // namespace

void* reserveMemory(std::size_t reserveBytes, std::size_t commitBytes)
{
    if (commitBytes > reserveBytes) return nullptr;
    void* base = platform::reserveAddressSpace(reserveBytes);
    if (base == nullptr) return nullptr;
    if (!platform::commitAddressSpace(base, commitBytes)) {
        platform::releaseAddressSpace(base, reserveBytes);
        return nullptr;
    }
    try {
        Reservations& table = reservations();
        std::lock_guard<std::mutex> guard(table.lock);
        table.sizes.emplace(base, reserveBytes);
    } catch (const std::bad_alloc&) {
        platform::releaseAddressSpace(base, reserveBytes);
        return nullptr;
    }
    return base;
}

bool commitMemory(void* base, std::size_t bytes)
{
    std::size_t size = reservedSize(base);
    if (size == 0 || bytes > size) return false;
    return platform::commitAddressSpace(base, bytes);
}

void releaseMemory(void* base)
{
    if (base == nullptr) return;
    std::size_t size = 0;
    {
        Reservations& table = reservations();
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.sizes.find(base);
        if (found == table.sizes.end()) return;
        size = found->second;
        table.sizes.erase(found);
    }
    platform::releaseAddressSpace(base, size);
}

}  // namespace support
