/*
 * Follows the locale record of a script instance between a profile file and its host. Profile
 * writes a temporary file that an environment variable names, TestHost creates the instance that
 * reads it, and intlOf fetches the record through property 15. The tests then rewrite the file and
 * call qlAnnounceSettingChange, or hand in their own record through property 16. A Profile must
 * exist before its host, because the instance loads the file when it starts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "include/quil_setting_change.h"
#include "platform/system_profile.h"
#include "script/runtime/intl_settings.h"
#include "test_host.h"

namespace {

using namespace testing_support;

using Image = std::array<unsigned char, QL_INTL_SETTINGS_SIZE>;

// A profile file that the variable names while the object lives; write()
// replaces its text, as a host does before it announces a change.
class Profile {
public:
    explicit Profile(const std::string& text)
    {
        // mkstemp replaces the X characters in path_ itself, so the same buffer then names the
        // file for write, setenv and remove.
        int fd = mkstemp(path_);
        EXPECT_GE(fd, 0);
        close(fd);
        write(text);
        setenv(platform::kIntlProfileVariable, path_, 1);
    }
    ~Profile()
    {
        unsetenv(platform::kIntlProfileVariable);
        std::remove(path_);
    }
    // The stream is a temporary, so it is flushed and closed before write returns, and an
    // announcement right after it sees the whole text.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

private:
    char path_[32] = "/tmp/quil_intl_XXXXXX";
};

Image intlOf(TestHost& host)
{
    Image image;
    // The filler makes bytes that the property does not write stand out in a comparison.
    image.fill(0xEE);
    EXPECT_EQ(host.property(host.instance.get(), 15, 0, reinterpret_cast<intptr_t>(image.data())), 0);
    return image;
}

std::string textAt(const Image& image, std::size_t offset)
{
    return reinterpret_cast<const char*>(image.data() + offset);
}

}  // namespace

TEST(InstanceLocale, AnInstanceStartsWithTheProfileAndTheEnglishNames)
{
    Profile profile("[intl]\niDate=1\nsDate=.\n");
    TestHost host;
    Image image = intlOf(host);
    EXPECT_EQ(platform::get32(image.data()), 1u);
    EXPECT_EQ(textAt(image, 24), ".");
    EXPECT_EQ(textAt(image, 29), ":") << "a missing key takes its default";
    EXPECT_EQ(platform::get32(image.data() + 16), 2u);
    EXPECT_EQ(textAt(image, 189).substr(0, 16), "January,February");
    EXPECT_EQ(textAt(image, 701), "Sun,Mon,Tue,Wed,Thu,Fri,Sat");
}

TEST(InstanceLocale, AnnouncedChangesOfTheIntlSectionReloadTheProfileFieldsOnly)
{
    Profile profile("[intl]\nsCurrency=EUR\n");
    TestHost host;
    IntlSettings& settings = host.instance->intlSettings;
    runtime::setIntlText(settings.dayNames, "kept");

    struct Step {
        const char* section;
        const char* currency;  // in the file before the announcement
        const char* expected;
    } steps[] = {
        {"windows", "GBP", "EUR"}, {"intl", "CHF", "CHF"},  {"INTL", "DKK", "DKK"},
        {nullptr, "SEK", "SEK"},   {"intlx", "NOK", "SEK"},
    };
    // The steps build on each other: GBP is in the file for the windows step but is not loaded, so
    // EUR stays. A null section counts as a match, and intlx shows that the whole name must match.
    for (const Step& s : steps) {
        profile.write(std::string("[intl]\nsCurrency=") + s.currency + "\n");
        qlAnnounceSettingChange(s.section);
        EXPECT_EQ(runtime::intlText(settings.sCurrency), s.expected) << (s.section ? s.section : "(none)");
    }
    EXPECT_EQ(runtime::intlText(settings.dayNames), "kept");
}

TEST(InstanceLocale, AHostRecordIsKeptExactlyUntilTheHostWithdrawsIt)
{
    Profile profile("[intl]\nsTime=.\n");
    TestHost host;
    ScriptInstance* in = host.instance.get();
    Image mine;
    for (std::size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<unsigned char>(i * 7 + 1);

    EXPECT_EQ(host.property(in, 16, 0, reinterpret_cast<intptr_t>(mine.data())), 1);
    EXPECT_EQ(in->intlFromHost, 1u);
    profile.write("[intl]\nsTime=-\n");
    qlAnnounceSettingChange("intl");
    EXPECT_EQ(intlOf(host), mine) << "every byte, the reserved ones and unterminated texts included";

    Image other = mine;
    other[24] = '!';
    EXPECT_EQ(host.property(in, 16, 0, reinterpret_cast<intptr_t>(other.data())), 1) << "a second record replaces it";
    EXPECT_EQ(intlOf(host), other);

    // A null record withdraws the one of the host and reloads at once, which picks up the sTime=-
    // written while announcements were ignored.
    EXPECT_EQ(host.property(in, 16, 0, 0), 1);
    EXPECT_EQ(in->intlFromHost, 0u);
    Image reloaded = intlOf(host);
    EXPECT_EQ(textAt(reloaded, 29), "-");
    EXPECT_EQ(textAt(reloaded, 445), "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec") << "names loaded again";
    profile.write("[intl]\nsTime=h\n");
    qlAnnounceSettingChange("intl");
    EXPECT_EQ(textAt(intlOf(host), 29), "h") << "following the profile again";
}

TEST(InstanceLocale, AnnouncementsReachEveryLiveInstanceAndNoDestroyedOne)
{
    Profile profile("[intl]\ns1159=am\n");
    {
        TestHost host;
        ScriptInstance second{};
        second.kind = QL_KIND_INSTANCE;
        ASSERT_EQ(host.rt.rtInitInstance(&second), 0);
        profile.write("[intl]\ns1159=vm\n");
        qlAnnounceSettingChange("intl");
        EXPECT_EQ(runtime::intlText(host.instance->intlSettings.s1159), "vm");
        EXPECT_EQ(runtime::intlText(second.intlSettings.s1159), "vm");
        // The test owns this instance, so it must leave the runtime before its storage ends, or
        // the next announcement would reach a dead object.
        host.rt.rtDestroyInstance(&second);
    }
    qlAnnounceSettingChange("intl");  // the instances are gone: nothing is called
}
