/*
 * Doubles are converted through their bit fields, without floating-point arithmetic, and held to
 * bounds for callers. The two converters shift the fraction between 52 and 55 bits and move the
 * exponent by EXPONENT_SHIFT; both read all eight input bytes before writing, so input and output
 * may be the same buffer. clampDouble is independent of them and obeys a switch taken once from
 * the environment.
 */
#include "tools/lib/double_formats.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "tools/lib/environment.h"

namespace tools {

namespace {

// VAX stores each 32-bit word with its 16-bit halves in the other order.
std::uint32_t swapHalves(std::uint32_t word)
{
    // Its own inverse, so both directions use it: 0x12345678 becomes 0x56781234 and back.
    return (word << 16) | (word >> 16);
}

constexpr std::uint64_t SIGN_BIT = std::uint64_t{1} << 63;
constexpr std::uint64_t IEEE_FRACTION = (std::uint64_t{1} << 52) - 1;
// The difference of the exponent biases, IEEE 1023 less VAX 128 (+ 1 for
// VAX's fraction starting at 0.5).
constexpr std::int32_t EXPONENT_SHIFT = 894;
constexpr std::uint64_t VAX_LARGEST = (std::uint64_t{255} << 55) | ((std::uint64_t{1} << 55) - 1);

std::uint64_t get64(const unsigned char* p)
{
    return platform::get32(p) | (std::uint64_t{platform::get32(p + 4)} << 32);
}

}  // namespace

void vaxToIeee(const unsigned char* vax, unsigned char* ieee)
{
    std::uint64_t value =
        (std::uint64_t{swapHalves(platform::get32(vax))} << 32) | swapHalves(platform::get32(vax + 4));
    std::uint64_t sign = value & SIGN_BIT;
    std::uint64_t magnitude = (value & ~SIGN_BIT) >> 3;
    // VAX exponent 129 with fraction 0, which is 1.0, becomes 129 + 894 = 1023. A VAX zero gets no
    // shift and so stays zero.
    if ((magnitude >> 32) != 0) magnitude += std::uint64_t{EXPONENT_SHIFT} << 52;
    std::uint64_t bits = sign | magnitude;
    platform::put32(ieee, static_cast<std::uint32_t>(bits));
    platform::put32(ieee + 4, static_cast<std::uint32_t>(bits >> 32));
}

void ieeeToVax(const unsigned char* ieee, unsigned char* vax)
{
    std::uint64_t bits = get64(ieee);
    auto exponent = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = (bits & IEEE_FRACTION) << 3;
    std::uint64_t value = 0;
    if (exponent == 0) {
        value = fraction;  // exponent and sign 0: a VAX zero
    } else if (std::int32_t vaxExponent = exponent - EXPONENT_SHIFT; vaxExponent > 255) {
        value = (bits & SIGN_BIT) | VAX_LARGEST;
    } else if (vaxExponent > 0) {
        // IEEE exponent 895 gives 1, the smallest used here; 894 and below leave value 0. Exponent
        // 1150 gives 256 and took the branch above.
        value = (bits & SIGN_BIT) | (std::uint64_t(vaxExponent) << 55) | fraction;
    }
    platform::put32(vax, swapHalves(static_cast<std::uint32_t>(value >> 32)));
    platform::put32(vax + 4, swapHalves(static_cast<std::uint32_t>(value)));
}

namespace {

bool validationDisabled()
{
    // The first call settles the answer, so a lookup installed later has no effect.
    static const bool disabled = [] {
        const char* value = envLookup("DC_DisableValidateDoubleAndClampToRange");
        bool off = value && value[0] == '1';
        envRelease(value);
        return off;
    }();
    return disabled;
}

}  // namespace

int clampDouble(double* value, double upper, double lower, double replaceAbove, double replaceBelow)
{
    if (validationDisabled() || !value) return CLAMP_UNCHANGED;
    std::uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    std::uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent == 0) *value = 0.0;  // a zero of either sign or a denormal; still held to the bounds
    // Tested on the bits because a NaN would fail both comparisons below. It comes before the
    // upper bound, so +infinity also gets replaceBelow.
    if (exponent == 0x7FF) {
        *value = replaceBelow;
        return CLAMP_BELOW;
    }
    if (*value > upper) {
        *value = replaceAbove;
        return CLAMP_ABOVE;
    }
    if (*value < lower) {
        *value = replaceBelow;
        return CLAMP_BELOW;
    }
    return CLAMP_UNCHANGED;
}

}  // namespace tools
