/*
 * Exercises replacing an instance's string heap while a module is loaded, by setting property 0 of
 * the instance to a size in bytes. Handles in module variables are meaningful only in the heap
 * they came from, so the change must clear string variables and create the arrays again while
 * leaving plain numbers and object references alone. The tests plant values straight into the
 * module's data, change the heap and read the same offsets back. They cover a change that
 * succeeds, sizes that are refused, and a heap too small for the module's arrays.
 */
#include <gtest/gtest.h>

#include "programs.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/string_values.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;
using platform::get16;
using platform::put16;

// Module variables: an Integer, a String, a fixed and a dynamic Integer
// array, a user type {x As Integer, y As String, z(1) As String} and an
// object reference.
constexpr std::uint16_t NUMBER = 0, TEXT = 2, FIXED = 4, DYNAMIC = 6, RECORD = 8, OBJECT = 16;
// Offsets within the record. The two 2-byte handles of z start at 4 and end at 8, which is the
// record's size and puts OBJECT at 8 + 8 = 16.
constexpr std::uint16_t RECORD_X = 0, RECORD_Y = 2, RECORD_Z = 4;

// fixedUpper is an upper bound with lower bound 0, so 19999 means 20000 Integers or 40000 bytes.
// With fixedArrays above 1 the variable at DYNAMIC gets the same fixed bounds, which doubles the
// space needed at load.
ModuleBuilder valuesModule(std::int16_t fixedUpper = 9, int fixedArrays = 1)
{
    ModuleBuilder b;
    b.privateDataBytes(24);
    std::uint16_t fixed = b.boundsTemplate({TYPE_INTEGER, 0, 2, ARRAY_FIXED, {{fixedUpper, 0}}});
    std::uint16_t pair = b.boundsTemplate({TYPE_STRING, 0, 2, ARRAY_FIXED, {{1, 0}}});
    std::uint16_t record = b.userType({"Record",
                                       TYPE_KIND_USER,
                                       8,
                                       0,
                                       {{"x", TYPE_INTEGER, 0, RECORD_X, NO_BOUNDS},
                                        {"y", TYPE_STRING, 0, RECORD_Y, NO_BOUNDS},
                                        {"z", TYPE_STRING | TYPE_ARRAY, 0, RECORD_Z, pair}}});
    std::uint16_t anyClass = b.objectClass({});
    b.privateVar(NUMBER, TYPE_INTEGER, "n");
    b.privateVar(TEXT, TYPE_STRING, "s");
    b.privateVar(FIXED, TYPE_INTEGER | TYPE_ARRAY, "a", 0, fixed);
    b.privateVar(DYNAMIC, TYPE_INTEGER | TYPE_ARRAY, "d", 0, fixedArrays > 1 ? fixed : BOUNDS_DYNAMIC);
    b.privateVar(RECORD, TYPE_USER, "r", record);
    b.privateVar(OBJECT, TYPE_OBJECT, "o", anyClass);
    // Main makes a heap string and frees it again.
    std::uint16_t text = b.string("temporary");
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        b.op(OP_LOADI_I, {R(1), text});
        // Turns the constant in the register into a heap copy, so a run of Main uses the current
        // heap and the next step has a block to give back.
        b.op(OP_COPY_STR, {R(1)});
        b.op(OP_FREE_STR_R, {R(1)});
    });
    return b;
}

// The handle belongs to the heap in place at the time of the call and means nothing once the heap
// has been replaced.
std::uint16_t heapString(TestHost& host, const char* text)
{
    return runtime::newStringInHeap(host.instance->heap, text);
}

// Measures an untouched heap of the same size as a baseline, so a test need not know how much the
// heap takes for itself.
std::size_t freshHeapFreeBytes(unsigned segments)
{
    runtime::BlockHeap* heap = runtime::blockHeapCreate(segments);
    std::size_t bytes = runtime::blockHeapFreeBytes(heap);
    runtime::blockHeapDestroy(heap);
    return bytes;
}

constexpr intptr_t THREE_SEGMENTS = 3 * 65535;

}  // namespace

TEST(StringSpace, ANewHeapDropsTheStringsAndMakesTheArraysAgain)
{
    TestHost host;
    ModuleBuilder b = valuesModule();
    ScriptModule* m = host.load(b);
    ScriptContext* before = host.context(m, "Main");
    // This pointer is used on both sides of the change: the module's data stays where it is, and
    // only the handles in it are rewritten.
    unsigned char* data = m->data;
    put16(data + NUMBER, 1234);
    put16(data + TEXT, heapString(host, "text"));
    put16(data + RECORD + RECORD_X, 77);
    put16(data + RECORD + RECORD_Y, heapString(host, "member"));
    // The 2 skips z(0), so this is the second element; clearing just the first would be noticed.
    put16(data + RECORD + RECORD_Z + 2, heapString(host, "element"));
    // An arbitrary value that names no real object, there to show that references are not touched.
    // It is set back to 0 before the module is unloaded.
    platform::put32(data + OBJECT, 0x5150);
    QlBlockHeap* oldHeap = host.instance->heap;

    EXPECT_EQ(host.property(host.instance.get(), 0, THREE_SEGMENTS), 1);
    QlBlockHeap* heap = host.instance->heap;
    EXPECT_NE(heap, oldHeap);
    EXPECT_EQ(get16(data + NUMBER), 1234);
    EXPECT_EQ(get16(data + TEXT), 0);
    EXPECT_EQ(get16(data + RECORD + RECORD_X), 77);
    EXPECT_EQ(get16(data + RECORD + RECORD_Y), 0);
    EXPECT_EQ(get16(data + RECORD + RECORD_Z + 2), 0);
    EXPECT_EQ(platform::get32(data + OBJECT), 0x5150u);
    // These handles are checked against the new heap, since merely keeping the old numbers would
    // leave the arrays without storage.
    EXPECT_TRUE(runtime::blockHeapIsLive(heap, get16(data + FIXED)));
    EXPECT_TRUE(runtime::blockHeapIsLive(heap, get16(data + DYNAMIC)));
    EXPECT_EQ(m->relinkResult, 0);

    // A context made before the change runs on the new heap.
    std::size_t freeBefore = host.heapFreeBytes();
    EXPECT_EQ(host.run(before).error, 0u);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);

    platform::put32(data + OBJECT, 0);
    host.destroy(before);
    host.unload(m);
    EXPECT_EQ(host.heapFreeBytes(), freshHeapFreeBytes(3)) << "nothing of the old heap lives on";
}

TEST(StringSpace, AHeapThatCannotBeMadeLeavesEverythingAsItWas)
{
    TestHost host;
    ModuleBuilder b = valuesModule();
    ScriptModule* m = host.load(b);
    std::uint16_t text = heapString(host, "kept");
    put16(m->data + TEXT, text);
    QlBlockHeap* heap = host.instance->heap;
    // Zero, a negative size, one byte more than 65535 segments of 65535 bytes, and the largest
    // value the type holds.
    for (intptr_t bytes : {intptr_t{0}, intptr_t{-1}, intptr_t{0xFFFF} * 65535 + 1, INTPTR_MAX}) {
        EXPECT_EQ(host.property(host.instance.get(), 0, bytes), 0) << bytes;
        EXPECT_EQ(host.instance->heap, heap) << bytes;
        EXPECT_EQ(get16(m->data + TEXT), text) << bytes;
        EXPECT_TRUE(runtime::blockHeapIsLive(heap, text)) << bytes;
    }
    EXPECT_EQ(host.runOnce(m, "Main").error, 0u);
}

TEST(StringSpace, AModuleWhoseArraysNoLongerFitIsRefusedUntilTheyDo)
{
    TestHost host;
    // The two arrays need 80000 bytes, more than one segment of 65535, so the heap is enlarged
    // before the module is loaded.
    ASSERT_EQ(host.property(host.instance.get(), 0, THREE_SEGMENTS), 1);
    ModuleBuilder b = valuesModule(19999, 2);  // two arrays of 40000 bytes
    ScriptModule* m = host.load(b);
    ASSERT_NE(m, nullptr);

    EXPECT_EQ(host.property(host.instance.get(), 0, 65535), 1) << "the heap itself was made";
    // The property reports on the heap alone; that the arrays did not fit is kept in the module,
    // and creating a context for it then fails with result 1.
    EXPECT_NE(m->relinkResult, 0);
    int result = -1;
    EXPECT_EQ(host.context(m, "Main", &result), nullptr);
    EXPECT_EQ(result, 1);

    // Each change of heap tries the arrays again, so enough room makes the same module usable
    // without loading it anew.
    EXPECT_EQ(host.property(host.instance.get(), 0, THREE_SEGMENTS), 1);
    EXPECT_EQ(m->relinkResult, 0);
    EXPECT_EQ(host.runOnce(m, "Main").error, 0u);
}
