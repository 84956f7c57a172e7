// The text lists behind WordCount/word$, ItemCount/item$ and
// LineCount/line$: pure scans over a counted text. Positions are 1-based as
// the scripts give them; a range that selects nothing is an empty view.
#pragma once

#include <string_view>

namespace runtime {

// Items are separated by any character of the delimiter set; a CR of the
// set followed by a line feed is one delimiter with it.
inline constexpr std::string_view DEFAULT_ITEM_DELIMITERS = ",\r\n";
// Lines end at CR LF, CR or line feed: items of this set.
inline constexpr std::string_view LINE_ENDS = "\r\n";

// 0 for an empty text, else 1 + the number of delimiters.
int itemCount(std::string_view text, std::string_view delimiters);
// From the start of item `first` to the end of item `last` (the delimiters
// between included); empty when first < 1, last < first or first is beyond
// the items; a last beyond them runs to the end of the text.
std::string_view itemRange(std::string_view text, int first, int last, std::string_view delimiters);

inline int lineCount(std::string_view text)
{
    return itemCount(text, LINE_ENDS);
}
inline std::string_view lineRange(std::string_view text, int first, int last)
{
    return itemRange(text, first, last, LINE_ENDS);
}

// Words are maximal runs of alphanumeric characters (Windows-1252).
int wordCount(std::string_view text);
// From the first character of word `first` to the last of word `last` (or
// of the last word when there are fewer); empty when last < first or the
// text has fewer than `first` words. first must be at least 1.
std::string_view wordRange(std::string_view text, int first, int last);

}  // namespace runtime
