#include "script/compiler/array_bounds.h"

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/construct_stack.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/symbol_set.h"
#include "script/compiler/used_lists.h"
#include "script/pcode/module_format.h"

namespace compiler {

namespace {

// No block of the runtime's heap, an array's elements with its header
// included, is larger.
constexpr std::uint32_t MAX_ARRAY_BLOCK = 0xFFFF;

[[noreturn]] void abandonWith(CompilerContext& context, std::uint16_t message)
{
    reportError(context, message);
    abortCompile(context, ABORT_REPORTED);
}

}  // namespace

FixedArray addArrayBounds(CompilerContext& context, std::uint16_t type, std::uint16_t identifier,
                          std::uint16_t elementSize, const BoundsList& bounds)
{
    pcode::BoundsDescriptor d;
    d.elementType = type;
    if (type == VT_OBJECT)
        d.elementIndex = registerUsedClass(context, identifier);
    else if (type == VT_USER_TYPE)
        d.elementIndex = registerUsedType(context, identifier);
    d.elementSize = elementSize;
    d.flags = pcode::ARRAY_FIXED;
    const std::uint32_t limit = MAX_ARRAY_BLOCK - static_cast<std::uint32_t>(pcode::arrayHeaderSize(bounds.count));
    std::uint64_t count = 1;
    // The last declared dimension varies fastest and comes first.
    for (int k = bounds.count - 1; k >= 0; --k) {
        const BoundsList::Dimension& dim = bounds.dims[k];
        if (dim.upper < dim.lower) abandonWith(context, MSG_INTEGER_EXPECTED);
        count *= static_cast<std::uint64_t>(dim.upper - dim.lower + 1);
        if (count > MAX_ARRAY_BLOCK || count * elementSize > limit) abandonWith(context, MSG_TOO_MANY_VARIABLES);
        d.bounds.push_back({dim.upper, dim.lower});
    }
    platform::ByteBuffer bytes;
    pcode::writeBoundsDescriptor(bytes, d);
    FixedArray array;
    array.boundsId = addBounds(context, bytes.data().data(), static_cast<std::uint16_t>(bytes.size()));
    array.elementCount = static_cast<std::uint32_t>(count);
    array.elementSize = elementSize;
    array.bytes = static_cast<std::uint32_t>(count * elementSize);
    return array;
}

FixedArray fixedArrayOf(CompilerContext& context, std::uint16_t boundsId)
{
    std::uint16_t length = 0;
    const unsigned char* bytes = findBounds(context, boundsId, &length);
    FixedArray array;
    if (bytes == nullptr) return array;
    platform::ByteReader in(bytes, length);
    pcode::BoundsDescriptor d = pcode::readBoundsDescriptor(in);
    if (!in.ok()) return array;
    array.boundsId = boundsId;
    array.elementSize = d.elementSize;
    array.elementCount = 1;
    for (const pcode::Bound& b : d.bounds) array.elementCount *= static_cast<std::uint32_t>(b.upper - b.lower + 1);
    array.bytes = array.elementCount * d.elementSize;
    return array;
}

}  // namespace compiler
