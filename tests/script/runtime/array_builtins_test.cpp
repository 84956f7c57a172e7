/*
 * Runs array operations of the script runtime against array blocks built by hand in a block heap,
 * and checks the results by reading the raw blocks back. The fixture writes and decodes the block
 * format: a header with type, element size, flags and dimension count, then one upper and lower
 * pair per dimension, then the elements. Tests reach the runtime either directly, as for the ReDim
 * Preserve and string resize routines, or by builtin number through call and callFunction. Each
 * block is named by a 16-bit handle and must be locked while its bytes are used. Several tests end
 * by comparing the heap's free bytes with freeAtStart, so a string or block left behind fails
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "builtin_fixture.h"
#include "script/runtime/array_builtins.h"
#include "script/runtime/array_routines.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/structured_values.h"

namespace {

using namespace pcode;
using testing_support::BuiltinFixture;

// Source bounds, leftmost dimension first, as a script writes them.
using Shape = std::vector<std::pair<int, int>>;

// Helpers take and return handles, not pointers, because an unlocked block may move when the heap
// allocates.
class ArrayBuiltins : public BuiltinFixture {
protected:
    // An array block of the shape (0 dimensions for an empty Shape) with
    // zeroed elements.
    std::uint16_t makeArray(std::uint16_t type, std::uint16_t size, const Shape& shape, std::uint8_t flags = 0)
    {
        unsigned dims = static_cast<unsigned>(shape.size());
        // The product starts at 1 for a shaped array, but an array without dimensions has no
        // elements and is a bare header.
        std::size_t count = dims ? 1 : 0;
        // Bounds are inclusive: {1, 3} and {5, 9} give 3 * 5 = 15 elements.
        for (auto [lower, upper] : shape) count *= static_cast<std::size_t>(upper - lower + 1);
        std::size_t bytes = arrayHeaderSize(dims) + count * size;
        std::uint16_t h = runtime::blockHeapAlloc(heap, bytes);
        EXPECT_NE(h, 0);
        unsigned char* p = runtime::blockHeapLock(heap, h);
        // Zeroed elements matter for string arrays, where an element is a handle and 0 stands for
        // the empty string.
        std::memset(p, 0, bytes);
        platform::put16(p, type);
        platform::put16(p + 4, size);
        p[6] = flags;
        p[7] = static_cast<std::uint8_t>(dims);
        for (unsigned d = 0; d < dims; ++d) {  // the rightmost source dimension is header dimension 0
            // For the Shape {{1, 3}, {5, 9}} the pair 5 to 9 goes first, upper 9 at offset 8 and
            // lower 5 at offset 10, and the pair 1 to 3 follows at offsets 12 and 14.
            auto [lower, upper] = shape[dims - 1 - d];
            platform::put16(p + 8 + 4 * d, static_cast<std::uint16_t>(upper));
            platform::put16(p + 10 + 4 * d, static_cast<std::uint16_t>(lower));
        }
        runtime::blockHeapUnlock(heap, h);
        return h;
    }
    unsigned char* lock(std::uint16_t h) { return runtime::blockHeapLock(heap, h); }
    void unlock(std::uint16_t h) { runtime::blockHeapUnlock(heap, h); }
    unsigned char* elements(unsigned char* header) { return header + runtime::arrayHeaderSize(header); }

    // Source shape of an array block, leftmost dimension first.
    Shape shapeOf(std::uint16_t h)
    {
        unsigned char* p = lock(h);
        Shape s;
        // Walks the header dimensions from last to first, which undoes the reversal made by
        // makeArray. The test comes before the decrement takes effect in the body, so zero
        // dimensions give an empty Shape and the unsigned counter never indexes below 0.
        for (unsigned d = runtime::arrayDimensions(p); d-- > 0;)
            s.push_back({runtime::arrayLower(p, d), runtime::arrayUpper(p, d)});
        unlock(h);
        return s;
    }
    std::vector<std::string> strings(std::uint16_t h)
    {
        unsigned char* p = lock(h);
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < runtime::arrayElementCount(p); ++i)
            out.push_back(text(platform::get16(elements(p) + 2 * i)));
        unlock(h);
        return out;
    }
    void setStrings(std::uint16_t h, const std::vector<std::string>& values)
    {
        // The block stays locked across the heapString calls below, since an allocation may move
        // unlocked blocks and leave p pointing at the wrong place.
        unsigned char* p = lock(h);
        // Elements past the given values keep what they hold. Old handles are overwritten without
        // being freed, so this is meant for arrays whose strings are still 0.
        for (std::size_t i = 0; i < values.size(); ++i)
            platform::put16(elements(p) + 2 * i, values[i].empty() ? 0 : heapString(values[i]));
        unlock(h);
    }
    std::vector<std::int16_t> integers(std::uint16_t h)
    {
        unsigned char* p = lock(h);
        std::vector<std::int16_t> out;
        for (std::uint32_t i = 0; i < runtime::arrayElementCount(p); ++i)
            out.push_back(static_cast<std::int16_t>(platform::get16(elements(p) + 2 * i)));
        unlock(h);
        return out;
    }
    void setIntegers(std::uint16_t h, const std::vector<std::int16_t>& values)
    {
        unsigned char* p = lock(h);
        for (std::size_t i = 0; i < values.size(); ++i)
            platform::put16(elements(p) + 2 * i, static_cast<std::uint16_t>(values[i]));
        unlock(h);
    }
    // Frees an array block and its strings.
    void release(std::uint16_t h) { runtime::vmClearArray(&st, h, false); }

    // ReDim Preserve with the source bounds pushed as the compiler does
    // (header dimension 0 on top); the error, the new handle in *out.
    unsigned redim(std::uint16_t h, const Shape& shape, std::uint16_t* out)
    {
        unsigned dims = static_cast<unsigned>(shape.size());
        // The stack top moves down by 4 bytes per dimension, so a successful call that takes every
        // pair leaves it at STACK_BYTES again.
        std::uint32_t top = STACK_BYTES - 4 * dims;
        for (unsigned d = 0; d < dims; ++d) {
            auto [lower, upper] = shape[dims - 1 - d];
            setStackWord(top + 4 * d, static_cast<std::uint16_t>(upper));
            setStackWord(top + 4 * d + 2, static_cast<std::uint16_t>(lower));
        }
        runtime::setStackTop(st, top);
        // Cleared first so that the number returned after a raise comes from this call and not
        // from an earlier one.
        st.errorNumber = 0;
        try {
            *out = runtime::redimArray(&st, h, dims);
        } catch (const runtime::VmRaise&) {
            // The raise happens before the assignment to *out, so the caller's old value is still
            // there after a failure.
            return st.errorNumber;
        }
        EXPECT_EQ(runtime::stackTop(st), STACK_BYTES) << "the pairs are taken off the stack";
        return 0;
    }
};

// An array without dimensions has no elements to carry over, so it can take its first shape under
// the same handle. Asking for no bounds again also keeps the handle here, which lets the test
// release a at the end.
TEST_F(ArrayBuiltins, RedimPreserveGivesAnEmptyArrayItsShape)
{
    std::uint16_t a = makeArray(TYPE_STRING, 2, {});
    std::uint16_t out = 0;
    ASSERT_EQ(redim(a, {{0, 3}}, &out), 0u);
    EXPECT_EQ(out, a) << "the block is resized in place";
    EXPECT_EQ(shapeOf(a), (Shape{{0, 3}}));
    EXPECT_EQ(strings(a), (std::vector<std::string>{"", "", "", ""}));
    ASSERT_EQ(redim(a, {}, &out), 0u);
    EXPECT_EQ(out, a);
    release(a);
    EXPECT_EQ(runtime::blockHeapFreeBytes(heap), freeAtStart);
}

TEST_F(ArrayBuiltins, RedimPreserveKeepsElementsByIndex)
{
    // The move from 1..3 to 2..5 keeps indices 2 and 3, drops index 1 with its string, and adds 4
    // and 5 as empty strings.
    std::uint16_t a = makeArray(TYPE_STRING, 2, {{1, 3}});
    setStrings(a, {"x", "y", "z"});
    std::uint16_t out = 0;
    ASSERT_EQ(redim(a, {{2, 5}}, &out), 0u);
    EXPECT_NE(out, a);
    EXPECT_FALSE(runtime::blockHeapIsLive(heap, a)) << "the old block is freed";
    EXPECT_EQ(strings(out), (std::vector<std::string>{"y", "z", "", ""}));
    release(out);
    EXPECT_EQ(runtime::blockHeapFreeBytes(heap), freeAtStart) << "the string x was freed";

    // Two dimensions: every element keeps its indices.
    std::uint16_t b = makeArray(TYPE_INTEGER, 2, {{1, 2}, {1, 3}});
    setIntegers(b, {11, 12, 13, 21, 22, 23});  // b(i, j) = 10 i + j, j fastest
    // Only the leftmost dimension grows, so the six old values stay at the front and the new row i
    // = 3 follows as zeros.
    ASSERT_EQ(redim(b, {{1, 3}, {1, 3}}, &out), 0u);
    EXPECT_EQ(integers(out), (std::vector<std::int16_t>{11, 12, 13, 21, 22, 23, 0, 0, 0}));
    // The handle is copied because the next call overwrites out, and its source block must be
    // named by something else.
    std::uint16_t c = out;
    // Both dimensions shift here, so a plain byte copy would give the wrong answer. Row 0 is new,
    // column 1 is dropped and column 4 is new: row 1 turns from 11, 12, 13 into 12, 13, 0.
    ASSERT_EQ(redim(c, {{0, 2}, {2, 4}}, &out), 0u);
    EXPECT_EQ(integers(out), (std::vector<std::int16_t>{0, 0, 0, 12, 13, 0, 22, 23, 0}));
    ASSERT_EQ(redim(out, {}, &c), 0u) << "no bounds: the array loses its dimensions";
    EXPECT_EQ(shapeOf(c), Shape{});
    release(c);
    EXPECT_EQ(runtime::blockHeapFreeBytes(heap), freeAtStart);
}

// Each refused request must leave the array with the bounds it had, which is checked after the
// whole group of failures.
TEST_F(ArrayBuiltins, RedimPreserveFailuresLeaveTheArray)
{
    std::uint16_t a = makeArray(TYPE_DOUBLE, 8, {{1, 3}});
    std::uint16_t out = 0;
    // 20000 elements of 8 bytes are 160000 bytes, more than a block can hold, hence error 7. The
    // next two requests are wrong in form and give 5: a changed number of dimensions, and an upper
    // bound below the lower one.
    EXPECT_EQ(redim(a, {{1, 20000}}, &out), 7u);
    EXPECT_EQ(redim(a, {{1, 2}, {1, 2}}, &out), 5u);
    EXPECT_EQ(redim(a, {{3, 1}}, &out), 5u);
    EXPECT_EQ(redim(0, {{1, 2}}, &out), 9u);
    EXPECT_EQ(shapeOf(a), (Shape{{1, 3}}));
    std::uint16_t fixed = makeArray(TYPE_INTEGER, 2, {{0, 2}}, ARRAY_FIXED);
    EXPECT_EQ(redim(fixed, {{0, 5}}, &out), 825u);
    std::uint16_t empty = makeArray(TYPE_DOUBLE, 8, {});
    // The widest bounds give 65536 elements, a count that no longer fits 16 bits. It must be seen
    // as too large and not wrap to 0.
    EXPECT_EQ(redim(empty, {{-32768, 32767}}, &out), 7u);
    EXPECT_EQ(shapeOf(empty), Shape{});
    release(a);
    release(fixed);
    release(empty);
}

// Builtin 68 answers with a lower bound, 67 with an upper bound and 26 with the number of
// dimensions. Dimensions are numbered from 1 starting at the leftmost, so dimension 2 of m is 5 to
// 9 although it is stored first in the header.
TEST_F(ArrayBuiltins, BoundsAndDimensions)
{
    std::uint16_t m = makeArray(TYPE_INTEGER, 2, {{1, 3}, {5, 9}});
    std::uint16_t var = handleArg(m);
    std::uint16_t out = result();
    EXPECT_EQ(callFunction(68, out, {var, intArg(2)}), 0u);
    EXPECT_EQ(intAt(out), 5);
    EXPECT_EQ(callFunction(67, out, {var, intArg(2)}), 0u);
    EXPECT_EQ(intAt(out), 9);
    EXPECT_EQ(callFunction(67, out, {var}), 0u);
    EXPECT_EQ(intAt(out), 3) << "dimension 1 by default";
    EXPECT_EQ(callFunction(68, out, {var}), 0u);
    EXPECT_EQ(intAt(out), 1);
    // Dimension numbers outside 1 to 2 raise error 9, as does a zero handle. The dimension count
    // below treats a zero handle as an answer of 0 and not as an error.
    EXPECT_EQ(callFunction(67, out, {var, intArg(3)}), 9u);
    EXPECT_EQ(callFunction(68, out, {var, intArg(0)}), 9u);
    EXPECT_EQ(callFunction(68, out, {handleArg(0)}), 9u);
    EXPECT_EQ(callFunction(26, out, {var}), 0u);
    EXPECT_EQ(intAt(out), 2);
    EXPECT_EQ(callFunction(26, out, {handleArg(0)}), 0u);
    EXPECT_EQ(intAt(out), 0);

    std::uint16_t dynamic = makeArray(TYPE_INTEGER, 2, {});
    EXPECT_EQ(callFunction(68, out, {handleArg(dynamic)}), 9u) << "no dimensions yet";
    EXPECT_EQ(callFunction(26, out, {handleArg(dynamic)}), 0u);
    EXPECT_EQ(intAt(out), 0);
    release(m);
    release(dynamic);
}

TEST_F(ArrayBuiltins, EraseClearsFixedAndEmptiesDynamicArrays)
{
    std::uint16_t fixed = makeArray(TYPE_INTEGER, 2, {{1, 3}}, ARRAY_FIXED);
    setIntegers(fixed, {4, 5, 6});
    std::uint16_t dynamic = makeArray(TYPE_STRING, 2, {{0, 9}});
    setStrings(dynamic, {"a", "b"});
    // Taken while the block still holds ten 2-byte elements, so that the shrink can be measured
    // after the erase.
    std::size_t before = runtime::blockHeapDataSize(heap, dynamic);
    // The zero handle sits between two real arrays to show that it is passed over and that the
    // arguments after it are still erased.
    std::uint16_t v1 = handleArg(fixed), v2 = handleArg(dynamic), none = handleArg(0);
    ASSERT_EQ(call(360, {v1, none, v2}, 3), 0u);
    EXPECT_EQ(shapeOf(fixed), (Shape{{1, 3}})) << "a fixed array keeps its bounds";
    EXPECT_EQ(integers(fixed), (std::vector<std::int16_t>{0, 0, 0}));
    EXPECT_EQ(handleAt(v2), dynamic) << "the variable keeps its live handle";
    EXPECT_EQ(shapeOf(dynamic), Shape{});
    EXPECT_LT(runtime::blockHeapDataSize(heap, dynamic), before) << "the block shrinks to its header";
    std::uint16_t out = 0;
    EXPECT_EQ(redim(dynamic, {{1, 2}}, &out), 0u) << "an erased array can take a new shape";
    release(out);
    release(fixed);
}

TEST_F(ArrayBuiltins, SortsOneDimension)
{
    std::uint16_t s = makeArray(TYPE_STRING, 2, {{0, 3}});
    // The expected order follows character codes: the empty string first, then "B" before the
    // lower-case letters.
    setStrings(s, {"b", "B", "a", ""});
    ASSERT_EQ(call(224, {handleArg(s)}, 1), 0u);
    EXPECT_EQ(strings(s), (std::vector<std::string>{"", "B", "a", "b"}));
    release(s);

    std::uint16_t i = makeArray(TYPE_INTEGER, 2, {{1, 5}});
    // The extremes show a signed comparison: read as unsigned, -32768 would be 0x8000 and sort
    // after 32767.
    setIntegers(i, {3, -1, 32767, -32768, 0});
    ASSERT_EQ(call(225, {handleArg(i)}, 1), 0u);
    EXPECT_EQ(integers(i), (std::vector<std::int16_t>{-32768, -1, 0, 3, 32767}));

    std::uint16_t d = makeArray(TYPE_DOUBLE, 8, {{0, 2}});
    unsigned char* p = lock(d);
    // Writes 2.5, 0.5 and -1.5, which is descending, so the sort has to swap the two ends that are
    // checked below.
    for (int k = 0; k < 3; ++k) platform::putDouble(elements(p) + 8 * k, 2.5 - 2 * k);
    unlock(d);
    ASSERT_EQ(call(250, {handleArg(d)}, 1), 0u);
    p = lock(d);
    EXPECT_EQ(platform::getDouble(elements(p)), -1.5);
    EXPECT_EQ(platform::getDouble(elements(p) + 16), 2.5);
    unlock(d);

    std::uint16_t two = makeArray(TYPE_INTEGER, 2, {{0, 1}, {0, 1}});
    // Two dimensions are refused with 801, while a zero handle or an array without dimensions has
    // nothing to sort and succeeds.
    EXPECT_EQ(call(225, {handleArg(two)}, 1), 801u);
    EXPECT_EQ(call(225, {handleArg(0)}, 1), 0u);
    EXPECT_EQ(call(225, {handleArg(makeArray(TYPE_INTEGER, 2, {}))}, 1), 0u);
    // The five Integers fill only 10 bytes, while five Doubles would take 40, so the element type
    // has to be checked before sorting.
    EXPECT_EQ(call(250, {handleArg(i)}, 1), 13u) << "an Integer array is not read as Doubles";
    release(i);
    release(d);
    release(two);
}

// This routine returns its error number and does not raise. It drops the old strings and keeps
// only the lower bound, so 3 elements from lower bound 3 end at 3 + 3 - 1 = 5.
TEST_F(ArrayBuiltins, ResizeStringArray)
{
    std::uint16_t a = makeArray(TYPE_STRING, 2, {{3, 4}});
    setStrings(a, {"p", "q"});
    EXPECT_EQ(runtime::resizeStringArray(&st, a, 3), 0);
    EXPECT_EQ(shapeOf(a), (Shape{{3, 5}})) << "from the old lower bound";
    EXPECT_EQ(strings(a), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(runtime::resizeStringArray(&st, a, 0), 0);
    EXPECT_EQ(shapeOf(a), Shape{});
    // The resize to 0 took the bounds away, so there is no old lower bound and the new range
    // starts at 0.
    EXPECT_EQ(runtime::resizeStringArray(&st, a, 2), 0);
    EXPECT_EQ(shapeOf(a), (Shape{{0, 1}}));
    // 32767 handles of 2 bytes are 65534 bytes, and the header pushes the total past the limit.
    // The array has already lost its old shape when this is found, so it ends without dimensions.
    EXPECT_EQ(runtime::resizeStringArray(&st, a, 32767), 7) << "the block would pass 0xFFFF bytes";
    EXPECT_EQ(shapeOf(a), Shape{});
    EXPECT_EQ(runtime::resizeStringArray(&st, a, 32768), 5);
    EXPECT_EQ(runtime::resizeStringArray(&st, 0, 1), 5);
    std::uint16_t high = makeArray(TYPE_STRING, 2, {{32767, 32767}});
    // From lower bound 32767, two elements would need the upper bound 32768, which a signed 16-bit
    // bound cannot hold.
    EXPECT_EQ(runtime::resizeStringArray(&st, high, 2), 5);
    std::uint16_t fixed = makeArray(TYPE_STRING, 2, {{0, 1}}, ARRAY_FIXED);
    EXPECT_EQ(runtime::resizeStringArray(&st, fixed, 2), 825);
    std::uint16_t two = makeArray(TYPE_STRING, 2, {{0, 1}, {0, 1}});
    EXPECT_EQ(runtime::resizeStringArray(&st, two, 2), 801);
    for (std::uint16_t h : {a, high, fixed, two}) release(h);
    EXPECT_EQ(runtime::blockHeapFreeBytes(heap), freeAtStart);
}

}  // namespace
