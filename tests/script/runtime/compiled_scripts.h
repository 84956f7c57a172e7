// Scripts compiled from source text by the compiler library and loaded
// into a test host, for tests that follow a run line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/quilcomp.h"
#include "include/quilrun.h"
#include "test_host.h"

namespace testing_support {

// Compiles a whole script with a compiler that the caller has started: the
// compile result, the blocks, and the compiler's last message ("line N:
// text") when it was refused.
struct CompileOutcome {
    std::uint16_t result = 0;
    CompiledModule module{};
    std::string message;
};
CompileOutcome compileWith(const CompilerRoutineTable& routines, const std::string& source);

// Compiles a whole script; throws with the compiler's message when it is
// refused.
CompiledModule compileScript(const std::string& source);

class ScriptHost {
public:
    ScriptHost() = default;
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Compiles and loads the script; the blocks are freed after the host
    // has unloaded the module.
    ScriptModule* load(const std::string& source);

private:
    struct Blocks {
        std::vector<CompiledModule> modules;
        ~Blocks();
    };
    Blocks blocks_;  // outlives the host below

public:
    TestHost host;
};

}  // namespace testing_support
