// A host for tests: fetches the runtime's entry table, starts the runtime
// and an instance, loads assembled modules, creates and runs contexts, and
// records what reaches its callbacks. Everything is released in reverse
// order when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/quilrun.h"
#include "module_builder.h"

namespace testing_support {

struct ErrorReport {
    std::uint32_t line;
    std::string text;
};

struct RunOutcome {
    std::uint32_t state;
    std::uint32_t error;
    std::uint32_t line;
};

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Builds and loads the module; null when rtLoadModule refused it (its
    // result in *result).
    ScriptModule* load(ModuleBuilder& builder, int* result = nullptr);
    // Loads a compiled module the host made itself; the host keeps its blocks.
    ScriptModule* load(const CompiledModule& compiled, int* result = nullptr);
    void unload(ScriptModule* module);
    // A context for the named procedure; null when rtCreateContext failed.
    ScriptContext* context(ScriptModule* module, const std::string& name, int* result = nullptr);
    ScriptContext* context(ScriptModule* module, const EntryRequest& request, int* result = nullptr);
    void destroy(ScriptContext* context);
    RunOutcome run(ScriptContext* context);
    // Creates a context for `name`, runs it once and destroys it.
    RunOutcome runOnce(ScriptModule* module, const std::string& name);

    std::size_t heapFreeBytes() const;
    intptr_t property(void* object, int index, intptr_t a = 0, intptr_t b = 0);

    RuntimeRoutineTable rt{};
    std::unique_ptr<ScriptInstance> instance;
    std::vector<ErrorReport> reports;
    // Called for every host dispatcher call.
    std::function<void(void* object, std::uint16_t extension, std::uint32_t number, std::uint32_t count,
                       QlArgument* args)>
        onDispatch;

private:
    struct LoadedModule {
        std::unique_ptr<ScriptModule> module;
        bool ownsBlocks;
        bool loaded;
    };
    std::vector<LoadedModule> modules_;
    std::vector<std::unique_ptr<ScriptContext>> contexts_;
};

}  // namespace testing_support
