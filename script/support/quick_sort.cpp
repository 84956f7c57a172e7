#include "script/support/quick_sort.h"

#include "script/support/text_routines.h"

namespace support {

namespace {

template <typename Compare>
class QuickSort {
public:
    QuickSort(unsigned char* base, std::size_t size, Compare compare) : base_(base), size_(size), compare_(compare) {}

    // Recursion takes the smaller part and the loop the larger, so the depth
    // stays below log2(count) even where a part is empty at every step (input
    // already in order, or all elements equal).
    void sort(std::ptrdiff_t lo, std::ptrdiff_t hi)
    {
        while (lo < hi) {
            const std::ptrdiff_t split = partition(lo, hi);
            if (split - lo < hi - split) {
                sort(lo, split - 1);
                lo = split + 1;
            } else {
                sort(split + 1, hi);
                hi = split - 1;
            }
        }
    }

private:
    unsigned char* at(std::ptrdiff_t i) const { return base_ + static_cast<std::size_t>(i) * size_; }

    // Leaves the pivot (the element at hi) at the returned position, every
    // element before it not greater and every element after it not less.
    std::ptrdiff_t partition(std::ptrdiff_t lo, std::ptrdiff_t hi)
    {
        const unsigned char* pivot = at(hi);
        std::ptrdiff_t i = lo - 1;
        std::ptrdiff_t j = hi;
        for (;;) {
            do ++i;
            while (i < hi && compare_(at(i), pivot) <= 0);
            do --j;
            while (j > lo && compare_(at(j), pivot) >= 0);
            if (j <= i) break;
            swapBytes(at(i), at(j), size_);
        }
        swapBytes(at(i), at(hi), size_);
        return i;
    }

    unsigned char* base_;
    std::size_t size_;
    Compare compare_;
};

template <typename Compare>
void quickSort(void* base, std::size_t count, std::size_t size, Compare compare)
{
    if (count < 2) return;
    QuickSort<Compare>(static_cast<unsigned char*>(base), size, compare)
        .sort(0, static_cast<std::ptrdiff_t>(count) - 1);
}

}  // namespace

void sortElements(void* base, std::size_t count, std::size_t size, ElementCompare compare)
{
    quickSort(base, count, size, compare);
}

void sortElementsWithData(void* base, std::size_t count, std::size_t size, ElementCompareWithData compare, void* data)
{
    quickSort(base, count, size, [compare, data](const void* a, const void* b) { return compare(a, b, data); });
}

}  // namespace support
