// Case mapping of the Windows-1252 character set, used wherever the system
// maps or compares letters the way the platform's character functions do
// (locale names, ucase$ and lcase$). Comparisons that the C library makes
// (text comparison, text-mode instr) use support::asciiUpper instead.
#pragma once

#include <string_view>

namespace runtime {

constexpr unsigned char ansiLower(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);  // accented capitals
    switch (c) {
        case 0x8A:
            return 0x9A;  // S caron
        case 0x8C:
            return 0x9C;  // OE ligature
        case 0x8E:
            return 0x9E;  // Z caron
        case 0x9F:
            return 0xFF;  // Y diaeresis
        default:
            return c;
    }
}

constexpr unsigned char ansiUpper(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        case 0x9A:
            return 0x8A;
        case 0x9C:
            return 0x8C;
        case 0x9E:
            return 0x8E;
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

constexpr bool ansiEqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ansiLower(static_cast<unsigned char>(a[i])) != ansiLower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace runtime
