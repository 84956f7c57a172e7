// Reading dates and times from text (DateValue, TimeValue, the text forms of
// DateAdd, DatePart and DateDiff, format$ of a text): a tokenizer, a state
// table over the token columns, and an order table per date order of the
// locale that maps the shape of the date to day, month and year.
#pragma once

#include <cstdint>
#include <string_view>

#include "include/quil_intl.h"
#include "script/runtime/date_serial.h"

namespace runtime {

enum DateTokenClass : std::uint8_t {
    DATE_TOKEN_NUMBER = 1,
    DATE_TOKEN_DATE_SEPARATOR = 2,
    DATE_TOKEN_TIME_SEPARATOR = 3,
    DATE_TOKEN_END = 4,
    DATE_TOKEN_INVALID = 5,
    DATE_TOKEN_MONTH = 6,  // value: the month's index from 0
    DATE_TOKEN_MORNING = 7,
    DATE_TOKEN_AFTERNOON = 8,
};

struct DateToken {
    DateTokenClass tokenClass;
    std::int16_t value;
};

// The tokens of one text, read one at a time. The text and the settings must
// outlive the tokenizer.
class DateTokenizer {
public:
    // beginDateTokens: starts on the text and reads the first token.
    DateTokenizer(const IntlSettings& settings, std::string_view text);
    // nextDateToken.
    void next();
    const DateToken& token() const { return token_; }

private:
    DateToken readNumber();
    DateToken readWord();

    const IntlSettings& settings_;
    std::string_view text_;
    std::size_t at_ = 0;
    DateToken token_{};
};

// 0 with the parts filled (weekday and hundredths 0; month, day and year 0
// when the text holds no date), or 5 when the text is no valid date and/or
// time. Absent day, month or year of a date are taken from today.
int parseDateText(const IntlSettings& settings, std::string_view text, DateTimeParts& parts);

}  // namespace runtime
