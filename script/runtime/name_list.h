// Comma-separated name lists of the locale record (months, days).
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// Item number `index` (from 0) of the list, without its comma: the text after
// `index` commas up to the next comma or the end. An index below 0 or past
// the last item gives an empty text; two commas in a row hold an empty item.
std::string_view listItem(std::string_view list, int index);

// listItem copied into `out`: at most outSize - 1 characters and a NUL; an
// outSize of 0 writes nothing. Returns the number of characters copied.
std::size_t getListItem(std::string_view list, int index, char* out, std::size_t outSize);

// Index from 0 of the first item equal to name, letters compared without
// regard to case (Windows-1252); -1 when no item matches.
int findListItem(std::string_view list, std::string_view name);

}  // namespace runtime
