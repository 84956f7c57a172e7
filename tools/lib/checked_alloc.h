// Allocators of the tool programs that never return a failure: when the heap
// has nothing left they call the program's fatal routine with
// "Insufficient memory". Blocks are released with std::free.
#pragma once

#include <cstddef>

namespace tools {

// Prints the message and ends the program; it must not return (if it does, the
// program is aborted). By default the message goes to standard error and the
// program exits with status 1.
using FatalRoutine = void (*)(const char* message);

// Installs the fatal routine (none: the default) and returns the one before.
FatalRoutine setFatalRoutine(FatalRoutine routine);
[[noreturn]] void callFatalRoutine(const char* message);

void* xmalloc(std::size_t size);     // zero-filled
void* xmallocRaw(std::size_t size);  // contents undefined
char* xstrdup(const char* text);

// A new zero-filled block of newCount elements holding the first
// min(oldCount, newCount) elements of the old block, which is freed.
void* xgrow(void* old, std::size_t oldCount, std::size_t newCount, std::size_t elementSize);

}  // namespace tools
