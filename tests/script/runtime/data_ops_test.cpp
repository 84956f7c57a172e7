/*
 * Runs small hand-assembled p-code programs in a test host and checks what array, user type,
 * object and routine call operations do to registers, module data and the block heap. Program
 * wraps the emitted operations in a Main, loads the module and runs it once; the module stays
 * loaded, so results stored in its data can be read afterwards. Calls to the host arrive in
 * onDispatch, where a test records or answers them. Ownership is checked from outside the program,
 * by live handles, blocks in use and free bytes before and after. The last tests call the runtime
 * and the host's property interface directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "programs.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/block_heap_layout.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/structured_values.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Blocks in use in a heap.
std::size_t liveBlocks(const QlBlockHeap* heap)
{
    std::size_t n = 0;
    // Blocks are chained by offset and offset 0 ends the chain. Free blocks are in the chain too,
    // so they are passed over in the count.
    for (std::uint32_t at = heap->firstBlock; at; at = runtime::blockAt(heap, at).next())
        n += !runtime::blockAt(heap, at).isFree();
    return n;
}

// A module with a 32-byte variable area; `emit` is the body of Main.
struct Program {
    TestHost host;
    ModuleBuilder b;
    ScriptModule* m = nullptr;

    Program() { b.privateDataBytes(32); }

    RunOutcome run(const std::function<void()>& emit, std::uint16_t frame = 16)
    {
        procedure(b, "Main", frame, {1, 3}, [&](Label) {
            b.line(2);
            emit();
        });
        m = host.load(b);
        if (!m) throw std::runtime_error("load refused");
        return host.runOnce(m, "Main");
    }

    // Reads the module's own data, so it needs a run that got past the load. Before that m is
    // null.
    std::uint16_t word(std::uint16_t offset) const { return platform::get16(m->data + offset); }
    std::uint32_t dword(std::uint16_t offset) const { return platform::get32(m->data + offset); }
};

void pushBounds(ModuleBuilder& b, std::initializer_list<std::pair<int, int>> lowerUpperLastFirst)
{
    // Pairs in the order of the header: dimension 0 ends on top.
    std::vector<std::pair<int, int>> dims(lowerUpperLastFirst);
    // The list starts with dimension 0, so it is pushed backwards. {{1, 3}, {1, 2}} pushes 1, 2,
    // 1, 3: lower before upper in each pair, with the pair of dimension 0 last.
    for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
        b.op(OP_PUSH_IMM, {it->first});
        b.op(OP_PUSH_IMM, {it->second});
    }
}

void newArray(ModuleBuilder& b, std::uint16_t type, std::uint16_t size, std::initializer_list<std::pair<int, int>> dims)
{
    pushBounds(b, dims);
    // The new handle comes back in R0. The next newArray overwrites it, so a program that needs
    // the first array longer moves the handle to another register.
    b.op(OP_NEW_ARRAY, {type, 0, size, static_cast<int>(dims.size())});
}

TEST(Arrays, NewArrayElementOffsetsAndAccess)
{
    Program p;
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        // Dim a(1 To 2, 1 To 3) As Integer: header dimension 0 is (1 To 3).
        newArray(b, TYPE_INTEGER, 2, {{1, 3}, {1, 2}});
        b.op(OP_MOVE_I, {R(3), R(0)});
        // The handle is kept in the module data so that the test can find the block after the run.
        // Nothing in the program erases the array, so it is still live then.
        b.op(OP_STORE_MEM, {PRIVATE(0), R(3), 2});
        // a(2, 3): the index of dimension 0 on top
        b.op(OP_PUSH_IMM, {2});
        b.op(OP_PUSH_IMM, {3});
        b.op(OP_ELEM_OFFSET, {R(4), R(3), 2});
        b.op(OP_STORE_MEM, {PRIVATE(2), R(4), 2});
        b.op(OP_LOADI_I, {R(5), -77});
        b.op(OP_STORE_ELEM, {R(3), R(4), R(5), 2});
        // Element access takes the byte offset that OP_ELEM_OFFSET worked out, not an index.
        // Reading back through the same offset must give the -77 just stored.
        b.op(OP_LOAD_ELEM, {R(6), R(3), R(4), 2});
        b.op(OP_STORE_MEM, {PRIVATE(4), R(6), 2});
    });
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(p.word(2), 10) << "(3 - 1) * 2 + (2 - 1) * 2 * 3";
    EXPECT_EQ(static_cast<std::int16_t>(p.word(4)), -77);
    std::uint16_t handle = p.word(0);
    ASSERT_TRUE(runtime::blockHeapIsLive(p.host.instance->heap, handle));
    unsigned char* h = runtime::blockHeapLock(p.host.instance->heap, handle);
    EXPECT_EQ(runtime::arrayElementType(h), TYPE_INTEGER);
    EXPECT_EQ(runtime::arrayDimensions(h), 2);
    // The header keeps the dimensions in reverse of the Dim statement: dimension 0 is (1 To 3) and
    // dimension 1 is (1 To 2), which gives 3 * 2 = 6 elements.
    EXPECT_EQ(runtime::arrayUpper(h, 0), 3);
    EXPECT_EQ(runtime::arrayLower(h, 1), 1);
    EXPECT_EQ(runtime::arrayElementCount(h), 6u);
    runtime::blockHeapUnlock(p.host.instance->heap, handle);
}

TEST(Arrays, ErrorsOfCreationAndAccess)
{
    struct Case {
        const char* what;
        std::function<void(ModuleBuilder&)> emit;
        unsigned error;
    } cases[] = {
        {"lower above upper",
         [](ModuleBuilder& b) {
             newArray(b, TYPE_INTEGER, 2, {{5, 3}});
         },
         5},
        {"block of exactly 65536 bytes",
         [](ModuleBuilder& b) {
             // 0 To 32761 is 32762 elements or 65524 bytes, and the header adds 8 bytes plus 4 for
             // its one dimension: 65524 + 12 = 65536.
             newArray(b, TYPE_INTEGER, 2, {{0, 32761}});
         },
         7},
        {"a large block that fits the heap",
         [](ModuleBuilder& b) {
             // 30001 elements take 60002 bytes, with the header 60014, which stays under the
             // limit.
             newArray(b, TYPE_INTEGER, 2, {{0, 30000}});
         },
         0},
        {"index one above the upper bound",
         [](ModuleBuilder& b) {
             newArray(b, TYPE_INTEGER, 2, {{1, 3}});
             b.op(OP_PUSH_IMM, {4});
             b.op(OP_ELEM_OFFSET, {R(1), R(0), 1});
         },
         9},
        {"wrong number of indices",
         [](ModuleBuilder& b) {
             newArray(b, TYPE_INTEGER, 2, {{1, 3}});
             // Each index is valid by itself; it is the count of two against one dimension that is
             // refused.
             b.op(OP_PUSH_IMM, {1});
             b.op(OP_PUSH_IMM, {1});
             b.op(OP_ELEM_OFFSET, {R(1), R(0), 2});
         },
         9},
        {"no array",
         [](ModuleBuilder& b) {
             b.op(OP_LOADI_I, {R(2), 0});
             b.op(OP_LOAD_ELEM, {R(1), R(2), R(2), 2});
         },
         9},
        {"offset past the elements",
         [](ModuleBuilder& b) {
             newArray(b, TYPE_LONG, 4, {{0, 1}});
             // Two Longs fill bytes 0 to 7. Offset 6 lies inside them, but a 4-byte read from
             // there would end at 10, so the end of the access has to be tested as well as its
             // start.
             b.op(OP_LOADI_I, {R(2), 6});
             b.op(OP_LOAD_ELEM, {R(1), R(0), R(2), 4});
         },
         9},
    };
    for (const Case& c : cases) {
        // Each case gets its own host and heap, so the large array of one case cannot use up the
        // room of the next.
        Program p;
        RunOutcome r = p.run([&] { c.emit(p.b); });
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(Arrays, StringElementsAreOwnedByTheArray)
{
    Program p;
    std::uint16_t hello = p.b.string("hello");
    p.b.privateVar(0, TYPE_INTEGER, "copy");
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        newArray(b, TYPE_STRING, 2, {{0, 2}});
        b.op(OP_MOVE_I, {R(3), R(0)});
        b.op(OP_LOADI_I, {R(4), 2});      // element 1
        b.op(OP_LOADI_I, {R(5), hello});  // a constant is copied into the heap
        b.op(OP_STORE_ELEM_STR, {R(3), R(4), R(5)});
        b.op(OP_STORE_ELEM_STR, {R(3), R(4), R(5)});  // again: the old copy is freed
        b.op(OP_LOAD_ELEM, {R(6), R(3), R(4), 2});
        // A store frees the old string and copies the new one. Here both are the same block, so
        // freeing first would destroy the source; the operation has to notice the equal handle and
        // do nothing.
        b.op(OP_STORE_ELEM_STR, {R(3), R(4), R(6)});  // the handle it holds: nothing changes
        b.op(OP_LOAD_ELEM, {R(7), R(3), R(4), 2});
        b.op(OP_STORE_MEM, {PRIVATE(0), R(7), 2});
        b.op(OP_STORE_MEM, {PRIVATE(2), R(6), 2});
        b.op(OP_ERASE_R, {R(3)});  // frees the strings and the block
    });
    EXPECT_EQ(r.error, 0u);
    // The handle read before the store onto itself equals the one read after it, so the string was
    // neither copied nor moved. The low bit set marks a handle from the heap, as opposed to a
    // constant.
    EXPECT_EQ(p.word(0), p.word(2));
    EXPECT_TRUE(p.word(0) & 1);
    EXPECT_FALSE(runtime::blockHeapIsLive(p.host.instance->heap, p.word(0))) << "erased with its array";
    // Everything the run made is gone.
    std::size_t after = p.host.heapFreeBytes();
    // The free space is the same before and after the unload, which means the run left no block
    // for the unload to clean up.
    p.host.unload(p.m);
    EXPECT_EQ(p.host.heapFreeBytes(), after);
}

TEST(Arrays, StoringAStringWithoutRoomForItsCopyRaises14)
{
    Program p;
    std::uint16_t x = p.b.string("x");
    // A one-element String array (a 30-byte block), then an Integer array
    // that leaves less than the 20 bytes a copy of "x" needs.
    std::size_t room = p.host.heapFreeBytes() - 30;
    // The 16 is what the heap adds to a block, 12 is the array header and 10 the space to leave
    // over. With room = 1000 this gives (1000 - 38) / 2 = 481 elements, so upper is 480; the block
    // takes 16 + 12 + 962 = 990 bytes and 10 remain.
    int upper = static_cast<int>((room - 16 - 12 - 10) / 2) - 1;
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        newArray(b, TYPE_STRING, 2, {{0, 0}});
        b.op(OP_MOVE_I, {R(3), R(0)});
        b.op(OP_STORE_MEM, {PRIVATE(0), R(3), 2});
        newArray(b, TYPE_INTEGER, 2, {{0, upper}});
        b.op(OP_STORE_MEM, {PRIVATE(2), R(0), 2});
        b.op(OP_LOADI_I, {R(4), 0});
        b.op(OP_LOADI_I, {R(5), x});
        // The constant must be copied into the heap before the element can own it, and that copy
        // finds no room. The old value may be given up only after the copy exists.
        b.op(OP_STORE_ELEM_STR, {R(3), R(4), R(5)});
    });
    EXPECT_EQ(r.error, 14u);
    unsigned char* h = runtime::blockHeapLock(p.host.instance->heap, p.word(0));
    // The first element follows the 12-byte header of a one-dimensional array. It still holds 0,
    // the value of a String element that was never set.
    EXPECT_EQ(platform::get16(h + 12), 0) << "the element keeps its value";
    runtime::blockHeapUnlock(p.host.instance->heap, p.word(0));
}

TEST(Arrays, ModuleArraysAreMadeAtLoadAndFreedAtUnload)
{
    TestHost host;
    std::size_t freeAtStart = host.heapFreeBytes();
    ModuleBuilder b;
    std::uint16_t text = b.string("kept in a module array");
    BoundsDescriptor fixed;
    fixed.elementType = TYPE_STRING;
    fixed.elementSize = 2;
    // Bounds in a descriptor are written upper then lower, the reverse of the pairs newArray
    // takes. {2, 0} is 0 To 2, three elements.
    fixed.bounds = {{2, 0}};
    std::uint16_t tmpl = b.boundsTemplate(fixed);
    b.privateDataBytes(4);
    // A dynamic array has no bounds yet, but the load still makes a block for it, so the variable
    // holds a handle from the start.
    b.privateVar(0, TYPE_ARRAY | TYPE_DOUBLE, "dynamic", 0, BOUNDS_DYNAMIC);
    b.privateVar(2, TYPE_ARRAY | TYPE_STRING, "fixed", 0, tmpl);
    procedure(b, "Main", 4, {1, 3}, [&](Label) {
        b.line(2);
        b.op(OP_LOAD_MEM, {R(3), PRIVATE(2), 2});
        // Byte offset 4 is element 2, the last one. The string stored there is left for the unload
        // to free.
        b.op(OP_LOADI_I, {R(4), 4});
        b.op(OP_LOADI_I, {R(5), text});
        b.op(OP_STORE_ELEM_STR, {R(3), R(4), R(5)});
    });
    ScriptModule* m = host.load(b);
    ASSERT_NE(m, nullptr);
    QlBlockHeap* heap = host.instance->heap;
    std::uint16_t dynamic = platform::get16(m->data);
    std::uint16_t fixedHandle = platform::get16(m->data + 2);
    // With no dimensions the block is just the 8 fixed header bytes. The element size is already
    // filled in, 8 for Double.
    EXPECT_EQ(runtime::blockHeapDataSize(heap, dynamic), 8u);
    unsigned char* h = runtime::blockHeapLock(heap, dynamic);
    EXPECT_EQ(runtime::arrayDimensions(h), 0);
    EXPECT_EQ(runtime::arrayElementSize(h), 8);
    runtime::blockHeapUnlock(heap, dynamic);
    h = runtime::blockHeapLock(heap, fixedHandle);
    EXPECT_EQ(runtime::arrayFlags(h), ARRAY_FIXED);
    EXPECT_EQ(runtime::arrayElementCount(h), 3u);
    runtime::blockHeapUnlock(heap, fixedHandle);
    EXPECT_EQ(host.runOnce(m, "Main").error, 0u);
    host.unload(m);
    // The free space is compared with that of the empty host, so the array blocks made by the load
    // have to be gone as well as the string made by the run.
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart) << "blocks and the element string freed at unload";
}

TEST(Arrays, FixedModuleArrayLargerThanABlockIsRefused)
{
    TestHost host;
    ModuleBuilder b;
    BoundsDescriptor big;
    big.elementType = TYPE_DOUBLE;
    big.elementSize = 8;
    // 8192 elements of 8 bytes reach 65536 before the header is even added. The size is known from
    // the template, so the load itself refuses the module and no script has to run.
    big.bounds = {{8191, 0}};  // 65536 bytes of elements
    std::uint16_t tmpl = b.boundsTemplate(big);
    b.privateDataBytes(2);
    b.privateVar(0, TYPE_ARRAY | TYPE_DOUBLE, "big", 0, tmpl);
    int result = 0;
    EXPECT_EQ(host.load(b, &result), nullptr);
    EXPECT_EQ(result, 1);
}

TEST(Arrays, FixedLocalArraysByTemplate)
{
    Program p;
    BoundsDescriptor local;
    local.elementType = TYPE_INTEGER;
    local.elementSize = 2;
    local.bounds = {{2, 0}};
    std::uint16_t tmpl = p.b.boundsTemplate(local);
    // Taken before the load, so the comparison at the end covers the descriptor block too, even
    // though the run stops with an error.
    std::size_t freeBefore = p.host.heapFreeBytes();
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        // Elements 0..2 at L-10, L-8, L-6.
        b.op(OP_STORELI_I, {-10, 100});
        b.op(OP_STORELI_I, {-8, 101});
        b.op(OP_STORELI_I, {-6, 102});
        b.op(OP_PUSH_IMM, {2});
        // The elements live in the frame and have no handle, so this gives an address to read
        // through. Index 2 is L-10 + 2 * 2 = L-6, which holds 102.
        b.op(OP_ELEM_ADDR_L, {R(1), -10, tmpl, 1});
        b.op(OP_LOADREF_I, {R(2), R(1)});
        b.op(OP_STORE_MEM, {PRIVATE(0), R(2), 2});
        // A descriptor of the same elements passes them as an array.
        b.op(OP_ARRAY_DESC_L, {R(3), -10, tmpl});
        // Through the descriptor the same memory is read like a heap array, by byte offset: 2 is
        // element 1, the 101 at L-8.
        b.op(OP_LOADI_I, {R(4), 2});
        b.op(OP_LOAD_ELEM, {R(5), R(3), R(4), 2});
        b.op(OP_STORE_MEM, {PRIVATE(2), R(5), 2});
        // The descriptor is a heap block of its own and must be erased by the program. This comes
        // before the failing index, since the free space is compared after the run.
        b.op(OP_ERASE_R, {R(3)});
        // An index outside the template's bounds.
        b.op(OP_PUSH_IMM, {3});
        b.op(OP_ELEM_ADDR_L, {R(1), -10, tmpl, 1});
    });
    EXPECT_EQ(r.error, 9u);
    EXPECT_EQ(p.word(0), 102);
    EXPECT_EQ(p.word(2), 101);
    EXPECT_EQ(p.host.heapFreeBytes(), freeBefore);
}

// A descriptor operation skipped after an error earlier in its statement
// clears its register, so the clean-up that follows never erases the stale
// handle an earlier statement left there (here: reused by a live array).
TEST(Arrays, SkippedDescriptorLeavesNoStaleHandle)
{
    Program p;
    BoundsDescriptor local;
    local.elementType = TYPE_INTEGER;
    local.elementSize = 2;
    local.bounds = {{1, 0}};
    std::uint16_t tmpl = p.b.boundsTemplate(local);
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        b.op(OP_ARRAY_DESC_L, {R(3), -8, tmpl});
        b.op(OP_ERASE_R, {R(3)});                // R3 keeps the dead handle
        newArray(b, TYPE_INTEGER, 2, {{0, 1}});  // takes the same handle again
        b.op(OP_STORE_MEM, {PRIVATE(0), R(0), 2});
        // The new line starts a new statement. The error has to fall in the same statement as the
        // second descriptor, because skipping lasts only for the rest of the statement that
        // failed.
        b.line(3);
        divideByZero(b);
        b.op(OP_ARRAY_DESC_L, {R(3), -8, tmpl});  // skipped
        b.op(OP_ERASE_R, {R(3)});                 // run while skipping
    });
    EXPECT_EQ(r.error, 11u);
    EXPECT_TRUE(runtime::blockHeapIsLive(p.host.instance->heap, p.word(0)));
}

// Type T: s As String, n As Long, arr(1 To 2) As String, o As Widget.
struct UserTypeModule {
    TestHost host;
    ModuleBuilder b;
    int addRefs = 0;
    int releases = 0;
    std::uint16_t typeT = 0;

    UserTypeModule()
    {
        // Operation 1 adds a reference and the other one releases it. args[1] is the address of
        // the 4-byte reference, and it must not be 0, since unset objects make no call. The
        // callback holds this, so the struct must stay where it was built.
        host.onDispatch = [this](void*, std::uint16_t, std::uint32_t classId, std::uint32_t op, QlArgument* args) {
            EXPECT_EQ(classId, 5u);
            EXPECT_NE(platform::get32(reinterpret_cast<unsigned char*>(args[1])), 0u);
            (op == 1 ? addRefs : releases)++;
        };
        BoundsDescriptor arr;
        arr.elementType = TYPE_STRING;
        arr.elementSize = 2;
        arr.bounds = {{2, 1}};
        std::uint16_t tmpl = b.boundsTemplate(arr);
        b.name("widgets");
        b.objectClass({0, 5, "Widget"});
        // The 14 bytes are s at 0 (2 bytes), n at 2 (4), the two string handles of arr at 6 and 8,
        // and o at 10 (4). Variable b starts at 14, so its arr(1) is at 20 and its o at 24.
        typeT = b.userType({"T",
                            TYPE_KIND_USER,
                            14,
                            0,
                            {{"s", TYPE_STRING, 0, 0, NO_BOUNDS},
                             {"n", TYPE_LONG, 0, 2, NO_BOUNDS},
                             {"arr", TYPE_ARRAY | TYPE_STRING, 0, 6, tmpl},
                             {"o", TYPE_OBJECT, 0, 10, NO_BOUNDS}}});
        b.privateDataBytes(28);
        b.privateVar(0, TYPE_USER, "a", typeT);
        b.privateVar(14, TYPE_USER, "b", typeT);
    }
};

TEST(UserTypes, AssignmentCopiesStringsAndCountsReferencesWithoutLeaking)
{
    // One copy checks the result; fifty show that each further copy frees the strings and releases
    // the object of the one before.
    for (int copies : {1, 50}) {
        UserTypeModule u;
        ModuleBuilder& b = u.b;
        std::uint16_t hello = b.string("hello");
        procedure(b, "Main", 4, {1, 4}, [&](Label) {
            b.line(2);
            b.op(OP_LOADI_I, {R(1), hello});
            // The field must own a heap string, because the constant belongs to the module and is
            // shared by everything that names it.
            b.op(OP_COPY_STR, {R(1)});
            b.op(OP_STORE_MEM, {PRIVATE(0), R(1), 2});
            b.op(OP_LOADI_I, {R(1), hello});
            b.op(OP_COPY_STR, {R(1)});
            b.op(OP_STORE_MEM, {PRIVATE(8), R(1), 2});  // a.arr(2)
            b.op(OP_LOADI_L, {R(2), 77});
            b.op(OP_STORE_MEM, {PRIVATE(10), R(2), 4});  // a.o
            b.op(OP_LOADI_L, {R(2), 123456});
            b.op(OP_STORE_MEM, {PRIVATE(2), R(2), 4});  // a.n
            b.line(3);
            Label again = b.label();
            b.op(OP_STORELI_I, {LOCAL0, copies});
            b.place(again);
            // These load the addresses of b and a, not their contents. The copy goes from R4 to R3
            // and needs the type to know which fields are strings, arrays and objects.
            b.op(OP_LOADI_I, {R(3), PRIVATE(14)});
            b.op(OP_LOADI_I, {R(4), PRIVATE(0)});
            b.op(OP_COPY_UDT, {R(3), R(4), u.typeT});
            // A copy onto itself that freed first would lose its own strings. It must not count
            // references either, or addRefs would be twice the number of copies.
            b.op(OP_COPY_UDT, {R(4), R(4), u.typeT});  // onto itself: nothing
            b.op(OP_LOADL_I, {R(5), LOCAL0});
            b.op(OP_ADDI_I, {R(5), -1});
            b.op(OP_STOREL_I, {LOCAL0, R(5)});
            b.op(OP_JUMP_TRUE, {R(5), again});
        });
        ScriptModule* m = u.host.load(b);
        ASSERT_NE(m, nullptr);
        std::size_t freeBefore = u.host.heapFreeBytes();
        std::size_t blocksBefore = liveBlocks(u.host.instance->heap);
        EXPECT_EQ(u.host.runOnce(m, "Main").error, 0u);
        // Two strings in a and the copies of its three strings in b (the
        // empty a.arr(1) too): the copies made before the last are freed.
        EXPECT_EQ(liveBlocks(u.host.instance->heap), blocksBefore + 5) << copies;
        EXPECT_EQ(platform::get32(m->data + 16), 123456u);
        EXPECT_NE(platform::get16(m->data + 14), platform::get16(m->data)) << "b.s is its own copy";
        EXPECT_NE(platform::get16(m->data + 22), platform::get16(m->data + 8));
        EXPECT_TRUE(platform::get16(m->data + 20) & 1) << "b.arr(1) is a heap copy of the empty a.arr(1)";
        EXPECT_EQ(u.addRefs, copies);
        // The first copy finds b.o unset and releases nothing, so 50 copies release 49 times. The
        // two references left at unload bring the total to 51.
        EXPECT_EQ(u.releases, copies - 1) << "release of the old reference before each new one";
        u.host.unload(m);
        EXPECT_EQ(u.releases, copies + 1) << "unload releases a.o and b.o";
        EXPECT_EQ(liveBlocks(u.host.instance->heap), blocksBefore);
        EXPECT_GE(u.host.heapFreeBytes(), freeBefore);
    }
}

TEST(Objects, ReferenceOperationsOnlyForSetObjects)
{
    Program p;
    std::vector<std::uint32_t> seen;
    p.host.onDispatch = [&](void* object, std::uint16_t ext, std::uint32_t classId, std::uint32_t op,
                            QlArgument* args) {
        EXPECT_EQ(platform::get16(static_cast<unsigned char*>(object)), QL_KIND_CONTEXT) << "the running context";
        EXPECT_EQ(ext, 3);
        EXPECT_EQ(classId, 9u);
        EXPECT_EQ(args[0], 0);
        // Operation and reference are packed into one number so that a single comparison checks
        // both and their order. 0x1234 leaves the top byte free for the operation.
        seen.push_back(op << 24 | platform::get32(reinterpret_cast<unsigned char*>(args[1])));
    };
    RunOutcome r = p.run([&] {
        ModuleBuilder& b = p.b;
        b.op(OP_LOADI_L, {R(1), 0});
        b.op(OP_OBJ_ADDREF_R, {R(1), 3, 9});  // Nothing: no call
        b.op(OP_LOADI_L, {R(1), 0x1234});
        b.op(OP_OBJ_ADDREF_R, {R(1), 3, 9});
        b.op(OP_STOREL_L, {LOCAL0, R(1)});
        // The release works on a frame slot, the form used for local variables, while the one
        // above takes a register. Both must pass the host the same reference.
        b.op(OP_OBJ_RELEASE_L, {LOCAL0, 3, 9});
    });
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1u << 24 | 0x1234, 2u << 24 | 0x1234}));
}

TEST(Objects, NewHostObjectComesBackInTheRegister)
{
    Program p;
    p.host.onDispatch = [&](void* object, std::uint16_t ext, std::uint32_t classId, std::uint32_t count,
                            QlArgument* args) {
        EXPECT_EQ(platform::get16(static_cast<unsigned char*>(object)), QL_KIND_CONTEXT);
        EXPECT_EQ(ext, 2);
        EXPECT_EQ(classId, 40u);
        EXPECT_EQ(count, 0u);
        // args[0] is the address where the new reference goes. The count is 0 because a creation
        // passes no arguments, so the result entry is the only one to use.
        platform::put32(reinterpret_cast<unsigned char*>(args[0]), 0xCAFE);
    };
    RunOutcome r = p.run([&] {
        p.b.op(OP_OBJ_NEW_R, {R(1), 2, 40});
        p.b.op(OP_STORE_MEM, {PRIVATE(0), R(1), 4});
        // The same creation into a frame slot. It is read back through a register, as the module
        // data is all the test can see after the run.
        p.b.op(OP_OBJ_NEW_L, {LOCAL0, 2, 40});
        p.b.op(OP_LOADL_L, {R(2), LOCAL0});
        p.b.op(OP_STORE_MEM, {PRIVATE(4), R(2), 4});
    });
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(p.dword(0), 0xCAFEu);
    EXPECT_EQ(p.dword(4), 0xCAFEu);
}

TEST(RoutineCalls, HostCallArgumentArray)
{
    for (bool function : {false, true}) {
        for (int slots : {2, 40}) {
            Program p;
            std::vector<QlArgument> got;
            std::uint32_t count = 0;
            p.host.onDispatch = [&](void*, std::uint16_t ext, std::uint32_t routine, std::uint32_t n,
                                    QlArgument* args) {
                EXPECT_EQ(ext, 4);
                EXPECT_EQ(routine, 12u);
                count = n;
                // Entry 0 belongs to the result, so the array is one entry longer than the slots
                // of a statement call.
                got.assign(args, args + slots + 1);
            };
            RunOutcome r = p.run(
                [&] {
                    ModuleBuilder& b = p.b;
                    b.op(OP_BEGIN_ARGS, {0});
                    // Slots are pushed last first, so slot 0 ends on top. An immediate v is coded
                    // as 2 * v + 1, and the odd value tells it from an address: slot 1 is pushed
                    // as 203 and must arrive as 101.
                    for (int i = slots - 1; i >= 1; --i) b.op(OP_PUSH_IMM, {2 * (100 + i) + 1});  // immediates
                    b.op(OP_PUSH_ADDR_L, {LOCAL0});                                               // slot 0: an address
                    // The last operand holds the slots in its high byte and the argument count in
                    // its low byte. For 40 slots that is 40 and 39, and the host is told 39.
                    b.op(function ? OP_CALL_HOST_FN : OP_CALL_HOST, {4, 12, (slots << 8) | (slots - 1)});
                    b.op(OP_END_ARGS);
                },
                64);
            EXPECT_EQ(r.error, 0u);
            EXPECT_EQ(count, static_cast<std::uint32_t>(slots - 1));
            ASSERT_EQ(got.size(), static_cast<std::size_t>(slots + 1));
            // In a function call slot 0 is the result entry itself, so the slots start at entry 0.
            // A statement gets a 0 there and its slots start one later.
            std::size_t first = function ? 0 : 1;
            if (!function) {
                EXPECT_EQ(got[0], 0) << "a statement has no result entry";
            }
            EXPECT_NE(got[first], 0) << "slot 0 decoded to its address";
            EXPECT_EQ(got[first + 1], 101);
            EXPECT_EQ(got[first + slots - 1], 100 + slots - 1);
        }
    }
}

TEST(RoutineCalls, MethodCallsNeedASetObject)
{
    struct Case {
        Operation op;
        unsigned error;
    } cases[] = {{OP_CALL_HOST_METHOD, 91}, {OP_CALL_BUILTIN_OBJ, 91}};
    for (const Case& c : cases) {
        Program p;
        RunOutcome r = p.run([&] {
            // A frame slot of 0 is an object variable set to Nothing. The call receives its
            // address, which is valid, so the test for 91 has to look at the reference behind it.
            p.b.op(OP_STORELI_L, {LOCAL0, 0});
            p.b.op(OP_BEGIN_ARGS, {0});
            p.b.op(OP_PUSH_ADDR_L, {LOCAL0});
            // The host method takes extension, routine and packed counts, the built-in one just
            // its routine and a count, so the operands differ while the arguments are the same.
            if (c.op == OP_CALL_HOST_METHOD)
                p.b.op(c.op, {1, 2, (1 << 8) | 1});
            else
                p.b.op(c.op, {0, 1});
            p.b.op(OP_END_ARGS);
        });
        EXPECT_EQ(r.error, c.error) << OPERATIONS[c.op].name;
    }
}

TEST(RoutineCalls, BuiltInTable)
{
    int noops = 0;
    for (unsigned n = 0; n < runtime::BUILTIN_COUNT; ++n) noops += runtime::BUILTIN_ROUTINES[n] == runtime::builtinNoop;
    // The number of entries that do nothing is fixed here, so the figure has to change whenever
    // one of them gets a real routine or another becomes a no-op.
    EXPECT_EQ(noops, 211);
    for (unsigned n = 365; n <= 368; ++n) EXPECT_EQ(runtime::BUILTIN_ROUTINES[n], runtime::builtinUnavailable);
    struct Case {
        std::uint16_t routine;
        unsigned error;
    } cases[] = {{0, 0}, {393, 0}, {394, 5}, {365, 5}, {0xFFFF, 5}};
    // 393 is the last number in the table and 394 the first outside it. 365 is inside but
    // unavailable, and it raises the same 5 as a number out of range. 0xFFFF shows that the number
    // is not taken as -1.
    for (const Case& c : cases) {
        Program p;
        RunOutcome r = p.run([&] {
            p.b.op(OP_CALL_BUILTIN, {c.routine, 0});
            // The reference operations of built-in classes call by number too.
            p.b.op(OP_LOADI_L, {R(1), 5});
            p.b.op(OP_BOBJ_ADDREF_R, {R(1), c.routine});
            p.b.op(OP_BOBJ_NEW_R, {R(2), c.routine});
        });
        EXPECT_EQ(r.error, c.error) << c.routine;
    }
}

}  // namespace

namespace {

// LSet between user types copies raw bytes, unless an object reference
// would end up shared.
TEST(UserTypes, ByteCopyRefusesObjectReferences)
{
    TestHost host;
    ModuleBuilder b;
    b.objectClass({NO_EXTENSION, GENERIC_CLASS_ID, "object"});
    std::uint16_t plain = b.userType(
        {"Plain", TYPE_KIND_USER, 6, 0, {{"a", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"b", TYPE_LONG, 0, 2, NO_BOUNDS}}});
    std::uint16_t withObject =
        b.userType({"WithObject",
                    TYPE_KIND_USER,
                    8,
                    0,
                    {{"a", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"o", TYPE_OBJECT, 0, 4, NO_BOUNDS}}});
    std::uint16_t nested =
        b.userType({"Nested",
                    TYPE_KIND_USER,
                    10,
                    0,
                    {{"x", TYPE_INTEGER, 0, 0, NO_BOUNDS}, {"w", TYPE_USER, withObject, 2, NO_BOUNDS}}});
    procedure(b, "Main", 2, {1, 2}, [](Label) {});
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "Main");
    VmState* st = &ctx->vm;
    // No source byte is 0, so a byte of the cleared destination that is still 0 was certainly not
    // written.
    unsigned char source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char destination[10] = {};
    struct Case {
        std::uint16_t from, to;
        int result;
        std::size_t copied;
    } cases[] = {
        {plain, plain, 0, 6},        {plain, withObject, 13, 0},  // the 6 leading bytes reach the object at 4
        {nested, plain, 0, 6},                                    // the nested object lies past the 6 bytes
        {nested, withObject, 13, 0},                              // through the nested type
        {withObject, nested, 13, 0},
    };
    for (const Case& c : cases) {
        std::memset(destination, 0, sizeof destination);
        EXPECT_EQ(runtime::copyUserTypeBytes(st, c.from, source, c.to, destination), c.result) << c.from << c.to;
        EXPECT_EQ(std::memcmp(destination, source, c.copied), 0);
        if (c.copied < sizeof destination) {
            // The first byte past the expected length must be untouched. For a refused copy the
            // length is 0, so this checks that not even the first byte was written before the
            // refusal.
            EXPECT_EQ(destination[c.copied], 0);
        }
    }
}

TEST(Properties, InstanceAndContextValues)
{
    TestHost host;
    ScriptInstance* in = host.instance.get();
    // Property 8 stores a pair of values in the instance, and 9 gives them back through the two
    // addresses passed.
    EXPECT_EQ(host.property(in, 8, 11, 22), 0);
    intptr_t first = 0, second = 0;
    host.property(in, 9, reinterpret_cast<intptr_t>(&first), reinterpret_cast<intptr_t>(&second));
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    // Both calls offer 99 and just the second is accepted, so the return values, 0 and 1, are what
    // tells them apart.
    EXPECT_EQ(host.property(in, 5, 1, 99), 0) << "only selector 0";
    EXPECT_EQ(host.property(in, 5, 0, 99), 1);
    EXPECT_EQ(host.property(in, 7, 0), 99);
    char message[8] = "unset";
    EXPECT_EQ(host.property(in, 14, sizeof message, reinterpret_cast<intptr_t>(message)), 0) << "no linker message";
    // This must come before the context is made, because a context takes over the instance's
    // default at its creation. The later change to 5 is made on the context.
    EXPECT_EQ(host.property(in, 4, 0, 1234), 0);

    ModuleBuilder b;
    b.name("Other");
    b.name("application");
    procedure(b, "Main", 2, {1, 2}, [](Label) {});
    std::vector<ObjectSlot> slots(2);
    ScriptModule* m = host.load(b);
    // The test supplies the object slots itself, one for each name in the module. Property 15
    // finds the slot by the name "application", so the second one gets 77 and the first stays 0.
    m->objectSlots = slots.data();
    ScriptContext* ctx = host.context(m, "Main");
    EXPECT_EQ(ctx->userValue, 1234) << "the instance's default";
    EXPECT_EQ(host.property(ctx, 0, 0, 5), 0);
    EXPECT_EQ(ctx->userValue, 5);
    unsigned char data[16] = {};
    ctx->hostData = data;
    // Properties 5 and 4 write and read at a byte offset in the host data, here 4, and the sign
    // survives the way back.
    EXPECT_EQ(host.property(ctx, 5, 4, -2), -2);
    EXPECT_EQ(host.property(ctx, 4, 4), -2);
    // The value is cut to 16 bits when stored, so 0x12345 reads back as 0x2345.
    host.property(ctx, 7, 0, 0x12345);
    EXPECT_EQ(host.property(ctx, 6, 0), 0x2345);
    EXPECT_EQ(host.property(ctx, 8), reinterpret_cast<intptr_t>(in));
    EXPECT_EQ(host.property(ctx, 9, 0), 1) << "0 asks for the default 2048";
    // 8193 is refused and the result is 0, whereas 0 is a valid request and gives 1.
    EXPECT_EQ(host.property(ctx, 9, 8193), 0);
    EXPECT_EQ(host.property(ctx, 15, 0, 77), 0);
    EXPECT_EQ(slots[1].object, 77u);
    EXPECT_EQ(slots[0].object, 0u);
    EXPECT_EQ(host.property(ctx, 14), 77);
    EXPECT_EQ(host.property(ctx, 12), 0) << "no poll on an idle context";
    EXPECT_EQ(host.property(ctx, 11, 0, 0), 0) << "no interrupt of an idle context";
}

TEST(Properties, SetEntryRebuildsTheFrame)
{
    TestHost host;
    ModuleBuilder b;
    b.privateDataBytes(2);
    procedure(b, "First", 2, {1, 3}, [&](Label) {
        b.line(2);
        storeInt(b, 0, 1);
    });
    procedure(b, "Second", 2, {5, 7}, [&](Label) {
        b.line(6);
        storeInt(b, 0, 2);
    });
    ScriptModule* m = host.load(b);
    ScriptContext* ctx = host.context(m, "First");
    // The first run ends normally, so the context is finished when the entry is changed. The same
    // context then has to run again from a fresh frame.
    host.run(ctx);
    EXPECT_EQ(moduleInt(m, 0), 1);
    EntryRequest second{};
    // The procedure was built as "Second", so the lookup must ignore case.
    std::strcpy(second.name, "second");
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&second)), 0);
    host.run(ctx);
    EXPECT_EQ(moduleInt(m, 0), 2);
    EntryRequest missing{};
    std::strcpy(missing.name, "Third");
    // An unknown name is answered with 2, not 0, so the caller can tell that the entry was not
    // set.
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&missing)), 2);
}

}  // namespace
