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
#include "script/compiler/entry_points.h"
#include "script/compiler/name_table.h"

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

// A host: the entry table, a collection with its callback, the compiler
// started; everything stored is dropped at the end.
struct Host {
    Host()
    {
        fillRoutineTable(&rtns);
        log.attachTo(collection);
        started = rtns.cmpInit();
    }
    ~Host()
    {
        testing::stopAllocationFailures();
        rtns.cmpDropSets(&collection, QL_ALL_SETS);
        rtns.cmpTerm();
    }

    // Opens a handle, registers the names in its set and closes it; the
    // result of the close.
    std::int32_t storeSet(std::uint16_t id, std::initializer_list<const char*> names = {})
    {
        SymbolSetHandle* handle = rtns.cmpOpen(&collection, id, nullptr);
        if (handle == nullptr) return -1;
        for (const char* name : names) registerName(*handle->context, name);
        return rtns.cmpClose(handle);
    }

    CompilerRoutineTable rtns{};
    SymbolSetCollection collection{};
    MessageLog log;
    std::int32_t started = -1;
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
