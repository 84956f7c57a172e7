// The breakpoint tables. A module's table counts, per marked statement, the
// user breakpoints and the temporary (stepping) entries that hold its mark;
// a context's list records which of those counts it holds, so that they can
// be given back when it stops, steps on or is reset. A statement's marks are
// bits of its first instruction word in the module's code block, which the
// interpreter tests before it decodes the word.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

enum BreakpointKind : std::uint16_t {
    BREAK_STEP = 1,         // temporary, planted by stepping
    BREAK_USER = 2,         // set by the host
    BREAK_STEP_RETURN = 5,  // temporary, at the return offset of a call stepped over
};
constexpr std::uint16_t NO_BREAKPOINT = 0xFFFF;
// Kind masks of dropContextBreakpointsOfKind: the temporary kinds share bit 0.
constexpr std::uint16_t TEMPORARY_KINDS = 1;

// Module table. addModuleBreakpoint gives the entry index, NO_BREAKPOINT
// when the table cannot grow.
std::uint16_t addModuleBreakpoint(ScriptModule* module, std::uint16_t offset, std::uint16_t kind);
// Gives back one count of that kind of the entry for `offset` at `index`;
// an entry that no longer stands for that offset (its table was cleared and
// made again) is left alone.
void releaseModuleBreakpoint(ScriptModule* module, std::uint16_t index, std::uint16_t offset, std::uint16_t kind);
std::uint16_t findModuleBreakpoint(const ScriptModule* module, std::uint16_t offset);
// The user count of an entry (0 for NO_BREAKPOINT).
std::uint16_t moduleUserCount(const ScriptModule* module, std::uint16_t index);
void clearModuleBreakpoints(ScriptModule* module);

// Context list. addContextBreakpoint: 0 added; 1 the same entry exists or
// the list (or the module table) cannot grow. removeContextBreakpoint: 0
// removed, 1 no such entry.
int addContextBreakpoint(ScriptContext* context, ScriptModule* module, std::uint16_t offset, std::uint16_t kind);
int removeContextBreakpoint(ScriptContext* context, ScriptModule* module, std::uint16_t offset, std::uint16_t kind);
void clearContextBreakpoints(ScriptContext* context);
void dropContextBreakpointsOfKind(ScriptContext* context, std::uint16_t kindMask);
// The kinds of breakpoint at `offset` of the running module: BREAK_USER for
// the user mark, and with the temporary mark the kinds of this context's own
// entries there.
std::uint16_t breakKindsAt(const VmState* st, std::uint16_t offset);

}  // namespace runtime
