// A few checked operations and number conversions of the script support
// library, each with the status it returns.
#include <cinttypes>
#include <cstdio>

#include "script/support/checked_arith.h"
#include "script/support/number_text.h"

using namespace support;

namespace {

// Returns the enumerator's own name. The switch has no default case, so a compiler that checks
// switches can point out a status added later but not listed here.
const char* statusName(MathStatus status)
{
    switch (status) {
        case MATH_OK:
            return "MATH_OK";
        case MATH_OVERFLOW:
            return "MATH_OVERFLOW";
        case MATH_DIV_ZERO:
            return "MATH_DIV_ZERO";
        case MATH_INVALID:
            return "MATH_INVALID";
        case MATH_BAD_CHAR:
            return "MATH_BAD_CHAR";
    }
    return "?";
}

// The result is shown only with MATH_OK: on any other status the
// destination holds nothing.
void show(const char* what, MathStatus status, const char* result)
{
    std::printf("%-28s %-14s %s\n", what, statusName(status), status == MATH_OK ? result : "");
}

// Takes 32 bits so that the int16_t results widen into it. The value is formatted whatever the
// status is; show then drops the text unless the status is MATH_OK.
void showLong(const char* what, MathStatus status, std::int32_t value)
{
    char text[kIntTextRoom];
    formatLong(value, text);
    show(what, status, text);
}

void showDouble(const char* what, MathStatus status, double value)
{
    // The room is computed for the same 15 digits that formatDouble is given below, so the two
    // numbers must change together.
    char text[formatDoubleRoom(15)];
    formatDouble(value, text, 15, false);
    show(what, status, text);
}

}  // namespace

int main()
{
    // Entered before the first operation and undone after the last; a return added in between
    // would have to restore the mode too.
    const SavedFpMode saved = enterScriptFpMode();
    MathStatus status;

    std::int16_t integer = 0;
    // The exact sum, 32768, is one above the largest int16_t.
    status = intAdd(32767, 1, integer);
    showLong("intAdd(32767, 1)", status, integer);
    status = intMod(-7, 2, integer);
    showLong("intMod(-7, 2)", status, integer);
    status = intDiv(-32768, -1, integer);
    showLong("intDiv(-32768, -1)", status, integer);
    std::int32_t whole = 0;
    // 10 to the 9th is 1000000000, which still fits below the int32_t limit of 2147483647.
    status = longPow(10, 9, whole);
    showLong("longPow(10, 9)", status, whole);

    double real = 0;
    status = doubleDiv(1, 0, real);
    showDouble("doubleDiv(1, 0)", status, real);
    status = doubleDiv(2, 3, real);
    showDouble("doubleDiv(2, 3)", status, real);
    status = mathSqr(-1, real);
    showDouble("mathSqr(-1)", status, real);

    // A Double printed and scanned back, then texts the scanner reads.
    char text[formatDoubleRoom(15)];
    formatDouble(1.5e-15, text, 15, false);
    char label[64];
    // Built before the scan, while text still holds what is scanned; snprintf cuts a longer label
    // at 63 characters.
    std::snprintf(label, sizeof label, "textToDouble(\"%s\")", text);
    status = textToDouble(text, real);
    showDouble(label, status, real);
    status = textToDouble("1.5D3", real);
    showDouble("textToDouble(\"1.5D3\")", status, real);
    status = textToDouble("0x10", real);
    showDouble("textToDouble(\"0x10\")", status, real);

    char digits[kIntTextRoom];
    formatIntRadix(-1, digits, 16);
    // No status is taken from formatIntRadix, so MATH_OK is passed to make show print the digits.
    show("formatIntRadix(-1, 16)", MATH_OK, digits);
    formatIntRadix(255, digits, 16);
    show("formatIntRadix(255, 16)", MATH_OK, digits);

    restoreFpMode(saved);
    return 0;
}
