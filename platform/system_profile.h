// The system profile: an INI file of sections and key=value lines, named by
// the environment variable QUIL_INTL_PROFILE. The runtime reads its locale
// conventions from the `intl` section when an instance starts and again when a
// host announces a change (settings_notify.h).
//
// The file is read the way a profile reader treats its text: section and key
// names ignore letter case; blanks and tabs around names and values are
// dropped; a line whose first non-blank character is ';' is a comment; CR LF
// line ends are accepted; the first of several equal keys in a section
// counts; a value enclosed in double quotes loses them. A variable that is
// unset or empty, or a file that cannot be read, is a profile without
// sections, so every lookup gives its fallback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr const char* kIntlProfileVariable = "QUIL_INTL_PROFILE";

class ProfileSection {
public:
    // The named section of the INI text.
    static ProfileSection parse(std::string_view iniText, std::string_view section);
    // The named section of the profile file that QUIL_INTL_PROFILE names.
    static ProfileSection read(std::string_view section);

    // The value's leading decimal number (optional sign, then digits; none is
    // 0), held to the 32-bit range; the fallback when the key is absent.
    std::int32_t getInt(std::string_view key, std::int32_t fallback) const;
    // The value's text; the fallback when the key is absent. A key that is
    // present with nothing after '=' gives an empty text.
    std::string_view getString(std::string_view key, std::string_view fallback) const;

private:
    const std::string* find(std::string_view key) const;

    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace platform
