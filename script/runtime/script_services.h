// The state a run keeps for the built-in library, shared by the contexts of
// an instance or owned by one context: file channels, DDE conversations and
// the state of the system built-ins. The end statement and the end of the
// record's owner close what it holds.
#pragma once

#include <cstdint>

#include "include/quilrun.h"
#include "platform/global_block.h"

namespace runtime {

constexpr std::int32_t DDE_CHANNEL_COUNT = 10;
constexpr std::int32_t DEFAULT_DDE_TIMEOUT_MS = 10000;

struct ScriptServices {
    // ---- DDE conversations (dde_builtins.cpp)
    std::int32_t ddeTimeout = DEFAULT_DDE_TIMEOUT_MS;  // milliseconds for every transaction
    // DDE_CHANNEL_COUNT conversation ids (0 = free), made at the first DDE
    // use of the run; channel n is entry n - 1.
    std::uint32_t* ddeChannels = nullptr;

    // ---- File channels (file_channels.cpp): channelCount FileChannel
    // entries in one movable block, which is freed when the last one closes.
    platform::GlobalBlock channelTable;
    std::int32_t channelCount = 0;

    // ---- State of the system built-ins (directory search, random numbers)
};

ScriptServices* newScriptServices();
// Closes every DDE conversation and file channel; the record stays usable.
void closeScriptServices(ScriptServices* services);
void freeScriptServices(ScriptServices* services);
// The end statement closes what the running state's record holds.
void vmEndServices(VmState* st);

}  // namespace runtime
