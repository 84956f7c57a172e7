/*
 * Words come from three places: plain arguments, an environment variable, and files named by
 * arguments that start with @. The tests check that these are joined into one flat list in the
 * right order, with quoting applied only to text from files and the environment. One helper runs
 * the splitting alone and the other the whole expansion, with response files written to a
 * temporary directory. Errors end the process, so those cases run as death tests.
 */
#include "tools/lib/response_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

using Words = std::vector<std::string>;

namespace {

// The pointers in argv borrow from args, which has to outlive the call. A null envName means that
// no environment variable is read.
Words expand(const Words& args, const char* envName = nullptr)
{
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return tools::expandArguments(envName, static_cast<int>(argv.size()), argv.data());
}

Words split(const std::string& text)
{
    // A new expansion for each call, so only the words of this text are returned.
    tools::ArgumentExpansion expansion;
    tools::splitWords(text, expansion);
    return expansion.words;
}

}  // namespace

TEST(SplitWords, QuotesBackslashesAndSeparators)
{
    // Quotes are removed wherever they stand and keep blanks inside the word, so pre"fix suf"fix
    // is one word.
    struct Case {
        const char* text;
        Words words;
    } cases[] = {
        {"  a\tb  c ", {"a", "b", "c"}},
        {"x \"y z\"", {"x", "y z"}},
        {"\"a\\\"b\"", {"a\"b"}},  // an escaped quote inside a quoted word
        {"pre\"fix suf\"fix", {"prefix suffix"}},
        {"\"\"", {"\""}},                         // the character after a removed quote is literal
        {"\"open\nnext\"", {"open", "next"}},     // a newline ends the word even inside quotes
        {"dir\\name \\x", {"dir\\name", "\\x"}},  // other backslashes are ordinary
        {"\"a\" b", {"a", "b"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text), c.words) << c.text;
}

TEST(ExpandArguments, ResponseFilesNestAndKeepOtherArgumentsAsTheyStand)
{
    tools_test::TempDir dir;
    std::string r2 = dir.write("r2", "w\n");
    // Carriage returns and the empty line add no words, and the nested file is expanded where it
    // is named.
    std::string r1 = dir.write("r1", "x \"y z\"\r\n\n@" + r2 + "\r\n");
    EXPECT_EQ(expand({"prog", "@" + r1}), (Words{"prog", "x", "y z", "w"}));
    // Arguments given directly are not split or unquoted: "a b" stays one word and q keeps its
    // quotes.
    EXPECT_EQ(expand({"prog", "a b", "@" + r2, "\"q\""}), (Words{"prog", "a b", "w", "\"q\""}));
}

TEST(ExpandArguments, WordsOfAResponseFileMayNameFurtherFiles)
{
    tools_test::TempDir dir;
    std::string inner = dir.write("inner", "i1 i2");
    // The words of the inner file take the place of its name, between o1 and o2.
    std::string outer = dir.write("outer", "o1 @" + inner + " o2\n");
    EXPECT_EQ(expand({"prog", "@" + outer}), (Words{"prog", "o1", "i1", "i2", "o2"}));
}

TEST(ExpandArguments, LongLinesAreNotCut)
{
    tools_test::TempDir dir;
    std::string longWord(2000, 'k');
    // The line is over 2600 characters long, so reading it in fixed pieces could cut the word or
    // split it in two.
    std::string file = dir.write("long", std::string(650, ' ') + longWord + " tail\n");
    EXPECT_EQ(expand({"prog", "@" + file}), (Words{"prog", longWord, "tail"}));
}

TEST(ExpandArguments, EnvironmentWordsComeFirst)
{
    setenv("QUILTEST_ARGS", "-v \"two words\"", 1);
    // The variable's words go after the program name and before the other arguments. Once it is
    // unset, nothing is added.
    EXPECT_EQ(expand({"prog", "z"}, "QUILTEST_ARGS"), (Words{"prog", "-v", "two words", "z"}));
    unsetenv("QUILTEST_ARGS");
    EXPECT_EQ(expand({"prog", "z"}, "QUILTEST_ARGS"), (Words{"prog", "z"}));
}

TEST(ExpandArgumentsDeathTest, AFourthNestingLevelEndsTheProgram)
{
    tools_test::TempDir dir;
    std::string r4 = dir.write("r4", "deep\n");
    std::string r3 = dir.write("r3", "@" + r4 + "\n");
    std::string r2 = dir.write("r2", "@" + r3 + "\n");
    std::string r1 = dir.write("r1", "@" + r2 + "\n");
    // r2, r3 and r4 make three levels, which is still allowed. Starting at r1 makes r4 the fourth.
    EXPECT_EQ(expand({"prog", "@" + r2}), (Words{"prog", "deep"}));
    EXPECT_EXIT(expand({"prog", "@" + r1}), testing::ExitedWithCode(1),
                "^Response file nest level exceeded \\(3\\)\\.\n$");
}

TEST(ExpandArgumentsDeathTest, AMissingResponseFileEndsTheProgram)
{
    // The message shows the argument as given, with its @.
    EXPECT_EXIT(expand({"prog", "@/nonexistent/rsp"}), testing::ExitedWithCode(1),
                "^Can't open response file -> \"@/nonexistent/rsp\"\n$");
}
