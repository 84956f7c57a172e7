// The tool's messages: texts by number from string list 1 of type 'str#' in
// the resource file beside the program file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/lib/resource/resource.h"

namespace schem {

inline constexpr tools::ResourceId MESSAGE_LIST_ID = 1;

// Opens, read-only, the file named after the program file with the extension
// "rsc"; 0 and its handle, or 0x8000.
std::int32_t openMessageFile(std::int32_t& handle, const std::string& programPath);
void closeMessageFile(std::int32_t handle);

// The text of a message; empty when the file has none of that number.
std::string getMessage(std::int32_t handle, std::int32_t number);

// The text of entry number of the numbered string list ('str#', listId) in
// the file, or (file 0) in the first searchable file of the owner that holds
// the list. 0; -903 no file holds the list; -912 the list, or any part of it
// that could hold the number, cannot be read; -913 no entry of that number.
// out is empty after every failure.
std::int32_t getListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number,
                           tools::ResourceOwner* owner);
std::int32_t getOwnerListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number,
                                tools::ResourceOwner* owner);
std::int32_t fetchListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number);
std::int32_t getListStringCurrent(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number);

// The text of the entry with that number among stored-list entries (without
// the list's header), which are in ascending order of number. Every count
// and length is checked against the bytes; an entry without integers has no
// number and is passed over, one with a text length of 0 has an empty text.
std::optional<std::string_view> findNumberedString(std::span<const unsigned char> entries, std::int32_t number);

}  // namespace schem
