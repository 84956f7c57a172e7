#include "script/support/math_status.h"

namespace support {

namespace {

struct FaultRow {
    std::uint32_t code;
    MathStatus status;
};

constexpr FaultRow kFaultTable[] = {
    {0xC000008Du, MATH_INVALID},   // denormal operand
    {0xC000008Eu, MATH_DIV_ZERO},  // float divide by zero
    {0xC000008Fu, MATH_OK},        // inexact result
    {0xC0000090u, MATH_INVALID},   // invalid operation
    {0xC0000091u, MATH_OVERFLOW},  // float overflow
    {0xC0000092u, MATH_INVALID},   // stack check
    {0xC0000093u, MATH_OK},        // underflow
    {0xC0000094u, MATH_DIV_ZERO},  // integer divide by zero
    {0xC0000095u, MATH_OVERFLOW},  // integer overflow
};

}  // namespace

bool fpExceptionFilter(std::uint32_t code, MathStatus& status)
{
    for (const FaultRow& row : kFaultTable) {
        if (row.code == code) {
            status = row.status;
            return true;
        }
    }
    status = MATH_OK;
    return false;
}

}  // namespace support
