/*
 * Scans text for delimited items and for words without copying: each range returned is a view into
 * the caller's text, which must outlive it. The item functions step from one delimiter to the next
 * through nextDelimiter, while the word functions alternate wordStart and wordEnd. No position is
 * kept between calls, so each call scans again from the start of the text.
 */
#include "script/runtime/text_lists.h"

#include "script/runtime/ansi_case.h"

namespace runtime {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Start of the delimiter at or after `from`, and the position after it.
struct Delimiter {
    std::size_t begin;
    std::size_t end;
};

Delimiter nextDelimiter(std::string_view text, std::size_t from, std::string_view delimiters)
{
    std::size_t at = text.find_first_of(delimiters, from);
    if (at == NONE) return {NONE, NONE};
    std::size_t end = at + 1;
    // The line feed is taken in even when the set lacks it. With "\r\n" as the set, "a\r\nb" has
    // one delimiter, at 1 to 3, and so two items.
    if (text[at] == '\r' && end < text.size() && text[end] == '\n') ++end;
    return {at, end};
}

bool isWordChar(char c)
{
    return ansiIsAlphaNumeric(static_cast<unsigned char>(c));
}

// The start of the next word at or after `from`, or NONE.
std::size_t wordStart(std::string_view text, std::size_t from)
{
    while (from < text.size() && !isWordChar(text[from])) ++from;
    return from < text.size() ? from : NONE;
}

std::size_t wordEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && isWordChar(text[from])) ++from;
    return from;
}

}  // namespace

int itemCount(std::string_view text, std::string_view delimiters)
{
    if (text.empty()) return 0;
    // Adjacent delimiters enclose an empty item, which counts: "a,,b" has 3 items.
    int count = 1;
    for (Delimiter d = nextDelimiter(text, 0, delimiters); d.begin != NONE; d = nextDelimiter(text, d.end, delimiters))
        ++count;
    return count;
}

std::string_view itemRange(std::string_view text, int first, int last, std::string_view delimiters)
{
    if (first < 1 || last < first || text.empty()) return {};
    std::size_t begin = 0;
    for (int item = 1; item < first; ++item) {
        Delimiter d = nextDelimiter(text, begin, delimiters);
        if (d.begin == NONE) return {};
        begin = d.end;
    }
    std::size_t end = begin;
    // begin stays at the first item while end moves on. For items 2 to 3 of "a,b,c", begin is 2,
    // the comma at 3 is passed, no further one is found, and the rest "b,c" is returned.
    for (int item = first;; ++item) {
        Delimiter d = nextDelimiter(text, end, delimiters);
        if (d.begin == NONE) return text.substr(begin);
        if (item == last) return text.substr(begin, d.begin - begin);
        end = d.end;
    }
}

int wordCount(std::string_view text)
{
    int count = 0;
    for (std::size_t at = wordStart(text, 0); at != NONE; at = wordStart(text, wordEnd(text, at))) ++count;
    return count;
}

std::string_view wordRange(std::string_view text, int first, int last)
{
    if (first < 1 || last < first) return {};
    std::size_t begin = wordStart(text, 0);
    for (int word = 1; word < first && begin != NONE; ++word) begin = wordStart(text, wordEnd(text, begin));
    if (begin == NONE) return {};
    std::size_t end = wordEnd(text, begin);
    for (int word = first; word < last; ++word) {
        std::size_t next = wordStart(text, end);
        // end still marks the end of the last word found, so trailing punctuation stays out: words
        // 1 to 5 of "one, two!" are "one, two".
        if (next == NONE) break;
        end = wordEnd(text, next);
    }
    return text.substr(begin, end - begin);
}

}  // namespace runtime
