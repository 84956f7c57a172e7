// Runtime errors: raising leaves the running operation by a C++ exception
// that the interpreter catches; the error's number, kind and line override
// travel in the execution state.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

enum ErrorNumber : std::uint16_t {
    ERR_RETURN_WITHOUT_GOSUB = 3,
    ERR_ILLEGAL_CALL = 5,
    ERR_OVERFLOW = 6,
    ERR_OUT_OF_MEMORY = 7,
    ERR_SUBSCRIPT = 9,
    ERR_DIVIDE_BY_ZERO = 11,
    ERR_TYPE_MISMATCH = 13,
    ERR_STRING_SPACE = 14,
    ERR_NO_RESUME = 19,
    ERR_RESUME_WITHOUT_ERROR = 20,
    ERR_STACK_SPACE = 28,
    ERR_NOT_DEFINED = 35,
    ERR_INTERNAL = 51,
    ERR_FILE_NOT_FOUND = 53,
    ERR_BAD_FILE_NAME = 64,
    ERR_PERMISSION_DENIED = 70,
    ERR_OBJECT_NOT_SET = 91,
    ERR_INVALID_PATTERN = 93,
    ERR_TOO_MANY_DIMENSIONS = 801,
    ERR_FIXED_ARRAY = 825,
};

enum ErrorKind : std::uint16_t { ERROR_TRAPPABLE = 0, ERROR_UNTRAPPABLE = 1 };

constexpr std::uint16_t NO_LINE_OVERRIDE = 0xFFFF;

// Thrown by every raise; caught by the interpreter of the state's run.
struct VmRaise {};

[[noreturn]] void vmRaise(VmState* st, unsigned number, unsigned kind, std::uint16_t lineOverride);
[[noreturn]] void vmRaiseError(VmState* st, unsigned number);
[[noreturn]] void vmRaiseErrorAtLine(VmState* st, unsigned number, std::uint16_t line);
[[noreturn]] void vmRaiseErrorKind1(VmState* st, unsigned number);
// Formats the runtime string `id` (always one of ours, never script text)
// with the arguments into the context's custom error text and raises `id`.
[[noreturn]] void vmRaiseMessage(VmState* st, unsigned id, ...);
// Callers pass only non-zero codes.
[[noreturn]] void vmRaiseMathError(VmState* st, int status);
[[noreturn]] void vmRaiseIoError(VmState* st, int code);

unsigned mathErrorNumber(int status);
unsigned ioErrorNumber(int code);

// Builds the one-line report of an untrapped error and hands it to the
// instance's error callback.
void vmReportError(VmState* st, unsigned number);

}  // namespace runtime
