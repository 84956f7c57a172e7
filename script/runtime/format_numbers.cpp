#include "script/runtime/format_numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/runtime/intl_settings.h"
#include "script/support/number_text.h"

namespace runtime {

namespace {

constexpr int DIGIT_TEXT_DIGITS = 15;

bool isPlaceholder(char c)
{
    return c == '#' || c == '0';
}

std::string integerText(int value)
{
    char text[support::kIntTextRoom];
    return {text, static_cast<std::size_t>(support::formatInt(value, text))};
}

// ---- The value as a decimal

// 0.digits x 10^point, without leading or trailing zero digits; no digits
// is zero. Rounding works on this form, so a value rounds as the 15 digits
// it prints with show it: 9.995 to two places is 10.00 although the Double
// nearest it lies a little below.
struct Decimal {
    std::string digits;
    int point = 0;
};

void trimDecimal(Decimal& d)
{
    std::size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    d.digits.erase(0, lead);
    d.point -= static_cast<int>(lead);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// The magnitude's 15 significant digits, read back from its number text.
Decimal decimalOf(double value)
{
    char text[support::formatDoubleRoom(DIGIT_TEXT_DIGITS)];
    support::formatDouble(std::fabs(value), text, DIGIT_TEXT_DIGITS, false);
    Decimal d;
    int integerDigits = 0;
    bool inFraction = false;
    const char* p = text;
    for (; *p && *p != 'E'; ++p) {
        if (*p == '.') {
            inFraction = true;
        } else {
            d.digits += *p;
            if (!inFraction) ++integerDigits;
        }
    }
    int exponent = 0;
    if (*p == 'E') {
        const char* digits = p + 2;  // after the exponent's sign
        std::from_chars(digits, digits + std::strlen(digits), exponent);
        if (p[1] == '-') exponent = -exponent;
    }
    d.point = integerDigits + exponent;
    trimDecimal(d);
    return d;
}

double valueOf(const Decimal& d)
{
    if (d.digits.empty()) return 0;
    std::string text = "." + d.digits + "E" + integerText(d.point);
    double value = 0;
    support::textToDouble(text, value);
    return value;
}

// Keeps `fraction` digits after the point, rounding to nearest, ties to even.
void roundDecimal(Decimal& d, int fraction)
{
    int keep = d.point + fraction;
    if (keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    std::size_t at = static_cast<std::size_t>(keep);
    char first = d.digits[at];
    bool up = first > '5';
    if (first == '5') {
        bool beyond = at + 1 < d.digits.size();  // the digits hold no trailing zeros
        bool odd = at > 0 && (d.digits[at - 1] - '0') % 2 == 1;
        up = beyond || odd;
    }
    d.digits.resize(at);
    if (up) {
        std::size_t i = at;
        while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }
    trimDecimal(d);
}

// The digit text: the number text with 15 digits, a "0" before a leading
// point; large and small magnitudes keep their exponent form.
std::string digitTextOf(double value)
{
    char text[support::formatDoubleRoom(DIGIT_TEXT_DIGITS)];
    support::formatDouble(std::fabs(value), text, DIGIT_TEXT_DIGITS, false);
    std::string s(text);
    if (s.front() == '.') s.insert(s.begin(), '0');
    return s;
}

// Plain digits without exponent, "0" before a point that would lead.
std::string plainTextOf(const Decimal& d)
{
    if (d.digits.empty()) return "0";
    std::string s;
    if (d.point <= 0) {
        s = "0.";
        s.append(static_cast<std::size_t>(-d.point), '0');
        s += d.digits;
        return s;
    }
    std::size_t integer = static_cast<std::size_t>(d.point);
    if (d.digits.size() <= integer) {
        s = d.digits;
        s.append(integer - d.digits.size(), '0');
        return s;
    }
    return d.digits.substr(0, integer) + "." + d.digits.substr(integer);
}

// ---- The section

struct SectionShape {
    int scale = 0;  // commas that each divide by 1000
    bool thousands = false;
    bool percent = false;
    bool scientific = false;
};

FormatStatus analyseSection(std::string_view section, SectionShape& shape)
{
    std::vector<CharRole> roles = charRoles(section);
    bool seenPlaceholder = false;
    bool inFraction = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (roles[i] != CharRole::Active) continue;
        char c = section[i];
        if (inFraction) {
            if (c == '%') shape.percent = true;
            if (c == 'E' || c == 'e') shape.scientific = true;
            if (c == ',') return FORMAT_COMMA_IN_FRACTION;
            continue;
        }
        if (c == '.') {
            inFraction = true;
        } else if (isPlaceholder(c)) {
            seenPlaceholder = true;
            if (shape.scale != 0) {
                shape.scale = 0;
                shape.thousands = true;
            }
        } else if (c == 'E' || c == 'e') {
            if (!seenPlaceholder) return FORMAT_EARLY_EXPONENT;
            shape.scientific = true;
        } else if (seenPlaceholder && c == '%') {
            shape.percent = true;
        } else if (seenPlaceholder && c == ',') {
            if (shape.scale == 0) shape.scale = 1;
            if (i + 1 < section.size() && section[i + 1] == ',') ++shape.scale;
        }
    }
    return FORMAT_OK;
}

bool hasPlaceholder(std::string_view section)
{
    std::vector<CharRole> roles = charRoles(section);
    for (std::size_t i = 0; i < section.size(); ++i)
        if (roles[i] == CharRole::Active && isPlaceholder(section[i])) return true;
    return false;
}

// Placeholders of a section: u optional and t required integer digits, V
// the position of the last required fraction digit, U optional ones after it.
struct PlaceholderCounts {
    int u = 0;
    int t = 0;
    int V = 0;
    int U = 0;
};

PlaceholderCounts countPlaceholders(std::string_view section)
{
    std::vector<CharRole> roles = charRoles(section);
    PlaceholderCounts n;
    bool inFraction = false;
    bool required = false;
    int position = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (roles[i] != CharRole::Active) continue;
        char c = section[i];
        if (c == '.') {
            inFraction = true;
        } else if (isPlaceholder(c) && inFraction) {
            ++position;
            if (c == '0') n.V = position;
        } else if (isPlaceholder(c)) {
            if (c == '0') required = true;
            ++(required ? n.t : n.u);
        }
    }
    n.U = position - n.V;
    return n;
}

// ---- The value in the section

struct NumberLayout {
    double value = 0;
    std::string digitText;
    bool prefixMinus = false;
};

void setValue(NumberLayout& layout, double value)
{
    layout.value = value;
    layout.digitText = digitTextOf(value);
}

// Mantissa digits in the placeholders before the exponent letter, the
// exponent written out as literal digits after it.
FormatStatus applyScientific(std::string& section, NumberLayout& layout)
{
    std::vector<CharRole> roles = charRoles(section);
    std::size_t at = 0;
    int w = 0, f = 0;
    bool inFraction = false;
    for (; at < section.size(); ++at) {
        if (roles[at] != CharRole::Active) continue;
        char c = section[at];
        if (c == 'E' || c == 'e') break;
        if (c == '.') inFraction = true;
        if (isPlaceholder(c)) ++(inFraction ? f : w);
    }

    if (w + f == 0) {  // nothing to show the digits in: all of it is text
        std::string literal;
        for (std::size_t i = 0; i < section.size(); ++i) {
            if (roles[i] == CharRole::Active) literal += '\\';
            literal += section[i];
        }
        section = literal;
        layout.prefixMinus = false;
        return FORMAT_OK;
    }

    Decimal d = decimalOf(layout.value);
    int p = d.point;
    if (!d.digits.empty()) {
        roundDecimal(d, w + f - d.point);
        p = d.point;
    } else if (w != 0) {
        p = 1;
    }
    std::string digits = d.digits;
    digits.resize(static_cast<std::size_t>(w + f), '0');
    bool zero = d.digits.empty();
    std::string mantissa =
        digits.substr(0, static_cast<std::size_t>(w)) + "." + digits.substr(static_cast<std::size_t>(w));
    double value = 0;
    support::textToDouble(mantissa, value);
    setValue(layout, value);
    int exponent = p - w;

    int zeros = 0;
    for (std::size_t i = at + 1; i < section.size(); ++i)
        if (roles[i] == CharRole::Active && section[i] == '0') ++zeros;
    if (zeros > 3) zeros = 3;

    std::string out;
    int hashes = 0;
    for (std::size_t i = 0; i <= at; ++i) {
        char c = section[i];
        if (zero && roles[i] == CharRole::Active && c == '#' && ++hashes == w) c = '0';
        out += c;
    }
    char sign = at + 1 < section.size() ? section[at + 1] : '\0';
    if (sign == '+') {
        out += exponent < 0 ? '-' : '+';
    } else if (sign == '-') {
        if (exponent < 0) out += '-';
    } else {
        return FORMAT_BAD_EXPONENT_SIGN;
    }
    std::string magnitude = integerText(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(magnitude.size()) < zeros)
        magnitude.insert(0, static_cast<std::size_t>(zeros) - magnitude.size(), '0');
    for (char c : magnitude) {
        out += '\\';
        out += c;
    }
    for (std::size_t i = at + 2; i < section.size(); ++i)
        if (!(roles[i] == CharRole::Active && isPlaceholder(section[i]))) out += section[i];
    section = out;
    return FORMAT_OK;
}

// More integer digits than placeholders: the first integer placeholder
// becomes `#` with `missing` more before it, and the integer part's other
// `0` become `#`; without integer placeholders they go before the point.
void widenIntegerPart(std::string& section, int missing)
{
    std::vector<CharRole> roles = charRoles(section);
    std::size_t first = std::string::npos;
    std::size_t point = std::string::npos;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (roles[i] != CharRole::Active) continue;
        if (section[i] == '.') {
            point = i;
            break;
        }
        if (isPlaceholder(section[i])) {
            if (first == std::string::npos) first = i;
            section[i] = '#';
        }
    }
    std::size_t insertAt = first != std::string::npos ? first : point;
    if (insertAt != std::string::npos) section.insert(insertAt, static_cast<std::size_t>(missing), '#');
}

// Integer characters (W) and fraction characters (R) of the digit text.
void countDigitText(std::string_view text, int& W, int& R)
{
    std::size_t point = text.find('.');
    W = static_cast<int>(point == std::string_view::npos ? text.size() : point);
    R = static_cast<int>(point == std::string_view::npos ? 0 : text.size() - point - 1);
}

// Rounds to the fraction digits the section shows and widens the integer
// part for the digits it lacks, until neither changes anything.
void fitSection(std::string& section, NumberLayout& layout)
{
    for (;;) {
        bool changed = false;
        int W, R;
        countDigitText(layout.digitText, W, R);
        PlaceholderCounts n = countPlaceholders(section);
        int fraction = n.V + n.U;
        if (fraction < R) {
            Decimal d = decimalOf(layout.value);
            if (fraction == 0 && layout.value >= 0.5 && layout.value < 1) d = Decimal{"1", 1};
            roundDecimal(d, fraction);
            layout.value = valueOf(d);
            layout.digitText = plainTextOf(d);
            countDigitText(layout.digitText, W, R);
            changed = true;
        }
        if (n.u + n.t < W) {
            widenIntegerPart(section, W - n.u - n.t);
            changed = true;
        }
        if (!changed || !hasPlaceholder(section)) return;
    }
}

// Places the digit text in the placeholders during the final assembly.
class DigitPlacer {
public:
    DigitPlacer(const IntlSettings& settings, const NumberLayout& layout, const PlaceholderCounts& counts,
                const SectionShape& shape)
        : layout_(layout),
          counts_(counts),
          shape_(shape),
          decimal_(intlChar(settings.sDecimal)),
          thousand_(intlChar(settings.sThousand)),
          total_(counts.u + counts.t),
          remaining_(total_)
    {
        countDigitText(layout.digitText, W_, R_);
    }

    void operator()(char c, std::string& out)
    {
        if (c == ',') {
            if (met_ == 0) out += c;
        } else if (c == '.') {
            if (decimal_) out += decimal_;
            inFraction_ = true;
        } else if (isPlaceholder(c) && !inFraction_) {
            integerPlaceholder(c, out);
        } else if (isPlaceholder(c)) {
            fractionPlaceholder(c, out);
        } else {
            out += c;
        }
    }

private:
    void integerPlaceholder(char c, std::string& out)
    {
        ++met_;
        bool shown = c == '0' || W_ >= remaining_ || counts_.t >= remaining_;
        bool fromText = W_ >= remaining_;
        --remaining_;
        if (!shown) return;
        char digit = '0';
        if (fromText) {
            if (cursor_ < layout_.digitText.size() && layout_.digitText[cursor_] == '.') ++cursor_;
            bool first = cursor_ == 0;
            if (cursor_ < layout_.digitText.size()) digit = layout_.digitText[cursor_++];
            // No required integer digit: a value below 1 shows no "0" before
            // the point. A digit text in exponent form has no such "0"; its
            // characters all show.
            if (counts_.t == 0 && layout_.value < 1 && first && digit == '0') return;
        }
        out += digit;
        separate(out);
    }

    void fractionPlaceholder(char c, std::string& out)
    {
        int k = ++fractionMet_;
        if (k <= R_) {
            out += layout_.digitText[static_cast<std::size_t>(W_ + k)];
        } else if (c == '0' || k < counts_.V) {
            out += '0';
        } else if (R_ == 0 && shape_.scale != 0 && layout_.value < std::pow(0.1, counts_.V + counts_.U)) {
            out += '0';
        }
    }

    void separate(std::string& out)
    {
        if (shape_.thousands && thousand_ && met_ > 0 && met_ != total_ && (total_ - met_) % 3 == 0) out += thousand_;
    }

    const NumberLayout& layout_;
    PlaceholderCounts counts_;
    SectionShape shape_;
    char decimal_;
    char thousand_;
    int total_;
    int remaining_;
    int W_ = 0;
    int R_ = 0;
    int met_ = 0;
    int fractionMet_ = 0;
    bool inFraction_ = false;
    std::size_t cursor_ = 0;
};

}  // namespace

FormatStatus formatNumber(const IntlSettings& settings, double value, std::string_view pattern, std::string& result)
{
    std::vector<std::string> sections = splitSections(pattern, 4);
    sections.resize(4);
    if (sections[0].empty()) sections[0] = " ";

    NumberLayout layout;
    std::string section;
    if (value < 0) {
        value = -value;
        if (!sections[1].empty()) {
            section = sections[1];
        } else {
            section = sections[0];
            layout.prefixMinus = hasPlaceholder(section);
        }
    } else if (value == 0 && !sections[2].empty()) {
        section = sections[2];
    } else {
        section = sections[0];
    }
    setValue(layout, value);

    SectionShape shape;
    if (FormatStatus status = analyseSection(section, shape); status != FORMAT_OK) return status;

    if (shape.scale > 0 || shape.percent) {
        Decimal d = decimalOf(layout.value);
        if (!d.digits.empty()) d.point += (shape.percent ? 2 : 0) - 3 * shape.scale;
        setValue(layout, valueOf(d));
    }
    if (shape.scientific) {
        if (FormatStatus status = applyScientific(section, layout); status != FORMAT_OK) return status;
    }
    // A digit text in exponent form can show only as a whole: where
    // thousands separators or required decimals would cut into it, the value
    // is written in plain digits.
    if (layout.digitText.find('E') != std::string::npos && (shape.thousands || countPlaceholders(section).V > 0))
        layout.digitText = plainTextOf(decimalOf(layout.value));
    fitSection(section, layout);
    if (layout.prefixMinus && layout.digitText != "0") section.insert(section.begin(), '-');

    DigitPlacer placer(settings, layout, countPlaceholders(section), shape);
    result = assemblePattern(section, [&placer](char c, std::string& out) { placer(c, out); });
    return FORMAT_OK;
}

}  // namespace runtime
