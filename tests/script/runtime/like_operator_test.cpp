#include "script/runtime/like_operator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::likeMatch;
using runtime::LikeResult;

struct LikeCase {
    std::string text, pattern;
    LikeResult binary;
    LikeResult text_ = binary;  // the result under text comparison
};

constexpr LikeResult Y = LikeResult::Match;
constexpr LikeResult N = LikeResult::NoMatch;
constexpr LikeResult BAD = LikeResult::BadPattern;

TEST(LikeOperator, MatchesInOnePass)
{
    const LikeCase cases[] = {
        {"abc", "a?c", Y},
        {"a1c", "a#c", Y},
        {"abc", "a#c", N},
        {"abc", "abc", Y},
        {"abc", "ab", N},
        {"ab", "abc", N},
        {"abc", "ABC", N, Y},
        {"\xE0", "\xC0", N, N},  // only a-z fold under text comparison
        {"abcabc", "*c", Y},     // the star runs to the last c
        {"abcabd", "*c", N},
        {"b", "[a-c]", Y},
        {"B", "[a-c]", N, Y},
        {"x", "[!a-c]", Y},
        {"xy", "[!a-c]", N},
        {"xy", "[!a-c]y", Y},
        {"", "", Y},
        {"", "*", Y},
        {"", "?", N},
        {"", "[ab]", N},
        {"", "[!ab]", N},
        {"abcbc", "*c*c", N},     // the first star leaves nothing for the second
        {"xabcd", "*[ab]cd", N},  // the star before the list looks ahead once
        {"ab", "*?", Y},
        {"", "*?", Y},
        {"-", "[a-]", Y},
        {"ab", "a[]b", Y},
        {"ab", "a[!]b", Y},
        {"a12", "*#", Y},
        {"a12b", "a*#b", Y},
        {"abc", "*", Y},
        {"abc", "a*", Y},
        {"abc", "*b", N},
        {"xxabc", "*a?c", Y},
        {"ca", "[a-c][a-c]", Y},
        {"z", "[a-c]", N},
        {"]", "]", Y},
        {"*", "[*]", Y},
        {"a", "[a]", Y},
        {"\xE9", "[\xE0-\xEF]", Y},  // both ends above 0x7F
        // A list at the end of the pattern takes the last list character.
        {"a", "*[a]", Y},
        {"xab", "*[ab]", Y},
        {"abx", "*[ab]", N},
        {"xabc", "*[ab]c", Y},
        {"xbc", "*[!a]c", N},  // the list takes x: the star looked ahead once
        {"abc", "*[]c", Y},    // an empty list after a star consumes nothing
        {"abc", "*[!]", Y},
        {"a", "[c-a]", BAD},
        {"a", "[abc", BAD},
        {"a", "*[abc", BAD},
        {"a", "[a-\xE0]", BAD},  // a range from ASCII up past 0x7F runs backwards
    };
    for (const auto& c : cases) {
        EXPECT_EQ(likeMatch(c.text, c.pattern, true), c.binary) << c.text << " like " << c.pattern;
        EXPECT_EQ(likeMatch(c.text, c.pattern, false), c.text_) << c.text << " like " << c.pattern << " (text)";
    }
}

TEST(LikeOperator, LongListsKeepTheirFirstCharacters)
{
    // A range of 300 characters can only be written with signed bytes from
    // 0x80 up; 255 of them are stored, the rest never match.
    std::string list = "[\x80-\x7F]";
    EXPECT_EQ(likeMatch("\x80", list, true), LikeResult::Match);
    EXPECT_EQ(likeMatch("~", list, true), LikeResult::Match) << "0x7E is character 255 of the list";
    EXPECT_EQ(likeMatch("\x7F", list, true), LikeResult::NoMatch) << "character 256 is read and ignored";
    std::string longText(32767, 'a');
    EXPECT_EQ(likeMatch(longText, "*a", true), LikeResult::Match);
    EXPECT_EQ(likeMatch(longText, "a*b", true), LikeResult::NoMatch);
}

}  // namespace
