// The in-place quicksort behind ArraySort. The order it leaves equal elements
// in follows from its partition scheme, which is therefore kept exactly: the
// pivot is the last element of a range, and two cursors close in from both
// ends. The sort is not stable.
#pragma once

#include <cstddef>

namespace support {

// Negative, 0 or positive as element a sorts before, with or after element b.
// The sort passes addresses of elements inside the array.
using ElementCompare = int (*)(const void* a, const void* b);
using ElementCompareWithData = int (*)(const void* a, const void* b, void* data);

void sortElements(void* base, std::size_t count, std::size_t size, ElementCompare compare);
// As sortElements, passing `data` on to every comparison.
void sortElementsWithData(void* base, std::size_t count, std::size_t size, ElementCompareWithData compare, void* data);

}  // namespace support
