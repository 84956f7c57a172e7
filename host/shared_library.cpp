/*
 * Wraps dlopen, dlsym and dlclose in an owning object that turns loader failures into text, and
 * finds the program's own folder.
 */
#include "host/shared_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace host {

SharedLibrary::~SharedLibrary()
{
    if (handle_ != nullptr) dlclose(handle_);
}

bool SharedLibrary::open(const std::string& path, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : path;
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name, std::string& error) const
{
    // Clears any earlier error, so the reason read below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : name;
    }
    return address;
}

std::string programDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    // readlink adds no NUL, so the length bounds the text.
    std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

}  // namespace host
