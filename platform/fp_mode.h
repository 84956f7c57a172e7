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

// The caller's whole floating-point environment: rounding, exception masks
// and sticky flags.
using SavedFpMode = std::fenv_t;

// Enters the script mode (round to nearest, every exception masked, flags
// clear) and returns the environment in force before the call.
inline SavedFpMode enterScriptFpMode()
{
    SavedFpMode saved;
    std::feholdexcept(&saved);  // saves, clears the flags, masks every exception
    std::fesetround(FE_TONEAREST);
    return saved;
}

// Puts back an environment returned by enterScriptFpMode, so the caller's
// masks, rounding and flags are in force again and the script's flags do not
// leak out.
inline void restoreFpMode(const SavedFpMode& saved) { std::fesetenv(&saved); }

class ScriptFpMode {
public:
    ScriptFpMode() : saved_(enterScriptFpMode()) {}
    ~ScriptFpMode() { restoreFpMode(saved_); }
    ScriptFpMode(const ScriptFpMode&) = delete;
    ScriptFpMode& operator=(const ScriptFpMode&) = delete;

private:
    SavedFpMode saved_;
};

}  // namespace platform
