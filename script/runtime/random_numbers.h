// The random numbers of a run: one 32-bit linear congruential generator
// whose state lives in the run's services record, and the built-ins random,
// rnd and randomize that draw from it.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

struct RandomState {
    std::uint32_t seed = 1;
    float last = 0;     // the value rnd gave last
    bool fresh = true;  // no rnd yet in this run
};

// One step of the generator; the new seed is the raw value.
std::uint32_t nextRandom(RandomState& state);
// A new rnd value from one step: the last eight decimal digits of the raw
// value's low 31 bits, read as a fraction.
float makeRndValue(RandomState& state);
// rnd: a new value without an argument or for x > 0; for x < 0 the value
// that the seed made of x's bit pattern gives, leaving the sequence as it
// was; for x = 0 the last value again (a new one before the first).
float rndValue(RandomState& state, bool hasArgument, float x);
// a + a raw value spread over a..b (b >= a), the whole 32-bit range
// included.
std::int32_t randomBetween(RandomState& state, std::int32_t a, std::int32_t b);

int builtinRandom(VmState* st);     // 121 (a, b)
int builtinRandomize(VmState* st);  // 122 [seed]
int builtinRnd(VmState* st);        // 249 [x]

}  // namespace runtime
