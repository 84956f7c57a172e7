/*
 * Prints diagnostic lines to standard output, each kind behind a numbered switch held in one
 * process-wide bit mask. setDebugSwitch flips a bit from decimal text, the trace functions ask
 * traceSwitch whether their number is on, and traceMessage formats and writes the line. The handle
 * dump does not depend on the mask: it walks the manager's handle table and prints an entry per
 * line whenever it is called, including when setDebugSwitch receives 0.
 */
#include "tools/lib/resource/resource_trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tools/lib/resource/resource_records.h"

namespace tools {

namespace {

// 320 switches at 32 per word make 10 words.
constexpr int MASK_WORDS = TRACE_SWITCH_BITS / 32;
constexpr std::size_t TRACE_LINE_LIMIT = 1024;

struct TraceMask {
    // Must be true exactly when some word is non-zero; it lets traceSwitch answer with one test
    // while tracing is off.
    std::uint32_t words[MASK_WORDS] = {};
    bool any = false;
};

TraceMask& mask()
{
    // Created on first use with all switches off, and shared by reading and toggling.
    static TraceMask m;
    return m;
}

// For the %d formats, which expect an int; a value above INT_MAX prints as negative.
int asInt(std::uint32_t v) { return static_cast<int>(v); }

void tracePath(int n, const char* prefix, std::string_view path)
{
    // A string_view need not end in a null character, so its length is passed as the precision of
    // %.*s.
    if (traceSwitch(n)) traceMessage("%s%.*s\n", prefix, static_cast<int>(path.size()), path.data());
}

// Null and empty aliases print alike, and %s is not handed a null pointer.
const char* aliasOrNull(const char* alias) { return alias && *alias ? alias : "NULL"; }

}  // namespace

bool traceSwitch(int n)
{
    const TraceMask& m = mask();
    // The range test comes before the indexing, so an out-of-range number reads as off.
    if (!m.any || n < 0 || n >= TRACE_SWITCH_BITS) return false;
    // Switch 35, for example, is bit 3 of word 1.
    return m.words[n / 32] & (1u << (n % 32));
}

void setDebugSwitch(const char* text)
{
    if (!text) return;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const auto n = std::strtol(text, &end, 10);
    // A leading number counts; whatever follows it is ignored.
    if (end == text || errno == ERANGE) return;
    // Reached only when digits were really read, so text without a number does not cause a dump.
    // "12abc" goes on to toggle switch 12.
    if (n == 0) {
        dumpHandleTable();
        return;
    }
    if (n < 1 || n >= TRACE_SWITCH_BITS) return;
    TraceMask& m = mask();
    // Toggling means that giving the same number twice restores the earlier state.
    m.words[n / 32] ^= 1u << (n % 32);
    // Recomputed over all words, since the toggle may have cleared the last switch that was on.
    m.any = false;
    for (std::uint32_t word : m.words) m.any = m.any || word != 0;
}

// Does not look at the mask; callers test their switch first. Text beyond the limit is cut,
// including a newline at its end.
void traceMessage(const char* format, ...)
{
    char line[TRACE_LINE_LIMIT];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text goes out through fputs, so percent signs from a path or alias are not read
    // as format directives.
    std::fputs(line, stdout);
    // Flushed per call, so lines already traced are not left in the buffer if the process ends
    // abnormally.
    std::fflush(stdout);
}

void dumpHandleTable()
{
    // Indexed by FileState, so the order must follow the enum.
    static const char* const STATE_WORDS[] = {"FH_NOT_IN_USE - ", "FH_ACTIVE     - ", "FH_DORMANT    - ",
                                              "FH_LOCKED     - "};
    ResourceManager& rm = manager();
    // Handle numbers start at 1; before the first open the capacity is 0 and nothing is printed.
    for (std::int32_t n = 1; n <= rm.capacity(); ++n) {
        const ResourceHandle& entry = rm.handles[static_cast<std::size_t>(n)];
        traceMessage("%2d - ", n);
        // A dormant file keeps its record, so its state shows as well.
        if (entry.file) {
            const ResourceFileRecord& file = *entry.file;
            // A state beyond FH_LOCKED would index past the table, so it is shown with the first
            // word.
            traceMessage("%s", STATE_WORDS[file.state <= FH_LOCKED ? file.state : FH_NOT_IN_USE]);
            traceMessage("(%s) - ", file.access);
            traceMessage("#=%02d - ", asInt(entry.openCount));
            traceMessage("(%s)", file.name.c_str());
            if (entry.flags & RH_STUB) traceMessage("(stub)");
            traceMessage("\n");
        } else {
            traceMessage("FH_NOT_IN_USE\n");
        }
    }
}

void traceOpenFile(std::int32_t handle, std::uint32_t mode)
{
    // The mode is a set of RF_MODE bits, hence hexadecimal: write plus priority prints as
    // 0x00000005.
    if (traceSwitch(1)) traceMessage("DBG1 - openFile           - rfHandle = %3d, mode = 0x%08X\n", handle, mode);
}

void traceOpenDuplicate(std::int32_t existing, std::int32_t handle, std::uint32_t mode)
{
    // Shares switch 1 with traceOpenFile; the label and the existing handle tell the two apart.
    if (traceSwitch(1))
        traceMessage("DBG1 - openFile (dup %3d) - rfHandle = %3d, mode = 0x%08X\n", existing, handle, mode);
}

void traceCloseDuplicate(std::int32_t handle)
{
    if (traceSwitch(2)) traceMessage("DBG2 - closeFile(app dup) - rfHandle = %3d\n", handle);
}

void traceCloseFile(std::int32_t handle)
{
    if (traceSwitch(2)) traceMessage("DBG2 - closeFile          - rfHandle = %3d\n", handle);
}

// Switch 3 covers both ways of opening an OS file, switch 4 both ways of closing one, so a dormant
// file's closing and reopening can be followed with the two.
void traceOsOpen(std::string_view path) { tracePath(3, "DBG3 - fopen              - filename = ", path); }
void traceOsReactivate(std::string_view path) { tracePath(3, "DBG3 - fopen (REACTIVATE) - filename = ", path); }
void traceOsDormant(std::string_view path) { tracePath(4, "DBG4 - fclose (DORMANT)   - filename = ", path); }
void traceOsClose(std::string_view path) { tracePath(4, "DBG4 - fclose             - filename = ", path); }

void traceLoad(std::int32_t handle, ResourceType type, ResourceId id, const char* alias)
{
    if (traceSwitch(5))
        traceMessage("DBG5 - load               - fH = %3d, t = 0x%08X, id = %d, alias = (%s)\n", handle, type,
                     static_cast<int>(id), aliasOrNull(alias));
}

void traceFree(std::int32_t handle, ResourceType type, ResourceId id, std::uint32_t remaining)
{
    if (traceSwitch(6))
        traceMessage("DBG6 - free               - fH = %3d, t = 0x%08X, id = %d, remaining = %d\n", handle, type,
                     static_cast<int>(id), asInt(remaining));
}

void traceAliasType(ResourceType type)
{
    if (traceSwitch(7)) traceMessage("Processing aliases for typeid 0x%08X...\n", type);
}

void traceAliasRead(ResourceId id, std::string_view name)
{
    // Uses the same switch as the type line, so the aliases read appear beneath their type's
    // heading.
    if (traceSwitch(7))
        traceMessage("RSCID = 0x%08X, alias = (%.*s)\n", static_cast<std::uint32_t>(id), static_cast<int>(name.size()),
                     name.data());
}

void traceAdd(std::int32_t handle, ResourceType type, ResourceId id, const char* alias)
{
    if (traceSwitch(8))
        traceMessage("DBG8 - add                - fH = %3d, t = 0x%08X, id = %d, alias = %s\n", handle, type,
                     static_cast<int>(id), aliasOrNull(alias));
}

void traceDelete(std::int32_t handle, ResourceType type, ResourceId id, const char* alias)
{
    if (traceSwitch(9))
        traceMessage("DBG9 - delete             - fH = %3d, t = 0x%08X, id = %d, alias = %s\n", handle, type,
                     static_cast<int>(id), aliasOrNull(alias));
}

void traceFreeBlock(std::uint32_t offset, std::uint32_t size)
{
    // Switch 10 turns on all the compress lines together; the words in parentheses distinguish the
    // steps.
    if (traceSwitch(10)) traceMessage("DBG10- compress (add rec) - fileOffset=%5d, size=%d\n", asInt(offset), asInt(size));
}

void traceCompressType(std::int32_t handle, ResourceType type)
{
    if (traceSwitch(10)) traceMessage("DBG10- compress           - rfHandle = %2d, typeId = 0x%08X\n", handle, type);
}

void traceCompareBlock(std::uint32_t offset, std::uint32_t size)
{
    if (traceSwitch(10)) traceMessage("DBG10- compress (cmp rec) - offset = %5d, size = %4d\n", asInt(offset), asInt(size));
}

void traceIndexOffset(std::uint32_t offset)
{
    if (traceSwitch(10)) traceMessage("DBG10- compress (tbl off) - offset = %5d\n", asInt(offset));
}

void traceChunkOffset(std::uint32_t offset, std::uint32_t adjust)
{
    if (traceSwitch(10))
        traceMessage("DBG10- compress (rsc rng) - fileOffset=%5d, adjust=%d\n", asInt(offset), asInt(adjust));
}

void traceDataOffset(ResourceId id, std::uint32_t offset, std::uint32_t adjust)
{
    if (traceSwitch(10))
        traceMessage("DBG10- compress (rsc dat) - rscId=%3d, fileOffset=%5d, adjust=%d\n", static_cast<int>(id),
                     asInt(offset), asInt(adjust));
}

}  // namespace tools
