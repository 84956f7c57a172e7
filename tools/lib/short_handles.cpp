/*
 * Lets callers use small integers in place of C streams, by way of one fixed table shared by all
 * functions. Opening claims a free slot whose index is the handle, the other calls check the
 * handle against the table, and closing frees the slot for reuse.
 */
#include "tools/lib/short_handles.h"

#include <string>

#include "tools/lib/file_names.h"

namespace tools {

namespace {

struct ShortHandle {
    std::FILE* stream = nullptr;
    bool inUse = false;
};

ShortHandle handles[SHORT_HANDLE_COUNT];

int freeEntry()
{
    for (int i = 0; i < SHORT_HANDLE_COUNT; ++i) {
        if (!handles[i].inUse) return i;
    }
    return -1;
}

// Range is tested before the table is indexed; a closed handle is refused until its slot is taken
// again.
ShortHandle* entry(std::int16_t handle)
{
    if (handle < 0 || handle >= SHORT_HANDLE_COUNT || !handles[handle].inUse) return nullptr;
    return &handles[handle];
}

int openInto(const char* path, const char* mode, std::int16_t* handle, int openFailure)
{
    // The slot is found before fopen, because mode "w" would otherwise empty an existing file even
    // when the table is full.
    int slot = freeEntry();
    if (slot < 0) return -1;
    std::FILE* stream = std::fopen(nativePath(path).c_str(), mode);
    if (stream == nullptr) return openFailure;
    handles[slot] = {stream, true};
    *handle = static_cast<std::int16_t>(slot);
    return 0;
}

}  // namespace

int createShortHandle(const char* path, std::int16_t* handle)
{
    return openInto(path, "w", handle, -1);
}

int openShortHandle(const char* path, bool write, std::int16_t* handle)
{
    // "r+" keeps the file's content and, like "r", fails when the file does not exist.
    return openInto(path, write ? "r+" : "r", handle, 5);
}

int writeShortHandle(std::int16_t handle, const void* buffer, std::size_t* size)
{
    ShortHandle* h = entry(handle);
    if (h == nullptr) {
        *size = 0;
        return -1;
    }
    // If 100 bytes are requested and 60 written, *size becomes 60 and the result is -1. A request
    // for 0 succeeds without touching the buffer.
    std::size_t requested = *size;
    *size = requested > 0 ? std::fwrite(buffer, 1, requested, h->stream) : 0;
    return *size == requested ? 0 : -1;
}

// The table keeps ownership, so the stream must be closed through closeShortHandle.
std::FILE* shortHandleStream(std::int16_t handle)
{
    ShortHandle* h = entry(handle);
    return h == nullptr ? nullptr : h->stream;
}

int closeShortHandle(std::int16_t handle)
{
    ShortHandle* h = entry(handle);
    if (h == nullptr) return -1;
    std::fclose(h->stream);
    *h = {};
    return 0;
}

}  // namespace tools
