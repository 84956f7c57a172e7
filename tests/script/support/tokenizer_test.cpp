/*
 * Checks a tokenizer that keeps its place between calls. tokStart sets the text and separators and
 * tells whether there is nothing but separators; tokNext then copies out one token and returns
 * true once the text is used up. No handle is passed, so the scan is shared state and each test
 * begins with tokStart.
 */
#include "script/support/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace support;

namespace {

struct Token {
    std::string text;
    bool atEnd;
    bool operator==(const Token&) const = default;
};

// Lets gtest print a readable token on failure; the dollar sign marks the one that ended the text.
std::ostream& operator<<(std::ostream& out, const Token& t)
{
    return out << '"' << t.text << '"' << (t.atEnd ? "$" : "");
}

// Every token up to and including the one after which the text is used up.
std::vector<Token> tokens(const char* text, const char* separators, bool& onlySeparators)
{
    std::vector<Token> out;
    onlySeparators = tokStart(text, separators);
    // tokNext isn't told the buffer's size, so a caller must provide this many bytes.
    char buffer[TOKEN_BUFFER_SIZE];
    // The body runs at least once, so empty text still yields one empty token flagged as the end.
    for (bool end = false; !end;) {
        end = tokNext(buffer);
        out.push_back({buffer, end});
    }
    return out;
}

}  // namespace

TEST(Tokenizer, SplitsAtAnyRunOfSeparators)
{
    struct Case {
        const char* text;
        const char* separators;
        bool onlySeparators;
        std::vector<Token> expected;
    };
    // Separators after a token are consumed along with it. That is why "7::" reports the end with
    // "7" and gives no empty token after it.
    const Case cases[] = {
        {"12:30:45", ":", false, {{"12", false}, {"30", false}, {"45", true}}},
        {"::7", ":", false, {{"7", true}}},
        {"7::", ":", false, {{"7", true}}},
        {"1/2-3", "/-", false, {{"1", false}, {"2", false}, {"3", true}}},
        {"10 30  pm", " ", false, {{"10", false}, {"30", false}, {"pm", true}}},
        {"12.5", ":", false, {{"12.5", true}}},
        {"::", ":", true, {{"", true}}},
        {"", ":", true, {{"", true}}},
    };
    for (const Case& c : cases) {
        bool onlySeparators = false;
        EXPECT_EQ(tokens(c.text, c.separators, onlySeparators), c.expected) << c.text;
        EXPECT_EQ(onlySeparators, c.onlySeparators) << c.text;
    }
}

TEST(Tokenizer, SkipReportsTheEnd)
{
    tokStart("1: ", ": ");
    char buffer[TOKEN_BUFFER_SIZE];
    // Reading "1" also passes the colon and the blank, so the end is reached at once and tokSkip
    // has nothing left to skip.
    EXPECT_TRUE(tokNext(buffer));
    EXPECT_TRUE(tokSkip());
    EXPECT_TRUE(tokNext(buffer));  // past the end: an empty token
    EXPECT_STREQ(buffer, "");
}

TEST(Tokenizer, KeepsTheFirst255CharactersOfALongToken)
{
    // The surplus "bbb" is dropped, not returned as a token of its own, so the next call gives
    // "7".
    const std::string text = std::string(255, 'a') + "bbb:7";
    bool onlySeparators = true;
    const std::vector<Token> got = tokens(text.c_str(), ":", onlySeparators);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Token{std::string(255, 'a'), false}));
    EXPECT_EQ(got[1], (Token{"7", true}));
}
