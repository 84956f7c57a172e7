// Calls of the system built-ins by number on a state outside a run, with a
// services record of its own for the dir$ search and the random numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/script_services.h"

namespace testing_support {

class SystemFixture : public BuiltinFixture {
protected:
    SystemFixture() { st.services = services; }
    ~SystemFixture() override { runtime::freeScriptServices(services); }

    struct TextOutcome {
        unsigned error;
        std::string text;
    };
    // A String function's result, or the error it raised.
    TextOutcome textOf(unsigned routine, std::initializer_list<std::uint16_t> args)
    {
        std::uint16_t r = result();
        unsigned error = callFunction(routine, r, args);
        return {error, error ? std::string() : stringAt(r)};
    }
    // A function called while `current` is the run's error number (the
    // plain calls clear it first).
    unsigned callWhileError(unsigned routine, std::uint16_t resultSlot, std::uint16_t current)
    {
        const std::uint32_t top = STACK_BYTES - 2;
        setStackWord(top, resultSlot);
        setStackWord(top - 2, 0);
        runtime::setStackTop(st, top);
        st.errorNumber = current;
        try {
            runtime::vmCallBuiltin(&st, routine);
        } catch (const runtime::VmRaise&) {
            return st.errorNumber;
        }
        return 0;
    }
    // A statement with its arguments from slot 0.
    unsigned statement(unsigned routine, std::initializer_list<std::uint16_t> args)
    {
        return call(routine, args, static_cast<int>(args.size()));
    }

    // ---- String arrays in the heap: {type, index, size, flags, dimensions,
    // bounds} and the element handles.
    std::uint16_t stringArray(int dimensions, std::int16_t lower, std::int16_t count, std::uint8_t flags = 0)
    {
        const std::size_t header = pcode::arrayHeaderSize(static_cast<unsigned>(dimensions));
        const std::size_t elements = dimensions ? static_cast<std::size_t>(count) : 0;
        std::uint16_t handle = runtime::blockHeapAlloc(heap, header + 2 * elements);
        EXPECT_NE(handle, 0);
        unsigned char* p = runtime::blockHeapLock(heap, handle);
        platform::put16(p, pcode::TYPE_STRING);
        platform::put16(p + 2, 0);
        platform::put16(p + 4, 2);
        p[6] = flags;
        p[7] = static_cast<unsigned char>(dimensions);
        for (int d = 0; d < dimensions; ++d) {
            platform::put16(p + 8 + 4 * d, static_cast<std::uint16_t>(d == 0 ? lower + count - 1 : 1));
            platform::put16(p + 10 + 4 * d, static_cast<std::uint16_t>(d == 0 ? lower : 1));
        }
        for (std::size_t i = 0; i < elements; ++i) platform::put16(p + header + 2 * i, 0);
        runtime::blockHeapUnlock(heap, handle);
        return handle;
    }

    struct ArrayContents {
        int dimensions = 0;
        std::int16_t lower = 0;
        std::int16_t upper = 0;
        std::vector<std::string> elements;
    };
    ArrayContents contents(std::uint16_t handle)
    {
        ArrayContents c;
        unsigned char* p = runtime::blockHeapLock(heap, handle);
        c.dimensions = p[7];
        std::vector<std::uint16_t> texts;
        if (c.dimensions == 1) {
            c.upper = static_cast<std::int16_t>(platform::get16(p + 8));
            c.lower = static_cast<std::int16_t>(platform::get16(p + 10));
            for (int i = 0; i <= c.upper - c.lower; ++i)
                texts.push_back(platform::get16(p + pcode::arrayHeaderSize(1) + 2 * static_cast<std::size_t>(i)));
        }
        runtime::blockHeapUnlock(heap, handle);
        for (std::uint16_t t : texts) c.elements.push_back(text(t));
        return c;
    }

    runtime::ScriptServices* services = runtime::newScriptServices();
};

}  // namespace testing_support
