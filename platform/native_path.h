// Path texts written for a drive-lettered file system, read as Linux paths.
//
// A backslash is a separator like '/'. A leading drive prefix ("C:") names
// the one drive, whose root is '/': "C:\dir" is "/dir", and "C:name" (the
// current directory of the drive) is "name". File names stay as
// case-sensitive as the file system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The letter under which the one drive is listed.
constexpr char kSingleDriveLetter = 'C';

// Separators turned into '/', a drive prefix removed; a text that is only a
// drive prefix becomes ".".
std::string toNativePath(std::string_view text);

// The absolute form of `text` (after toNativePath), with "." and ".." and
// repeated separators resolved in the text alone, as a full-path expansion
// does: nothing need exist. A trailing separator stays. False with the last
// error set for an empty text or when the current directory cannot be read.
bool fullNativePath(std::string_view text, std::string& out);

// The text before the last '/', or "/" when that '/' is the root; empty when
// there is no '/'.
std::string_view directoryOf(std::string_view path);
// The text after the last '/' (the whole text when there is none).
std::string_view nameOf(std::string_view path);

// The current directory; false with the last error set when it cannot be read.
bool currentDirectory(std::string& out);

}  // namespace platform
