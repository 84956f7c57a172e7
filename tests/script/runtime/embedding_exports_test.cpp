// The exports a host calls directly: strings and blocks of an instance's
// heap, arrays, entry checks, and an entry call whose marshalled arguments
// go on into another script.
#include <gtest/gtest.h>

#include <cstring>

#include "linked_scripts.h"
#include "platform/byte_codec.h"
#include "programs.h"
#include "script/runtime/block_heap.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Calls the host-facing exports directly, without a debugger: strings, blocks and arrays in an
// instance's heap, the check of an entry's signature, and a full entry call with packed arguments.
// What is created in the heap is named by a 16-bit handle and read through a lock. Several tests
// record the free bytes of the heap first and compare them at the end, so a string or block left
// behind shows up as a difference. In the last test a value passes from the host through two
// scripts and back.
TEST(EmbeddingExports, StringsAreMadeReadAndFreedThroughAnyObject)
{
    LinkedScripts s;
    ScriptModule* m = s.load("sub main\nend sub\n");
    ScriptContext* ctx = s.host.context(m, "main");
    ASSERT_NE(ctx, nullptr);
    const std::size_t freeAtStart = s.host.heapFreeBytes();
    for (void* object : {static_cast<void*>(s.host.instance.get()), static_cast<void*>(m), static_cast<void*>(ctx)}) {
        std::uint16_t h = qlCreateString(object, "abc");
        ASSERT_EQ(h & 1, 1);
        const char* text = qlLockString(object, h);
        EXPECT_STREQ(text, "abc");
        EXPECT_EQ(qlStringLen(text), 3);
        qlUnlockString(object, h);
        qlFreeString(object, h);
    }
    std::uint16_t filled = qlAllocString(m, 5);
    ASSERT_NE(filled, 0);
    char* text = const_cast<char*>(qlLockString(m, filled));
    EXPECT_EQ(qlStringLen(text), 5);
    EXPECT_EQ(text[5], 0);
    std::memcpy(text, "hello", 5);
    qlUnlockString(m, filled);
    EXPECT_STREQ(qlLockString(m, filled), "hello");
    qlUnlockString(m, filled);
    qlFreeString(m, filled);
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart);

    EXPECT_EQ(qlAllocString(m, -1), 0);
    EXPECT_EQ(qlCreateString(nullptr, "x"), 0);
    // The empty handles, and handles that name nothing, read as "".
    for (std::uint16_t h : {0, 2, 0x7FF1}) EXPECT_STREQ(qlLockString(m, h), "") << h;
    qlFreeString(m, 0x7FF1);
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart);
}

TEST(EmbeddingExports, ConstantHandlesNeedTheRunningContext)
{
    LinkedScripts s;
    const CompiledModule& compiled = s.compile("sub main\n  print \"constant text\"\nend sub\n");
    ScriptModule* m = s.host.load(compiled);
    ScriptContext* ctx = s.host.context(m, "main");
    // The first constant of the data area follows its 18-byte header.
    EXPECT_STREQ(qlLockString(ctx, 18), "constant text");
    EXPECT_STREQ(qlLockString(m, 18), "") << "a module names no running constant pool";
    EXPECT_STREQ(qlLockString(ctx, static_cast<std::uint16_t>(compiled.dataSize)), "") << "past the pool";
}

TEST(EmbeddingExports, BlocksAreAllocatedResizedAndFreed)
{
    TestHost host;
    ScriptInstance* in = host.instance.get();
    const std::size_t freeAtStart = host.heapFreeBytes();
    // The size is cut to 16 bits: 0x10000 + 10 asks for a block of 10 bytes, just enough for the
    // ten digits copied in below.
    std::uint16_t h = qlAllocBlk(in, 0x10000 + 10);
    ASSERT_NE(h, 0) << "the low 16 bits of the size";
    auto* p = static_cast<unsigned char*>(qlLockBlk(in, h));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789", 10);
    qlUnlockBlk(in, h);
    EXPECT_EQ(qlReAllocBlk(in, h, 4000), 1);
    // A resize may move the block, so the pointer has to be fetched again through the handle.
    p = static_cast<unsigned char*>(qlLockBlk(in, h));
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0) << "kept by the resize";
    qlUnlockBlk(in, h);
    // Unlike the allocation, a resize does not cut the size: 70000 would become 4464 and fit, but
    // it is refused. The handle stays valid and is freed next.
    EXPECT_EQ(qlReAllocBlk(in, h, 70000), 0);
    qlFreeBlk(in, h);
    EXPECT_EQ(qlLockBlk(in, h), nullptr) << "freed";
    EXPECT_EQ(qlReAllocBlk(in, h, 10), 0);
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart);
}

// An array block as the runtime lays it out: header, then the elements.
std::uint16_t newArray(QlBlockHeap* heap, std::uint16_t type, std::uint16_t size, std::uint8_t flags,
                       std::initializer_list<Bound> bounds)
{
    std::size_t header = arrayHeaderSize(static_cast<unsigned>(bounds.size()));
    std::size_t elements = bounds.size() ? size : 0;
    // The extents multiply: two dimensions of 0 to 1 with 2-byte elements need 2 * 2 * 2 = 8
    // bytes.
    for (const Bound& b : bounds) elements *= static_cast<std::size_t>(b.upper - b.lower + 1);
    std::uint16_t h = runtime::blockHeapAlloc(heap, header + elements);
    unsigned char* p = runtime::blockHeapLock(heap, h);
    std::memset(p, 0, header + elements);
    platform::put16(p, type);
    platform::put16(p + 4, size);
    p[6] = flags;
    p[7] = static_cast<unsigned char>(bounds.size());
    unsigned char* d = p + 8;
    for (const Bound& b : bounds) {
        // The upper bound is stored before the lower one, matching what the tests read at offsets
        // 8 and 10.
        platform::put16(d, static_cast<std::uint16_t>(b.upper));
        platform::put16(d + 2, static_cast<std::uint16_t>(b.lower));
        d += 4;
    }
    runtime::blockHeapUnlock(heap, h);
    return h;
}

TEST(EmbeddingExports, RedimArrayGivesOneDimensionOfClearedElements)
{
    LinkedScripts s;
    ScriptModule* m = s.load("sub main\nend sub\n");
    ScriptContext* ctx = s.host.context(m, "main");
    QlBlockHeap* heap = s.host.instance->heap;
    const std::size_t freeAtStart = s.host.heapFreeBytes();

    std::uint16_t names = newArray(heap, TYPE_STRING, 2, 0, {});
    // Starts from an array without dimensions, so the lower bound is 0 and three elements give an
    // upper bound of 2. The handle stays the same.
    ASSERT_EQ(qlRedimArray(ctx, names, 3), 0);
    const auto* header = static_cast<const unsigned char*>(qlLockBlk(ctx, names));
    EXPECT_EQ(header[7], 1);
    EXPECT_EQ(platform::get16(header + 8), 2) << "upper bound";
    EXPECT_EQ(platform::get16(header + 10), 0) << "lower bound";
    auto* elements = static_cast<unsigned char*>(qlLockArrayData(ctx, header));
    EXPECT_EQ(elements, header + 12);
    // The array owns these strings once their handles are stored. They are not freed one by one,
    // which lets the next resize show that it releases them.
    for (int i = 0; i < 3; ++i) platform::put16(elements + 2 * i, qlCreateString(ctx, "element"));
    qlUnlockArrayData(ctx, header);
    qlUnlockBlk(ctx, names);

    // The strings go; n = 0 leaves no dimensions.
    ASSERT_EQ(qlRedimArray(ctx, names, 0), 0);
    header = static_cast<const unsigned char*>(qlLockBlk(ctx, names));
    EXPECT_EQ(header[7], 0);
    qlUnlockBlk(ctx, names);
    qlFreeBlk(ctx, names);
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart);

    // The lower bound stays; an extent that does not fit keeps the old one.
    std::uint16_t from5 = newArray(heap, TYPE_LONG, 4, 0, {{6, 5}});
    EXPECT_EQ(qlRedimArray(ctx, from5, 3), 0);
    EXPECT_EQ(qlRedimArray(ctx, from5, 0x4000), 1);
    header = static_cast<const unsigned char*>(qlLockBlk(ctx, from5));
    EXPECT_EQ(platform::get16(header + 8), 7);
    EXPECT_EQ(platform::get16(header + 10), 5);
    qlUnlockBlk(ctx, from5);

    std::uint16_t fixed = newArray(heap, TYPE_INTEGER, 2, ARRAY_FIXED, {{3, 0}});
    std::uint16_t twoDims = newArray(heap, TYPE_INTEGER, 2, 0, {{1, 0}, {1, 0}});
    // Three refusals with their own codes: 14 for a handle that names no array, 15 for a fixed
    // array, 16 for more than one dimension.
    EXPECT_EQ(qlRedimArray(ctx, 0, 3), 14);
    EXPECT_EQ(qlRedimArray(ctx, fixed, 3), 15);
    EXPECT_EQ(qlRedimArray(ctx, twoDims, 3), 16);
    EXPECT_EQ(qlLockArrayData(s.host.instance.get(), header), nullptr) << "an instance has no module data";
}

TEST(EmbeddingExports, CheckEntryComparesTheArgumentList)
{
    LinkedScripts s;
    const CompiledModule& m = s.compile("function f(a as long, b as string) as integer\nend function\n");
    // The argument list is one 16-bit type word per parameter, in declaration order.
    unsigned char types[4];
    platform::put16(types, TYPE_LONG);
    platform::put16(types + 2, TYPE_STRING);
    unsigned char integerFirst[4];
    platform::put16(integerFirst, TYPE_INTEGER);
    platform::put16(integerFirst + 2, TYPE_STRING);
    // Apart from the matching first row, each case departs from the declaration in one respect:
    // the name, the kind, the return type, the count or an argument type. The upper-case name in
    // the first row still matches.
    struct Case {
        const char* name;
        int kind;
        std::uint16_t returnType;
        std::int16_t count;
        const unsigned char* list;
        int result;
    } cases[] = {
        {"F", 1, TYPE_INTEGER, 2, types, 0},
        {"g", 1, TYPE_INTEGER, 2, types, 2},
        {"f", 0, 0, 2, types, 9},
        {"f", 1, TYPE_LONG, 2, types, 13},
        {"f", 1, TYPE_INTEGER, 1, types, 11},
        {"f", 1, TYPE_INTEGER, 2, integerFirst, 10},
    };
    for (const Case& c : cases) {
        // A value the export must overwrite: on success the high half holds the return type, on
        // failure the whole is set to 0.
        std::uint32_t entry = 0xDEAD;
        EXPECT_EQ(qlCheckEntry(&m, c.name, c.kind, c.returnType, c.count, c.list, 1, &entry), c.result) << c.result;
        if (c.result == 0) {
            EXPECT_EQ(entry >> 16, TYPE_INTEGER);
        } else {
            EXPECT_EQ(entry, 0u);
        }
    }
    CompiledModule noImage{};
    // A module without an image is rejected with its own code, and the entry pointer may be null.
    EXPECT_EQ(qlCheckEntry(&noImage, "f", 1, TYPE_INTEGER, 2, types, 1, nullptr), 12);
}

// The host's arguments reach a Function, which passes them on to a Sub of
// another script by reference.
TEST(EmbeddingExports, MarshalledArgumentsGoOnIntoAnotherScript)
{
    LinkedScripts s;
    // Both parameters are changed in place, so the caller sees the results only if its own
    // arguments are passed by reference.
    ASSERT_NE(s.load("sub decorate(t as string, k as integer)\n  t = t & \"!\"\n  k = k + 1\nend sub\n"), nullptr);
    ScriptModule* m = s.load(
        "function f(n as integer, t as string) as long\n"
        "  decorate t, n\n"
        "  f = len(t) * 100 + n\n"
        "end function\n");
    ASSERT_NE(m, nullptr);
    const char* text = "abc";
    // Packed without padding: a type word and a 2-byte integer, then a type word and a pointer to
    // the text. The pointer starts at offset 6, which need not suit its alignment, so memcpy
    // stores it.
    unsigned char args[4 + 2 + QL_PACKED_POINTER_BYTES];
    platform::put16(args, TYPE_INTEGER);
    platform::put16(args + 2, 7);
    platform::put16(args + 4, TYPE_STRING);
    std::memcpy(args + 6, &text, sizeof text);
    std::int32_t result = 0;
    EntryRequest request{};
    std::strcpy(request.name, "f");
    request.argumentCount = 2;
    request.arguments = args;
    request.resultBuffer = &result;
    request.resultSize = sizeof result;
    // Taken before the context exists, so the final comparison also covers what marshalling the
    // string and making the context used.
    const std::size_t freeAtStart = s.host.heapFreeBytes();
    ScriptContext* ctx = s.host.context(m, request);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(s.host.run(ctx).error, 0u);
    // decorate turns "abc" into "abc!" and 7 into 8, so f returns 4 * 100 + 8 = 408.
    EXPECT_EQ(result, 408);
    // The context has to go before the heap is measured, because the string made for the argument
    // may last as long as it does.
    s.host.destroy(ctx);
    EXPECT_EQ(s.host.heapFreeBytes(), freeAtStart);
}

}  // namespace
