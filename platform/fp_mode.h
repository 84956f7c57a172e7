// The script floating-point mode: round to nearest, every exception masked.
//
// Script arithmetic never traps; the checked routines decide overflow,
// division by zero and invalid results from operands and results. Entry
// points that run script arithmetic hold a ScriptFpMode for their duration so
// that the caller's rounding mode, masks and sticky flags come back on every
// path, an unwind included.
#pragma once

#include <cfenv>

namespace platform {

class ScriptFpMode {
public:
    ScriptFpMode()
    {
        std::feholdexcept(&saved_);  // saves, clears the flags, masks every exception
        std::fesetround(FE_TONEAREST);
    }
    ~ScriptFpMode() { std::fesetenv(&saved_); }
    ScriptFpMode(const ScriptFpMode&) = delete;
    ScriptFpMode& operator=(const ScriptFpMode&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace platform
