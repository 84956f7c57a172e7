/*
 * Checks how a runtime error number becomes a report with line and text, and what the raise
 * functions leave behind. The fixture fills in by hand the state that vmReportError reads, so no
 * script runs; the instance's callback copies line and text into the fixture, where the tests
 * compare them. The last test needs none of that state: it covers the mapping of status codes to
 * error numbers and the string lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "module_builder.h"
#include "script/runtime/runtime_strings.h"
#include "script/runtime/vm_errors.h"

namespace {

using namespace runtime;
using namespace testing_support;

// A state whose failing offset lies on line 12, with an instance that
// collects the reports.
class ErrorReport : public ::testing::Test {
protected:
    ErrorReport()
    {
        b.image().lines.assign(12, 0);
        b.image().lines[11] = 40;
        b.finish();
        instance.errorCallback = [](std::uint32_t line, const char* text, intptr_t user) {
            auto* self = reinterpret_cast<ErrorReport*>(user);
            self->line = line;
            self->text = text;
        };
        instance.errorUserData = reinterpret_cast<intptr_t>(this);
        ctx.instance = &instance;
        st.context = &ctx;
        st.image = b.imageBytes().data();
        st.failingOffset = 44;
        st.lineOverride = NO_LINE_OVERRIDE;
    }

    ModuleBuilder b;
    ScriptInstance instance{};
    ScriptContext ctx{};
    VmState st{};
    std::uint32_t line = 0;
    std::string text;
};

TEST_F(ErrorReport, PrefixAndTableText)
{
    // Numbers without a table text, such as 70000, get the user-defined wording, and the %s of 141
    // stays unexpanded.
    struct Case {
        unsigned number;
        std::string text;
    } cases[] = {
        {9, "Error 9 in line 12: Subscript out of range"},
        {4, "Error 4 in line 12: User-defined error"},
        {141, "Error 141 in line 12: The %s statement is not available on this dialog control type"},
        {70000, "Error 70000 in line 12: User-defined error"},
    };
    for (const Case& c : cases) {
        vmReportError(&st, c.number);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(line, 12u);
        EXPECT_EQ(st.reportedLine, 12);
    }
    st.lineOverride = 3;
    vmReportError(&st, 5);
    EXPECT_EQ(text, "Error 5 in line 3: Illegal function call");
}

TEST_F(ErrorReport, CustomTextIsShownAsItStandsAndCut)
{
    std::string custom = "%s%n bad " + std::string(300, 'z');
    custom.copy(ctx.customErrorText, 255);
    ctx.customErrorText[255] = 0;
    vmReportError(&st, 440);
    // The prefix takes 22 characters and the custom text 255, so 277 are cut to 255.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 30), "Error 440 in line 12: %s%n bad");
    instance.errorCallback = nullptr;
    vmReportError(&st, 440);  // no callback: the report is dropped
}

TEST_F(ErrorReport, RaisesStoreNumberKindAndText)
{
    ctx.customErrorText[0] = 'x';
    try {
        vmRaiseErrorKind1(&st, 13);
    } catch (const VmRaise&) {
    }
    EXPECT_EQ(st.errorNumber, 13);
    EXPECT_EQ(st.errorKind, ERROR_UNTRAPPABLE);
    EXPECT_EQ(ctx.customErrorText[0], 0) << "every raise clears the custom text";
    try {
        vmRaiseMessage(&st, STR_ALREADY_DEFINED_AS_TYPE, "total", "long");
    } catch (const VmRaise&) {
    }
    EXPECT_EQ(st.errorNumber, STR_ALREADY_DEFINED_AS_TYPE);
    EXPECT_STREQ(ctx.customErrorText, "'total' is already defined as type 'long'");
    try {
        vmRaiseErrorAtLine(&st, 6, 99);
    } catch (const VmRaise&) {
    }
    EXPECT_EQ(st.lineOverride, 99);
}

TEST(ErrorNumbers, StatusMappings)
{
    const unsigned math[] = {0, 6, 11, 5, 5};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(mathErrorNumber(s), math[s]) << s;
    const unsigned io[] = {0, 71, 53, 76, 67, 70, 57, 57, 70, 70, 68, 58, 7, 57};
    for (int c = 0; c < 14; ++c) EXPECT_EQ(ioErrorNumber(c), io[c]) << c;
    EXPECT_STREQ(runtimeString(STR_VERSION), "2.00");
    EXPECT_STREQ(runtimeString(827), "Can't find extension");
    // The two lookups differ for a number without text: null from one, an empty string from the
    // other.
    EXPECT_EQ(runtimeString(4), nullptr);
    EXPECT_STREQ(loadStringStatic(4), "");
}

}  // namespace
