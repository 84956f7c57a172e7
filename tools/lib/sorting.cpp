/*
 * Sorts arrays of fixed-size elements in place, knowing them only as runs of bytes that memcpy
 * moves and a compare function orders. The public entry points turn an inclusive pointer range
 * into element indexes and build a SortWork, whose quickSort partitions long ranges and leaves
 * short ones to insertionSort. The typed array sorts take the same path with a compare function
 * from the ascending and descending pairs. No state outlives a call.
 */
#include "tools/lib/sorting.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/lib/checked_alloc.h"
#include "tools/lib/result_codes.h"

namespace tools {

namespace {

constexpr std::size_t kInlineElement = 100;
// A range whose last index is less than this past its first (at most 15
// elements) is sorted by insertion.
constexpr std::ptrdiff_t kInsertionSpan = 15;

// The pivot and move buffers of one sort. Each outermost call has its own, so a
// compare function may itself sort.
class SortWork {
public:
    // Elements of up to 100 bytes use the inline buffers; for larger ones a single heap block is
    // split in two. pivot_ and move_ may point into the object itself, so it must stay where it
    // was constructed.
    SortWork(unsigned char* base, std::size_t size, SortCompare compare, void* user)
        : base_(base), size_(size), compare_(compare), user_(user)
    {
        if (size <= kInlineElement) {
            pivot_ = inlinePivot_;
            move_ = inlineMove_;
        } else {
            heap_.reset(static_cast<unsigned char*>(xmallocRaw(2 * size)));
            pivot_ = heap_.get();
            move_ = heap_.get() + size;
        }
    }

    void quickSort(std::ptrdiff_t lo, std::ptrdiff_t hi);
    void insertionSort(std::ptrdiff_t lo, std::ptrdiff_t hi);

private:
    unsigned char* at(std::ptrdiff_t i) const { return base_ + static_cast<std::size_t>(i) * size_; }
    int compare(const void* a, const void* b) const { return compare_(a, b, user_); }
    void copy(void* to, const void* from) const { std::memcpy(to, from, size_); }
    void swap(std::ptrdiff_t i, std::ptrdiff_t j)
    {
        copy(move_, at(i));
        copy(at(i), at(j));
        copy(at(j), move_);
    }

    unsigned char* base_;
    std::size_t size_;
    SortCompare compare_;
    void* user_;
    unsigned char* pivot_;
    unsigned char* move_;
    alignas(std::max_align_t) unsigned char inlinePivot_[kInlineElement];
    alignas(std::max_align_t) unsigned char inlineMove_[kInlineElement];
    std::unique_ptr<unsigned char, decltype(&std::free)> heap_{nullptr, &std::free};
};

// Holds element e in move_, shifts larger elements one place up and drops it into the gap. The
// strict < 0 stops at an equal element, which keeps equal elements in order.
void SortWork::insertionSort(std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    for (std::ptrdiff_t e = lo + 1; e <= hi; ++e) {
        copy(move_, at(e));
        std::ptrdiff_t d = e;
        while (d > lo && compare(move_, at(d - 1)) < 0) {
            copy(at(d), at(d - 1));
            --d;
        }
        copy(at(d), move_);
    }
}

void SortWork::quickSort(std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    // The two parts of a partition are disjoint, so sorting the smaller one
    // first and looping on the larger gives the same result as sorting left
    // before right, with a depth that stays logarithmic.
    while (hi - lo >= kInsertionSpan) {
        // For lo 0 and hi 20 the pivot is element 10. It is copied out, so that swaps cannot
        // change it, and its element is parked at hi.
        std::ptrdiff_t mid = lo + (hi - lo) / 2;
        copy(pivot_, at(mid));
        copy(at(mid), at(hi));
        copy(at(hi), pivot_);

        std::ptrdiff_t l = lo;
        std::ptrdiff_t r = hi;
        // r runs down over elements not smaller than the pivot and l up over smaller ones; the
        // pair they stop at is swapped. At the end r is l - 1, with everything below l smaller
        // than the pivot and the rest not smaller.
        while (r >= l) {
            while (r >= lo && compare(at(r), pivot_) >= 0) --r;
            while (compare(at(l), pivot_) < 0 && l < hi) ++l;
            if (r > l) {
                swap(l, r);
                --r;
                ++l;
            } else if (r < l) {
                break;
            }
        }
        if (l == lo) {  // nothing was smaller than the pivot
            // The parked pivot is then a smallest element: moved to lo, it is in its final place.
            // Without this step the right part would be the whole range again and the loop would
            // not end.
            swap(lo, hi);
            ++l;
            ++r;
        }

        std::ptrdiff_t leftLo = lo, leftHi = l - 1;
        std::ptrdiff_t rightLo = r + 1, rightHi = hi;
        bool left = leftHi > leftLo;
        bool right = rightLo < rightHi;
        // With lo 0, hi 20 and l 5, the parts are 0 to 4 and 5 to 20: the recursive call sorts the
        // left one and the loop goes on with lo 5.
        if (left && right) {
            if (leftHi - leftLo < rightHi - rightLo) {
                quickSort(leftLo, leftHi);
                lo = rightLo;
            } else {
                quickSort(rightLo, rightHi);
                hi = leftHi;
            }
        } else if (left) {
            hi = leftHi;
        } else if (right) {
            lo = rightLo;
        } else {
            return;
        }
    }
    insertionSort(lo, hi);
}

std::ptrdiff_t lastIndex(const void* first, const void* last, std::size_t size)
{
    return (static_cast<const unsigned char*>(last) - static_cast<const unsigned char*>(first)) /
           static_cast<std::ptrdiff_t>(size);
}

int compareLongsAscending(const void* a, const void* b, void*)
{
    // Compared, not subtracted: the difference of, say, -2147483648 and 1 does not fit in 32 bits.
    std::int32_t x = *static_cast<const std::int32_t*>(a), y = *static_cast<const std::int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
int compareLongsDescending(const void* a, const void* b, void* user)
{
    return compareLongsAscending(b, a, user);
}

int compareDoublesAscending(const void* a, const void* b, void*)
{
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
int compareDoublesDescending(const void* a, const void* b, void* user)
{
    return compareDoublesAscending(b, a, user);
}

int compareTextsAscending(const void* a, const void* b, void*)
{
    return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}
int compareTextsDescending(const void* a, const void* b, void* user)
{
    return compareTextsAscending(b, a, user);
}

// The elements sorted are indexes; user is the value array they refer to, which is itself not
// moved.
int compareIndexedValues(const void* a, const void* b, void* user)
{
    const double* values = static_cast<const double*>(user);
    return compareDoublesAscending(&values[*static_cast<const std::int32_t*>(a)],
                                   &values[*static_cast<const std::int32_t*>(b)], nullptr);
}

template <typename T>
void sortArray(T* array, std::size_t count, SortCompare compare)
{
    // Zero or one element is already in order, and count - 1 would wrap for 0.
    if (count > 1) quickSort(array, array + count - 1, sizeof(T), compare, nullptr);
}

}  // namespace

void quickSort(void* first, void* last, std::size_t size, SortCompare compare, void* user)
{
    // Must come before lastIndex, which divides by size.
    if (size == 0 || last < first) return;
    SortWork work(static_cast<unsigned char*>(first), size, compare, user);
    work.quickSort(0, lastIndex(first, last, size));
}

void insertionSort(void* first, void* last, std::size_t size, SortCompare compare, void* user)
{
    if (size == 0 || last < first) return;
    SortWork work(static_cast<unsigned char*>(first), size, compare, user);
    work.insertionSort(0, lastIndex(first, last, size));
}

void sortLongs(std::int32_t* array, std::size_t count, int ascending)
{
    sortArray(array, count, ascending ? compareLongsAscending : compareLongsDescending);
}

void sortTexts(const char** array, std::size_t count, int descending)
{
    sortArray(array, count, descending ? compareTextsDescending : compareTextsAscending);
}

void sortDoubles(double* array, std::size_t count, int ascending)
{
    sortArray(array, count, ascending ? compareDoublesAscending : compareDoublesDescending);
}

int sortIndexByValues(std::int32_t* index, const double* values, std::size_t count)
{
    if (count == 0) return TOOLS_FAILURE;
    for (std::size_t i = 0; i < count; ++i) index[i] = static_cast<std::int32_t>(i);
    if (count > 1) {
        // The cast only suits the user parameter; compareIndexedValues does not write the values.
        // Equal values are sure to keep ascending indexes only up to 15 entries, where insertion
        // sort does all the work.
        quickSort(index, index + count - 1, sizeof *index, compareIndexedValues, const_cast<double*>(values));
    }
    return 0;
}

int compareLongValues(const void* a, const void* b, void* user)
{
    // For 3 and 5 this ends in compareLongsAscending on 5 and 3, which gives 1.
    return compareLongsDescending(a, b, user);
}

int compareDoubleValues(const void* a, const void* b, void* user)
{
    return compareDoublesDescending(a, b, user);
}

}  // namespace tools
