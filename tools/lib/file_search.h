// Finding a file along the current directory and lists of directories named
// by environment variables.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

// Flags of findFile.
constexpr unsigned FIND_READ_WRITE = 0x01;     // open "r+" into the handle table
constexpr unsigned FIND_CREATE = 0x02;         // without 0x01 and 0x04: create the file ("w")
constexpr unsigned FIND_READ_ONLY_TOO = 0x04;  // when "r+" fails, open "r" and report FIND_READ_ONLY
constexpr unsigned FIND_SWAP_ORDER = 0x08;     // changes when the current directory is tried
constexpr unsigned FIND_ACCEPT_PATH = 0x20;    // with FIND_CREATE: accept the path without touching it

// Results of findFile besides TOOLS_FAILURE (no usable name or list).
constexpr int FIND_FOUND = 0;
constexpr int FIND_READ_ONLY = 42;
constexpr int FIND_NOT_FOUND = -1;
constexpr int FIND_CANNOT_OPEN = 5;

// Searches name along the current directory and the path list pathList,
// a ';'-separated list of items, each the name of an environment variable
// whose value is a ';'-separated directory list, or a directory itself. A name
// "VAR:rest" where VAR (upper-cased) is a set variable searches VAR's list
// before pathList.
//
// Order: with none of FIND_READ_WRITE, FIND_CREATE, FIND_READ_ONLY_TOO the
// current directory comes first unless FIND_SWAP_ORDER is set; with one of them
// it comes first only when FIND_SWAP_ORDER is set. Otherwise it is tried after
// the list, when the list found nothing. A name with a directory is tried as it
// stands. An item that names a regular file supplies the base and extension a
// name lacks; any other item is a directory. The default name (or none)
// supplies what is still missing.
//
// Because the current directory comes first for a plain lookup, a file of the
// same name placed in the working directory is found before the one in the
// list; callers that load only texts (messages, configuration) accept that.
//
// With none of the open flags the file must exist (or, when a handle is
// wanted, open for reading). Without a handle, a file opened for the test is
// closed again and one created by it is removed again.
//
// The handle (or none) receives a short handle (short_handles.h) or -1; path
// receives the last path tried. The result is FIND_FOUND, FIND_READ_ONLY, or
// the last failure.
int findFile(std::int16_t* handle, std::string& path, const char* name, const char* pathList, const char* defaultName,
             unsigned flags);

}  // namespace tools
