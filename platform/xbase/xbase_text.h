// Names of fields and tags: ASCII letters, digits and '_', compared without
// regard to letter case. Only ASCII letters change case, as in the C locale.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::xbase {

inline constexpr std::size_t MAX_NAME_LENGTH = 10;

inline unsigned char upperChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

inline std::string upperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upperChar(c));
    return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperChar(x) == upperChar(y); });
}

inline bool isLetter(char c)
{
    return (upperChar(c) >= 'A' && upperChar(c) <= 'Z');
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isNameChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

// A name that this engine creates: a letter, then up to nine letters,
// digits or underscores.
inline bool isFieldName(std::string_view name)
{
    return !name.empty() && name.size() <= MAX_NAME_LENGTH && isLetter(name[0]) &&
           std::all_of(name.begin(), name.end(), isNameChar);
}

}  // namespace platform::xbase
