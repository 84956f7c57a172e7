/*
 * Reads a number from the front of a text. parseValText passes over leading blanks and chooses by
 * prefix: hexadecimal and octal digits go through readDigits, which feeds a callback that builds
 * the bits and enforces the limit, and other text goes to parseDecimal. The output is set to 0
 * first, so an overflow or an unknown prefix leaves 0 there.
 */
#include "script/runtime/val_text.h"

#include <cstdint>
#include <string>

#include "script/support/number_text.h"

namespace runtime {

namespace {

constexpr int VAL_OK = 0;
constexpr int VAL_OVERFLOW = 6;
constexpr std::size_t MAX_DECIMAL_CHARACTERS = 40;
constexpr int MAX_HEX_DIGITS = 8;
constexpr int MAX_OCTAL_DIGITS = 11;

bool isSkipped(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Larger than either radix in use, so a character that is no digit ends the number just as a
    // digit too large for the radix does.
    return 99;
}

// The significant digits of a radix after "&H" or "&O", passed to `take`
// until it refuses one; false when it did.
template <typename Take>
bool readDigits(std::string_view text, int radix, Take take)
{
    bool significant = false;
    for (char c : text) {
        if (isSkipped(c)) continue;
        const int digit = digitValue(c);
        if (digit >= radix) break;
        // Leading zeros never reach the callback, so they do not count towards its digit limit.
        if (digit == 0 && !significant) continue;
        significant = true;
        if (!take(static_cast<std::uint32_t>(digit))) return false;
    }
    return true;
}

// The width follows the count of significant digits: "&HFFFF" has four and gives -1, "&H10000" has
// five and gives 65536, and "&HFFFFFFFF" has eight and gives -1.
int parseHex(std::string_view digits, double& value)
{
    std::uint32_t bits = 0;
    int count = 0;
    if (!readDigits(digits, 16, [&](std::uint32_t d) {
            if (++count > MAX_HEX_DIGITS) return false;
            bits = bits << 4 | d;
            return true;
        }))
        return VAL_OVERFLOW;
    // Up to four digits make an Integer, whose sign is bit 15.
    value = count <= 4 ? static_cast<std::int16_t>(bits) : static_cast<std::int32_t>(bits);
    return VAL_OK;
}

int parseOctal(std::string_view digits, double& value)
{
    std::uint32_t bits = 0;
    int count = 0;
    std::uint32_t first = 0;
    if (!readDigits(digits, 8, [&](std::uint32_t d) {
            if (++count == 1) first = d;
            // Eleven octal digits hold 33 bits, so the first of eleven may be at most 3.
            // "&O37777777777" fills 32 bits and gives -1, while "&O40000000000" overflows.
            if (count > MAX_OCTAL_DIGITS || (count == MAX_OCTAL_DIGITS && first > 3)) return false;
            bits = bits << 3 | d;
            return true;
        }))
        return VAL_OVERFLOW;
    value = static_cast<std::int32_t>(bits);
    return VAL_OK;
}

double parseDecimal(std::string_view text)
{
    static constexpr std::string_view NUMBER_CHARACTERS = "0123456789.+-Ee";
    std::string collected;
    bool leading = true;
    for (char c : text) {
        if (collected.size() == MAX_DECIMAL_CHARACTERS) break;
        if (isSkipped(c)) continue;
        if (NUMBER_CHARACTERS.find(c) == std::string_view::npos) break;
        // Dropped zeros do not use up the character limit. A sign does not end the leading part,
        // so "-007" is collected as "-7", and "0.5" as ".5".
        if (c == '0' && leading) continue;
        if (c != '+' && c != '-') leading = false;
        collected += c;
    }
    double value = 0;
    support::textToDouble(collected, value);  // only the value of the prefix counts
    return value;
}

}  // namespace

int parseValText(std::string_view text, double& value)
{
    value = 0;
    while (!text.empty() && isSkipped(text.front())) text.remove_prefix(1);
    if (text.empty() || text.front() != '&') {
        value = parseDecimal(text);
        return VAL_OK;
    }
    if (text.size() >= 2 && (text[1] == 'H' || text[1] == 'h')) return parseHex(text.substr(2), value);
    if (text.size() >= 2 && (text[1] == 'O' || text[1] == 'o')) return parseOctal(text.substr(2), value);
    return VAL_OK;
}

}  // namespace runtime
