/*
 * Lays a text into the placeholders of a string pattern. formatText first strips the direction and
 * case markers, then makes room when the text is longer than the placeholders, and then puts the
 * text in as escaped characters. assemblePattern removes the syntax last, and only that finished
 * result gets the fill character and the case change. Roles are computed anew whenever the working
 * pattern has changed, since they go by position.
 */
#include "script/runtime/format_strings.h"

#include <algorithm>
#include <vector>

#include "script/runtime/ansi_case.h"
#include "script/runtime/format_patterns.h"

namespace runtime {

namespace {

enum class CaseChange { None, Lower, Upper };

bool isCharPlaceholder(char c)
{
    return c == '@' || c == '&';
}

// Appends `count` `@` at the end of the pattern, where they are active: an
// open quote is closed and a backslash that escapes nothing goes.
void appendPlaceholders(std::string& pattern, std::size_t count)
{
    std::vector<CharRole> roles = charRoles(pattern);
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (roles[i] == CharRole::Quote) quoted = !quoted;
    // Without this the new `@` would be quoted or escaped and print as themselves instead of
    // taking text.
    if (quoted)
        pattern += '"';
    else if (!roles.empty() && roles.back() == CharRole::Escape)
        pattern.pop_back();
    pattern.append(count, '@');
}

}  // namespace

std::string formatText(std::string_view text, std::string_view pattern, int fill)
{
    text = text.substr(0, std::min(text.size(), FORMAT_TEXT_LIMIT));
    std::string section = splitSections(pattern, 1).front();

    // The markers go; `<` or `>`, whichever comes first, sets the case.
    std::vector<CharRole> roles = charRoles(section);
    bool fromLeft = false;
    CaseChange caseChange = CaseChange::None;
    std::size_t placeholders = 0;
    // Quotes and backslashes are copied too, so the remaining characters keep their roles once the
    // active markers are gone.
    std::string work;
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (roles[i] == CharRole::Active) {
            if (c == '!') {
                fromLeft = true;
                continue;
            }
            if (c == '<' || c == '>') {
                if (caseChange == CaseChange::None) caseChange = c == '<' ? CaseChange::Lower : CaseChange::Upper;
                continue;
            }
            if (isCharPlaceholder(c)) ++placeholders;
        }
        work += c;
    }

    // Which placeholders take a character: from the first one (`skip` 0)
    // or, aligned right, from the first after `skip` of them.
    std::size_t skip = 0;
    // Surplus characters get placeholders of their own at the open end: `12345` by `@@-@@` prints
    // `123-45`, and by `!@@-@@` it prints `12-345`.
    if (text.size() > placeholders) {
        std::size_t missing = text.size() - placeholders;
        if (placeholders == 0) {
            // Without placeholders the pattern's literals are dropped and the text alone prints.
            work.assign(text.size(), '@');
        } else {
            roles = charRoles(work);
            for (std::size_t i = 0; i < work.size(); ++i)
                if (roles[i] == CharRole::Active && work[i] == '&') work[i] = '@';
            if (fromLeft)
                appendPlaceholders(work, missing);
            else
                work.insert(0, missing, '@');
        }
    } else if (!fromLeft) {
        // `abc` by `@@@@@` skips two placeholders and prints two blanks before it.
        skip = placeholders - text.size();
    }

    roles = charRoles(work);
    std::string filled;
    std::size_t met = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        char c = work[i];
        if (roles[i] != CharRole::Active || !isCharPlaceholder(c)) {
            filled += c;
            continue;
        }
        // `met` has to advance at every placeholder, so it is tested first. One that takes nothing
        // leaves a blank for `@` and nothing for `&`.
        bool takes = met++ >= skip && next < text.size();
        if (takes) {
            filled += '\\';  // the text's characters are never pattern syntax
            filled += text[next++];
        } else if (c == '@') {
            filled += ' ';
        }
    }

    std::string result = assemblePattern(filled, [](char c, std::string& out) { out += c; });
    for (char& c : result) {
        // Blanks of the text and of literals are filled as well. The fill comes before the case
        // change, so `a` by `*x>@@@` prints `XXA`.
        if (fill >= 0 && c == ' ') c = static_cast<char>(fill);
        if (caseChange == CaseChange::Upper) c = static_cast<char>(ansiUpper(static_cast<unsigned char>(c)));
        if (caseChange == CaseChange::Lower) c = static_cast<char>(ansiLower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace runtime
