/*
 * Sorting is checked through the general routines, which take pointers to the first and last
 * element, an element size and a three-way compare, and through wrappers for longs, texts, doubles
 * and index arrays. Some tests fix details that callers could notice, such as where equal keys end
 * up and which way a direction flag works, so changing the pivot choice or the insertion threshold
 * changes their expected results. Others stress the routine with duplicates, lopsided partitions
 * on a small stack, nested sorts and wide elements.
 */
#include "tools/lib/sorting.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/lib/result_codes.h"

namespace {

// Only key takes part in comparisons. tag holds the input position, so it shows where elements
// with equal keys went.
struct Tagged {
    std::int32_t key;
    std::int32_t tag;
};

int compareKeys(const void* a, const void* b, void*)
{
    // Compared with < and > because a subtraction could overflow for keys far apart.
    std::int32_t x = static_cast<const Tagged*>(a)->key, y = static_cast<const Tagged*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<std::int32_t> tagsAfterSortingEqualKeys(int count)
{
    std::vector<Tagged> items;
    for (int i = 0; i < count; ++i) items.push_back({5, i});
    // The end pointer is the last element itself and not one past it, so count must be at least 1.
    tools::quickSort(&items.front(), &items.back(), sizeof(Tagged), compareKeys, nullptr);
    std::vector<std::int32_t> tags;
    for (const Tagged& t : items) tags.push_back(t.tag);
    return tags;
}

// 101 bytes: larger than the buffers the sort keeps inline.
struct Wide {
    unsigned char bytes[101];
};

// memcmp compares bytes as unsigned and from the front, so byte 0 decides first and byte 100 last.
int compareWide(const void* a, const void* b, void*)
{
    return std::memcmp(static_cast<const Wide*>(a)->bytes, static_cast<const Wide*>(b)->bytes, sizeof(Wide));
}

}  // namespace

TEST(QuickSort, EqualKeysFollowTheAlgorithm)
{
    // Fifteen elements are the largest count sorted by insertion. With sixteen the middle is 15 /
    // 2 = 7: tag 7 changes places with tag 15 at the end, then with tag 0 at the front, which
    // gives 7 first, 15 at index 7 and 0 last.
    std::vector<std::int32_t> fifteen = tagsAfterSortingEqualKeys(15);
    std::vector<std::int32_t> identity(15);
    for (int i = 0; i < 15; ++i) identity[i] = i;
    EXPECT_EQ(fifteen, identity);  // by insertion: the input order stays
    // Sixteen take the partition: the middle element becomes the pivot, and
    // with nothing smaller than it the first and last swap places.
    EXPECT_EQ(tagsAfterSortingEqualKeys(16),
              (std::vector<std::int32_t>{7, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14, 0}));
}

TEST(QuickSort, SortsLargeArraysWithDuplicates)
{
    // The fixed seed gives the same input on each run. The counts include 16 and 17, right where
    // partitioning begins, and with 50 possible keys those from 100 up must contain duplicates.
    std::mt19937 random(12345);
    for (int count : {2, 16, 17, 100, 1000, 20000}) {
        std::vector<Tagged> items;
        for (int i = 0; i < count; ++i) items.push_back({static_cast<std::int32_t>(random() % 50), i});
        std::vector<Tagged> expected = items;
        tools::quickSort(&items.front(), &items.back(), sizeof(Tagged), compareKeys, nullptr);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Tagged& a, const Tagged& b) { return a.key < b.key; });
        // Only keys are compared with the stable result, since quickSort may reorder elements with
        // equal keys.
        for (int i = 0; i < count; ++i) ASSERT_EQ(items[i].key, expected[i].key) << count << " at " << i;
        std::vector<std::int32_t> tags;
        for (const Tagged& t : items) tags.push_back(t.tag);
        std::sort(tags.begin(), tags.end());
        for (int i = 0; i < count; ++i) ASSERT_EQ(tags[i], i);  // a permutation: nothing lost or doubled
    }
}

namespace {

// An input on which every partition takes the largest element as its pivot,
// so that each one leaves all but that element in the part sorted first.
std::vector<std::int32_t> pivotIsAlwaysTheLargest(int count)
{
    // position[i] is the original index of the element that now stands at i, and -1 marks a value
    // not yet given out.
    std::vector<std::int32_t> position(count), value(count, -1);
    for (int i = 0; i < count; ++i) position[i] = i;
    std::int32_t next = count;
    // Replays the swaps of the sort: the middle element gets the largest value left and moves to
    // the end, and the part before it is next. With count 17, index 8 gets 17 and then index 7
    // gets 16. The loop stops at hi 15 because smaller parts are not partitioned.
    for (int hi = count - 1; hi >= 15; --hi) {
        int mid = hi / 2;
        value[position[mid]] = next--;
        std::swap(position[mid], position[hi]);
    }
    for (std::int32_t& v : value) {
        // The last fifteen places get the remaining values in falling order, so each number from 1
        // to count is used once.
        if (v < 0) v = next--;
    }
    return value;
}

// Thread entry. result points to a bool of the creating thread, which must stay alive until the
// join.
void* sortAdversarialInput(void* result)
{
    std::vector<std::int32_t> values = pivotIsAlwaysTheLargest(10000);
    tools::sortLongs(values.data(), values.size(), 1);
    *static_cast<bool*>(result) = std::is_sorted(values.begin(), values.end()) && values.front() == 1;
    return nullptr;
}

}  // namespace

TEST(QuickSort, DepthStaysSmallWhenEveryPartitionIsLopsided)
{
    // A recursion per partition would need far more than this stack.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 10000 values lead to 9985 partitions here. Spread over 128 KB of stack, a recursion for each
    // would have about 13 bytes.
    pthread_attr_setstacksize(&attr, 128 * 1024);
    bool sorted = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, sortAdversarialInput, &sorted), 0);
    // The join must come before sorted is read, since the thread writes it without a lock.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(sorted);
}

namespace {

// Sorts a small array of its own on every call, through the same entry point.
int compareWhileSorting(const void* a, const void* b, void*)
{
    Wide inner[20];
    // Filled from 19 down to 0, so the inner sort has to reverse the array.
    for (int i = 0; i < 20; ++i) std::memset(inner[i].bytes, 19 - i, sizeof inner[i].bytes);
    // Twenty wide elements go through the partition and the larger buffers while the outer sort is
    // still running. Working storage shared between calls would be overwritten here.
    tools::quickSort(&inner[0], &inner[19], sizeof(Wide), compareWide, nullptr);
    // Returning 99 whichever way the pair stands spoils the outer order, so a failure of the inner
    // sort shows in the test.
    if (inner[0].bytes[0] != 0 || inner[19].bytes[100] != 19) return 99;  // a broken inner sort
    return compareKeys(a, b, nullptr);
}

}  // namespace

TEST(QuickSort, ACompareFunctionMaySortItself)
{
    std::vector<Tagged> items;
    // 17 and 40 have no common factor, so the keys are each of 0 to 39 once and key i must end at
    // index i.
    for (int i = 0; i < 40; ++i) items.push_back({(i * 17) % 40, i});
    tools::quickSort(&items.front(), &items.back(), sizeof(Tagged), compareWhileSorting, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(items[i].key, i);
}

TEST(QuickSort, WideElementsSortThroughHeapBuffers)
{
    std::vector<Wide> items(40);
    for (int i = 0; i < 40; ++i) {
        std::memset(items[i].bytes, 0, sizeof(Wide));
        // Multiplying by 7 modulo 40 also gives each value once, so byte 0 settles each comparison
        // between different elements and byte 100 never decides.
        items[i].bytes[0] = static_cast<unsigned char>((i * 7) % 40);
        items[i].bytes[100] = static_cast<unsigned char>(i);
    }
    tools::quickSort(&items.front(), &items.back(), sizeof(Wide), compareWide, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(items[i].bytes[0], i);
    // One element and an empty range are left alone.
    tools::quickSort(&items[3], &items[3], sizeof(Wide), compareWide, nullptr);
    EXPECT_EQ(items[3].bytes[0], 3);
}

TEST(InsertionSort, IsStable)
{
    // Equal keys keep their input order: key 0 has tag 4, key 1 has tags 1 and 3, key 2 has tags 0
    // and 2.
    Tagged items[] = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
    tools::insertionSort(&items[0], &items[4], sizeof(Tagged), compareKeys, nullptr);
    std::int32_t tags[5];
    for (int i = 0; i < 5; ++i) tags[i] = items[i].tag;
    EXPECT_EQ(std::vector<std::int32_t>(tags, tags + 5), (std::vector<std::int32_t>{4, 1, 3, 0, 2}));
}

TEST(SortWrappers, LongsTextsAndDoubles)
{
    // The smallest value is written as a difference because 2147483648 does not fit in an int.
    // With both extremes present, a compare by subtraction would overflow.
    std::int32_t longs[] = {2147483647, 0, -2147483647 - 1, -5};
    tools::sortLongs(longs, 4, 1);
    EXPECT_EQ(std::vector<std::int32_t>(longs, longs + 4), (std::vector<std::int32_t>{INT32_MIN, -5, 0, INT32_MAX}));
    tools::sortLongs(longs, 4, 0);
    EXPECT_EQ(longs[0], INT32_MAX);

    const char* texts[] = {"a", "c", "b", "\xe9t\xe9", "B"};
    // For texts the flag works the other way round than for longs and doubles: 1 sorts descending
    // and 0 ascending. Bytes count as unsigned, so \xe9 ranks above the letters, and B ranks below
    // a.
    tools::sortTexts(texts, 5, 1);
    EXPECT_EQ(std::vector<std::string>(texts, texts + 5), (std::vector<std::string>{"\xe9t\xe9", "c", "b", "a", "B"}));
    tools::sortTexts(texts, 5, 0);
    EXPECT_EQ(std::vector<std::string>(texts, texts + 5), (std::vector<std::string>{"B", "a", "b", "c", "\xe9t\xe9"}));

    double doubles[] = {2.5, -1.0, 1e300, 0.0};
    tools::sortDoubles(doubles, 4, 1);
    EXPECT_EQ(std::vector<double>(doubles, doubles + 4), (std::vector<double>{-1.0, 0.0, 2.5, 1e300}));
    tools::sortDoubles(doubles, 4, 0);
    EXPECT_EQ(doubles[0], 1e300);
}

TEST(SortWrappers, IndexByValues)
{
    const double values[] = {3.0, 1.0, 2.0};
    std::int32_t index[3] = {-1, -1, -1};
    // The values are not moved. index receives their positions in ascending order of value: 1.0 is
    // at 1, 2.0 at 2 and 3.0 at 0.
    EXPECT_EQ(tools::sortIndexByValues(index, values, 3), 0);
    EXPECT_EQ(std::vector<std::int32_t>(index, index + 3), (std::vector<std::int32_t>{1, 2, 0}));
    std::int32_t untouched[1] = {-1};
    // A count of 0 is reported as a failure and leaves the index as it was, while a single value
    // is enough to succeed.
    EXPECT_EQ(tools::sortIndexByValues(untouched, values, 0), tools::TOOLS_FAILURE);
    EXPECT_EQ(untouched[0], -1);
    EXPECT_EQ(tools::sortIndexByValues(untouched, values, 1), 0);
    EXPECT_EQ(untouched[0], 0);
}

// These compares return 1 when the first value is smaller, the opposite of compareKeys, so passing
// them to quickSort gives a descending order.
TEST(SortWrappers, PlainValueComparesRunInReverse)
{
    std::int32_t one = 1, two = 2;
    EXPECT_EQ(tools::compareLongValues(&one, &two, nullptr), 1);
    EXPECT_EQ(tools::compareLongValues(&two, &one, nullptr), -1);
    EXPECT_EQ(tools::compareLongValues(&one, &one, nullptr), 0);
    double a = -0.5, b = 0.5;
    EXPECT_EQ(tools::compareDoubleValues(&a, &b, nullptr), 1);
    EXPECT_EQ(tools::compareDoubleValues(&b, &a, nullptr), -1);
    EXPECT_EQ(tools::compareDoubleValues(&b, &b, nullptr), 0);
}
