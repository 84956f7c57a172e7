/*
 * Turns drive-style path text into Linux paths, asking the system only for the current directory.
 * A full path is made by converting the text, prefixing the current directory if it is relative,
 * and rebuilding it from its components. The functions that split a path look for '/' alone, so
 * they need converted text, and they return views that last only as long as the caller's text.
 */
#include "platform/native_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/windows_errors.h"

namespace platform {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string toNativePath(std::string_view text)
{
    if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
        text.remove_prefix(2);
        // Keeps the result non-empty for non-empty input, which fullNativePath needs for its
        // front() call.
        if (text.empty()) return ".";
    }
    std::string path(text);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool currentDirectory(std::string& out)
{
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            out = std::move(buffer);
            return true;
        }
        // ERANGE means only that the buffer is too small, so it doubles (256, 512, ...) and the
        // call is repeated; other errors end the search.
        if (errno != ERANGE) {
            setLastError(windowsErrorFromErrno(errno));
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool fullNativePath(std::string_view text, std::string& out)
{
    if (text.empty()) {
        setLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string path = toNativePath(text);
    if (path.front() != '/') {
        std::string cwd;
        if (!currentDirectory(cwd)) return false;
        path = cwd + "/" + path;
    }

    std::vector<std::string_view> parts;
    // The parts are views into path, which must stay unchanged until full is built.
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root is dropped: "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    std::string full;
    for (std::string_view part : parts) {
        full += '/';
        full += part;
    }
    // "C:\a\b\..\c\" leaves the parts a and c and ends as "/a/c/"; with no parts left the result
    // is "/".
    if (full.empty() || path.back() == '/') full += '/';
    out = std::move(full);
    return true;
}

std::string_view directoryOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string_view nameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
