/*
 * Carries transactions from clients to servers within one process. Registering stores a server's
 * names and callbacks under an id, connecting matches names and links a conversation id to that
 * server id, and a transaction follows the two links to a callback. The maps and counters share
 * one registry behind one mutex. Transactions release it before they call the server, so a
 * callback can itself use these functions without deadlock.
 */
#include "platform/dde_transport.h"

#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace platform {

namespace {

// Matching uses the two owned strings, so it does not depend on how long the name pointers inside
// callbacks stay valid.
struct Server {
    std::string application;
    std::string topic;
    QlDdeServer callbacks;
};

struct Registry {
    std::mutex lock;
    std::map<std::uint32_t, Server> servers;
    // Holds an id, not a pointer: an entry may outlive its server, and the failed lookup then
    // yields QL_DDE_SERVER_DIED.
    std::map<std::uint32_t, std::uint32_t> conversations;  // conversation -> server id
    std::uint32_t lastServer = 0;
    std::uint32_t lastConversation = 0;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// DDE names match in any letter case.
bool sameName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Folds ASCII letters only, independent of locale; other bytes must match exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    // Both names must end together, so "abc" does not match "abcd".
    return i == a.size() && b[i] == 0;
}

std::uint32_t nextId(std::uint32_t& last)
{
    // Skips 0 on wraparound, since registerDdeServer returns 0 for failure: 0xFFFFFFFF is followed
    // by 1.
    if (++last == 0) ++last;
    return last;
}

// The callbacks of the conversation's server, copied so that they are
// called without the registry locked; the result when there are none.
std::int32_t serverOf(std::uint32_t conversation, QlDdeServer& server)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto c = r.conversations.find(conversation);
    if (c == r.conversations.end()) return QL_DDE_NO_CONVERSATION;
    auto s = r.servers.find(c->second);
    if (s == r.servers.end()) return QL_DDE_SERVER_DIED;
    server = s->second.callbacks;
    return QL_DDE_OK;
}

}  // namespace

std::uint32_t registerDdeServer(const QlDdeServer& server)
{
    Registry& r = registry();
    try {
        // Built before the lock is taken, so the strings are copied outside it. A null name is
        // stored as an empty one.
        Server entry{server.application ? server.application : "", server.topic ? server.topic : "", server};
        std::lock_guard guard(r.lock);
        std::uint32_t id = nextId(r.lastServer);
        r.servers.emplace(id, std::move(entry));
        return id;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void unregisterDdeServer(std::uint32_t id)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Conversations with this server stay in their map until disconnectDde removes them.
    r.servers.erase(id);
}

int connectDde(const char* application, const char* topic, std::uint32_t& conversation)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    int count = 0;
    std::uint32_t answering = 0;
    for (const auto& [id, server] : r.servers) {
        if (sameName(server.application, application) && sameName(server.topic, topic)) {
            ++count;
            answering = id;
        }
    }
    // With no match or several, no conversation is opened and the output is left untouched; two
    // matching servers return 2.
    if (count != 1) return count;
    try {
        conversation = nextId(r.lastConversation);
        r.conversations.emplace(conversation, answering);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void disconnectDde(std::uint32_t conversation)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.conversations.erase(conversation);
}

std::int32_t ddeExecute(std::uint32_t conversation, const char* command, std::uint32_t size, std::uint32_t timeoutMs)
{
    QlDdeServer server{};
    // The test relies on QL_DDE_OK being 0: any other status ends the transaction before a
    // callback is looked at.
    if (std::int32_t status = serverOf(conversation, server)) return status;
    if (!server.execute) return QL_DDE_REFUSED;
    return server.execute(server.userData, command, size, timeoutMs);
}

std::int32_t ddePoke(std::uint32_t conversation, const char* item, const char* data, std::uint32_t size,
                     std::uint32_t timeoutMs)
{
    QlDdeServer server{};
    if (std::int32_t status = serverOf(conversation, server)) return status;
    if (!server.poke) return QL_DDE_REFUSED;
    return server.poke(server.userData, item, data, size, timeoutMs);
}

std::int32_t ddeRequest(std::uint32_t conversation, const char* item, std::uint32_t timeoutMs, std::string& data,
                        bool& gotData)
{
    // Cleared first, so that every early return leaves no old answer behind.
    gotData = false;
    data.clear();
    QlDdeServer server{};
    if (std::int32_t status = serverOf(conversation, server)) return status;
    if (!server.request) return QL_DDE_REFUSED;
    const char* answer = nullptr;
    std::uint32_t size = 0;
    std::int32_t status = server.request(server.userData, item, timeoutMs, &answer, &size);
    // A non-null answer of size 0 still counts as data: gotData is true and the string is empty. A
    // null answer leaves it false.
    if (status == QL_DDE_OK && answer) {
        try {
            // Copies the bytes, so the caller's string does not depend on the server's buffer
            // afterwards.
            data.assign(answer, size);
        } catch (const std::bad_alloc&) {
            return QL_DDE_LOW_MEMORY;
        }
        gotData = true;
    }
    return status;
}

}  // namespace platform
