// String lists in resource files: saving and loading whole lists, reading
// stored lists in a loaded buffer, and reading only the part of a numbered
// list that holds one key.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/lib/resource/resource_format.h"
#include "tools/lib/resource/resource_records.h"
#include "tools/lib/resource/string_list.h"

namespace tools {

// Saved lists write every entry with the list's own number of integers and
// an entry without text as one NUL.
std::int32_t saveStringList(std::int32_t handle, ResourceType type, ResourceId id, const StringList* list);
std::int32_t saveStringListAs(std::int32_t handle, ResourceId id, const StringList* list);
// Replaces a saved list; the new list is built before the old one is
// deleted, so running out of memory loses nothing.
std::int32_t replaceStringList(const StringList* list, std::int32_t handle, ResourceType type, ResourceId id);
std::int32_t replaceStringListAs(const StringList* list, std::int32_t handle, ResourceId id);
// A new list, or null when the resource cannot be loaded or is damaged.
StringList* loadStringList(std::int32_t handle, ResourceType type, ResourceId id, ResourceOwner* owner = nullptr);
StringList* loadStringListAs(std::int32_t handle, ResourceId id, ResourceOwner* owner = nullptr);

// ---- stored lists in a buffer ---------------------------------------------
// The buffer is a loaded resource with its size (queryResource code 1);
// every count and length in it is checked against that size.

std::int32_t rawStringListHeader(std::int32_t* outIntsPerEntry, std::int32_t* outCount, std::size_t* outCursor,
                                 std::span<const unsigned char> buffer);
// The entry at index: its text (a view into the buffer, without its NUL), at
// most intCapacity of its integers copied to outInts, and its own count k.
// 0x8000 when the index is past the end or the list is damaged there.
std::int32_t rawStringListEntry(std::string_view* outText, std::int32_t* outInts, std::size_t intCapacity,
                                std::uint32_t* outK, std::span<const unsigned char> buffer, std::int32_t index);
// Appends an entry (len 0 when there is no text) to a list being built; an
// empty buffer gets the header first, with k integers per entry.
std::int32_t appendRawEntry(std::vector<unsigned char>& buffer, const char* text, std::span<const std::int32_t> ints);
using RawEntryVisit = std::int32_t (*)(const StoredListEntry& entry, void* user);
// 0, or the first non-zero result of the visit; 0x8000 for a damaged list.
std::int32_t forEachRawEntry(std::span<const unsigned char> buffer, RawEntryVisit visit, void* user);

// The whole entries of the stored list (type, id) around the entry whose
// first integer is the key, read in parts of at most 2048 bytes; empty when
// no part holds the key. The bytes stay valid until the next call for that
// list, a change of the list, or the close of the file.
std::span<const unsigned char> findStringListChunk(std::int32_t handle, ResourceType type, ResourceId id,
                                                   std::uint32_t key);

}  // namespace tools
