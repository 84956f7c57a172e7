// Calls one built-in function by number, as compiled code does: the
// arguments are module variables whose addresses are pushed from the last to
// the first, then the address of the result, and OP_CALL_BUILTIN with the
// argument count. The run's error number and the result come back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_host.h"

namespace testing_support {

struct BuiltinArg {
    enum Kind { Integer, Double, String, DoubleArray, NoArray } kind = Integer;
    std::int16_t integer = 0;
    double real = 0;
    std::string text;
    // DoubleArray: the elements; `dimensions` extents of which the first
    // holds them all and the others are 1.
    std::vector<double> elements;
    int dimensions = 1;
};

BuiltinArg intArg(std::int16_t value);
BuiltinArg doubleArg(double value);
BuiltinArg textArg(std::string text);
BuiltinArg arrayArg(std::vector<double> elements, int dimensions = 1);
// An array variable that holds no array.
BuiltinArg noArray();

struct BuiltinResult {
    std::uint32_t error;
    double real;
    std::int16_t integer;
};

BuiltinResult callBuiltin(TestHost& host, unsigned routine, const std::vector<BuiltinArg>& args);

}  // namespace testing_support
