#include "script/support/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "script/support/checked_arith.h"

namespace support {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space the C library's number scanner skips in the C locale.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isExponentLetter(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

char* copyText(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// ---- The decimal behind a scanned number

// Enough significant digits to round any decimal to the nearest Double: the
// midpoints between Doubles have at most 767. Beyond these a single nonzero
// sticky digit stands for everything dropped, which keeps the number on the
// same side of every midpoint.
constexpr int kKeptDigits = 800;

// Scales this far out are beyond the Double range for any kept digits, so
// the scale is clamped here and written with at most five digits.
constexpr std::int64_t kScaleLimit = 99999;

// A written exponent saturates here: far beyond any scale, and far from
// overflowing the scale it is added to.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

// The number 0.digits x 10^scale, digits without leading zeros.
struct Decimal {
    char digits[kKeptDigits + 1];
    int count = 0;
    bool dropped = false;  // a nonzero digit beyond the kept ones
    std::int64_t scale = 0;
};

// Correctly rounded, through the locale-independent standard conversion of a
// normalised text ".DIGITSe<scale>".
double decimalToDouble(const Decimal& decimal, MathStatus& status)
{
    status = MATH_OK;
    if (decimal.count == 0) return 0.0;
    const std::int64_t scale = std::clamp(decimal.scale, -kScaleLimit, kScaleLimit);

    char text[1 + kKeptDigits + 1 + 2 + 6];
    char* out = text;
    *out++ = '.';
    std::memcpy(out, decimal.digits, static_cast<std::size_t>(decimal.count));
    out += decimal.count;
    if (decimal.dropped) *out++ = '1';
    *out++ = 'e';
    out = std::to_chars(out, text + sizeof text, scale).ptr;

    double value = 0.0;
    if (std::from_chars(text, out, value).ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is the overflow.
        if (scale < 0) return 0.0;
        status = MATH_OVERFLOW;
        return HUGE_VAL;
    }
    return value;
}

// ---- Whole numbers

struct WholeNumberLimits {
    std::int64_t guard;          // no further digit once the magnitude reaches this
    std::int64_t perDigitLimit;  // no magnitude above this after any digit
    std::int64_t maxMagnitude;   // no magnitude above this at the end
};

constexpr std::int64_t kNoLimit = INT64_MAX;

// The magnitude is accumulated in 64 bits, wide enough for one more digit
// on any magnitude the limits let through.
MathStatus parseWhole(std::string_view text, const WholeNumberLimits& limits, std::int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    std::int64_t magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isDigit(c)) return MATH_BAD_CHAR;
        if (magnitude >= limits.guard) return MATH_OVERFLOW;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limits.perDigitLimit) return MATH_OVERFLOW;
    }
    if (magnitude > limits.maxMagnitude) return MATH_OVERFLOW;
    value = negative ? -magnitude : magnitude;
    return MATH_OK;
}

// The significant characters of a literal: after a sign and the leading
// zeros and points, up to an exponent letter or a type suffix, without
// points and without the zeros that end them.
std::size_t significantCount(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && (text[i] == '0' || text[i] == '.')) ++i;
    std::size_t count = 0;
    std::size_t trailingZeros = 0;
    for (; i < text.size() && !isExponentLetter(text[i]) && text[i] != '#' && text[i] != '!'; ++i) {
        if (text[i] == '.') continue;
        ++count;
        trailingZeros = text[i] == '0' ? trailingZeros + 1 : 0;
    }
    return count - trailingZeros;
}

}  // namespace

// ---- Formatting

void formatDouble(double value, char* buffer, int digits, bool leadingBlank)
{
    digits = std::clamp(digits, 1, kMaxSignificantDigits);
    char* out = buffer;
    if (!std::isfinite(value)) {
        if (std::isinf(value) && value < 0) {
            *out++ = '-';
        } else if (leadingBlank) {
            *out++ = ' ';
        }
        out = copyText(out, std::isnan(value) ? "NaN" : "Inf");
        *out = '\0';
        return;
    }

    // "d.ddd...e+x": the magnitude correctly rounded to `digits` digits.
    char scientific[kMaxSignificantDigits + 16];
    const char* const scientificEnd = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                                    std::chars_format::scientific, digits - 1)
                                          .ptr;
    char mantissa[kMaxSignificantDigits];
    mantissa[0] = scientific[0];
    std::memcpy(mantissa + 1, scientific + 2, static_cast<std::size_t>(digits - 1));
    const char* const exponentText = scientific + (digits > 1 ? digits + 1 : 1);  // at the 'e'
    int exponent = 0;
    std::from_chars(exponentText + 2, scientificEnd, exponent);
    if (exponentText[1] == '-') exponent = -exponent;

    int count = digits;
    while (count > 0 && mantissa[count - 1] == '0') --count;
    if (count == 0) {  // zero of either sign
        if (leadingBlank) *out++ = ' ';
        *out++ = '0';
        *out = '\0';
        return;
    }

    if (std::signbit(value)) {
        *out++ = '-';
    } else if (leadingBlank) {
        *out++ = ' ';
    }
    const int point = exponent + 1;  // the value is 0.mantissa x 10^point
    if (point >= 0 && point <= digits) {
        for (int k = 0; k < point; ++k) *out++ = k < count ? mantissa[k] : '0';
        if (count > point) {
            *out++ = '.';
            for (int k = point; k < count; ++k) *out++ = mantissa[k];
        }
    } else if (point < 0 && count - point <= digits) {
        *out++ = '.';
        for (int k = 0; k < -point; ++k) *out++ = '0';
        for (int k = 0; k < count; ++k) *out++ = mantissa[k];
    } else {
        *out++ = mantissa[0];
        if (count > 1) {
            *out++ = '.';
            for (int k = 1; k < count; ++k) *out++ = mantissa[k];
        }
        *out++ = 'E';
        *out++ = exponent >= 0 ? '+' : '-';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) *out++ = '0';
        out = std::to_chars(out, out + 3, magnitude).ptr;
    }
    *out = '\0';
}

int formatIntRadix(std::int32_t value, char* buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return 0;
    }
    char* out = buffer;
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    if (value < 0 && radix == 10) {
        *out++ = '-';
        pattern = 0u - pattern;  // the magnitude, INT32_MIN included
    }
    char reversed[32];
    int count = 0;
    const auto base = static_cast<std::uint32_t>(radix);
    do {
        const std::uint32_t digit = pattern % base;
        reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        pattern /= base;
    } while (pattern != 0);
    while (count > 0) *out++ = reversed[--count];
    *out = '\0';
    return static_cast<int>(out - buffer);
}

// ---- Scanning

MathStatus scanDouble(std::string_view text, double& value, std::size_t& length)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    Decimal decimal;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !sawPoint) {
            sawPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        sawDigit = true;
        if (decimal.count == 0 && c == '0') {  // a leading zero
            if (sawPoint) --decimal.scale;
            continue;
        }
        if (!sawPoint) ++decimal.scale;
        if (decimal.count < kKeptDigits) {
            decimal.digits[decimal.count++] = c;
        } else if (c != '0') {
            decimal.dropped = true;
        }
    }
    if (!sawDigit) {
        value = 0.0;
        length = 0;
        return MATH_OK;
    }

    // An exponent counts only with at least one digit; "1e" is the number 1
    // followed by a letter.
    if (i + 1 < text.size() && isExponentLetter(text[i])) {
        std::size_t j = i + 1;
        const bool negativeExponent = text[j] == '-';
        if (text[j] == '+' || text[j] == '-') ++j;
        if (j < text.size() && isDigit(text[j])) {
            std::int64_t exponent = 0;
            for (; j < text.size() && isDigit(text[j]); ++j) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
            }
            decimal.scale += negativeExponent ? -exponent : exponent;
            i = j;
        }
    }
    length = i;

    MathStatus status;
    const double magnitude = decimalToDouble(decimal, status);
    value = negative ? -magnitude : magnitude;
    return status;
}

MathStatus textToDouble(std::string_view text, double& value)
{
    std::size_t length;
    const MathStatus status = scanDouble(text, value, length);
    if (status != MATH_OK) return status;
    return length == text.size() ? MATH_OK : MATH_BAD_CHAR;
}

double singleToDouble(float value)
{
    if (!std::isfinite(value)) return value;
    if (value == 0.0f) return 0.0;  // a negative zero prints as 0
    // A whole number of at most seven digits prints exactly.
    if (std::fabs(value) < 1e7f && value == std::trunc(value)) return value;

    char text[32];
    const char* const end =
        std::to_chars(text, text + sizeof text, double{value}, std::chars_format::scientific, 6).ptr;
    double widened = 0.0;
    std::from_chars(text, end, widened);
    return widened;
}

// ---- Numeric literals

MathStatus parseReal(std::string_view text, double& value, float& single, bool& needsDouble)
{
    const MathStatus status = textToDouble(text, value);
    if (status != MATH_OK) return status;
    if (significantCount(text) >= 7 || doubleToSingle(value, single) != MATH_OK) {
        needsDouble = true;
    } else {
        needsDouble = singleToDouble(single) != value;
    }
    return MATH_OK;
}

MathStatus parseInteger(std::string_view text, std::int16_t& value)
{
    std::int64_t wide = 0;
    const MathStatus status = parseWhole(text, {8192, kNoLimit, INT16_MAX}, wide);
    value = status == MATH_OK ? static_cast<std::int16_t>(wide) : 0;
    return status;
}

MathStatus parseLong(std::string_view text, std::int32_t& value)
{
    std::int64_t wide = 0;
    const MathStatus status = parseWhole(text, {std::int64_t{1} << 29, kNoLimit, INT32_MAX}, wide);
    value = status == MATH_OK ? static_cast<std::int32_t>(wide) : 0;
    return status;
}

MathStatus parseWholeNumber(std::string_view text, std::int32_t& value, int& size)
{
    std::int64_t wide = 0;
    const MathStatus status = parseWhole(text, {kNoLimit, INT32_MAX, INT32_MAX}, wide);
    value = status == MATH_OK ? static_cast<std::int32_t>(wide) : 0;
    if (status == MATH_OK) size = wide >= -INT16_MAX && wide <= INT16_MAX ? 2 : 4;
    return status;
}

}  // namespace support
