// A table of sixteen numbered file handles (0 to 15), used by the path search
// to hand out the file it opened. A handle takes the first free entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tools {

constexpr int SHORT_HANDLE_COUNT = 16;

// Creates (or empties) the file, "w": 0, or -1 when the table is full or the
// file cannot be created.
int createShortHandle(const char* path, std::int16_t* handle);
// Opens the file, "r+" with the write flag, else "r": 0, -1 when the table is
// full, 5 when the file cannot be opened.
int openShortHandle(const char* path, bool write, std::int16_t* handle);
// 0 when the whole size was written, else -1; the size becomes what was written.
int writeShortHandle(std::int16_t handle, const void* buffer, std::size_t* size);
// The stream of an open handle, or none.
std::FILE* shortHandleStream(std::int16_t handle);
// Closes the file and frees the entry: 0, or -1 for a handle that is not open.
int closeShortHandle(std::int16_t handle);

}  // namespace tools
