// format$ of numbers: the section chosen by the sign, scaling, percent,
// scientific notation, rounding to the digits the pattern shows, widening
// for more integer digits, and the placement of digits and separators.
#pragma once

#include <string>
#include <string_view>

#include "include/quil_intl.h"
#include "script/runtime/format_patterns.h"

namespace runtime {

// The value by a numeric pattern of up to four sections (positive;
// negative; zero; the fourth serves no number). Rounding works on the
// value's 15-digit decimal, ties to even.
FormatStatus formatNumber(const IntlSettings& settings, double value, std::string_view pattern, std::string& result);

}  // namespace runtime
