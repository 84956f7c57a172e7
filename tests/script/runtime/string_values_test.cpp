/*
 * Checks the runtime's string layer directly: making, copying, joining, comparing and freeing
 * strings named by 16-bit handles. A handle may name a heap block, an entry in the constant pool
 * or an empty string, and the routines must accept each kind while freeing heap blocks alone. The
 * fixture builds an execution state with both stores, and raised turns a VmRaise into its error
 * number. Tests that allocate compare the free bytes with freeAtStart to show that nothing stays
 * behind.
 */
#include "script/runtime/string_values.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/vm_errors.h"

namespace {

using namespace runtime;

// An execution state with a heap and a constant pool, outside any run:
// raises surface as VmRaise.
class StringValues : public ::testing::Test {
protected:
    StringValues()
    {
        pcode::beginDataArea(pool_);
        abc = pcode::appendCountedString(pool_, "abc");
        upper = pcode::appendCountedString(pool_, "ABC");
        st.heap = heap;
        // Taken only after both constants are in, because appending can move the buffer and leave
        // this pointer stale.
        st.constantPool = pool_.data().data();
        st.constantPoolSize = static_cast<std::uint32_t>(pool_.size());
        st.context = &ctx;
        freeAtStart = blockHeapFreeBytes(heap);
    }
    ~StringValues() override { blockHeapDestroy(heap); }

    std::string text(std::uint16_t h)
    {
        const char* t = vmStringText(&st, h);
        // Uses the stored length, so a zero inside the text would not cut it short. The copy is
        // made before the release, after which the pointer must not be used.
        std::string s(t, stringLength(t));
        vmStringRelease(&st, h);
        return s;
    }

    unsigned raised(const std::function<void()>& f)
    {
        // Cleared first so that a number left by an earlier raise can't be taken for this one; a
        // return of 0 means nothing was raised.
        st.errorNumber = 0;
        try {
            f();
        } catch (const VmRaise&) {
            return st.errorNumber;
        }
        return 0;
    }

    platform::ByteBuffer pool_;
    BlockHeap* heap = blockHeapCreate(2);
    ScriptContext ctx{};
    VmState st{};
    std::uint16_t abc = 0, upper = 0;
    std::size_t freeAtStart = 0;
};

TEST_F(StringValues, LengthLimit)
{
    std::string longest(32767, 'x');
    std::uint16_t h = makeString(heap, longest.data(), longest.size());
    ASSERT_NE(h, 0);
    EXPECT_EQ(text(h).size(), 32767u);
    freeStringInHeap(heap, h);
    std::string tooLong(32768, 'x');
    // The heap function reports a text that is too long with handle 0, while the vm routine on the
    // next line raises 14 for it.
    EXPECT_EQ(makeString(heap, tooLong.data(), tooLong.size()), 0);
    EXPECT_EQ(raised([&] { vmReturnString(&st, tooLong.c_str()); }), 14u);
    EXPECT_EQ(allocStringForHost(heap, -1), 0);
    std::uint16_t filled = allocStringForHost(heap, 5);
    unsigned char* p = blockHeapLock(heap, filled);
    // A block starts with a 2-byte length, followed by the text and a closing zero, which for five
    // characters sits at offset 2 + 5 = 7.
    EXPECT_EQ(platform::get16(p), 5);
    EXPECT_EQ(p[2 + 5], 0);
    blockHeapUnlock(heap, filled);
    freeStringInHeap(heap, filled);
    EXPECT_EQ(blockHeapFreeBytes(heap), freeAtStart);
}

TEST_F(StringValues, HandlesOfEveryKind)
{
    EXPECT_EQ(text(0), "");
    // Handle 2 is empty like 0, but both must yield a readable pointer to a zero and not null.
    const char* empty = vmStringText(&st, 2);
    EXPECT_EQ(stringLength(empty), 0);
    EXPECT_EQ(*empty, 0);
    EXPECT_EQ(text(abc), "abc");
    std::uint16_t copy = vmCopyString(&st, abc);
    EXPECT_TRUE(isHeapString(copy));
    EXPECT_EQ(text(copy), "abc");
    std::uint16_t emptyCopy = vmCopyString(&st, 0);
    EXPECT_TRUE(isHeapString(emptyCopy)) << "an empty string is copied into the heap too";
    vmFreeString(&st, copy);
    vmFreeString(&st, emptyCopy);
    vmFreeString(&st, abc);  // constants are never freed
    EXPECT_EQ(text(abc), "abc");
    EXPECT_EQ(blockHeapFreeBytes(heap), freeAtStart);
}

TEST_F(StringValues, HandlesThatNameNothingRaiseInternalError)
{
    std::uint16_t dead = vmCopyString(&st, abc);
    vmFreeString(&st, dead);
    // A freed block, a handle never given out, the first offset past the end of the pool, and one
    // far beyond it.
    const std::uint16_t cases[] = {dead, 999, static_cast<std::uint16_t>(pool_.size()), 0xFFF0};
    for (std::uint16_t h : cases) {
        EXPECT_EQ(raised([&] { vmStringText(&st, h); }), 51u) << h;
        EXPECT_EQ(raised([&] { vmFreeString(&st, h | 1); }), 51u) << h;
    }
}

TEST_F(StringValues, Concatenation)
{
    // 77 is a marker: it shows that the call writes 0 and does not just leave out alone. The
    // failing call further down uses it the same way.
    std::uint16_t out = 77;
    vmConcatStrings(&st, 0, 2, &out);
    EXPECT_EQ(out, 0) << "two empty strings give handle 0";
    vmConcatStrings(&st, abc, 0, &out);
    EXPECT_TRUE(isHeapString(out));
    EXPECT_EQ(text(out), "abc");
    std::uint16_t both;
    // One block serves as both operands, so its text is held twice during the call and must still
    // be readable afterwards.
    vmConcatStrings(&st, out, out, &both);
    EXPECT_EQ(text(both), "abcabc");
    EXPECT_EQ(text(out), "abc") << "the operands stay";
    std::uint16_t mixed;
    vmConcatStrings(&st, upper, out, &mixed);
    EXPECT_EQ(text(mixed), "ABCabc");
    vmFreeString(&st, out);
    vmFreeString(&st, both);
    vmFreeString(&st, mixed);

    // Twice 16384 is 32768, one above the longest length, so the limit is hit and not a lack of
    // room.
    std::string half(16384, 'y');
    std::uint16_t big = vmNewString(&st, half.c_str());
    out = 77;
    EXPECT_EQ(raised([&] { vmConcatStrings(&st, big, big, &out); }), 14u);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(text(big).size(), 16384u) << "a failed concatenation leaves its operands unlocked and intact";
    vmFreeString(&st, big);
    EXPECT_EQ(blockHeapFreeBytes(heap), freeAtStart);
}

TEST_F(StringValues, Comparisons)
{
    std::uint16_t heapAbc = vmCopyString(&st, abc);
    // Modes 0 and 1 answer equal and not equal with -1 for true and 0 for false. Mode 3 gives an
    // order instead: -1, 0 or 1, as with "abc" against an empty text, which gives 1. With text
    // set, "abc" and "ABC" count as equal.
    struct Case {
        int mode;
        bool text;
        std::uint16_t left, right;
        int expected;
    } cases[] = {
        {0, false, abc, heapAbc, -1}, {0, false, 0, 2, -1},     {1, false, abc, upper, -1},
        {0, true, abc, upper, -1},    {1, true, abc, upper, 0}, {2, true, upper, abc, -1},
        {3, false, upper, abc, -1},   {3, false, abc, 0, 1},    {3, true, upper, abc, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ((c.text ? vmCompareText : vmCompareBinary)(c.mode, &st, c.left, c.right), c.expected)
            << c.mode << " " << c.text << " " << c.left << " " << c.right;
    // Equal handles are equal without their texts being read.
    EXPECT_EQ(vmCompareBinary(0, &st, 0xFFF1, 0xFFF1), -1);
    vmFreeString(&st, heapAbc);
}

}  // namespace
