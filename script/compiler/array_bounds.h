// Fixed-size arrays: the bounds descriptor that a module array or an array
// member of a user type gets from its bounds list, and what a descriptor
// tells about the array.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;
struct BoundsList;

struct FixedArray {
    std::uint16_t boundsId = 0;
    std::uint32_t elementCount = 0;
    std::uint16_t elementSize = 0;
    std::uint32_t bytes = 0;  // element count x element size
};

// Builds the descriptor of an array of `type` elements (user types and
// classes name theirs by `identifier`) and adds it to the own set. Bounds
// whose upper bound lies below the lower give message 13; elements beyond
// what one block of the runtime holds give message 3; both abandon.
FixedArray addArrayBounds(CompilerContext& context, std::uint16_t type, std::uint16_t identifier,
                          std::uint16_t elementSize, const BoundsList& bounds);
// What the descriptor of a bounds identifier describes (all 0 when none).
FixedArray fixedArrayOf(CompilerContext& context, std::uint16_t boundsId);

}  // namespace compiler
