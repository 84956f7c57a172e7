#include "platform/wildcard_match.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(WildcardMatch, ClassicRules)
{
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        // Letters regardless of case, everything else exactly.
        {"readme.txt", "README.TXT", true},
        {"readme.txt", "readme.txt ", false},
        {"a-b_c", "A-B_C", true},
        // '*' takes any run, also an empty one and one holding periods.
        {"*", "anything.at.all", true},
        {"*", "", true},
        {"*.txt", "notes.txt", true},
        {"*.txt", "archive.2024.TXT", true},
        {"*.txt", "notes.txt.bak", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // '?' takes one character, but never a period; at a period or the end
        // of the name it takes nothing.
        {"?.txt", "a.txt", true},
        {"??.txt", "a.txt", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a.c", false},
        {"data??", "data1", true},
        {"data??", "data123", false},
        // A period before wildcards or at the end also matches the name's end.
        {"*.*", "noextension", true},
        {"*.*", "one.two", true},
        {"*.*", ".profile", true},
        {"name.*", "name", true},
        {"name.*", "name.c", true},
        {"name.?", "name", true},
        {"name.", "name", true},
        {"name.txt", "name", false},
        // "*." is the names without an extension.
        {"*.", "makefile", true},
        {"*.", "main.c", false},
        {"*.", "a.b.c", false},
        // A star before a period stops at the last period of the name.
        {"*.b*", "a.b.txt", true},
        {"x*.c", "x.y.c", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches) << '"' << c.pattern << "\" on \"" << c.name << '"';
}

TEST(WildcardMatch, WildcardsMakeAPattern)
{
    EXPECT_TRUE(hasWildcards("*.txt"));
    EXPECT_TRUE(hasWildcards("file?.dat"));
    EXPECT_FALSE(hasWildcards("plain.name"));
}
