#include "script/runtime/instance_services.h"

#include <cstdio>

namespace runtime {

// The locale layer is not offered yet: an instance keeps zeroed settings and
// no window is needed for them.
bool createNotifyWindow(ScriptInstance* instance)
{
    instance->notifyWindow = nullptr;
    return true;
}

void destroyNotifyWindow(ScriptInstance* instance) { instance->notifyWindow = nullptr; }

void defaultOutputCallback(ScriptContext*, intptr_t text, int32_t count, intptr_t)
{
    if (text >= 0 && text < 0x10000) {
        for (int32_t i = 0; i < count; ++i) std::printf("%c", static_cast<int>(text & 0xFF));
    } else if (count > 0) {
        std::printf("%.*s", static_cast<int>(count), reinterpret_cast<const char*>(text));
    }
}

}  // namespace runtime
