// format$: the named formats, the pattern language that the numeric, date
// and string patterns share, and the engine that picks one of them and
// assembles the result. Nothing here raises; failures come back as a status
// for the built-ins to turn into errors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "include/quil_intl.h"

namespace runtime {

// Results of the engine; every failure becomes error 5 in format$.
enum FormatStatus : int {
    FORMAT_OK = 0,
    FORMAT_BAD_TIME_RUN = 1,       // a run of one to four `t`
    FORMAT_COMMA_IN_FRACTION = 2,  // `,` after the decimal point
    FORMAT_EARLY_EXPONENT = 3,     // `E`/`e` before any digit placeholder
    FORMAT_BAD_EXPONENT_SIGN = 4,  // no `+`/`-` after the exponent letter
    FORMAT_DATE_OUT_OF_RANGE = 5,  // a date pattern for a day outside the calendar
};

// Longest pattern and longest result, in characters.
inline constexpr std::size_t FORMAT_TEXT_LIMIT = 255;

// What each character of a pattern is to the pattern language.
enum class CharRole : unsigned char {
    Active,   // may have a meaning
    Quote,    // a double quote that opens or closes a literal
    Escape,   // a backslash that makes the next character literal
    Literal,  // quoted or escaped: prints as it is
};
std::vector<CharRole> charRoles(std::string_view pattern);

// The length of the morning/afternoon marker (A/P, AM/PM or AMPM, letters in
// any case) at the start of the text, 0 when none starts there.
std::size_t dayHalfMarkerLength(std::string_view text);

// The pattern cut into sections at its active `;`, at most `limit` of them
// (the characters of later sections are dropped).
std::vector<std::string> splitSections(std::string_view pattern, std::size_t limit);

// Appends text with a backslash before every character that could be taken
// for a placeholder.
void escapeFormatLiteral(std::string& out, std::string_view text);
void appendEscapedInteger(std::string& out, int value);
// "." and n zeros.
void appendDecimalZeros(std::string& out, int n);

// When the format's first section is `Currency` (any case), cuts the format
// there and gives the position of the `;` that followed it; else npos.
std::size_t matchCurrencyPrefix(std::string& format);

// Reads the pattern once more for the result: quotes are dropped, quoted and
// escaped characters copied; every active character goes to `active`, which
// appends what it stands for. The result keeps at most FORMAT_TEXT_LIMIT
// characters.
template <typename Active>
std::string assemblePattern(std::string_view pattern, Active active)
{
    std::vector<CharRole> roles = charRoles(pattern);
    std::string out;
    for (std::size_t i = 0; i < pattern.size() && out.size() < FORMAT_TEXT_LIMIT; ++i) {
        switch (roles[i]) {
            case CharRole::Quote:
            case CharRole::Escape:
                break;
            case CharRole::Literal:
                out += pattern[i];
                break;
            case CharRole::Active:
                active(pattern[i], out);
                break;
        }
    }
    if (out.size() > FORMAT_TEXT_LIMIT) out.resize(FORMAT_TEXT_LIMIT);
    return out;
}

// The engine: renders the value text (a number when it reads as one whole)
// by a pattern of up to four sections.
FormatStatus formatWithPattern(const IntlSettings& settings, std::string_view valueText, std::string_view pattern,
                               std::string& result);

// Resolves the sixteen named formats (compared without regard to case) into
// patterns from the settings; any other format is a pattern itself.
FormatStatus expandNamedFormat(const IntlSettings& settings, std::string_view valueText, std::string_view format,
                               std::string& result);

}  // namespace runtime
