/*
 * Checks the two forms of getEnv: with a name it gives that variable's value, or null when the
 * variable is unset or empty, and with null it gives the whole environment as one block. The tests
 * work on the real process environment and remove their variables at the end.
 */
#include "script/support/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace support;

extern char** environ;

TEST(GetEnv, ValuesOfVariables)
{
    const std::string longValue(1000, 'v');
    setenv("QUIL_TEST_SET", "some value", 1);
    setenv("QUIL_TEST_EMPTY", "", 1);
    setenv("QUIL_TEST_LONG", longValue.c_str(), 1);
    unsetenv("QUIL_TEST_UNSET");

    const char* value = getEnv("QUIL_TEST_SET");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "some value");
    EXPECT_EQ(getEnv("QUIL_TEST_EMPTY"), nullptr);
    EXPECT_EQ(getEnv("QUIL_TEST_UNSET"), nullptr);
    EXPECT_EQ(getEnv("quil_test_set"), nullptr);  // names are case-sensitive
    const char* longOne = getEnv("QUIL_TEST_LONG");
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(std::string(longOne), longValue);  // whole, not cut at 255
    unsetenv("QUIL_TEST_SET");
    unsetenv("QUIL_TEST_EMPTY");
    unsetenv("QUIL_TEST_LONG");
}

TEST(GetEnv, TheWholeEnvironmentBlock)
{
    setenv("QUIL_TEST_BLOCK", "a=b", 1);
    std::vector<std::string> expected;
    // Walked after setenv, which may move the array that environ points to.
    for (char** e = environ; *e != nullptr; ++e) expected.emplace_back(*e);

    std::vector<std::string> entries;
    const char* block = getEnv(nullptr);
    ASSERT_NE(block, nullptr);
    // Strings lie end to end and an empty one closes the block.
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) entries.emplace_back(p);
    EXPECT_EQ(entries, expected);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "QUIL_TEST_BLOCK=a=b"), entries.end());
    unsetenv("QUIL_TEST_BLOCK");
}
