/*
 * Reads environment variables both through the default functions and through replacements that the
 * tests install. The setters return the function installed before, and null brings the default
 * back. Installed functions stay in force for the whole process, so each test has to put the
 * defaults back before it ends.
 */
#include "tools/lib/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/result_codes.h"

namespace {

std::vector<std::string> released;
const char* fakeLookup(const char* name)
{
    return std::strcmp(name, "KNOWN") == 0 ? "fake value" : nullptr;
}
void fakeRelease(const char* value)
{
    released.emplace_back(value != nullptr ? value : "(none)");
}
// The result 7 can't be mistaken for success or TOOLS_FAILURE, so it proves that getEnvValue
// passes the copier's own result on.
int fakeCopier(char* buffer, const char*, std::size_t size)
{
    if (buffer && size > 0) buffer[0] = '\0';
    return 7;
}

}  // namespace

TEST(GetEnvValue, CopiesAtMostTheBufferAndReportsUnsetVariables)
{
    setenv("QUILTEST_ENV", "abcdef", 1);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The buffer is prefilled with 'x', so the text ends after "abc" only if a terminator is
    // written into the fourth byte.
    EXPECT_EQ(tools::getEnvValue(buffer, "QUILTEST_ENV", sizeof buffer), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(tools::getEnvValue(nullptr, "QUILTEST_ENV", 0), 0);
    unsetenv("QUILTEST_ENV");
    EXPECT_EQ(tools::getEnvValue(buffer, "QUILTEST_ENV", sizeof buffer), tools::TOOLS_FAILURE);

    EXPECT_EQ(tools::setEnvValueCopier(fakeCopier), nullptr);
    EXPECT_EQ(tools::getEnvValue(buffer, "ANY", sizeof buffer), 7);
    EXPECT_EQ(tools::setEnvValueCopier(nullptr), fakeCopier);
}

TEST(EnvLookup, UsesTheInstalledFunctionsAndReleasesOnlyWithBoth)
{
    released.clear();
    setenv("KNOWN", "real value", 1);
    EXPECT_STREQ(tools::envLookup("KNOWN"), "real value");
    tools::setEnvRelease(fakeRelease);
    tools::envRelease("v1");  // no lookup installed: nothing to release
    tools::setEnvLookup(fakeLookup);
    EXPECT_STREQ(tools::envLookup("KNOWN"), "fake value");
    EXPECT_EQ(tools::envLookup("OTHER"), nullptr);
    tools::envRelease("v2");
    EXPECT_EQ(tools::setEnvLookup(nullptr), fakeLookup);
    EXPECT_EQ(tools::setEnvRelease(nullptr), fakeRelease);
    EXPECT_EQ(released, std::vector<std::string>{"v2"});
    unsetenv("KNOWN");
}
