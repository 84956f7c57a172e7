// The DDE built-ins: a run's conversations with other applications, in ten
// numbered channels of its ScriptServices, through the in-process DDE
// transport (include/quil_dde.h).
#pragma once

#include "include/quilrun.h"

namespace runtime {

struct ScriptServices;

// Disconnects every conversation of the record and frees its channels.
void closeAllDdeChannels(ScriptServices* services);

int builtinDdeInitiate(VmState* st);      // (application, topic) -> channel
int builtinDdeExecute(VmState* st);       // channel, command
int builtinDdePoke(VmState* st);          // channel, item, data
int builtinDdeRequest(VmState* st);       // (channel, item) -> String
int builtinDdeTerminate(VmState* st);     // channel
int builtinDdeTerminateAll(VmState* st);  // -
int builtinDdeTimeOut(VmState* st);       // milliseconds (Long)
int builtinDdeSend(VmState* st);          // application, topic, item, data

}  // namespace runtime
