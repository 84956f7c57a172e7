/*
 * Takes file names apart, rebuilds them and edits them as plain text; no function here asks the
 * file system anything. Backslashes become '/' before any splitting, joining or shortening, so
 * those steps look for one separator only. parseFileName peels off the version and the drive
 * first, then splits the rest at its last '/' and last point. The remaining functions work on C
 * strings or single characters that the caller owns.
 */
#include "tools/lib/file_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tools {

namespace {

bool hasDrivePrefix(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

void toForwardSlashes(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

}  // namespace

std::string nativePath(std::string_view path)
{
    if (hasDrivePrefix(path)) path.remove_prefix(2);
    std::string native(path);
    toForwardSlashes(native);
    return native;
}

FileNameParts parseFileName(std::string_view path)
{
    FileNameParts parts;
    // Without a ';' the find gives npos and the whole text is kept. Cutting first keeps points and
    // slashes in the version out of the splitting below.
    path = path.substr(0, path.find(';'));
    if (hasDrivePrefix(path)) {
        parts.device = std::string(path.substr(0, 1));
        path.remove_prefix(2);
    }
    std::string rest(path);
    toForwardSlashes(rest);
    if (rest.empty()) return parts;
    if (rest.back() == '/') {
        parts.directory = rest;
        return parts;
    }
    std::size_t slash = rest.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t point = rest.rfind('.');
    // The point must lie in the last component: "a.b/c" has its point at 1 and its name at 4, so
    // it has no extension.
    if (point != std::string::npos && point >= nameStart) {
        parts.extension = rest.substr(point + 1);
        rest.erase(point);
    }
    parts.base = rest.substr(nameStart);
    parts.directory = rest.substr(0, nameStart);
    return parts;
}

std::string buildFileName(std::string_view /*device*/, std::string_view directory, std::string_view base,
                          std::string_view extension)
{
    std::string path(directory);
    toForwardSlashes(path);
    bool root = path == "/";
    if (!root && !path.empty() && path.back() == '/') path.pop_back();
    if (!root && !path.empty() && !base.empty()) path += '/';
    path += base;
    if (!base.empty() && !extension.empty()) path += '.';
    path += extension;
    return path;
}

std::string joinTexts(const char* separator, std::initializer_list<const char*> texts)
{
    if (separator == nullptr) separator = ";";
    std::string out;
    bool first = true;
    for (const char* text : texts) {
        if (text == nullptr) break;
        // Position decides, not what has been written so far: an empty first text followed by "a"
        // gives ";a".
        if (!first && *text != '\0') out += separator;
        out += text;
        first = false;
    }
    return out;
}

const char* fileExtension(const char* name)
{
    const char* end = name + std::strlen(name);
    // p stands one past the character under test, so an empty name ends the loop without reading
    // before its start.
    for (const char* p = end; p != name; --p) {
        char c = p[-1];
        if (c == '.') return p - 1;
        if (c == '/' || c == ':' || c == '\\') break;
    }
    return end;
}

std::string setDefaultExtension(const char* name, const char* fallback, const char* extension)
{
    if (name != nullptr) {
        std::string out(name);
        // A name ending in a point, such as "file.", counts as having an extension and stays
        // unchanged.
        if (*fileExtension(name) == '\0') out += extension;
        return out;
    }
    std::string out(fallback, fileExtension(fallback));
    return out + extension;
}

std::string abbreviatePath(std::string_view path, int width)
{
    std::string rest(path);
    toForwardSlashes(rest);
    // Three characters are kept back for the dots. With width 20, "/usr/local/share/doc/readme"
    // (27) loses "/usr" and "/local", reaches the limit of 17 and becomes ".../share/doc/readme".
    std::size_t limit = width > 3 ? static_cast<std::size_t>(width - 3) : 0;
    bool dropped = false;
    for (;;) {
        if (rest.size() <= limit) break;
        // Starting at 1 skips the leading '/'. The last component is never dropped, so a long one
        // can exceed the width.
        std::size_t next = rest.find('/', 1);
        if (next == std::string::npos) break;
        rest.erase(0, next);
        dropped = true;
    }
    if (dropped) rest.insert(0, "...");
    for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return rest;
}

void wildcardName(char* buffer, std::size_t size)
{
    if (size == 0) return;
    std::memset(buffer, 0, size);
    if (size > 1) buffer[0] = '*';
}

bool isPathListSeparator(const char* c)
{
    return c != nullptr && *c == ';';
}

void setPathListSeparator(char* c)
{
    if (c != nullptr) *c = ';';
}

bool isDirSeparator(const char* c)
{
    return c != nullptr && (*c == '/' || *c == '\\');
}

void setDirSeparator(char* c)
{
    if (c != nullptr) *c = '/';
}

}  // namespace tools
