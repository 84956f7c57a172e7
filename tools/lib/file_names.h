// File names: [drive:][directory][name][.extension][;version].
//
// Paths are Linux paths. A backslash is accepted wherever a separator may
// stand and is written as '/'. A leading drive prefix "X:" names the single
// drive, whose root is "/": it is reported by parseFileName and left out of
// every path built here. Path lists are separated by ';'.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tools {

struct FileNameParts {
    std::string device;     // the drive letter, without its colon
    std::string directory;  // with its trailing '/' when it has one
    std::string base;
    std::string extension;  // without its point
};

// The path as the file system takes it: backslashes turned into '/', a drive
// prefix dropped.
std::string nativePath(std::string_view path);

// Splits a name; a version after ';' is dropped, parts the name lacks are empty.
// A name ending in a separator is all directory.
FileNameParts parseFileName(std::string_view path);

// Joins the directory (its trailing separator dropped unless it is the root),
// a '/' between a directory and a base, the base, and a point with the
// extension when both base and extension are present. The device names the
// single drive and adds nothing.
std::string buildFileName(std::string_view device, std::string_view directory, std::string_view base,
                          std::string_view extension);

// The texts one after the other, the separator (";" when none is given) before
// each non-empty text after the first; a null text ends the list.
std::string joinTexts(const char* separator, std::initializer_list<const char*> texts);

// The last point after the last '/', ':' or backslash, or the end of the name.
const char* fileExtension(const char* name);

// With a name: the name, plus the extension (given with its point) when it has
// none. Without a name: the fallback with its extension replaced.
std::string setDefaultExtension(const char* name, const char* fallback, const char* extension);

// Shortens a path for display to about width characters by dropping leading
// directories and putting "..." in front; always lower case.
std::string abbreviatePath(std::string_view path, int width);

// Fills the buffer with "*" and NUL bytes up to size.
void wildcardName(char* buffer, std::size_t size);

bool isPathListSeparator(const char* c);
void setPathListSeparator(char* c);
bool isDirSeparator(const char* c);  // '/' or backslash
void setDirSeparator(char* c);       // stores '/'

}  // namespace tools
