// Numbers to text and back, shared by the compiler's lexer and constant
// folding and by the runtime's print, str$, val, input # and format$.
//
// Formatted texts are NUL-terminated single-byte strings in a buffer the
// caller provides, with the room given below. Nothing here consults the C
// locale: the decimal point is always '.', digits are correctly rounded, and
// the scanner reads decimal spellings only (an exponent may be written with
// D as well as E; hexadecimal, infinity and NaN spellings are not numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/support/math_status.h"

namespace support {

// ---- Formatting --------------------------------------------------------------

// formatDouble works with 1 to this many significant digits; other counts
// are brought into that range.
inline constexpr int kMaxSignificantDigits = 40;

// Room formatDouble needs for `digits` significant digits, the NUL included:
// sign, digits, point, "E", exponent sign and three exponent digits.
constexpr std::size_t formatDoubleRoom(int digits)
{
    return static_cast<std::size_t>(digits) + 8;
}

// Room the integer formatters need: 32 binary digits (or a sign and ten
// decimal digits) and the NUL.
inline constexpr std::size_t kIntTextRoom = 33;

// The BASIC number text of value with `digits` significant digits: "-" for a
// negative number, else a blank when leadingBlank is set; plain digits with
// a point where they fit in `digits` places (no zero before the point, none
// trailing after it: ".5", "123.456", ".00001"), else one digit, the other
// digits after a point, and an exponent of at least two digits ("1.5E-15",
// "1E+100"). Zero, negative zero included, is "0". An infinity is "Inf" or
// "-Inf", a NaN "NaN", with the blank before the ones that are not negative.
void formatDouble(double value, char* buffer, int digits, bool leadingBlank);

// The value in the radix: in radix 10 with a "-" when negative, in any other
// radix the digits (0-9, then A-Z) of its 32-bit two's-complement pattern.
// Returns the number of characters written, the NUL not counted. A radix
// outside 2..36 writes an empty text and returns 0.
int formatIntRadix(std::int32_t value, char* buffer, int radix);
inline int formatInt(std::int32_t value, char* buffer)
{
    return formatIntRadix(value, buffer, 10);
}

inline int formatLongRadix(std::int32_t value, char* buffer, int radix)
{
    return formatIntRadix(value, buffer, radix);
}

inline int formatLong(std::int32_t value, char* buffer)
{
    return formatIntRadix(value, buffer, 10);
}

// ---- Scanning ------------------------------------------------------------------

// Reads the longest number at the start of text, after leading white space
// (blank, tab, CR, LF, VT, FF): an optional sign; digits with at most one
// '.', at least one digit in all; and optionally E, e, D or d, an optional
// sign and at least one digit. `length` is the count of characters read,
// white space included, or 0 when no number starts there. `value` is always
// written: the correctly rounded number, 0 when there is none, 0 or a
// denormal when it is too small for a Double, and an infinity of its sign
// with MATH_OVERFLOW when it is too large; otherwise the status is MATH_OK.
MathStatus scanDouble(std::string_view text, double& value, std::size_t& length);

// scanDouble over the whole text: MATH_BAD_CHAR when characters are left
// after the number (also for a text that is all white space), MATH_OVERFLOW
// as above, else MATH_OK; an empty text is 0. `value` is always written, so
// callers that want the value of the leading number ignore MATH_BAD_CHAR.
MathStatus textToDouble(std::string_view text, double& value);

// The Double that equals the decimal a Single prints as with seven
// significant digits: the Single nearest to 0.1 widens to 0.1. An infinity
// or a NaN widens unchanged.
double singleToDouble(float value);

// ---- Numeric literals ------------------------------------------------------------

// Converts a floating literal (suffix removed) with textToDouble and returns
// its status; on success needsDouble tells whether the literal needs a
// Double: it has seven or more significant digits, or its Single is out of
// range or prints back as another number. When needsDouble is false,
// `single` holds the literal as a Single.
MathStatus parseReal(std::string_view text, double& value, float& single, bool& needsDouble);

// Whole numbers: an optional '-' ('+' is refused) and decimal digits; an
// empty text or a lone '-' is 0. MATH_BAD_CHAR for any other character,
// MATH_OVERFLOW beyond the type; the value is 0 after a failure.
// parseInteger stops at the first digit that follows a magnitude of 8192 or
// more, parseLong at one that follows 2^29 or more, so "99999x" overflows
// before its letter is seen. The limits hold after a '-' as well: "-32768"
// and "-2147483648" overflow (the lexer reads a negative literal as a minus
// sign and a number).
MathStatus parseInteger(std::string_view text, std::int16_t& value);
MathStatus parseLong(std::string_view text, std::int32_t& value);

// As parseLong, with the magnitude checked after every digit; on success
// `size` is 2 for a magnitude of at most 32767 and 4 for a larger one.
MathStatus parseWholeNumber(std::string_view text, std::int32_t& value, int& size);

}  // namespace support
