// The number a text begins with, as the val function reads it: decimal
// text, or &H hexadecimal and &O octal digits.
#pragma once

#include <string_view>

namespace runtime {

// The value of the text into `value`; returns 0, or 6 (overflow) for a
// hexadecimal number of more than eight significant digits or an octal one
// beyond 32 bits. Blanks, tabs, carriage returns and line feeds are passed
// over everywhere, and so are the zeros before the first significant digit.
// A decimal number is read from the characters that can be part of one, up
// to the first that cannot, at most 40 of them; what they do not form is
// ignored, so "2.5e1x" is 25 and "x" is 0. "&" before anything but H or O is 0.
int parseValText(std::string_view text, double& value);

}  // namespace runtime
