/*
 * Keeps a process-wide list of callbacks in registration order and runs them in turn on the
 * announcing thread. Adding returns an id, which serves both to remove the listener and to look it
 * up again during an announcement. The list and the id counter are shared without a lock, so
 * callers must not use them from several threads at once.
 */
#include "platform/settings_notify.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

struct Listener {
    std::uint32_t id;
    SettingChangeHandler handler;
    void* owner;
};

std::vector<Listener>& listeners()
{
    static std::vector<Listener> registry;
    return registry;
}

std::uint32_t lastId = 0;

const Listener* findListener(std::uint32_t id)
{
    for (const Listener& l : listeners())
        if (l.id == id) return &l;
    return nullptr;
}

}  // namespace

std::uint32_t addSettingListener(SettingChangeHandler handler, void* owner)
{
    // The counter can wrap around, so 0 and ids still in use are stepped over.
    do ++lastId;
    while (lastId == 0 || findListener(lastId));
    listeners().push_back({lastId, handler, owner});
    return lastId;
}

void removeSettingListener(std::uint32_t id)
{
    auto& all = listeners();
    all.erase(std::remove_if(all.begin(), all.end(), [id](const Listener& l) { return l.id == id; }), all.end());
}

void announceSettingChange(const char* section)
{
    // A listener may change the registry while it runs, so deliver from a
    // snapshot of the ids and skip those removed meanwhile.
    std::vector<std::uint32_t> ids;
    ids.reserve(listeners().size());
    for (const Listener& l : listeners()) ids.push_back(l.id);
    for (std::uint32_t id : ids) {
        const Listener* l = findListener(id);
        if (!l) continue;
        // Copied out first, because the handler may change the vector and leave l dangling.
        SettingChangeHandler handler = l->handler;
        void* owner = l->owner;
        handler(owner, section);
    }
}

}  // namespace platform
