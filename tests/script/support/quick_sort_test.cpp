#include "script/support/quick_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace support;

namespace {

// An element whose order depends on its key only; the tag shows where equal
// keys end up.
struct Tagged {
    int key;
    char tag;
};

int compareKeys(const void* a, const void* b)
{
    const int x = static_cast<const Tagged*>(a)->key;
    const int y = static_cast<const Tagged*>(b)->key;
    return x < y ? -1 : x > y;
}

// "2a 1a" <-> elements, for readable tables.
std::vector<Tagged> parse(const std::string& text)
{
    std::vector<Tagged> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back({word[0] - '0', word[1]});
    return out;
}

std::string show(const std::vector<Tagged>& elements)
{
    std::string out;
    for (const Tagged& e : elements) {
        if (!out.empty()) out += ' ';
        out += static_cast<char>('0' + e.key);
        out += e.tag;
    }
    return out;
}

int compareInts(const void* a, const void* b)
{
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y;
}

}  // namespace

TEST(SortElements, EqualKeysEndWhereThePartitionSchemePutsThem)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Worked by hand through the partition: pivot last, i moving up over
    // elements not greater, j moving down over elements not less.
    const Case cases[] = {
        {"2a 2b 1a", "1a 2b 2a"},
        {"5a 5b 5c 1a 5d", "1a 5b 5c 5a 5d"},
        {"2a 1a 2b 1b 2c", "1b 1a 2b 2a 2c"},
        {"3a 1a 3b 2a 3c 1b", "1b 1a 2a 3b 3c 3a"},
        {"2a 1a 1b 1c 2b", "1c 1a 1b 2a 2b"},
        {"1a 1b 1c 1d", "1a 1b 1c 1d"},
        {"1a 2a 1b 2b", "1a 1b 2a 2b"},
    };
    for (const Case& c : cases) {
        std::vector<Tagged> elements = parse(c.input);
        sortElements(elements.data(), elements.size(), sizeof(Tagged), compareKeys);
        EXPECT_EQ(show(elements), c.expected) << c.input;
    }
}

TEST(SortElements, FewerThanTwoElementsAreLeftAlone)
{
    static int calls = 0;
    auto counting = [](const void*, const void*) {
        ++calls;
        return 0;
    };
    sortElements(nullptr, 0, 4, counting);
    int one = 7;
    sortElements(&one, 1, sizeof one, counting);
    EXPECT_EQ(one, 7);
    EXPECT_EQ(calls, 0);
}

TEST(SortElements, SortsAnyInputAndCarriesWholeElements)
{
    // 100-byte elements: longer than the exchange's chunk, and the payload
    // must travel with its key.
    struct Wide {
        int key;
        unsigned char payload[96];
    };
    auto compareWide = [](const void* a, const void* b) {
        return compareInts(&static_cast<const Wide*>(a)->key, &static_cast<const Wide*>(b)->key);
    };
    std::mt19937 random(2024);
    for (std::size_t count : {2u, 3u, 5u, 16u, 17u, 100u, 1000u}) {
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<Wide> elements(count);
            for (Wide& w : elements) {
                w.key = static_cast<int>(random() % (count / 2 + 1)) - static_cast<int>(count / 4);
                std::memset(w.payload, static_cast<unsigned char>(w.key), sizeof w.payload);
            }
            std::vector<int> expected;
            for (const Wide& w : elements) expected.push_back(w.key);
            std::sort(expected.begin(), expected.end());

            sortElements(elements.data(), count, sizeof(Wide), compareWide);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(elements[i].key, expected[i]) << count << " at " << i;
                const auto mark = static_cast<unsigned char>(elements[i].key);
                ASSERT_TRUE(std::all_of(std::begin(elements[i].payload), std::end(elements[i].payload),
                                        [&](unsigned char c) { return c == mark; }));
            }
        }
    }

    std::vector<int> descending = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    sortElements(descending.data(), descending.size(), sizeof(int), compareInts);
    EXPECT_EQ(descending, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SortElements, WithDataPassesTheUserValueToEveryComparison)
{
    struct Order {
        int direction;
        int calls;
    };
    auto ordered = [](const void* a, const void* b, void* data) {
        auto* order = static_cast<Order*>(data);
        ++order->calls;
        return order->direction * compareInts(a, b);
    };
    std::vector<int> values = {3, 1, 4, 1, 5, 9, 2, 6};
    Order order{-1, 0};
    sortElementsWithData(values.data(), values.size(), sizeof(int), ordered, &order);
    EXPECT_EQ(values, (std::vector<int>{9, 6, 5, 4, 3, 2, 1, 1}));
    EXPECT_GT(order.calls, 0);
}

namespace {

// The deepest frame any comparison ran in: the sort's own depth shows here.
std::uintptr_t deepestFrame;

int compareIntsNoteDepth(const void* a, const void* b)
{
    deepestFrame = std::min(deepestFrame, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    return compareInts(a, b);
}

}  // namespace

TEST(SortElements, StackStaysShallowWhereEveryPartitionIsOneSided)
{
    // With the pivot taken from the end, each of these inputs leaves one part
    // empty at every step: a sort that recursed into both parts would nest
    // one frame per element (several hundred kilobytes here).
    constexpr int count = 5000;
    std::vector<int> ascending(count), descending(count), equal(count, 42);
    for (int i = 0; i < count; ++i) {
        ascending[i] = i;
        descending[i] = count - i;
    }
    for (std::vector<int>* input : {&ascending, &descending, &equal}) {
        std::vector<int> expected = *input;
        std::sort(expected.begin(), expected.end());
        const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        deepestFrame = top;
        sortElements(input->data(), input->size(), sizeof(int), compareIntsNoteDepth);
        EXPECT_EQ(*input, expected);
        EXPECT_LT(top - deepestFrame, 16u * 1024u);
    }
}
