// Doubles in the formats of other platforms, and the validation of doubles
// offered to callers that store them.
#pragma once

#include <cstdint>

namespace tools {

// VAX D-floating (8 bytes) to an IEEE little-endian double, and back. The
// three lowest fraction bits of a VAX value are lost; an IEEE value below
// 2^-128 in magnitude becomes a VAX zero, one of 2^127 or more (and an
// infinity or NaN) the VAX value of largest magnitude with its sign.
void vaxToIeee(const unsigned char* vax, unsigned char* ieee);
void ieeeToVax(const unsigned char* ieee, unsigned char* vax);

inline constexpr int CLAMP_UNCHANGED = 0;
inline constexpr int CLAMP_ABOVE = 1;  // replaced by the upper replacement
inline constexpr int CLAMP_BELOW = 2;  // replaced by the lower replacement (also an infinity or NaN)

// Zeros and denormals become +0.0. Turned off for the whole run when
// DC_DisableValidateDoubleAndClampToRange begins with '1' at the first call.
int clampDouble(double* value, double upper, double lower, double replaceAbove, double replaceBelow);

}  // namespace tools
