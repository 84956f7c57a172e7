// The stack of expected types: the type that the enclosing construct wants
// an expression to have. It steers the type in which arithmetic is done and
// how arguments are converted.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;

inline constexpr int MAX_EXPECTED_DEPTH = 30;

struct ExpectedTypes {
    std::uint16_t current = 0;  // 0 none, else a value type 1 to 5 or 8
    std::uint16_t depth = 0;
    std::uint16_t saved[MAX_EXPECTED_DEPTH] = {};
};

// Saves the current expected type and makes the type word's value type
// current (0 unless it is 1 to 5 or 8); a 31st push gives message 5 and
// abandons the compilation.
void pushExpectedType(CompilerContext& context, std::uint16_t typeWord);
void popExpectedType(CompilerContext& context);
// Pops, then pushes the type of the next parameter of the call being
// compiled.
void advanceExpectedType(CompilerContext& context);
std::uint16_t expectedType(const CompilerContext& context);

}  // namespace compiler
