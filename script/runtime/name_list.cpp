/*
 * Both lookups walk the list from the left, comma by comma, so an index found by name fits a later
 * read by index, empty items included.
 */
#include "script/runtime/name_list.h"

#include <cstring>

#include "script/runtime/ansi_case.h"

namespace runtime {

std::string_view listItem(std::string_view list, int index)
{
    if (index < 0) return {};
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    std::size_t end = list.find(',', start);
    // For "a,,c" and index 1 both start and end are 2, which gives the empty middle item.
    return list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::size_t getListItem(std::string_view list, int index, char* out, std::size_t outSize)
{
    if (outSize == 0) return 0;
    std::string_view item = listItem(list, index);
    std::size_t n = item.size() < outSize - 1 ? item.size() : outSize - 1;
    // An empty item can carry a null pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(out, item.data(), n);
    out[n] = '\0';
    return n;
}

int findListItem(std::string_view list, std::string_view name)
{
    int index = 0;
    for (;;) {
        std::size_t comma = list.find(',');
        if (ansiEqualIgnoringCase(list.substr(0, comma), name)) return index;
        if (comma == std::string_view::npos) return -1;
        list.remove_prefix(comma + 1);
        ++index;
    }
}

}  // namespace runtime
