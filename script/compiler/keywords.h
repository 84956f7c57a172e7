// The reserved words of the language, the hash that finds them, and the
// display names of the tokens used in syntax-error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace compiler {

struct KeywordRow {
    std::uint8_t hash;
    char typeChar;  // '$' for the keywords spelt with one, else 0
    const char* name;
    std::uint16_t token;
};

inline constexpr int KEYWORD_COUNT = 101;

// Hash of a word as the keyword table and the name pools keep it: over the
// first seven characters, where '1'..'9', the letters (either case) and the
// underscore count and every other character of '1'..'z' counts as 0;
// characters outside '1'..'z' (the digit 0, type characters) leave it as it is.
constexpr std::uint8_t hashWord(std::string_view word)
{
    unsigned h = 0;
    for (std::size_t i = 0; i < word.size() && i < 7; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c < '1' || c > 'z') continue;
        unsigned code = 0;
        if (c <= '9')
            code = c - '0';
        else if (c >= 'A' && c <= 'Z')
            code = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            code = c - 'a' + 10;
        else if (c == '_')
            code = 36;
        h = (h * 38 + code) & 0xFF;
    }
    return static_cast<std::uint8_t>(h);
}

// The reserved word spelt `word` (type character included), ignoring case; or
// null.
const KeywordRow* findKeyword(std::string_view word);
const KeywordRow* findKeyword(std::string_view word, std::uint8_t hash);

// Takes the display names of the word-less tokens from the string resources.
// Once per start-up and shut-down cycle.
void initKeywords();
void termKeywords();

// The display name of a token 257 to 397, or null for other tokens and for
// token 378, which has none. Some display names are empty.
const char* tokenName(std::uint16_t token);

// ASCII comparison ignoring case, as names are compared.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace compiler
