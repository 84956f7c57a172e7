// Helpers shared by the compiler tests: a message log that stands in for the
// host's callback, and a context with views as a compilation has them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/quilcomp.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"

namespace compiler::test {

struct LoggedMessage {
    std::uint32_t line;
    std::string text;
    bool operator==(const LoggedMessage&) const = default;
};

struct MessageLog {
    std::vector<LoggedMessage> messages;

    static void QL_STDCALL record(std::uint32_t line, const char* text, void* userData)
    {
        static_cast<MessageLog*>(userData)->messages.push_back({line, text});
    }
    void attachTo(SymbolSetCollection& collection)
    {
        collection.callback = &MessageLog::record;
        collection.userData = this;
    }
};

// A context whose views are built over a collection, with its messages going
// to a log, as in a compilation.
struct ContextFixture {
    ContextFixture()
    {
        log.attachTo(collection);
        context = newContext();
        context->views.build(&collection, nullptr, &globals().builtinSet);
        context->messages.callback = collection.callback;
        context->messages.userData = collection.userData;
    }
    ~ContextFixture() { testing::stopAllocationFailures(); }

    SymbolSetCollection collection{};
    MessageLog log;
    std::unique_ptr<CompilerContext> context;
};

// Runs an operation that may abort; returns the abort code, or 0.
template <class F>
int abortCodeOf(F&& operation)
{
    try {
        operation();
    } catch (const CompileAbort& abort) {
        return abort.code;
    }
    return 0;
}

}  // namespace compiler::test
