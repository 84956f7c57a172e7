#include "script/runtime/instance_services.h"

#include <cstdio>

#include "include/quil_setting_change.h"
#include "platform/settings_notify.h"
#include "script/runtime/ansi_case.h"
#include "script/runtime/intl_settings.h"

namespace runtime {

namespace {

// The notify window's message handler: a change of the `intl` section, or of
// a section not named, reloads the profile fields; the names stay.
void settingChanged(void* owner, const char* section)
{
    if (section && !ansiEqualIgnoringCase(section, "intl")) return;
    loadIntlSettings(static_cast<ScriptInstance*>(owner)->intlSettings);
}

}  // namespace

bool createNotifyWindow(ScriptInstance* instance)
{
    loadIntlSettings(instance->intlSettings);
    loadIntlNames(instance->intlSettings);
    instance->notifyListener = platform::addSettingListener(settingChanged, instance);
    return instance->notifyListener != 0;
}

void destroyNotifyWindow(ScriptInstance* instance)
{
    platform::removeSettingListener(instance->notifyListener);
    instance->notifyListener = 0;
}

void defaultOutputCallback(ScriptContext*, intptr_t text, int32_t count, intptr_t)
{
    // The text is counted, not terminated, and may hold any byte, NUL and
    // '%' included: it is written as bytes, never through a format.
    if (count <= 0) return;
    if (text >= 0 && text < 0x10000) {
        for (int32_t i = 0; i < count; ++i) std::putc(static_cast<unsigned char>(text), stdout);
    } else {
        std::fwrite(reinterpret_cast<const char*>(text), 1, static_cast<std::size_t>(count), stdout);
    }
}

}  // namespace runtime

QL_API void QL_STDCALL qlAnnounceSettingChange(const char* section)
{
    platform::announceSettingChange(section);
}
