// An execution state outside any run, for calling built-in routines by
// number: a heap, a stack, a module variable area that holds the arguments,
// and a constant pool. Arguments are written into the variable area and
// named by slot words, as the compiler's calls name module variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_state.h"

namespace testing_support {

class BuiltinFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t STACK_BYTES = 2048;
    static constexpr std::uint32_t DATA_BYTES = 4096;

    BuiltinFixture() : stack_(STACK_BYTES + runtime::AREA_SLACK), data_(DATA_BYTES + runtime::AREA_SLACK)
    {
        pcode::beginDataArea(pool_);
        instance_.heap = heap;
        module_.instance = &instance_;
        st.heap = heap;
        st.context = &context_;
        st.module = &module_;
        st.stackBase = stack_.data();
        st.stackSize = STACK_BYTES;
        st.moduleData = data_.data();
        st.moduleDataSize = DATA_BYTES;
        refreshPool();
        runtime::setStackTop(st, STACK_BYTES);
        freeAtStart = runtime::blockHeapFreeBytes(heap);
    }
    ~BuiltinFixture() override { runtime::blockHeapDestroy(heap); }

    // ---- Values in the variable area; each returns the slot word naming it.
    std::uint16_t put(const void* bytes, std::size_t n)
    {
        std::uint16_t at = next_;
        next_ = static_cast<std::uint16_t>(next_ + ((n + 7) & ~std::size_t{7}));
        std::memcpy(data_.data() + at, bytes, n);
        return static_cast<std::uint16_t>(0x8000 | at);
    }
    std::uint16_t intArg(std::int16_t v)
    {
        unsigned char b[2];
        platform::put16(b, static_cast<std::uint16_t>(v));
        return put(b, 2);
    }
    std::uint16_t longArg(std::int32_t v)
    {
        unsigned char b[4];
        platform::put32(b, static_cast<std::uint32_t>(v));
        return put(b, 4);
    }
    std::uint16_t singleArg(float v)
    {
        unsigned char b[4];
        platform::putFloat(b, v);
        return put(b, 4);
    }
    std::uint16_t doubleArg(double v)
    {
        unsigned char b[8];
        platform::putDouble(b, v);
        return put(b, 8);
    }
    std::uint16_t handleArg(std::uint16_t handle)
    {
        unsigned char b[2];
        platform::put16(b, handle);
        return put(b, 2);
    }
    // A heap string argument (the slot names the variable holding it).
    std::uint16_t stringArg(std::string_view text) { return handleArg(heapString(text)); }
    // A result area of 8 zero bytes.
    std::uint16_t result() { return doubleArg(0); }
    static std::uint16_t immediate(std::uint16_t v) { return static_cast<std::uint16_t>(v * 2 + 1); }

    unsigned char* at(std::uint16_t slot) { return data_.data() + (slot & 0x7FFF); }
    std::int16_t intAt(std::uint16_t slot) { return static_cast<std::int16_t>(platform::get16(at(slot))); }
    std::int32_t longAt(std::uint16_t slot) { return static_cast<std::int32_t>(platform::get32(at(slot))); }
    float singleAt(std::uint16_t slot) { return platform::getFloat(at(slot)); }
    double doubleAt(std::uint16_t slot) { return platform::getDouble(at(slot)); }
    std::uint16_t handleAt(std::uint16_t slot) { return platform::get16(at(slot)); }
    std::string stringAt(std::uint16_t slot) { return text(handleAt(slot)); }

    // ---- Strings
    std::uint16_t heapString(std::string_view text)
    {
        std::uint16_t h = runtime::makeString(heap, text.data(), text.size());
        EXPECT_NE(h, 0);
        return h;
    }
    std::uint16_t constantString(std::string_view text)
    {
        std::uint16_t h = pcode::appendCountedString(pool_, text);
        refreshPool();
        return h;
    }
    std::string text(std::uint16_t h)
    {
        const char* t = runtime::vmStringText(&st, h);
        std::string s(t, runtime::stringLength(t));
        runtime::vmStringRelease(&st, h);
        return s;
    }
    // Frees the heap string a slot's variable holds and clears it.
    void freeStringAt(std::uint16_t slot)
    {
        runtime::vmFreeString(&st, handleAt(slot));
        platform::put16(at(slot), 0);
    }

    // ---- Calls: the slots from slot 0 up and the count word below them;
    // the error number raised, else 0.
    unsigned call(unsigned routine, std::initializer_list<std::uint16_t> slots, int count)
    {
        return callSlots(routine, std::vector<std::uint16_t>(slots), count);
    }
    // A function: a fresh result slot 0, then the arguments; `count` is the
    // number of arguments.
    unsigned callFunction(unsigned routine, std::uint16_t resultSlot, std::initializer_list<std::uint16_t> args)
    {
        std::vector<std::uint16_t> all{resultSlot};
        all.insert(all.end(), args);
        return callSlots(routine, all, static_cast<int>(args.size()));
    }
    unsigned callSlots(unsigned routine, const std::vector<std::uint16_t>& slots, int count)
    {
        std::uint32_t top = STACK_BYTES - 2 * static_cast<std::uint32_t>(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) platform::put16(stack_.data() + top + 2 * i, slots[i]);
        platform::put16(stack_.data() + top - 2, static_cast<std::uint16_t>(count));
        runtime::setStackTop(st, top);
        st.errorNumber = 0;
        try {
            runtime::vmCallBuiltin(&st, routine);
        } catch (const runtime::VmRaise&) {
            return st.errorNumber;
        }
        return 0;
    }

    std::uint16_t stackWord(unsigned byteOffset) { return platform::get16(stack_.data() + byteOffset); }
    void setStackWord(unsigned byteOffset, std::uint16_t v) { platform::put16(stack_.data() + byteOffset, v); }

    void refreshPool()
    {
        st.constantPool = pool_.data().data();
        st.constantPoolSize = static_cast<std::uint32_t>(pool_.size());
    }

    runtime::BlockHeap* heap = runtime::blockHeapCreate(4);
    VmState st{};
    std::size_t freeAtStart = 0;

private:
    std::vector<unsigned char> stack_;
    std::vector<unsigned char> data_;
    platform::ByteBuffer pool_;
    ScriptInstance instance_{};
    ScriptModule module_{};
    ScriptContext context_{};
    std::uint16_t next_ = 0;
};

}  // namespace testing_support
