// String lists: tables of entries that each hold an optional text and a
// fixed number of 32-bit integers, with operations to set, insert, delete,
// move, sort and search them. Several operations see the list as rows of a
// fixed number of consecutive entries and look at one column of each row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

inline constexpr std::uint32_t STRING_LIST_MAGIC = 0x7374724C;  // 'strL'

struct StringListEntry {
    std::vector<std::int32_t> ints;  // intsPerEntry values
    std::optional<std::string> text;
};

struct StringList {
    std::uint32_t magic = STRING_LIST_MAGIC;
    std::int32_t intsPerEntry = 0;
    std::vector<StringListEntry> entries;

    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
};

struct StringListDeleter {
    void operator()(StringList* list) const;
};
using StringListPtr = std::unique_ptr<StringList, StringListDeleter>;

// Null for a negative count or when memory runs out; a negative number of
// integers counts as 0.
StringList* createStringList(std::int32_t count, std::int32_t intsPerEntry);
std::int32_t freeStringList(StringList* list);

// A given text replaces the entry's (an empty one leaves it without text);
// given integers are copied. Null arguments leave that part as it is.
std::int32_t setStringListEntry(StringList* list, std::int32_t index, const char* text, const std::int32_t* ints);
// The outputs stay owned by the list; a text of null means none.
std::int32_t getStringListEntry(const char** outText, const std::int32_t** outInts, const StringList* list,
                                std::int32_t index);
std::int32_t setStringListInt(StringList* list, std::int32_t row, std::int32_t column, std::int32_t value);
std::int32_t getStringListInt(std::int32_t* out, const StringList* list, std::int32_t row, std::int32_t column);
// Inserts n empty entries before index (an index outside 0..count appends)
// and reports where they went.
std::int32_t insertStringListEntries(std::int32_t* outIndex, StringList* list, std::int32_t index, std::int32_t n);
std::int32_t deleteStringListEntries(StringList* list, std::int32_t index, std::int32_t n);
std::int32_t moveStringListEntries(StringList* list, std::int32_t to, std::int32_t from, std::int32_t n);
std::int32_t copyStringList(StringList* destination, const StringList* source);
std::int32_t stringListCount(const StringList* list);
std::int32_t stringListIntCount(const StringList* list);

// A compare or match function gets the key (or the first row) as A and the
// list entry (or the second row) as B; a text of null means none.
using StringListCompare = int (*)(const char* textA, const std::int32_t* intsA, const char* textB,
                                  const std::int32_t* intsB);
// With a negative column the function gets the first entries of the two
// rows and the column value instead.
using StringListRowCompare = int (*)(const StringListEntry* rowA, const StringListEntry* rowB, std::int32_t column);
// The index-compare sort passes the absolute indexes of the rows' first
// entries; the list is not reordered until the sort is done.
using StringListIndexCompare = int (*)(std::int32_t indexA, std::int32_t indexB);

struct StringListSort {
    std::int32_t rows = 0;  // <= 0: every row from firstRow on
    bool ascending = true;
    StringListCompare compare = nullptr;  // none: texts byte by byte, no text lowest
    std::int32_t rowSize = 1;
    std::int32_t column = 0;
    StringListRowCompare rowCompare = nullptr;
    StringListIndexCompare indexCompare = nullptr;
    std::int32_t firstRow = 0;
};
std::int32_t sortStringList(StringList* list, const StringListSort& how);
std::int32_t sortStringList(StringList* list, std::int32_t rows, bool ascending, StringListCompare compare);

// 0 and the first matching row from startRow on, or -123 and the number of
// rows. Without a match function the text must equal the key byte for byte.
std::int32_t searchStringList(std::int32_t* outRow, const StringList* list, const char* text, const std::int32_t* ints,
                              std::int32_t startRow, StringListCompare match, std::int32_t rowSize = 1,
                              std::int32_t column = 0);
// Over rows in ascending order of the column: 0 and the row, or -123 and the
// row before which the key would go. An entry without text counts as greater
// than any key.
std::int32_t bsearchStringList(std::int32_t* outRow, const StringList* list, const char* text,
                               const std::int32_t* ints, StringListCompare compare, std::int32_t rowSize = 1,
                               std::int32_t column = 0);

}  // namespace tools
