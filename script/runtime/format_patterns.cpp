/*
 * Turns a value's text and a format into printed text in two steps: expandNamedFormat resolves a
 * name to a pattern, and formatWithPattern renders the value by it. The first deciding character
 * of the pattern picks the numeric, date or string renderer. Classifying, removing fill markers,
 * cutting sections and assembling all ask charRoles which characters are active, so quoted or
 * escaped text never acts as syntax. Patterns built here keep to the same language, which is why
 * the currency symbol is escaped before it joins one.
 */
#include "script/runtime/format_patterns.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "script/runtime/date_serial.h"
#include "script/runtime/date_text_parser.h"
#include "script/runtime/format_dates.h"
#include "script/runtime/format_numbers.h"
#include "script/runtime/format_strings.h"
#include "script/runtime/intl_settings.h"
#include "script/support/number_text.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (support::asciiUpper(static_cast<unsigned char>(a[i])) !=
            support::asciiUpper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---- Classification

enum class PatternKind { Numeric, Date, String };

// The first active character with a deciding meaning wins, whatever follows: `0 d` is numeric and
// `d 0` is a date. Characters such as `.`, `,`, `%` and `/` decide nothing and are passed over.
PatternKind classify(std::string_view pattern)
{
    std::vector<CharRole> roles = charRoles(pattern);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (roles[i] != CharRole::Active) continue;
        char c = pattern[i];
        if (c == '#' || c == '0') return PatternKind::Numeric;
        // The letter counts only as the start of a whole marker, so `A0` goes on to the `0` and is
        // numeric.
        if (c == 'A' || c == 'a') {
            if (dayHalfMarkerLength(pattern.substr(i))) return PatternKind::Date;
            continue;
        }
        // strchr also finds the terminator of its list, so a zero character in the pattern has to
        // be ruled out first.
        if (c != '\0' && std::strchr("CcDdHhMmNnQqSsTtWwYy", c)) return PatternKind::Date;
        if (c != '\0' && std::strchr("@&<>!", c)) return PatternKind::String;
    }
    // A pattern of literals alone is numeric, so its sections are still chosen by sign; the
    // Yes/No, True/False and On/Off formats depend on this.
    return PatternKind::Numeric;
}

// The pattern without its fill markers: every active `*` goes with the
// character after it, the first of which is the fill character.
std::string removeFillMarkers(std::string_view pattern, int& fill)
{
    std::vector<CharRole> roles = charRoles(pattern);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (roles[i] == CharRole::Active && pattern[i] == '*') {
            // The caller passes fill as -1, and only the first marker may change it. Going through
            // unsigned char keeps a high character from turning negative and reading as no fill.
            // `*-@@` leaves `@@` with `-` as the fill; a `*` at the very end just goes.
            if (i + 1 < pattern.size() && fill < 0) fill = static_cast<unsigned char>(pattern[i + 1]);
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

// ---- Named formats

// The currency layouts, with S for the symbol and N for the number with its
// decimals.
constexpr std::array<const char*, 4> POSITIVE_CURRENCY = {"SN", "NS", "S N", "N S"};
constexpr std::array<const char*, 11> NEGATIVE_CURRENCY = {"(SN)", "-SN", "S-N",  "SN-",  "(NS)", "-NS",
                                                           "N-S",  "NS-", "-N S", "-S N", "N S-"};

// For layout `(SN)`, symbol `$` and two decimals this appends `($#,0.00)`.
void appendCurrencySection(std::string& out, const IntlSettings& settings, const char* layout)
{
    for (const char* p = layout; *p; ++p) {
        if (*p == 'S') {
            escapeFormatLiteral(out, intlText(settings.sCurrency));
        } else if (*p == 'N') {
            out += "#,0";
            // Skipped for zero decimals, because appendDecimalZeros writes the point even when no
            // zero follows.
            if (settings.iCurrDigits > 0) appendDecimalZeros(out, settings.iCurrDigits);
        } else {
            out += *p;
        }
    }
}

std::string currencyPattern(const IntlSettings& settings)
{
    std::int32_t positive = settings.iCurrency;
    std::int32_t negative = settings.iNegCurr;
    // Both settings index the layout tables, so a code outside its table falls back to entry 0:
    // `SN` for positive, `(SN)` for negative amounts.
    if (positive < 0 || positive >= static_cast<std::int32_t>(POSITIVE_CURRENCY.size())) positive = 0;
    if (negative < 0 || negative >= static_cast<std::int32_t>(NEGATIVE_CURRENCY.size())) negative = 0;
    std::string out;
    appendCurrencySection(out, settings, POSITIVE_CURRENCY[static_cast<std::size_t>(positive)]);
    out += ';';
    appendCurrencySection(out, settings, NEGATIVE_CURRENCY[static_cast<std::size_t>(negative)]);
    return out;
}

// The short date with its first run of month letters widened to three.
std::string mediumDatePattern(const IntlSettings& settings)
{
    // `M/d/yyyy` becomes `Mmm/d/yyyy`. A run of three or more letters stays as it is, and so does
    // a date without a month.
    std::string pattern(intlText(settings.sShortDate));
    std::size_t start = pattern.find_first_of("Mm");
    if (start == std::string::npos) return pattern;
    std::size_t end = pattern.find_first_not_of("Mm", start);
    if (end == std::string::npos) end = pattern.size();
    if (end - start < 3) pattern.insert(end, 3 - (end - start), 'm');
    return pattern;
}

// Named formats whose pattern depends on the value or the settings.
enum class BuiltPattern { None, GeneralNumber, Currency, MediumDate };

// `pattern` may be null only where `built` is not None, since expandNamedFormat makes a string
// straight from it in the None case.
struct NamedFormat {
    const char* name;
    const char* pattern;
    BuiltPattern built = BuiltPattern::None;
};

// The words are escaped letter by letter, because an active `Y`, `S`, `N` or `T` would make
// classify take the pattern for a date. Their three sections serve positive, negative and zero, so
// any nonzero number prints the first word.
constexpr NamedFormat NAMED_FORMATS[] = {
    {"General Number", nullptr, BuiltPattern::GeneralNumber},
    {"Currency", nullptr, BuiltPattern::Currency},
    {"Fixed", "0.00"},
    {"Standard", "#,0.00"},
    {"Percent", "0.00%"},
    {"Scientific", "0.00E+00"},
    {"Yes/No", "\\Y\\E\\S;\\Y\\E\\S;\\N\\O"},
    {"True/False", "\\T\\R\\U\\E;\\T\\R\\U\\E;\\F\\A\\L\\S\\E"},
    {"On/Off", "\\O\\N;\\O\\N;\\O\\F\\F"},
    {"General Date", "c"},
    {"Long Date", "dddddd"},
    {"Medium Date", nullptr, BuiltPattern::MediumDate},
    {"Short Date", "ddddd"},
    {"Long Time", "ttttt"},
    {"Medium Time", "hh:mm AM/PM"},
    {"Short Time", "hh:mm"},
};

// Decided by the text, not the number: `3.5` gets optional decimals, while `3` gets `0` and so no
// decimal point.
std::string generalNumberPattern(std::string_view valueText)
{
    return valueText.find('.') != std::string_view::npos ? "0.#############" : "0";
}

}  // namespace

// In `\"b"c"` the first quote is Literal because the backslash escapes it, `b` is Active, and `c`
// is Literal between two Quote characters. A quote left open makes the whole rest literal, and a
// backslash inside quotes is an ordinary character.
std::vector<CharRole> charRoles(std::string_view pattern)
{
    std::vector<CharRole> roles(pattern.size(), CharRole::Active);
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '"') {
            roles[i] = CharRole::Quote;
            quoted = !quoted;
        } else if (quoted) {
            roles[i] = CharRole::Literal;
        } else if (c == '\\') {
            roles[i] = CharRole::Escape;
            // Stepping over the escaped character keeps an escaped quote from toggling `quoted`. A
            // backslash at the end stays Escape with nothing after it.
            if (i + 1 < pattern.size()) roles[++i] = CharRole::Literal;
        }
    }
    return roles;
}

// Quotes and backslashes stay in the sections, so each can be given to charRoles again. There is
// at least one section, even for an empty pattern, and `limit` must be 1 or more: `a;b;c` with
// limit 2 gives `a` and `b`.
std::vector<std::string> splitSections(std::string_view pattern, std::size_t limit)
{
    std::vector<CharRole> roles = charRoles(pattern);
    std::vector<std::string> sections(1);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (roles[i] == CharRole::Active && pattern[i] == ';') {
            if (sections.size() == limit) break;
            sections.emplace_back();
            continue;
        }
        sections.back() += pattern[i];
    }
    return sections;
}

std::size_t dayHalfMarkerLength(std::string_view text)
{
    for (std::string_view marker : {"AM/PM", "AMPM", "A/P"}) {
        if (text.size() >= marker.size() && equalsIgnoringCase(text.substr(0, marker.size()), marker))
            return marker.size();
    }
    return 0;
}

void escapeFormatLiteral(std::string& out, std::string_view text)
{
    for (char c : text) {
        // The list names what may stand bare; anything else, digits and separators included, gets
        // a backslash. An extra backslash costs nothing, as assemblePattern drops it.
        bool plain = c != '\0' && (std::strchr("bfgijkloruvxzBFGIJKLORUVXZ `+-_()^$~'?", c) != nullptr);
        if (!plain) out += '\\';
        out += c;
    }
}

// 10 becomes `\1\0`; a bare `0` would be read as a digit placeholder.
void appendEscapedInteger(std::string& out, int value)
{
    char digits[support::kIntTextRoom];
    int n = support::formatInt(value, digits);
    escapeFormatLiteral(out, {digits, static_cast<std::size_t>(n)});
}

void appendDecimalZeros(std::string& out, int n)
{
    out += '.';
    // The cap keeps a huge count from building a pattern far beyond what formatWithPattern would
    // keep.
    if (n > 0)
        out.append(static_cast<std::size_t>(n < static_cast<int>(FORMAT_TEXT_LIMIT) ? n : FORMAT_TEXT_LIMIT), '0');
}

// `currency;x` is cut to `currency` and gives 8, the place from which the caller takes `;x` out of
// the uncut format.
std::size_t matchCurrencyPrefix(std::string& format)
{
    constexpr std::string_view CURRENCY = "Currency";
    std::size_t semicolon = format.find(';');
    if (semicolon == std::string::npos || !equalsIgnoringCase(std::string_view(format).substr(0, semicolon), CURRENCY))
        return std::string::npos;
    format.resize(semicolon);
    return semicolon;
}

FormatStatus formatWithPattern(const IntlSettings& settings, std::string_view valueText, std::string_view pattern,
                               std::string& result)
{
    double value = 0;
    bool numeric = support::textToDouble(valueText, value) == support::MATH_OK;

    int fill = -1;
    // The markers go before classify, so a fill character such as `0` or `d` cannot decide the
    // kind.
    std::string work = removeFillMarkers(pattern.substr(0, std::min(pattern.size(), FORMAT_TEXT_LIMIT)), fill);
    PatternKind kind = classify(work);

    if (kind == PatternKind::Date && !numeric) {
        DateTimeParts parts;
        if (parseDateText(settings, valueText, parts) == 0) {
            if (parts.month == 0) {  // a time alone stands on day 0
                parts.year = 1899;
                parts.month = 12;
                parts.day = 30;
            }
            value = partsToDateSerial(parts);
        } else {
            // Text that is no date prints whole: formatText finds no placeholder in `yyyy` and
            // makes one for each character of `abc`.
            kind = PatternKind::String;
        }
    }
    if (kind == PatternKind::Numeric && !numeric) {
        // Text under a numeric pattern drops that pattern, literals included; a single `&` widens
        // to the length of the text.
        work = "&";
        kind = PatternKind::String;
    }

    switch (kind) {
        case PatternKind::Numeric:
            return formatNumber(settings, value, work, result);
        case PatternKind::String:
            result = formatText(valueText, work, fill);
            return FORMAT_OK;
        case PatternKind::Date: {
            std::string literals;
            FormatStatus status = expandDatePattern(settings, value, work, literals);
            if (status != FORMAT_OK) return status;
            // The expanded pattern still holds its quotes and backslashes; this pass removes them
            // and prints active characters as themselves.
            result = assemblePattern(literals, [](char c, std::string& out) { out += c; });
            return FORMAT_OK;
        }
    }
    return FORMAT_OK;
}

FormatStatus expandNamedFormat(const IntlSettings& settings, std::string_view valueText, std::string_view format,
                               std::string& result)
{
    // A copy, because matchCurrencyPrefix cuts it while `format` must keep the sections after the
    // name.
    std::string name(format);
    std::size_t currencyEnd = matchCurrencyPrefix(name);
    if (name.empty()) return formatWithPattern(settings, valueText, generalNumberPattern(valueText), result);

    for (const NamedFormat& named : NAMED_FORMATS) {
        if (!equalsIgnoringCase(name, named.name)) continue;
        std::string pattern;
        switch (named.built) {
            case BuiltPattern::None:
                pattern = named.pattern;
                break;
            case BuiltPattern::GeneralNumber:
                pattern = generalNumberPattern(valueText);
                break;
            case BuiltPattern::Currency:
                // With `$` and two decimals, `Currency;\Z` ends as `$#,0.00;($#,0.00);\Z`, so zero
                // prints `Z`.
                pattern = currencyPattern(settings);
                // The user's zero and fourth sections follow.
                if (currencyEnd != std::string::npos) pattern.append(format.substr(currencyEnd));
                break;
            case BuiltPattern::MediumDate:
                pattern = mediumDatePattern(settings);
                break;
        }
        return formatWithPattern(settings, valueText, pattern, result);
    }
    return formatWithPattern(settings, valueText, format, result);
}

}  // namespace runtime
