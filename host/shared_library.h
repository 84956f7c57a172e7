// A shared library opened with dlopen for the lifetime of the owner.
#pragma once

#include <string>

namespace host {

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // False with the loader's reason in `error` when the library or the
    // symbol cannot be found.
    bool open(const std::string& path, std::string& error);
    void* symbol(const char* name, std::string& error) const;

private:
    void* handle_ = nullptr;
};

// The folder of the running program, found through /proc/self/exe; empty
// when it cannot be read.
std::string programDirectory();

}  // namespace host
