#include "platform/system_profile.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

using platform::ProfileSection;

namespace {

constexpr const char* kProfile =
    "; comment line\r\n"
    "[fonts]\r\n"
    "sDate=wrong section\r\n"
    "  [ INTL ]  \r\n"
    "sdate = -\r\n"
    "SDATE=second wins not\r\n"
    "sTime=\r\n"
    "  ; sDecimal=,\r\n"
    "s1159=\"  am \"\r\n"
    "sLongDate = dddd, MMMM dd\t\r\n"
    "iDate=1\r\n"
    "noequals\r\n"
    "[windows]\n"
    "iTime=1\n";

}  // namespace

TEST(SystemProfile, ReadsTheNamedSectionAsAProfileReaderDoes)
{
    ProfileSection intl = ProfileSection::parse(kProfile, "intl");
    EXPECT_EQ(intl.getString("sDate", "/"), "-");       // names ignore case, first key counts
    EXPECT_EQ(intl.getString("sTime", ":"), "");        // present but empty
    EXPECT_EQ(intl.getString("sDecimal", "."), ".");    // commented out
    EXPECT_EQ(intl.getString("s1159", "AM"), "  am ");  // quotes keep the blanks inside
    EXPECT_EQ(intl.getString("sLongDate", ""), "dddd, MMMM dd");
    EXPECT_EQ(intl.getString("noequals", "x"), "x");
    EXPECT_EQ(intl.getInt("iDate", 0), 1);
    EXPECT_EQ(intl.getInt("iTime", 7), 7);  // belongs to another section

    ProfileSection none = ProfileSection::parse(kProfile, "missing");
    EXPECT_EQ(none.getString("sDate", "/"), "/");
}

TEST(SystemProfile, IntegerValuesTakeTheLeadingNumber)
{
    struct Case {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"12", 12},
        {"-3", -3},
        {"+4", 4},
        {"7 days", 7},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        std::string text = std::string("[intl]\niCurrDigits=") + c.value + "\n";
        EXPECT_EQ(ProfileSection::parse(text, "intl").getInt("iCurrDigits", 2), c.expected) << c.value;
    }
}

TEST(SystemProfile, ReadsTheFileTheVariableNames)
{
    char path[] = "/tmp/quil_profile_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "[intl]\nsCurrency=EUR\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    setenv(platform::kIntlProfileVariable, path, 1);
    EXPECT_EQ(ProfileSection::read("intl").getString("sCurrency", "$"), "EUR");
    std::remove(path);
    EXPECT_EQ(ProfileSection::read("intl").getString("sCurrency", "$"), "$");  // unreadable file
    setenv(platform::kIntlProfileVariable, "", 1);
    EXPECT_EQ(ProfileSection::read("intl").getString("sCurrency", "$"), "$");
    unsetenv(platform::kIntlProfileVariable);
    EXPECT_EQ(ProfileSection::read("intl").getString("sCurrency", "$"), "$");
}
