/*
 * Produces a run's random values from one 32-bit seed held in its run state, which random and rnd
 * advance and randomize replaces. Besides the seed, the state keeps the value rnd gave last, and
 * only rndValue writes that.
 */
#include "script/runtime/random_numbers.h"

#include <bit>
#include <cstdint>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/clock_builtins.h"
#include "script/runtime/system_arguments.h"
#include "script/runtime/system_run_state.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

namespace {

constexpr std::uint32_t MULTIPLIER = 214013;
constexpr std::uint32_t INCREMENT = 2531011;
constexpr std::uint32_t NEGATIVE_ZERO_PATTERN = 0x80000000u;

}  // namespace

std::uint32_t nextRandom(RandomState& state)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Seed 1 becomes 214013
    // + 2531011 = 2745024, which makeRndValue turns into 0.02745024.
    state.seed = state.seed * MULTIPLIER + INCREMENT;
    return state.seed;
}

float makeRndValue(RandomState& state)
{
    const std::uint32_t digits = (nextRandom(state) & 0x7FFFFFFFu) % 100000000u;
    // The quotient of two exact Doubles is rounded once, so it is the Double
    // nearest to the decimal fraction "." followed by the eight digits.
    return static_cast<float>(digits / 100000000.0);
}

float rndValue(RandomState& state, bool hasArgument, float x)
{
    const std::uint32_t pattern = std::bit_cast<std::uint32_t>(x);
    float value;
    // Negative zero has the sign bit set but must count as x = 0, so its pattern is excluded here
    // and falls to the next branch.
    if (hasArgument && (pattern & NEGATIVE_ZERO_PATTERN) && pattern != NEGATIVE_ZERO_PATTERN) {
        const std::uint32_t sequence = state.seed;
        state.seed = pattern;
        value = makeRndValue(state);
        state.seed = sequence;
    } else if (hasArgument && x == 0 && !state.fresh) {
        value = state.last;
    } else {
        value = makeRndValue(state);
    }
    // A value made from a negative x is remembered too, so a following rnd(0) repeats it.
    state.last = value;
    state.fresh = false;
    return value;
}

std::int32_t randomBetween(RandomState& state, std::int32_t a, std::int32_t b)
{
    const std::uint32_t raw = nextRandom(state);
    // Unsigned subtraction keeps wide ranges from overflowing. For 1..6 the span is 6; for the
    // full 32-bit range it wraps to 0, and the raw value is used undivided, avoiding a modulo by
    // zero.
    const std::uint32_t span = static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1;
    const std::uint32_t offset = span == 0 ? raw : raw % span;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + offset);
}

int builtinRandom(VmState* st)
{
    const std::int32_t a = vmArgLong(st, 1);
    const std::int32_t b = vmArgLong(st, 2);
    if (b < a) vmRaiseError(st, ERR_ILLEGAL_CALL);
    vmSetLong(st, 0, randomBetween(systemRunState(st).random, a, b));
    return 0;
}

int builtinRandomize(VmState* st)
{
    const bool seeded = argumentsGiven(st, 1);
    systemRunState(st).random.seed = seeded ? static_cast<std::uint32_t>(vmArgLong(st, 0)) : millisecondTicks();
    return 0;
}

int builtinRnd(VmState* st)
{
    float x = 0;
    const bool hasArgument = argumentsGiven(st, 1);
    if (hasArgument) vmArgSingle(st, 1, &x);
    vmSetSingle(st, 0, rndValue(systemRunState(st).random, hasArgument, x));
    return 0;
}

}  // namespace runtime
