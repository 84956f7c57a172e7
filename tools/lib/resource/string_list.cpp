/*
 * Implements string lists: rows of optional text, each with a fixed number of integers. The public
 * operations check the list's magic before touching its entries and report bad arguments through
 * result codes, or through null or -1 where no code is returned. Each entry's integer vector must
 * stay exactly intsPerEntry long, because the accessors index it without looking at its own size.
 * Sorting and searching view the flat entries as rows of rowSize consecutive entries, compared at
 * one column, so the entry count must be a multiple of rowSize.
 */
#include "tools/lib/resource/string_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/sorting.h"

namespace tools {

namespace {

// Gives false for null, so callers may dereference the list once this has passed.
bool isList(const StringList* list) { return list && list->magic == STRING_LIST_MAGIC; }

// Valid indexes run from 0 to count - 1; an empty list has none.
bool inRange(const StringList& list, std::int32_t index) { return index >= 0 && index < list.count(); }

StringListEntry emptyEntry(const StringList& list)
{
    // Sized from the list, so inserted and copied entries keep the integer width the accessors
    // rely on.
    return StringListEntry{std::vector<std::int32_t>(static_cast<std::size_t>(list.intsPerEntry), 0), std::nullopt};
}

const char* textOf(const StringListEntry& entry) { return entry.text ? entry.text->c_str() : nullptr; }

// Byte order of texts; no text sorts below any text.
int compareTexts(const char* a, const char* b)
{
    // One missing text gives 1 or -1 and two give 0, so strcmp does not see a null pointer.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// The rows of a list between first and first + rows, sorted as asked.
struct SortContext {
    const StringList* list;
    const StringListSort* how;
    std::int32_t rowSize;
    // An entry index, already multiplied by the row size, not a row number.
    std::int32_t firstEntry;
};

int compareRows(const void* a, const void* b, void* user)
{
    const auto& ctx = *static_cast<const SortContext*>(user);
    std::int32_t rowA = *static_cast<const std::int32_t*>(a);
    std::int32_t rowB = *static_cast<const std::int32_t*>(b);
    // The sorted values are row numbers counted from the first sorted row. With firstEntry 6 and
    // rowSize 3, row 2 begins at entry 12.
    std::int32_t firstA = ctx.firstEntry + rowA * ctx.rowSize;
    std::int32_t firstB = ctx.firstEntry + rowB * ctx.rowSize;
    const StringListSort& how = *ctx.how;
    const auto& entries = ctx.list->entries;
    int result;
    // indexCompare wins over the other functions and receives entry indexes in the list. They stay
    // meaningful because no entry moves until the sort is over.
    if (how.indexCompare) {
        result = how.indexCompare(firstA, firstB);
    } else if (how.column < 0 && how.rowCompare) {
        result = how.rowCompare(&entries[static_cast<std::size_t>(firstA)], &entries[static_cast<std::size_t>(firstB)],
                                how.column);
    } else {
        // A negative column without rowCompare falls back to the first column.
        std::int32_t column = std::max(how.column, 0);
        const StringListEntry& x = entries[static_cast<std::size_t>(firstA + column)];
        const StringListEntry& y = entries[static_cast<std::size_t>(firstB + column)];
        result = how.compare ? how.compare(textOf(x), x.ints.data(), textOf(y), y.ints.data())
                             : compareTexts(textOf(x), textOf(y));
    }
    // Descending order swaps the sign only, so rows that compare equal stay equal.
    return how.ascending ? result : -result;
}

}  // namespace

void StringListDeleter::operator()(StringList* list) const { freeStringList(list); }

// Returns a list the caller owns and releases with freeStringList, or null for a negative count or
// when memory runs out.
StringList* createStringList(std::int32_t count, std::int32_t intsPerEntry)
{
    if (count < 0) return nullptr;
    try {
        // Held by a unique_ptr until release, so a failed allocation below frees the partly built
        // list.
        auto list = std::make_unique<StringList>();
        // A negative width is taken as 0, giving entries with text only.
        list->intsPerEntry = std::max(intsPerEntry, 0);
        list->entries.resize(static_cast<std::size_t>(count));
        for (StringListEntry& entry : list->entries) entry.ints.assign(static_cast<std::size_t>(list->intsPerEntry), 0);
        return list.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int32_t freeStringList(StringList* list)
{
    // Null ends here too, reported as not a list.
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    list->magic = 0;
    delete list;
    return RSC_OK;
}

std::int32_t setStringListEntry(StringList* list, std::int32_t index, const char* text, const std::int32_t* ints)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!inRange(*list, index)) return RSC_OUT_OF_RANGE;
    StringListEntry& entry = list->entries[static_cast<std::size_t>(index)];
    try {
        // Null leaves the stored text alone, while "" removes it. The new string is built before
        // the assignment, so running out of memory keeps the old text, and the integers below are
        // not yet touched.
        if (text) entry.text = *text ? std::optional<std::string>(text) : std::nullopt;
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    // The caller's array must hold at least intsPerEntry values; null keeps the present integers.
    if (ints) std::copy(ints, ints + list->intsPerEntry, entry.ints.begin());
    return RSC_OK;
}

std::int32_t getStringListEntry(const char** outText, const std::int32_t** outInts, const StringList* list,
                                std::int32_t index)
{
    // Cleared before the checks, so a failed call leaves null rather than an old pointer. Either
    // output may be null if it is not wanted.
    if (outText) *outText = nullptr;
    if (outInts) *outInts = nullptr;
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!inRange(*list, index)) return RSC_OUT_OF_RANGE;
    const StringListEntry& entry = list->entries[static_cast<std::size_t>(index)];
    // The pointers refer to storage inside the list, so they must not be used after the entry is
    // changed or the entries are inserted, deleted, moved or sorted.
    if (outText) *outText = textOf(entry);
    if (outInts) *outInts = entry.ints.empty() ? nullptr : entry.ints.data();
    return RSC_OK;
}

std::int32_t setStringListInt(StringList* list, std::int32_t row, std::int32_t column, std::int32_t value)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!inRange(*list, row) || column < 0 || column >= list->intsPerEntry) return RSC_OUT_OF_RANGE;
    list->entries[static_cast<std::size_t>(row)].ints[static_cast<std::size_t>(column)] = value;
    return RSC_OK;
}

std::int32_t getStringListInt(std::int32_t* out, const StringList* list, std::int32_t row, std::int32_t column)
{
    // The output is 0 after a failure as well, so only the result code tells a stored 0 from an
    // error.
    if (out) *out = 0;
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!inRange(*list, row) || column < 0 || column >= list->intsPerEntry) return RSC_OUT_OF_RANGE;
    if (out) *out = list->entries[static_cast<std::size_t>(row)].ints[static_cast<std::size_t>(column)];
    return RSC_OK;
}

std::int32_t insertStringListEntries(std::int32_t* outIndex, StringList* list, std::int32_t index, std::int32_t n)
{
    if (outIndex) *outIndex = -1;
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (n <= 0) return RSC_BAD_ARGUMENT;
    // An index outside the list means append: with 5 entries, both -1 and 9 insert at 5. The
    // position really used is returned through outIndex, which stays -1 on failure.
    if (index < 0 || index > list->count()) index = list->count();
    try {
        list->entries.insert(list->entries.begin() + index, static_cast<std::size_t>(n), emptyEntry(*list));
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return RSC_OUT_OF_MEMORY;
    }
    if (outIndex) *outIndex = index;
    return RSC_OK;
}

std::int32_t deleteStringListEntries(StringList* list, std::int32_t index, std::int32_t n)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    // Deleting nothing, or from an empty list, succeeds before the index is looked at.
    if (list->entries.empty() || n == 0) return RSC_OK;
    if (!inRange(*list, index)) return RSC_OUT_OF_RANGE;
    std::int32_t available = list->count() - index;
    // A negative n means through to the end. With 5 entries, index 3 and n 10, two are available,
    // so entries 3 and 4 go. Comparing with what is available avoids computing index + n, which
    // could overflow.
    if (n < 0 || n > available) n = available;
    list->entries.erase(list->entries.begin() + index, list->entries.begin() + index + n);
    return RSC_OK;
}

// Overwrites the destination range and blanks the source entries outside it; the number of entries
// does not change.
std::int32_t moveStringListEntries(StringList* list, std::int32_t to, std::int32_t from, std::int32_t n)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!inRange(*list, from) || !inRange(*list, to)) return RSC_OUT_OF_RANGE;
    std::int32_t count = list->count();
    // Written as count - n, so that adding n to a large position cannot overflow.
    if (n < 0 || n >= count || from > count - n || to > count - n) return RSC_BAD_ARGUMENT;
    // Moving a range onto itself changes nothing; done entry by entry it
    // would leave the range without its texts.
    if (n == 0 || from == to) return RSC_OK;
    auto moveOne = [list](std::int32_t i, std::int32_t j) {
        StringListEntry& destination = list->entries[static_cast<std::size_t>(i)];
        StringListEntry& source = list->entries[static_cast<std::size_t>(j)];
        destination.text = std::move(source.text);
        // An optional that has been moved from still holds a string, so it needs a reset to count
        // as having no text.
        source.text.reset();
        destination.ints = source.ints;
        std::fill(source.ints.begin(), source.ints.end(), 0);
    };
    // Overlapping ranges need the right direction, as with memmove. Moving 3 entries from 2 to 0
    // goes upwards: entry 2 is taken before entry 4 lands on it, and entries 3 and 4 end up blank.
    // Moving to a higher position runs from the last entry down for the same reason.
    if (from > to)
        for (std::int32_t k = 0; k < n; ++k) moveOne(to + k, from + k);
    else
        for (std::int32_t k = n - 1; k >= 0; --k) moveOne(to + k, from + k);
    return RSC_OK;
}

std::int32_t copyStringList(StringList* destination, const StringList* source)
{
    if (!isList(destination) || !isList(source)) return RSC_NOT_A_STRING_LIST;
    if (destination == source) return RSC_OK;
    try {
        // Built aside and moved in at the end, so running out of memory leaves the destination as
        // it was.
        std::vector<StringListEntry> entries(source->entries.size(), emptyEntry(*destination));
        // The destination keeps its own width: copying 2 integers into a width of 3 leaves the
        // third 0, and into a width of 1 drops the second.
        std::size_t kept = static_cast<std::size_t>(std::min(destination->intsPerEntry, source->intsPerEntry));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].text = source->entries[i].text;
            std::copy_n(source->entries[i].ints.begin(), kept, entries[i].ints.begin());
        }
        destination->entries = std::move(entries);
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    return RSC_OK;
}

// Here -1 means not a list, which differs from the 0 of an empty one.
std::int32_t stringListCount(const StringList* list) { return isList(list) ? list->count() : -1; }
std::int32_t stringListIntCount(const StringList* list) { return isList(list) ? list->intsPerEntry : -1; }

std::int32_t sortStringList(StringList* list, const StringListSort& how)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    std::int32_t rowSize = how.rowSize <= 0 ? 1 : how.rowSize;
    // Only the upper bound is checked, since a negative column has a meaning in compareRows.
    if (how.column >= rowSize) return RSC_OUT_OF_RANGE;
    std::int32_t count = list->count();
    if (count % rowSize != 0) return RSC_BAD_ARGUMENT;
    // Multiplied in 64 bits, as a large firstRow times rowSize can exceed 32 bits. An empty list
    // is also turned away below, because 0 is not less than its count.
    std::int64_t firstEntry = std::int64_t{how.firstRow} * rowSize;
    if (firstEntry < 0 || firstEntry >= count) return RSC_BAD_ARGUMENT;
    // With 12 entries, rowSize 3 and firstRow 1, firstEntry is 3 and (12 - 3) / 3 = 3 rows are
    // available. A request for 0, fewer or more than that sorts all 3.
    std::int32_t available = static_cast<std::int32_t>((count - firstEntry) / rowSize);
    std::int32_t rows = (how.rows <= 0 || how.rows > available) ? available : how.rows;
    if (rows < 2) return RSC_OK;
    try {
        // The rows are sorted as an array of row numbers and moved once at
        // the end; the order is the one sorting the rows themselves gives.
        std::vector<std::int32_t> order(static_cast<std::size_t>(rows));
        for (std::int32_t i = 0; i < rows; ++i) order[static_cast<std::size_t>(i)] = i;
        SortContext context{list, &how, rowSize, static_cast<std::int32_t>(firstEntry)};
        // The second argument points at the last element itself, not one past it.
        quickSort(&order.front(), &order.back(), sizeof(std::int32_t), compareRows, &context);
        std::vector<StringListEntry> sorted;
        // All the space is reserved before the first entry is moved, so an allocation failure
        // cannot strike with the list half emptied.
        sorted.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowSize));
        // An order of 2, 0, 1 puts row 2 first; the entries within a row keep their sequence.
        for (std::int32_t row : order)
            for (std::int32_t k = 0; k < rowSize; ++k)
                sorted.push_back(std::move(list->entries[static_cast<std::size_t>(firstEntry + row * rowSize + k)]));
        std::move(sorted.begin(), sorted.end(), list->entries.begin() + firstEntry);
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    return RSC_OK;
}

std::int32_t sortStringList(StringList* list, std::int32_t rows, bool ascending, StringListCompare compare)
{
    // The fields not set here keep the defaults of StringListSort.
    StringListSort how;
    how.rows = rows;
    how.ascending = ascending;
    how.compare = compare;
    return sortStringList(list, how);
}

std::int32_t searchStringList(std::int32_t* outRow, const StringList* list, const char* text, const std::int32_t* ints,
                              std::int32_t startRow, StringListCompare match, std::int32_t rowSize,
                              std::int32_t column)
{
    if (outRow) *outRow = 0;
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    // Text may be null only when a match function takes over the comparison.
    if (!text && !match) return RSC_BAD_ARGUMENT;
    if (rowSize <= 0) rowSize = 1;
    if (column < 0 || column >= rowSize) return RSC_OUT_OF_RANGE;
    if (list->count() % rowSize != 0) return RSC_BAD_ARGUMENT;
    std::int32_t rows = list->count() / rowSize;
    // A start just past the last row is accepted and ends in no match, so a caller can resume at
    // the found row + 1 without a special case.
    if (startRow < 0 || std::int64_t{startRow} * rowSize > list->count()) return RSC_OUT_OF_RANGE;
    for (std::int32_t row = startRow; row < rows; ++row) {
        const StringListEntry& entry = list->entries[static_cast<std::size_t>(row * rowSize + column)];
        // A match function reports a hit with a non-zero result, unlike the comparison in
        // bsearchStringList, where 0 means equal. Without one, the bytes must be identical and an
        // entry without text does not match.
        bool found = match ? match(text, ints, textOf(entry), entry.ints.data()) != 0
                           : entry.text && *entry.text == text;
        if (found) {
            if (outRow) *outRow = row;
            return RSC_OK;
        }
    }
    // No match yields the row count, whereas a rejected argument leaves 0.
    if (outRow) *outRow = rows;
    return RSC_NO_MATCH;
}

// The rows must already ascend under the same comparison and column. Among equal rows the one
// found need not be the first: with three equal rows, row 1 is returned.
std::int32_t bsearchStringList(std::int32_t* outRow, const StringList* list, const char* text,
                               const std::int32_t* ints, StringListCompare compare, std::int32_t rowSize,
                               std::int32_t column)
{
    if (outRow) *outRow = 0;
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    if (!text && !compare) return RSC_BAD_ARGUMENT;
    if (rowSize <= 0) rowSize = 1;
    if (column < 0 || column >= rowSize) return RSC_OUT_OF_RANGE;
    if (list->count() % rowSize != 0) return RSC_BAD_ARGUMENT;
    std::int32_t lo = 0;
    // For an empty list this is -1, so the loop is skipped and the result is row 0 with no match.
    std::int32_t hi = list->count() / rowSize - 1;
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        const StringListEntry& entry = list->entries[static_cast<std::size_t>(mid * rowSize + column)];
        int result;
        // The sought text is the first argument, so a negative result continues in the lower half.
        if (compare) result = compare(text, ints, textOf(entry), entry.ints.data());
        else result = entry.text ? std::strcmp(text, entry.text->c_str()) : -1;
        if (result < 0) {
            hi = mid - 1;
        } else if (result > 0) {
            lo = mid + 1;
        } else {
            if (outRow) *outRow = mid;
            return RSC_OK;
        }
    }
    // The row where the text would be inserted to keep the order. Seeking "d" in "a", "c", "e"
    // tries row 1, then row 2, and ends with lo at 2.
    if (outRow) *outRow = lo;
    return RSC_NO_MATCH;
}

}  // namespace tools
