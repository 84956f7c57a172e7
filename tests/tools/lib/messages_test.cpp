/*
 * Checks the output helpers by capturing the standard streams and comparing whole texts. The
 * callback test swaps the process-wide error callback for record, which collects texts in passed,
 * and puts the earlier one back at the end.
 */
#include "tools/lib/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

TEST(PrintError, WritesFormattedTextAsItStandsAndWhole)
{
    // Long enough to show up a cut by a small fixed buffer.
    std::string longPath(1000, 'p');
    CaptureStderr();
    // The percent signs arrive as an argument, so they must not be formatted a second time.
    tools::printError("%s", "100% sure %d\n");
    tools::printError("Unable to create %s\n", longPath.c_str());
    EXPECT_EQ(GetCapturedStderr(), "100% sure %d\nUnable to create " + longPath + "\n");
}

TEST(PrintOut, ReturnsTheCountWritten)
{
    CaptureStdout();
    int written = tools::printOut("%s=%d\n", "x", 42);
    EXPECT_EQ(GetCapturedStdout(), "x=42\n");
    // Counts 'x', '=', '4', '2' and the newline.
    EXPECT_EQ(written, 5);
}

namespace {
std::vector<std::string> passed;
void record(const char* text)
{
    passed.emplace_back(text);
}
}  // namespace

TEST(PassMessage, GoesToTheInstalledCallbackOnly)
{
    passed.clear();
    tools::MessageCallback before = tools::setErrorCallback(nullptr);
    tools::passMessage("dropped");
    // Installing returns the callback that was replaced, here the null set above.
    EXPECT_EQ(tools::setErrorCallback(record), nullptr);
    tools::passMessage("Seek error on read.");
    EXPECT_EQ(tools::setErrorCallback(before), record);
    EXPECT_EQ(passed, std::vector<std::string>{"Seek error on read."});
}

TEST(PrintBanner, CutsTheVersionAtTheFirstParenAndTheLastPoint)
{
    struct Case {
        const char* version;
        const char* printed;
    } cases[] = {
        {"01.02.03.04 ", "Lib 01.02.03\n"},
        {"4.5 (beta.2)", "Lib 4\n"},
        {"7", "Lib 7\n"},
        {"", "Lib \n"},
    };
    for (const Case& c : cases) {
        CaptureStdout();
        tools::printBanner(c.version, "Lib");
        EXPECT_EQ(GetCapturedStdout(), c.printed) << c.version;
    }
    // Only the first 79 characters are looked at: the point at 80 is not seen.
    std::string version = std::string(79, '9') + ".1";
    CaptureStdout();
    tools::printBanner(version.c_str(), "Lib");
    EXPECT_EQ(GetCapturedStdout(), "Lib " + std::string(79, '9') + "\n");
}
