/*
 * Turns INI text into the key and value pairs of one section and answers lookups on them. read
 * loads the file named by the environment and passes its text to parse, which fills entries_ line
 * by line; getInt and getString then search through find. A section object is a snapshot, so a
 * changed file shows only after another read.
 */
#include "platform/system_profile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

namespace platform {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s)
{
    constexpr std::string_view blanks = " \t\r";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

}  // namespace

ProfileSection ProfileSection::parse(std::string_view iniText, std::string_view section)
{
    ProfileSection result;
    bool inSection = false;
    while (!iniText.empty()) {
        std::size_t end = iniText.find('\n');
        std::string_view line = trim(iniText.substr(0, end));
        // A last line without a newline gives npos; the text then becomes empty, which ends the
        // loop.
        iniText = end == std::string_view::npos ? std::string_view{} : iniText.substr(end + 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // In "[intl]" close is 5, so four characters are compared. A heading without ']' also
            // ends the current section, and a section that appears twice is merged.
            inSection = close != std::string_view::npos && sameName(trim(line.substr(1, close - 1)), section);
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;

        std::string_view key = trim(line.substr(0, equals));
        std::string_view value = trim(line.substr(equals + 1));
        // The size test keeps a lone quote from serving as both ends. Blanks inside the quotes
        // survive, since trimming came before.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (key.empty() || result.find(key)) continue;
        result.entries_.emplace_back(key, value);
    }
    return result;
}

ProfileSection ProfileSection::read(std::string_view section)
{
    const char* path = std::getenv(kIntlProfileVariable);
    if (!path || !*path) return {};
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return parse(text, section);
}

const std::string* ProfileSection::find(std::string_view key) const
{
    for (const auto& [name, value] : entries_)
        if (sameName(name, key)) return &value;
    return nullptr;
}

std::int32_t ProfileSection::getInt(std::string_view key, std::int32_t fallback) const
{
    const std::string* value = find(key);
    if (!value) return fallback;

    std::string_view text = *value;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Accumulate with a limit one past the largest magnitude, so that the
    // most negative value is reached and nothing overflows.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Once held at 2147483648, the next step computes at most 21474836489, well inside 64
        // bits.
        magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    // Only the positive side can be one too large: 2147483648 becomes 2147483647, while
    // -2147483648 fits.
    if (signedValue > std::numeric_limits<std::int32_t>::max()) signedValue = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(signedValue);
}

// The view points into this object or into the caller's fallback, so it must not outlive its
// source.
std::string_view ProfileSection::getString(std::string_view key, std::string_view fallback) const
{
    const std::string* value = find(key);
    return value ? std::string_view{*value} : fallback;
}

}  // namespace platform
