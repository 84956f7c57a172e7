// A host of several compiled scripts in one instance: BASIC source is
// compiled with the compiler library, loaded through the runtime's entry
// table, run, and what the scripts print is collected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/quilcomp.h"
#include "include/quilrun.h"
#include "test_host.h"

namespace testing_support {

class LinkedScripts {
    // Declared before the host, so that they outlive it: the host unloads
    // its modules when it goes, and the blocks must stay until then.
    struct Compiler {
        Compiler();
        ~Compiler();
        CompilerRoutineTable routines{};
        std::vector<CompiledModule> compiled;
    } compiler_;

public:
    LinkedScripts();
    LinkedScripts(const LinkedScripts&) = delete;
    LinkedScripts& operator=(const LinkedScripts&) = delete;

    // Compiles the source (a compile error fails the test) and keeps the
    // blocks until the end.
    const CompiledModule& compile(const std::string& source);
    // Compiles and loads; null when rtLoadModule refused it (*result).
    ScriptModule* load(const std::string& source, int* result = nullptr);
    // Runs the Sub and gives its error number.
    std::uint32_t run(ScriptModule* module, const std::string& name);
    // What print wrote since the last call.
    std::string takeOutput();
    // The linker's last message, empty when none.
    std::string lastMessage();
    // The public variable at `offset` of the module's public section.
    unsigned char* publicData(ScriptModule* module, std::uint16_t offset);

    std::string output;
    TestHost host;
};

}  // namespace testing_support
