// What the system and file-system built-ins keep for a run in its services
// record: the open dir$ search and the random-number generator.
#pragma once

#include "script/runtime/random_numbers.h"
#include "script/support/file_search.h"

namespace runtime {

struct SystemRunState {
    support::FileSearch* dirSearch = nullptr;
    RandomState random;
};

// Ends the open dir$ search, if any.
void endDirSearch(SystemRunState& state);
// What the record's close ends: the dir$ search. The generator goes on; it
// lives as long as the record.
void closeSystemRunState(SystemRunState& state);

// The state of the running record.
SystemRunState& systemRunState(VmState* st);

}  // namespace runtime
