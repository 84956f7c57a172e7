#include "platform/wildcard_match.h"

#include <vector>

namespace platform {

namespace {

char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool hasWildcards(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    const std::size_t p = pattern.size();
    const std::size_t n = name.size();
    const std::size_t lastPeriod = name.rfind('.');

    // matches[i][j]: pattern[i..] matches name[j..]. Filled from the ends
    // backwards so that every cell looks only at cells already known; the
    // work stays proportional to the two lengths' product whatever the stars.
    std::vector<char> matches((p + 1) * (n + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> char& { return matches[i * (n + 1) + j]; };
    at(p, n) = 1;
    for (std::size_t i = p; i-- > 0;) {
        const char c = pattern[i];
        const char following = i + 1 < p ? pattern[i + 1] : '\0';
        for (std::size_t j = n + 1; j-- > 0;) {
            const bool nameDone = j == n;
            bool m = false;
            if (c == '*') {
                // Matches nothing here, or one more character and again a
                // star; before a period it may not take the last period.
                const bool stopsAtPeriod = following == '.' && lastPeriod != std::string_view::npos && j == lastPeriod;
                m = at(i + 1, j) || (!nameDone && !stopsAtPeriod && at(i, j + 1));
            } else if (c == '?') {
                m = (nameDone || name[j] == '.') ? at(i + 1, j) : at(i + 1, j + 1);
            } else if (c == '.') {
                const bool mayMatchEnd = following == '*' || following == '?' || following == '\0';
                m = nameDone ? (mayMatchEnd && at(i + 1, j)) : (name[j] == '.' && at(i + 1, j + 1));
            } else {
                m = !nameDone && foldCase(c) == foldCase(name[j]) && at(i + 1, j + 1);
            }
            at(i, j) = m;
        }
    }
    return at(0, 0) != 0;
}

}  // namespace platform
