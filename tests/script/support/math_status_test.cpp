/*
 * Passes exception codes to fpExceptionFilter and checks which it handles and which MathStatus
 * each becomes.
 */
#include "script/support/math_status.h"

#include <gtest/gtest.h>

using namespace support;

TEST(FpExceptionFilter, ClassifiesTheNineCodesAndPassesOthersOn)
{
    struct Case {
        std::uint32_t code;
        bool handled;
        // MATH_OK does not imply unhandled: two of the nine codes are taken and yield it.
        MathStatus status;
    };
    const Case cases[] = {
        {0xC000008D, true, MATH_INVALID}, {0xC000008E, true, MATH_DIV_ZERO}, {0xC000008F, true, MATH_OK},
        {0xC0000090, true, MATH_INVALID}, {0xC0000091, true, MATH_OVERFLOW}, {0xC0000092, true, MATH_INVALID},
        {0xC0000093, true, MATH_OK},      {0xC0000094, true, MATH_DIV_ZERO}, {0xC0000095, true, MATH_OVERFLOW},
        {0xC0000005, false, MATH_OK},     {0, false, MATH_OK},
    };
    for (const Case& c : cases) {
        // A status that no case expects, so even a code passed on unhandled must write MATH_OK.
        MathStatus s = MATH_BAD_CHAR;
        EXPECT_EQ(fpExceptionFilter(c.code, s), c.handled) << std::hex << c.code;
        EXPECT_EQ(s, c.status) << std::hex << c.code;
    }
}
