// What the debugger exports share: the procedure that holds a code offset,
// the host records filled from the image's walkers, and the view of a
// context's position (its working state while it runs, else its own).
#pragma once

#include <cstdint>
#include <string_view>

#include "include/quilrun.h"
#include "script/runtime/module_reader.h"

namespace runtime {

// The image and the module a query object reads: a module itself, or a
// context's current module. Null image for other objects.
struct ImageView {
    ScriptModule* module = nullptr;
    const unsigned char* image = nullptr;
};
ImageView imageOf(void* object);

// The procedure whose code holds `offset`; false when none does.
bool procedureAt(const unsigned char* image, std::uint16_t offset, ProcCursor& p);
// code start | code end << 16, the way hosts name a procedure.
inline std::uint32_t procedureEntry(const ProcCursor& p)
{
    return static_cast<std::uint32_t>(p.codeEnd) << 16 | p.codeStart;
}
bool procedureWithEntry(const unsigned char* image, std::uint32_t entry, ProcCursor& p);

// Case-insensitive, as the system compares names.
bool sameName(const char* name, std::string_view wanted);

void fillProcInfo(const unsigned char* image, const ProcCursor& p, ScriptModule* module, ProcInfo* info);
void fillVarInfo(const VarCursor& v, VarInfo* info);

// The procedure a context is in and whether its frame is built (false at its
// first instruction and while the context is idle): what procedure-level
// variables need.
struct CurrentProcedure {
    bool found = false;
    bool frameReady = false;
    ProcCursor proc{};
};
CurrentProcedure currentProcedure(ScriptContext* context);

}  // namespace runtime
