#include "platform/settings_notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

struct Recorder {
    std::vector<std::string> seen;
    std::uint32_t selfId = 0;
    std::uint32_t removeOnCall = 0;  // listener to remove when called
};

void record(void* owner, const char* section)
{
    auto* r = static_cast<Recorder*>(owner);
    r->seen.push_back(section ? section : "(none)");
    if (r->removeOnCall) removeSettingListener(r->removeOnCall);
}

}  // namespace

TEST(SettingsNotify, EveryRegisteredListenerHearsEachAnnouncement)
{
    Recorder a, b;  // no removals
    std::uint32_t ia = addSettingListener(record, &a);
    std::uint32_t ib = addSettingListener(record, &b);
    EXPECT_NE(ia, 0u);
    EXPECT_NE(ia, ib);

    announceSettingChange("intl");
    announceSettingChange(nullptr);
    removeSettingListener(ia);
    announceSettingChange("windows");
    removeSettingListener(ib);
    removeSettingListener(ib);  // already gone
    announceSettingChange("intl");

    EXPECT_EQ(a.seen, (std::vector<std::string>{"intl", "(none)"}));
    EXPECT_EQ(b.seen, (std::vector<std::string>{"intl", "(none)", "windows"}));
}

TEST(SettingsNotify, AListenerMayRemoveItselfOrOthersWhileItRuns)
{
    Recorder first, second, third;
    first.selfId = addSettingListener(record, &first);
    second.selfId = addSettingListener(record, &second);
    third.selfId = addSettingListener(record, &third);
    first.removeOnCall = first.selfId;
    second.removeOnCall = third.selfId;  // not yet called in this round

    announceSettingChange("intl");
    announceSettingChange("intl");
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 2u);
    EXPECT_EQ(third.seen.size(), 0u);
    removeSettingListener(second.selfId);
}
