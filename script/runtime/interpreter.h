// The p-code interpreter: runs a context's execution state until the entry
// procedure returns, an untrapped error ends the run, or a request suspends
// it.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

enum ExecuteResult : int { RUN_ENDED = 0, RUN_FAILED = 1, RUN_STOPPED = 2, RUN_BREAK = 4 };

enum Request : std::uint16_t {
    REQUEST_NONE = 0,
    REQUEST_DISPATCH = 1,
    REQUEST_STOP = 2,
    REQUEST_BREAK = 4,
    REQUEST_RAISE = 7,
    REQUEST_RAISE_ON_RESUME = 10,
};

constexpr std::uint16_t POLL_INTERVAL = 40;

int vmExecute(VmState* state);
// The periodic poll: the idle callback and the break key.
void vmPoll(VmState* st);

// The break key, pressed by the host (for example from its own SIGINT
// handler) through qlPressBreakKey; reading consumes a press.
bool breakKeyPressed();

}  // namespace runtime
