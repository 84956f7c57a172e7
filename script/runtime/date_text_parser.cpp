/*
 * Reads a date, a time or both from a text and fills numeric parts, or answers 5. parseDateText
 * pulls tokens one at a time from DateTokenizer, sorts each into a column (date part, time part,
 * marker or end) and steps through STATE_TABLE until it accepts or rejects. Only an accepted text
 * reaches dateFields and timeFields, which turn the collected numbers into checked fields. A
 * number's role is settled by the token after it, so the parser moves on before it files a number.
 */
#include "script/runtime/date_text_parser.h"

#include <cstring>
#include <utility>

#include "script/runtime/ansi_case.h"
#include "script/runtime/intl_settings.h"
#include "script/runtime/name_list.h"
#include "script/support/number_text.h"
#include "script/support/system_time.h"

namespace runtime {

namespace {

constexpr std::size_t MAX_NUMBER_DIGITS = 9;
constexpr std::size_t MAX_WORD_LENGTH = 19;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Columns of the state table.
enum Column { COLUMN_NONE = -1, COLUMN_DATE = 0, COLUMN_TIME = 1, COLUMN_END = 2, COLUMN_MARKER = 3 };

constexpr int REJECT = -1;
constexpr int ACCEPT = -2;

// A date of one to three parts optionally followed by a time, or a time
// optionally followed by a date; a time is two or three numbers, or one to
// three numbers with a marker.
constexpr int STATE_TABLE[15][4] = {
    // date part, time part, end, marker
    {1, 7, REJECT, REJECT},            // 0
    {2, REJECT, ACCEPT, REJECT},       // 1
    {3, 4, ACCEPT, REJECT},            // 2
    {REJECT, 4, ACCEPT, REJECT},       // 3
    {REJECT, 5, REJECT, 13},           // 4
    {REJECT, 6, ACCEPT, 13},           // 5
    {REJECT, REJECT, ACCEPT, 13},      // 6
    {REJECT, 8, REJECT, 14},           // 7
    {10, 9, ACCEPT, 14},               // 8
    {10, REJECT, ACCEPT, 14},          // 9
    {11, REJECT, REJECT, REJECT},      // 10
    {12, REJECT, ACCEPT, REJECT},      // 11
    {REJECT, REJECT, ACCEPT, REJECT},  // 12
    {REJECT, REJECT, ACCEPT, REJECT},  // 13
    {10, REJECT, ACCEPT, REJECT},      // 14
};

struct DatePart {
    char shape;  // 'M' month name, 'N' number up to 31, 'Y' number above 31, '0' absent
    std::int16_t value;
};

// A date shape and the exchanges that bring its parts into day, month, year:
// bit 0 exchanges the first and second part, bit 1 the second and third,
// bit 2 the first and third, applied in that order.
struct ShapeOrder {
    const char* shape;
    unsigned swaps;
};

// Example: 3/4/1995 has the shape NNY, and exchange 1 gives 4, 3, 1995, so day 4 of month 3. MY0
// with 5 goes first to Y, M, absent and then to absent, M, Y. A shape without a row is refused:
// YNN, a year before two numbers, has one only in YEAR_MONTH_DAY.
constexpr ShapeOrder MONTH_DAY_YEAR[] = {
    {"MN0", 1}, {"MNN", 1}, {"MNY", 1}, {"MY0", 5}, {"NM0", 0}, {"NMN", 0},
    {"NMY", 0}, {"NN0", 1}, {"NNN", 1}, {"NNY", 1}, {"NY0", 5}, {"YM0", 4},
};
constexpr ShapeOrder DAY_MONTH_YEAR[] = {
    {"MN0", 1}, {"MNN", 1}, {"MNY", 1}, {"MY0", 5}, {"NM0", 0}, {"NMN", 0},
    {"NMY", 0}, {"NN0", 0}, {"NNN", 0}, {"NNY", 0}, {"YM0", 4}, {"YN0", 4},
};
constexpr ShapeOrder YEAR_MONTH_DAY[] = {
    {"MN0", 1}, {"MNN", 1}, {"MNY", 1}, {"MY0", 5}, {"NM0", 4}, {"NMN", 4}, {"NN0", 1},
    {"NNN", 4}, {"NY0", 5}, {"YM0", 4}, {"YMN", 4}, {"YN0", 4}, {"YNN", 4},
};

template <std::size_t N>
const ShapeOrder* findShape(const ShapeOrder (&table)[N], const char* shape)
{
    // Compares exactly three bytes because the caller's shape array has no terminating NUL.
    for (const ShapeOrder& row : table)
        if (std::memcmp(row.shape, shape, 3) == 0) return &row;
    return nullptr;
}

const ShapeOrder* orderOf(std::int32_t dateOrder, const char* shape)
{
    if (dateOrder == 1) return findShape(DAY_MONTH_YEAR, shape);
    if (dateOrder == 2) return findShape(YEAR_MONTH_DAY, shape);
    return findShape(MONTH_DAY_YEAR, shape);
}

enum class Marker { None, Morning, Afternoon };

struct ParsedText {
    DatePart date[3] = {{'0', 0}, {'0', 0}, {'0', 0}};
    int dateCount = 0;
    std::int16_t time[3] = {0, 0, 0};
    int timeCount = 0;
    Marker marker = Marker::None;
};

// Day, month and year from the date parts, the absent ones from today.
int dateFields(const IntlSettings& settings, ParsedText& text, DateTimeParts& parts)
{
    char shape[3] = {text.date[0].shape, text.date[1].shape, text.date[2].shape};
    const ShapeOrder* order = orderOf(settings.iDate, shape);
    // One-part dates end here: the state table accepts a lone 5, but N00 is in no order table.
    if (!order) return 5;
    DatePart* p = text.date;
    if (order->swaps & 1) std::swap(p[0], p[1]);
    if (order->swaps & 2) std::swap(p[1], p[2]);
    if (order->swaps & 4) std::swap(p[0], p[2]);

    support::CalendarDate today{};
    // After the exchanges every table row has its second place filled, so it is the year that
    // today supplies. An absent day becomes 1: March 1995 gives the first of that month.
    if (p[1].shape == '0' || p[2].shape == '0') support::getDate(today);
    std::int32_t day = p[0].shape == '0' ? 1 : p[0].value;
    std::int32_t month = p[1].shape == '0' ? today.month : p[1].value;
    std::int32_t year = p[2].shape == '0' ? today.year : p[2].value;
    // Years below 100 belong to the 1900s: 95 gives 1995 and 5 gives 1905.
    if (year < 100) year += 1900;
    if (checkDateParts(year, month, day) != 0) return 5;
    parts.day = static_cast<std::uint8_t>(day);
    parts.month = static_cast<std::uint8_t>(month);
    parts.year = static_cast<std::uint16_t>(year);
    return 0;
}

int timeFields(const ParsedText& text, DateTimeParts& parts)
{
    std::int32_t hour = text.time[0], minute = text.time[1], second = text.time[2];
    if (minute < 0 || minute > 59 || second < 0 || second > 59) return 5;
    if (text.marker == Marker::None) {
        if (hour < 0 || hour > 23) return 5;
    } else {
        // With a marker the hours run from 1 to 12, so 0 and 13 are refused. 12 in the morning
        // becomes 0, 12 in the afternoon stays 12, and 1 in the afternoon becomes 13.
        if (hour < 1 || hour > 12) return 5;
        if (text.marker == Marker::Morning && hour == 12) hour = 0;
        if (text.marker == Marker::Afternoon && hour < 12) hour += 12;
    }
    parts.hour = static_cast<std::uint8_t>(hour);
    parts.minute = static_cast<std::uint8_t>(minute);
    parts.second = static_cast<std::uint8_t>(second);
    return 0;
}

}  // namespace

DateTokenizer::DateTokenizer(const IntlSettings& settings, std::string_view text) : settings_(settings), text_(text)
{
    next();
}

// Leaves exactly one token in token_. At the end of the text it keeps giving DATE_TOKEN_END, and
// an unknown character is not passed over, so a repeated call gives the same invalid token.
void DateTokenizer::next()
{
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    if (at_ == text_.size()) {
        token_ = {DATE_TOKEN_END, 0};
        return;
    }
    char c = text_[at_];
    if (isDigit(c)) {
        token_ = readNumber();
        return;
    }
    // A character that both separator sets hold is a date separator.
    char dateSeparator = intlChar(settings_.sDate);
    char timeSeparator = intlChar(settings_.sTime);
    // Tested before the time set, so a locale whose date separator is a dot reads 3.4.1995 as a
    // date although the dot is also a time separator.
    if (std::strchr("/-,", c) || (dateSeparator && c == dateSeparator)) {
        ++at_;
        token_ = {DATE_TOKEN_DATE_SEPARATOR, static_cast<std::int16_t>(static_cast<unsigned char>(c))};
        return;
    }
    if (std::strchr(":.", c) || (timeSeparator && c == timeSeparator)) {
        ++at_;
        token_ = {DATE_TOKEN_TIME_SEPARATOR, static_cast<std::int16_t>(static_cast<unsigned char>(c))};
        return;
    }
    if (ansiIsAlpha(static_cast<unsigned char>(c))) {
        token_ = readWord();
        return;
    }
    token_ = {DATE_TOKEN_INVALID, 0};
}

// Takes the whole run of digits and stops at the first other character, so 10PM yields the number
// 10 and then the word PM.
DateToken DateTokenizer::readNumber()
{
    std::size_t start = at_;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    std::string_view digits = text_.substr(start, at_ - start);
    std::int16_t value;
    if (digits.size() > MAX_NUMBER_DIGITS || support::parseInteger(digits, value) != support::MATH_OK)
        return {DATE_TOKEN_INVALID, 0};
    return {DATE_TOKEN_NUMBER, value};
}

// Digits continue a word, so March5 is looked up whole and not as a month and a number. The marker
// texts are tried first, then the full month names, then the short ones.
DateToken DateTokenizer::readWord()
{
    std::size_t start = at_;
    while (at_ < text_.size() && (ansiIsAlpha(static_cast<unsigned char>(text_[at_])) || isDigit(text_[at_]))) ++at_;
    std::string_view word = text_.substr(start, at_ - start);
    if (word.size() > MAX_WORD_LENGTH) return {DATE_TOKEN_INVALID, 0};
    if (ansiEqualIgnoringCase(word, intlText(settings_.s1159))) return {DATE_TOKEN_MORNING, 0};
    if (ansiEqualIgnoringCase(word, intlText(settings_.s2359))) return {DATE_TOKEN_AFTERNOON, 0};
    int month = findListItem(intlText(settings_.monthNames), word);
    if (month < 0) month = findListItem(intlText(settings_.shortMonthNames), word);
    if (month < 0) return {DATE_TOKEN_INVALID, 0};
    return {DATE_TOKEN_MONTH, static_cast<std::int16_t>(month)};
}

int parseDateText(const IntlSettings& settings, std::string_view text, DateTimeParts& parts)
{
    DateTokenizer tokens(settings, text);
    // The loop tests for an invalid token only after it has moved on, so the first token needs its
    // own test.
    if (tokens.token().tokenClass == DATE_TOKEN_INVALID) return 5;

    ParsedText parsed;
    auto addDatePart = [&](char shape, std::int16_t value) {
        // Parts are stored before the state table is asked, so this bound keeps a fourth one out
        // of the array.
        if (parsed.dateCount == 3) return false;
        parsed.date[parsed.dateCount++] = {shape, value};
        return true;
    };
    int state = 0;
    int column = COLUMN_NONE;
    while (state >= 0) {
        // A copy, because next() overwrites the token that token() refers to.
        const DateToken token = tokens.token();
        switch (token.tokenClass) {
            case DATE_TOKEN_MORNING:
            case DATE_TOKEN_AFTERNOON:
                column = COLUMN_MARKER;
                parsed.marker = token.tokenClass == DATE_TOKEN_MORNING ? Marker::Morning : Marker::Afternoon;
                tokens.next();
                break;
            case DATE_TOKEN_MONTH:
                column = COLUMN_DATE;
                if (!addDatePart('M', static_cast<std::int16_t>(token.value + 1))) return 5;
                tokens.next();
                // The separator after a month name is optional: Mar-95 and Mar 95 read alike.
                if (tokens.token().tokenClass == DATE_TOKEN_DATE_SEPARATOR) tokens.next();
                break;
            case DATE_TOKEN_NUMBER:
                tokens.next();
                // A separator or marker after the number decides its role; otherwise the column of
                // the previous part goes on. In 10:30 3/4 the 30 is followed by a number and stays
                // a time part, while the 3 is followed by a slash and starts the date.
                switch (tokens.token().tokenClass) {
                    case DATE_TOKEN_DATE_SEPARATOR:
                        column = COLUMN_DATE;
                        tokens.next();
                        break;
                    case DATE_TOKEN_TIME_SEPARATOR:
                        column = COLUMN_TIME;
                        tokens.next();
                        break;
                    case DATE_TOKEN_MORNING:
                    case DATE_TOKEN_AFTERNOON:
                        column = COLUMN_TIME;
                        break;
                    case DATE_TOKEN_INVALID:
                        return 5;
                    default:  // a number, the end or a month name: the column goes on
                        if (column == COLUMN_NONE) column = COLUMN_DATE;
                        break;
                }
                if (column == COLUMN_DATE) {
                    if (!addDatePart(token.value > 31 ? 'Y' : 'N', token.value)) return 5;
                } else {
                    if (parsed.timeCount == 3) return 5;
                    parsed.time[parsed.timeCount++] = token.value;
                }
                break;
            case DATE_TOKEN_END:
                column = COLUMN_END;
                break;
            default:  // a separator where a part belongs, or an invalid word
                return 5;
        }
        // For 10:30 3/4 the states run 0, 7, 8, 10, 11 and then ACCEPT. The end column holds only
        // negative entries, so the loop cannot go on past the end of the text.
        state = STATE_TABLE[state][column];
        if (tokens.token().tokenClass == DATE_TOKEN_INVALID) return 5;
    }
    if (state != ACCEPT) return 5;

    // Cleared only once the text is accepted: a malformed text leaves the caller's parts alone,
    // while a value out of range can leave them partly filled.
    parts = DateTimeParts{};
    if (parsed.dateCount > 0 && dateFields(settings, parsed, parts) != 0) return 5;
    if (parsed.timeCount > 0 && timeFields(parsed, parts) != 0) return 5;
    return 0;
}

}  // namespace runtime
