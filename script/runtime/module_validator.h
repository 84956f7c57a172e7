// The one check of a compiled module before it is loaded. Modules may come
// from files, so everything that the interpreter and the walkers over the
// table block later take on trust is verified here: the blocks and their
// sizes, every section of the table block, the operands of every
// instruction, the targets of every jump, the array templates and the user
// types. After it the runtime reads the module without further checks,
// except for values that a running script computes.
#pragma once

#include <cstdint>
#include <memory>

#include "include/quil_module.h"

namespace runtime {

// One bit per 16-bit code word: set where an instruction starts.
struct InstructionMap {
    std::unique_ptr<unsigned char[]> bits;
    std::uint32_t codeSize = 0;
};

inline bool isInstructionStart(const unsigned char* bits, std::uint32_t codeSize, std::uint32_t offset)
{
    return offset < codeSize && offset % 2 == 0 && (bits[offset >> 4] >> ((offset >> 1) & 7)) & 1;
}

// True when the module is well formed; the map of its instructions is
// filled then.
bool validateCompiledModule(const CompiledModule& module, InstructionMap& map);

}  // namespace runtime
