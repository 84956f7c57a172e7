// Announcements of a changed section of the system profile.
//
// Where the system broadcasts a settings change to hidden windows, here each
// interested object registers a listener, and the host announces a change
// (through qlAnnounceSettingChange, include/quil_platform.h) after it has
// rewritten the profile file. Delivery is synchronous, in the announcing
// thread, to every listener registered at the time of the announcement that
// is still registered when its turn comes; a listener may register or remove
// listeners, itself included, while it runs.
#pragma once

#include <cstdint>

namespace platform {

// Called with the listener's owner and the changed section's name, which is
// null when the announcement names no section.
using SettingChangeHandler = void (*)(void* owner, const char* section);

// A new listener's id, never 0.
std::uint32_t addSettingListener(SettingChangeHandler handler, void* owner);
// Removes a listener; an id that is not registered is ignored.
void removeSettingListener(std::uint32_t id);
void announceSettingChange(const char* section);

}  // namespace platform
