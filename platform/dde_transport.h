// The in-process DDE transport: a registry of servers (include/quil_dde.h)
// and the conversations clients open with them, named by ids that are never
// 0.
#pragma once

#include <cstdint>
#include <string>

#include "include/quil_dde.h"

namespace platform {

std::uint32_t registerDdeServer(const QlDdeServer& server);
void unregisterDdeServer(std::uint32_t id);

// The number of servers of (application, topic); when it is exactly one,
// `conversation` is a new conversation with it.
int connectDde(const char* application, const char* topic, std::uint32_t& conversation);
void disconnectDde(std::uint32_t conversation);

// Transactions return a QL_DDE_* result; a conversation that is not open is
// QL_DDE_NO_CONVERSATION, one whose server is gone QL_DDE_SERVER_DIED.
std::int32_t ddeExecute(std::uint32_t conversation, const char* command, std::uint32_t size, std::uint32_t timeoutMs);
std::int32_t ddePoke(std::uint32_t conversation, const char* item, const char* data, std::uint32_t size,
                     std::uint32_t timeoutMs);
// `data` gets the answer's bytes; `gotData` is false when the server sent none.
std::int32_t ddeRequest(std::uint32_t conversation, const char* item, std::uint32_t timeoutMs, std::string& data,
                        bool& gotData);

}  // namespace platform
