// In-place sorting of arrays of fixed-size elements with a quicksort that
// passes a user value to the compare function. The order of equal elements
// follows from the algorithm (it is not stable) and is the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

// Negative when a goes before b, 0 when equal, positive when after.
using SortCompare = int (*)(const void* a, const void* b, void* user);

// Sorts the elements from first to last, both inclusive.
void quickSort(void* first, void* last, std::size_t size, SortCompare compare, void* user);
// The sort quickSort uses for ranges of up to 15 elements; it keeps equal
// elements in their order.
void insertionSort(void* first, void* last, std::size_t size, SortCompare compare, void* user);

void sortLongs(std::int32_t* array, std::size_t count, int ascending);
// Byte-wise (unsigned) order; note the sense of the flag: descending when set.
void sortTexts(const char** array, std::size_t count, int descending);
void sortDoubles(double* array, std::size_t count, int ascending);
// Fills index with 0 .. count - 1 ordered so that the indexed values ascend:
// 0, or TOOLS_FAILURE (nothing written) when count is 0.
int sortIndexByValues(std::int32_t* index, const double* values, std::size_t count);

// Reverse-order compare functions on plain values: 0 when equal, 1 when the
// first is smaller, -1 when it is larger.
int compareLongValues(const void* a, const void* b, void* user);
int compareDoubleValues(const void* a, const void* b, void* user);

}  // namespace tools
