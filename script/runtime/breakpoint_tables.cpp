/*
 * Records breakpoints in two growable arrays and mirrors them as mark bits in the module's code.
 * Each context entry is made together with one count in a module entry, user or temporary; the
 * first count of a sort sets its mark and giving back the last one clears it. Both arrays chain
 * their free entries by index through a field of the entry itself, so indices stay valid when a
 * block grows. Adding takes a context entry first and the module count second, while freeing gives
 * the count back before the context entry is recycled.
 */
#include "script/runtime/breakpoint_tables.h"

#include <cstring>

#include "include/quil_global_memory.h"
#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"

namespace runtime {

namespace {

using platform::get16;
using platform::put16;

// Ends a free list and reports failure. It equals NO_BREAKPOINT, and the growth limit in takeEntry
// keeps it from becoming a real index.
constexpr std::uint16_t NO_ENTRY = 0xFFFF;
constexpr std::uint16_t GROWTH = 256;

// Module entry: u16 statement offset (0: free, the next free index then in
// the second word), u16 user count, u16 temporary count.
constexpr std::size_t MODULE_ENTRY_BYTES = 6;
// Context entry: the module (pointer-sized), u16 statement offset (for a
// free entry the next free index), u16 kind (0: free), u16 index of the
// module table entry, two bytes of padding.
constexpr std::size_t CONTEXT_ENTRY_BYTES = sizeof(ScriptModule*) + 8;

// The handle is itself the address. A pointer made here must not be kept across takeEntry, since
// growing can move the block.
unsigned char* bytesOf(QlGlobalHandle block)
{
    return static_cast<unsigned char*>(block);
}

// Makes room for one more entry of a table with these fields: the index of
// the entry to use (taken off the free list or appended, the block grown by
// GROWTH entries when full), NO_ENTRY when that fails.
template <class Table>
std::uint16_t takeEntry(Table& t, std::size_t entryBytes, std::size_t freeLinkAt)
{
    if (t.freeHead != NO_ENTRY && t.entries) {
        std::uint16_t index = t.freeHead;
        t.freeHead = get16(bytesOf(t.entries) + index * entryBytes + freeLinkAt);
        return index;
    }
    if (!t.entries || t.inUse == t.capacity) {
        // Capacity grows in steps of 256 up to 65280. The next step would give 65536, which the
        // widened sum catches before the cast to 16 bits could turn it into 0.
        if (std::size_t{t.capacity} + GROWTH >= NO_ENTRY) return NO_ENTRY;
        auto capacity = static_cast<std::uint16_t>(t.capacity + GROWTH);
        QlGlobalHandle grown = t.entries ? qlGlobalReAlloc(t.entries, capacity * entryBytes, QL_GMEM_ZEROINIT)
                                         : qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_ZEROINIT, capacity * entryBytes);
        if (!grown) return NO_ENTRY;
        if (!t.entries) {
            t.inUse = 0;
            t.freeHead = NO_ENTRY;
        }
        t.entries = grown;
        t.capacity = capacity;
    }
    return t.inUse++;
}

// ---- Marks in the code block --------------------------------------------------

std::uint16_t markOf(std::uint16_t kind)
{
    // Both stepping kinds share one mark, so the bit alone cannot tell a step from a step return;
    // breakKindsAt looks that up in the context's list.
    return kind == BREAK_USER ? pcode::BREAKPOINT_MARK : pcode::STEP_MARK;
}

// The offset counts bytes from the start of the code block. The word is read, changed and written
// back so that its bits outside the mark survive.
void setMark(ScriptModule* module, std::uint16_t offset, std::uint16_t mark, bool on)
{
    unsigned char* word = bytesOf(module->compiled.codeBlock) + offset;
    std::uint16_t w = get16(word);
    put16(word, static_cast<std::uint16_t>(on ? w | mark : w & ~mark));
}

// ---- Module entries -------------------------------------------------------------

unsigned char* moduleEntry(const ScriptModule* module, std::uint16_t index)
{
    return bytesOf(module->breakpoints.entries) + index * MODULE_ENTRY_BYTES;
}

// The count field of the entry that a kind raises and lowers.
unsigned char* countOf(unsigned char* entry, std::uint16_t kind)
{
    return entry + (kind == BREAK_USER ? 2 : 4);
}

// ---- Context entries ------------------------------------------------------------

struct ContextEntry {
    ScriptModule* module;
    std::uint16_t offset;
    std::uint16_t kind;  // 0: free
    std::uint16_t moduleIndex;
};

constexpr std::size_t CONTEXT_OFFSET_AT = sizeof(ScriptModule*);

// Returns a copy, so freeContextEntry can still use the fields while the stored entry is
// overwritten. Changes reach the table only through writeContextEntry.
ContextEntry readContextEntry(const ScriptContext* ctx, std::uint16_t index)
{
    const unsigned char* p = bytesOf(ctx->breakpoints.entries) + index * CONTEXT_ENTRY_BYTES;
    ContextEntry e;
    std::memcpy(&e.module, p, sizeof e.module);
    e.offset = get16(p + CONTEXT_OFFSET_AT);
    e.kind = get16(p + CONTEXT_OFFSET_AT + 2);
    e.moduleIndex = get16(p + CONTEXT_OFFSET_AT + 4);
    return e;
}

void writeContextEntry(ScriptContext* ctx, std::uint16_t index, const ContextEntry& e)
{
    unsigned char* p = bytesOf(ctx->breakpoints.entries) + index * CONTEXT_ENTRY_BYTES;
    std::memcpy(p, &e.module, sizeof e.module);
    put16(p + CONTEXT_OFFSET_AT, e.offset);
    put16(p + CONTEXT_OFFSET_AT + 2, e.kind);
    put16(p + CONTEXT_OFFSET_AT + 4, e.moduleIndex);
}

// Gives the entry's module count back and puts it on the free list.
void freeContextEntry(ScriptContext* ctx, std::uint16_t index, const ContextEntry& e)
{
    releaseModuleBreakpoint(e.module, e.moduleIndex, e.offset, e.kind);
    ContextBreakpointList& list = ctx->breakpoints;
    // The free link sits in the offset field and kind 0 marks the entry free. With an empty free
    // list, freeing 3 and then 1 leaves head 1, which links to 3, which links to NO_ENTRY.
    writeContextEntry(ctx, index, ContextEntry{nullptr, list.freeHead, 0, 0});
    list.freeHead = index;
}

// The kind is part of the key, so one statement can have a user, a step and a step-return entry in
// the same context, each with its own module count.
std::uint16_t findContextEntry(const ScriptContext* ctx, const ScriptModule* module, std::uint16_t offset,
                               std::uint16_t kind)
{
    const ContextBreakpointList& list = ctx->breakpoints;
    if (!list.entries) return NO_ENTRY;
    for (std::uint16_t i = 0; i < list.inUse; ++i) {
        ContextEntry e = readContextEntry(ctx, i);
        if (e.kind == kind && e.module == module && e.offset == offset) return i;
    }
    return NO_ENTRY;
}

}  // namespace

// ---- Module table ---------------------------------------------------------------

std::uint16_t findModuleBreakpoint(const ScriptModule* module, std::uint16_t offset)
{
    const ModuleBreakpointTable& t = module->breakpoints;
    // Free entries store 0 as their offset, so a search for 0 could find one of them.
    if (!t.entries || offset == 0) return NO_BREAKPOINT;
    for (std::uint16_t i = 0; i < t.inUse; ++i)
        if (get16(moduleEntry(module, i)) == offset) return i;
    return NO_BREAKPOINT;
}

std::uint16_t moduleUserCount(const ScriptModule* module, std::uint16_t index)
{
    return index == NO_BREAKPOINT ? 0 : get16(moduleEntry(module, index) + 2);
}

// All holders of a statement share one entry. A host breakpoint at offset 64 and steps from two
// contexts give user count 1 and temporary count 2; the step mark goes when the second step is
// released, and the entry is freed only once the user count is 0 too.
std::uint16_t addModuleBreakpoint(ScriptModule* module, std::uint16_t offset, std::uint16_t kind)
{
    std::uint16_t index = findModuleBreakpoint(module, offset);
    if (index == NO_BREAKPOINT) {
        index = takeEntry(module->breakpoints, MODULE_ENTRY_BYTES, 2);
        if (index == NO_ENTRY) return NO_BREAKPOINT;
        unsigned char* e = moduleEntry(module, index);
        put16(e, offset);
        // A recycled entry still has its free link in this word, which would otherwise be read as
        // a user count.
        put16(e + 2, 0);
        put16(e + 4, 0);
    }
    unsigned char* count = countOf(moduleEntry(module, index), kind);
    std::uint16_t n = get16(count);
    // A full count is refused, because wrapping to 0 would lose track of its holders. A new entry
    // starts at 0, so it cannot be left behind empty here.
    if (n == 0xFFFF) return NO_BREAKPOINT;
    put16(count, static_cast<std::uint16_t>(n + 1));
    if (n == 0) setMark(module, offset, markOf(kind), true);
    return index;
}

void releaseModuleBreakpoint(ScriptModule* module, std::uint16_t index, std::uint16_t offset, std::uint16_t kind)
{
    ModuleBreakpointTable& t = module->breakpoints;
    // A context can hold an index from before the module's table was cleared, when the block may
    // be gone or have fewer entries.
    if (!t.entries || index >= t.inUse) return;
    unsigned char* e = moduleEntry(module, index);
    if (get16(e) != offset || offset == 0) return;
    unsigned char* count = countOf(e, kind);
    std::uint16_t n = get16(count);
    if (n == 0) return;
    put16(count, static_cast<std::uint16_t>(n - 1));
    if (n > 1) return;
    setMark(module, offset, markOf(kind), false);
    // While the other kind still has holders the entry stays; only this kind's mark has gone.
    if (get16(e + 2) != 0 || get16(e + 4) != 0) return;
    put16(e, 0);
    // The user count is known to be 0 here, so its word is free to carry the link.
    put16(e + 2, t.freeHead);
    t.freeHead = index;
}

void clearModuleBreakpoints(ScriptModule* module)
{
    ModuleBreakpointTable& t = module->breakpoints;
    if (t.entries) {
        for (std::uint16_t i = 0; i < t.inUse; ++i) {
            std::uint16_t offset = get16(moduleEntry(module, i));
            // Both marks go at once, whatever the counts. Free entries have offset 0 and are
            // skipped, or the first code word would be changed.
            if (offset != 0) setMark(module, offset, pcode::MARK_BITS, false);
        }
        qlGlobalFree(t.entries);
    }
    t = ModuleBreakpointTable{};
}

// ---- Context list ---------------------------------------------------------------

int addContextBreakpoint(ScriptContext* ctx, ScriptModule* module, std::uint16_t offset, std::uint16_t kind)
{
    if (findContextEntry(ctx, module, offset, kind) != NO_ENTRY) return 1;
    std::uint16_t index = takeEntry(ctx->breakpoints, CONTEXT_ENTRY_BYTES, CONTEXT_OFFSET_AT);
    if (index == NO_ENTRY) return 1;
    // The count is taken last, so a context list that cannot grow leaves the module untouched.
    std::uint16_t moduleIndex = addModuleBreakpoint(module, offset, kind);
    if (moduleIndex == NO_BREAKPOINT) {
        // The entry goes back on the free list unused.
        writeContextEntry(ctx, index, ContextEntry{nullptr, ctx->breakpoints.freeHead, 0, 0});
        ctx->breakpoints.freeHead = index;
        return 1;
    }
    writeContextEntry(ctx, index, ContextEntry{module, offset, kind, moduleIndex});
    return 0;
}

int removeContextBreakpoint(ScriptContext* ctx, ScriptModule* module, std::uint16_t offset, std::uint16_t kind)
{
    std::uint16_t index = findContextEntry(ctx, module, offset, kind);
    if (index == NO_ENTRY) return 1;
    freeContextEntry(ctx, index, readContextEntry(ctx, index));
    return 0;
}

void dropContextBreakpointsOfKind(ScriptContext* ctx, std::uint16_t kindMask)
{
    ContextBreakpointList& list = ctx->breakpoints;
    if (!list.entries) return;
    for (std::uint16_t i = 0; i < list.inUse; ++i) {
        ContextEntry e = readContextEntry(ctx, i);
        // The mask is tested by bits: with TEMPORARY_KINDS, kinds 1 and 5 match and 2 does not.
        // Free entries have kind 0 and never match. Freeing during the loop leaves inUse and the
        // other indices as they were.
        if (e.kind & kindMask) freeContextEntry(ctx, i, e);
    }
}

void clearContextBreakpoints(ScriptContext* ctx)
{
    ContextBreakpointList& list = ctx->breakpoints;
    if (list.entries) {
        for (std::uint16_t i = 0; i < list.inUse; ++i) {
            ContextEntry e = readContextEntry(ctx, i);
            if (e.kind != 0) releaseModuleBreakpoint(e.module, e.moduleIndex, e.offset, e.kind);
        }
        qlGlobalFree(list.entries);
    }
    list = ContextBreakpointList{};
    // Forgetting the last stop matters as much as ending the step: breakpointHit lets a matching
    // last stop pass once, so the next run would miss that breakpoint.
    ctx->stepMode = 0;
    ctx->lastStopOffset = 0;
    ctx->lastStopModule = nullptr;
}

std::uint16_t breakKindsAt(const VmState* st, std::uint16_t offset)
{
    std::uint16_t word = get16(st->codeBase + offset);
    std::uint16_t kinds = word & pcode::BREAKPOINT_MARK ? BREAK_USER : 0;
    // Without the step mark no context has a temporary entry here, so the list need not be
    // searched.
    if (!(word & pcode::STEP_MARK)) return kinds;
    const ScriptContext* ctx = st->context;
    const ContextBreakpointList& list = ctx->breakpoints;
    if (!list.entries) return kinds;
    for (std::uint16_t i = 0; i < list.inUse; ++i) {
        ContextEntry e = readContextEntry(ctx, i);
        // The step mark may belong to another context, in which case nothing is added and the
        // result can be 0. A user mark with this context's own step gives 2 | 1 = 3.
        if (e.kind != 0 && e.module == st->module && e.offset == offset) kinds |= e.kind;
    }
    return kinds;
}

}  // namespace runtime
