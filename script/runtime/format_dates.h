// format$ of dates and times: the placeholders of a date pattern replaced by
// the parts of a date serial, in the names and separators of the locale.
#pragma once

#include <string>
#include <string_view>

#include "include/quil_intl.h"
#include "script/runtime/format_patterns.h"

namespace runtime {

// Rewrites the pattern for the serial into one that holds only literals
// (escaped or quoted), for the final assembly.
FormatStatus expandDatePattern(const IntlSettings& settings, double serial, std::string_view pattern,
                               std::string& literals);

}  // namespace runtime
