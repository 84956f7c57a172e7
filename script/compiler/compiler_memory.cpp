/*
 * Checks each request against the 16-bit size limit and the test hook in globals() before asking
 * the system for memory. Handle blocks come from the global-memory calls, context-bound blocks
 * from the C heap, so the two kinds are released differently. allocOrAbort adds only the abort to
 * allocOrReport, which has already issued the message.
 */
#include "script/compiler/compiler_memory.h"

#include <cstdlib>

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/messages.h"

namespace compiler {

namespace {

constexpr std::uint32_t kBlockFlags = QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE | QL_GMEM_ZEROINIT;

}  // namespace

bool allocationAllowed()
{
    CompilerGlobals& g = globals();
    if (g.allocationsBeforeFailure < 0) return true;
    if (g.allocationsBeforeFailure > 0) {
        --g.allocationsBeforeFailure;
        return true;
    }
    // After failAllocationsAfter(2, 1) two calls count down to 0, the third fails and the fourth
    // succeeds here; a negative failure count is never lowered, so failures go on.
    if (g.allocationFailuresLeft == 0) return true;
    if (g.allocationFailuresLeft > 0) --g.allocationFailuresLeft;
    return false;
}

platform::GlobalBlock newBlock(std::size_t size)
{
    return platform::GlobalBlock(newRawBlock(size));
}

bool resizeBlock(platform::GlobalBlock& block, std::size_t size)
{
    if (size > MAX_BLOCK_SIZE || !allocationAllowed()) return false;
    return block.resize(size);
}

QlGlobalHandle newRawBlock(std::size_t size)
{
    if (size > MAX_BLOCK_SIZE || !allocationAllowed()) return nullptr;
    return qlGlobalAlloc(kBlockFlags, size);
}

QlGlobalHandle resizeRawBlock(QlGlobalHandle block, std::size_t size)
{
    if (size > MAX_BLOCK_SIZE || !allocationAllowed()) return nullptr;
    return qlGlobalReAlloc(block, size, QL_GMEM_ZEROINIT);
}

void* allocOrReport(CompilerContext& context, std::size_t size)
{
    // A size of 0 asks for one byte, because calloc may return null for an empty request and that
    // would be reported as memory shortage.
    void* block = size <= MAX_BLOCK_SIZE && allocationAllowed() ? std::calloc(1, size ? size : 1) : nullptr;
    if (block == nullptr) reportError(context, MSG_OUT_OF_MEMORY);
    return block;
}

void* allocOrAbort(CompilerContext& context, std::size_t size)
{
    void* block = allocOrReport(context, size);
    if (block == nullptr) abortCompile(context, ABORT_OUT_OF_MEMORY);
    return block;
}

void freeIfSet(CompilerContext&, void* block)
{
    if (block != nullptr) std::free(block);
}

namespace testing {

void failAllocationsAfter(int successes, int failures)
{
    globals().allocationsBeforeFailure = successes;
    globals().allocationFailuresLeft = failures;
}

void stopAllocationFailures()
{
    globals().allocationsBeforeFailure = -1;
}

}  // namespace testing

}  // namespace compiler
