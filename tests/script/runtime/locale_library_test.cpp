// The announcement of a profile change reaches the instances of the shared
// library itself, through its exports alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "include/quil_setting_change.h"
#include "include/quilrun.h"

TEST(LocaleLibrary, TheExportedAnnouncementReloadsTheProfile)
{
    char path[] = "/tmp/quil_intl_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the runtime starts.
    std::ofstream(path) << "[intl]\nsDecimal=,\n";
    setenv("QUIL_INTL_PROFILE", path, 1);

    RuntimeRoutineTable rt{};
    ASSERT_EQ(ExpRuntimeRoutines(&rt), &rt);
    ASSERT_EQ(rt.rtInit(nullptr, nullptr, nullptr), 0);
    ScriptInstance instance{};
    instance.kind = QL_KIND_INSTANCE;
    ASSERT_EQ(rt.rtInitInstance(&instance), 0);

    IntlSettings settings;
    rt.rtProperty(&instance, QL_INST_GET_INTL, 0, reinterpret_cast<intptr_t>(&settings));
    EXPECT_STREQ(settings.sDecimal, ",");
    std::ofstream(path) << "[intl]\nsDecimal=;\n";
    // The new separator is expected only after this call, in the same live instance and without a
    // restart.
    qlAnnounceSettingChange("intl");
    rt.rtProperty(&instance, QL_INST_GET_INTL, 0, reinterpret_cast<intptr_t>(&settings));
    EXPECT_STREQ(settings.sDecimal, ";");
    // The profile sets no month names, so they cannot come from the file and must still be there
    // after the reload.
    EXPECT_STREQ(settings.shortMonthNames, "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec");

    rt.rtDestroyInstance(&instance);
    rt.rtTerm();
    // With the instance destroyed and the runtime terminated, the announcement must still return
    // normally.
    qlAnnounceSettingChange("intl");
    unsetenv("QUIL_INTL_PROFILE");
    std::remove(path);
}
