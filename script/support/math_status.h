// The status every checked arithmetic and conversion routine returns. The
// destination of a routine holds its result only when the status is MATH_OK.
#pragma once

#include <cstdint>

namespace support {

enum MathStatus : std::int32_t {
    MATH_OK = 0,
    MATH_OVERFLOW = 1,
    MATH_DIV_ZERO = 2,
    MATH_INVALID = 3,
    MATH_BAD_CHAR = 4,
};

// Classifies a processor exception code (the Windows numbering the status
// table was written against). A handled code writes its status and returns
// true; any other code writes MATH_OK and returns false. The guarded
// operations here never trap, so only callers that receive such a code from
// elsewhere need this.
bool fpExceptionFilter(std::uint32_t code, MathStatus& status);

}  // namespace support
