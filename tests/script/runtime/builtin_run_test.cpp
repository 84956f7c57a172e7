// Built-ins reached from running code: OP_CALL_BUILTIN with the slots the
// compiler pushes, ReDim Preserve through OP_REDIM and Like through OP_LIKE.
#include <gtest/gtest.h>

#include <string>

#include "programs.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Each variable takes two bytes, an Integer or a handle, so the five fill the 10 bytes reserved
// below.
constexpr std::uint16_t ARRAY_VAR = 0, SOURCE_VAR = 2, UPPER_VAR = 4, LIKE_VAR = 6, COUNT_VAR = 8;

// The top bit marks a slot word that names a module variable: offset 4 becomes 0x8004.
std::uint16_t slotOf(std::uint16_t moduleOffset)
{
    return static_cast<std::uint16_t>(0x8000 | moduleOffset);
}

// The statements share variables and the last one fails on purpose, so the checks also show that
// earlier results survive a run that ends in an error.
TEST(BuiltinsInARun, StringArrayAndPatternOperations)
{
    TestHost host;
    // Measured before the load, so the comparison at the end requires the array and the strings
    // made by the run to be given back by the unload.
    std::size_t freeAtStart = host.heapFreeBytes();
    ModuleBuilder b;
    std::uint16_t abc = b.string("abc");
    std::uint16_t pattern = b.string("a*");
    b.privateDataBytes(10);
    b.privateVar(ARRAY_VAR, TYPE_ARRAY | TYPE_STRING, "a", 0, BOUNDS_DYNAMIC);
    b.privateVar(SOURCE_VAR, TYPE_STRING, "s");
    b.privateVar(UPPER_VAR, TYPE_STRING, "u");
    b.privateVar(LIKE_VAR, TYPE_INTEGER, "matched");
    b.privateVar(COUNT_VAR, TYPE_INTEGER, "n");
    procedure(b, "Main", 0, {1, 7}, [&](Label) {
        b.line(2);  // s = "abc": n = -1
        b.op(OP_LOADI_I, {R(1), abc});
        b.op(OP_STORE_MEM, {PRIVATE(SOURCE_VAR), R(1), 2});
        storeInt(b, COUNT_VAR, -1);
        b.line(3);  // ReDim Preserve a(1 To 3)
        // The bounds go on the stack lower first, then upper.
        b.op(OP_PUSH_IMM, {1});
        b.op(OP_PUSH_IMM, {3});
        b.op(OP_LOAD_MEM, {R(1), PRIVATE(ARRAY_VAR), 2});
        b.op(OP_REDIM, {R(1), 0, 0, 0, 1});
        // OP_REDIM leaves the handle of the new array in R(0); without this store the variable
        // would not refer to it.
        b.op(OP_STORE_MEM, {PRIVATE(ARRAY_VAR), R(0), 2});
        b.line(4);  // u = ucase$(s)
        b.op(OP_BEGIN_ARGS, {0});
        b.op(OP_PUSH_IMM, {slotOf(SOURCE_VAR)});
        b.op(OP_PUSH_IMM, {slotOf(UPPER_VAR)});
        // The count covers the arguments only: two slots are pushed here, but the result slot is
        // not counted.
        b.op(OP_CALL_BUILTIN, {91, 1});
        b.op(OP_END_ARGS);
        b.line(5);  // matched = s Like "a*"
        b.op(OP_LOAD_MEM, {R(2), PRIVATE(SOURCE_VAR), 2});
        b.op(OP_LOADI_I, {R(3), pattern});
        b.op(OP_LIKE, {R(4), R(2), R(3)});
        b.op(OP_STORE_MEM, {PRIVATE(LIKE_VAR), R(4), 2});
        b.line(6);  // left$(s, n): error 5
        b.op(OP_BEGIN_ARGS, {0});
        b.op(OP_PUSH_IMM, {slotOf(COUNT_VAR)});
        b.op(OP_PUSH_IMM, {slotOf(SOURCE_VAR)});
        b.op(OP_PUSH_IMM, {slotOf(UPPER_VAR)});
        b.op(OP_CALL_BUILTIN, {92, 2});
        b.op(OP_END_ARGS);
    });
    ScriptModule* m = host.load(b);
    ASSERT_NE(m, nullptr);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 5u);
    EXPECT_EQ(r.line, 6u);

    QlBlockHeap* heap = host.instance->heap;
    std::uint16_t upper = moduleInt(m, UPPER_VAR) & 0xFFFF;
    ASSERT_TRUE(runtime::blockHeapIsLive(heap, upper));
    unsigned char* u = runtime::blockHeapLock(heap, upper);
    // A string block starts with its 16-bit length and the text follows at byte 2, so the string
    // is built from that length and not from a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(u + 2), platform::get16(u)), "ABC");
    runtime::blockHeapUnlock(heap, upper);
    // A match is stored as -1, the Integer with all bits set.
    EXPECT_EQ(moduleInt(m, LIKE_VAR), -1);

    std::uint16_t array = static_cast<std::uint16_t>(moduleInt(m, ARRAY_VAR));
    unsigned char* h = runtime::blockHeapLock(heap, array);
    EXPECT_EQ(runtime::arrayDimensions(h), 1);
    EXPECT_EQ(runtime::arrayLower(h, 0), 1);
    EXPECT_EQ(runtime::arrayUpper(h, 0), 3);
    runtime::blockHeapUnlock(heap, array);

    host.unload(m);
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart);
}

// Wide has 6 bytes and Narrow 4, so the first LSet copies 4 bytes: all of a and the low half of b.
TEST(BuiltinsInARun, LSetBetweenUserTypesCopiesTheSmallerSize)
{
    TestHost host;
    ModuleBuilder b;
    // The 4 bytes copied to AT_END would cover offsets 10 to 13, while the area ends after offset
    // 11.
    constexpr std::uint16_t WIDE = 0, NARROW = 6, AT_END = 10, DATA_BYTES = 12;
    std::uint16_t wide = b.userType(
        {"Wide", TYPE_KIND_USER, 6, 0, {{"a", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"b", TYPE_LONG, 0, 2, NO_BOUNDS}}});
    std::uint16_t narrow = b.userType(
        {"Narrow", TYPE_KIND_USER, 4, 0, {{"x", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"y", TYPE_INTEGER, 0, 2, NO_BOUNDS}}});
    b.privateDataBytes(DATA_BYTES);
    b.privateVar(WIDE, TYPE_USER, "w", wide);
    b.privateVar(NARROW, TYPE_USER, "n", narrow);
    // LSet target = w, as the compiler pushes it.
    auto lset = [&](std::uint16_t target) {
        b.op(OP_BEGIN_ARGS, {0});
        // Type indexes and type codes are passed as value * 2 + 1, so index 3 would be pushed as
        // 7; variables are passed through slotOf.
        b.op(OP_PUSH_IMM, {narrow * 2 + 1});
        b.op(OP_PUSH_IMM, {wide * 2 + 1});
        b.op(OP_PUSH_IMM, {slotOf(target)});
        b.op(OP_PUSH_IMM, {TYPE_USER * 2 + 1});
        b.op(OP_PUSH_IMM, {slotOf(WIDE)});
        b.op(OP_PUSH_IMM, {TYPE_USER * 2 + 1});
        // Six words are pushed but the count is 2: target and source, each a slot with its type
        // word. The two user type indexes pushed first are not counted.
        b.op(OP_CALL_BUILTIN, {319, 2});
        b.op(OP_END_ARGS);
    };
    procedure(b, "Main", 0, {1, 4}, [&](Label) {
        b.line(2);
        lset(NARROW);
        b.line(3);  // a value whose bytes would run past the variable area
        lset(AT_END);
    });
    ScriptModule* m = host.load(b);
    ASSERT_NE(m, nullptr);
    platform::put16(m->data + WIDE, 7);
    // The low word is stored first, so the two bytes of b that fit into Narrow read back as
    // 0x0304.
    platform::put32(m->data + WIDE + 2, 0x01020304);
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(moduleInt(m, NARROW), 7);
    EXPECT_EQ(moduleInt(m, NARROW + 2), 0x0304);
    EXPECT_EQ(r.error, 51u);
    EXPECT_EQ(r.line, 3u);
    EXPECT_EQ(platform::get16(m->data + AT_END), 0) << "nothing is written out of range";
    host.unload(m);
}

}  // namespace
