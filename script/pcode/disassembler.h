// Text form of p-code, one instruction per line, read from the operation
// table: "0004  OP_LOADI_I r1, 5".
#pragma once

#include <cstddef>
#include <string>

namespace pcode {

// Appends the instruction at `offset` to `out` (without a line end) and
// returns the offset of the next instruction; an instruction that runs past
// `size` is written as truncated and `size` is returned.
std::size_t disassembleInstruction(const unsigned char* code, std::size_t size, std::size_t offset, std::string& out);

// Every instruction from `start` to `size`, each on its own line.
std::string disassemble(const unsigned char* code, std::size_t size, std::size_t start);

}  // namespace pcode
