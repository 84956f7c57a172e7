/*
 * Wraps the C allocation functions so that a failed request ends in one replaceable, program-wide
 * fatal routine instead of a null result.
 */
#include "tools/lib/checked_alloc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

namespace {

FatalRoutine fatalRoutine = nullptr;

constexpr const char* kNoMemory = "Insufficient memory";

}  // namespace

FatalRoutine setFatalRoutine(FatalRoutine routine)
{
    FatalRoutine previous = fatalRoutine;
    fatalRoutine = routine;
    return previous;
}

void callFatalRoutine(const char* message)
{
    if (fatalRoutine == nullptr) {
        std::fprintf(stderr, "%s\n", message);
        std::exit(1);
    }
    fatalRoutine(message);
    // Keeps the promise not to return even if an installed routine does.
    std::abort();
}

void* xmalloc(std::size_t size)
{
    // A request for 0 bytes may legally yield null, which would look like a failure, so one byte
    // is asked for.
    void* block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) callFatalRoutine(kNoMemory);
    return block;
}

void* xmallocRaw(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) callFatalRoutine(kNoMemory);
    return block;
}

char* xstrdup(const char* text)
{
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(xmalloc(length + 1));
    // The terminating zero comes from xmalloc's zero fill.
    std::memcpy(copy, text, length);
    return copy;
}

void* xgrow(void* old, std::size_t oldCount, std::size_t newCount, std::size_t elementSize)
{
    // Without this test the product could wrap around and give a block too small for its count.
    if (elementSize != 0 && newCount > static_cast<std::size_t>(-1) / elementSize) callFatalRoutine(kNoMemory);
    void* block = xmalloc(newCount * elementSize);
    if (old != nullptr) {
        std::memcpy(block, old, std::min(oldCount, newCount) * elementSize);
        std::free(old);
    }
    return block;
}

}  // namespace tools
