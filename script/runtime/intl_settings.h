// The instance's locale record: its 768-byte exchange form, its loading from
// the system profile's `intl` section and from the runtime's own name lists,
// and bounded access to its text fields.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "include/quil_intl.h"

namespace runtime {

inline constexpr std::size_t INTL_SETTINGS_SIZE = QL_INTL_SETTINGS_SIZE;

// Exchange form, field by field: decoding and encoding keep every byte, the
// bytes after a text's NUL, unterminated texts and the reserved bytes
// included, so a record a host supplies comes back out unchanged.
IntlSettings decodeIntlSettings(const unsigned char* bytes);
void encodeIntlSettings(const IntlSettings& settings, unsigned char* bytes);

// Replaces the fifteen profile fields (iDate to sLongDate) with the values of
// the profile's `intl` section, a missing key taking its default; the name
// lists are left as they are.
void loadIntlSettings(IntlSettings& settings);
// Replaces the four name lists with the runtime's English names (its
// strings 2025 to 2028).
void loadIntlNames(IntlSettings& settings);

// A text field's text: up to its NUL, or the whole array when a host left it
// unterminated.
template <std::size_t N>
std::string_view intlText(const char (&field)[N])
{
    return {field, strnlen(field, N)};
}

// The first character of a separator field, 0 when the field is empty.
template <std::size_t N>
char intlChar(const char (&field)[N])
{
    return field[0];
}

// Stores text into a field, cut to the field's size less one, and clears the
// rest of the field.
template <std::size_t N>
void setIntlText(char (&field)[N], std::string_view text)
{
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n) std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

}  // namespace runtime
