// The runtime's object lifecycle: start and end of the runtime, instances,
// module load and unload, contexts, and runs. These are the bodies of the
// entry table's slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

constexpr std::uint16_t RUNTIME_VERSION = 0x200;
constexpr std::uint32_t DEFAULT_STACK_SIZE = 2048;

std::uint16_t rtVersion();
int rtInit(QlHostDispatcher dispatcher, QlExtensionLoader loader, QlExtensionUnloader unloader);
void rtTerm();
int rtInitInstance(ScriptInstance* instance);
void rtDestroyInstance(ScriptInstance* instance);
int rtLoadModule(ScriptModule* module);
void rtUnloadModule(ScriptModule* module);
int rtCreateContext(ScriptContext* context, const EntryRequest* request);
void rtRun(ScriptContext* context);
void rtDestroyContext(ScriptContext* context);

// Return TypeWord << 16 | code offset of the requested procedure, 0 when
// there is none.
std::uint32_t findProcedure(const ScriptModule* module, const EntryRequest* request);
void resetContext(ScriptContext* context);
void abortSuspendedRun(ScriptContext* context);

// A locked movable block with AREA_SLACK bytes past `size` (stacks and
// variable areas); null when there is no memory.
unsigned char* allocArea(std::size_t size);
void freeArea(unsigned char* area);

// The version text kept by rtInit (null before it and after rtTerm).
const char* runtimeVersionText();

}  // namespace runtime
