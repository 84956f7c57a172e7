// Owning wrapper over a movable global block, so that a block under
// construction is freed on every early return and on every unwind.
#pragma once

#include <cstddef>
#include <utility>

#include "include/quil_global_memory.h"

namespace platform {

class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(QlGlobalHandle h) : handle_(h) {}
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    GlobalBlock(GlobalBlock&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    GlobalBlock& operator=(GlobalBlock&& o) noexcept
    {
        if (this != &o) reset(std::exchange(o.handle_, nullptr));
        return *this;
    }
    ~GlobalBlock() { qlGlobalFree(handle_); }

    // Zero-filled movable shareable block; empty on failure.
    static GlobalBlock allocate(std::size_t size)
    {
        return GlobalBlock(qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE | QL_GMEM_ZEROINIT, size));
    }

    // Grows or shrinks the block; on failure the block is left as it was.
    bool resize(std::size_t size)
    {
        QlGlobalHandle h = handle_ ? qlGlobalReAlloc(handle_, size, QL_GMEM_ZEROINIT)
                                   : qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE | QL_GMEM_ZEROINIT, size);
        if (h == nullptr) return false;
        handle_ = h;
        return true;
    }

    void reset(QlGlobalHandle h = nullptr)
    {
        qlGlobalFree(handle_);
        handle_ = h;
    }
    // Hands the block to a new owner (the host, a record).
    QlGlobalHandle release() { return std::exchange(handle_, nullptr); }

    QlGlobalHandle handle() const { return handle_; }
    unsigned char* data() const { return static_cast<unsigned char*>(handle_); }
    std::size_t size() const { return qlGlobalSize(handle_); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    QlGlobalHandle handle_ = nullptr;
};

}  // namespace platform
