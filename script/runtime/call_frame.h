// Marshalling between a host's entry call and a procedure frame on a
// context's stack: the argument list (packed or cell form, see quilrun.h)
// becomes one slot word per argument, each the stack offset of a value the
// script owns; after the run the result goes back to the host's buffer and
// the argument values are freed.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// Builds the frame below `stackSize` in the stack at `stackBase` and
// returns the offset of its lowest word, or -1 when the stack has no room
// for it (nothing is left allocated then). `typeWords` receives the result
// type and the arguments' TypeWords (QL_MAX_ENTRY_ARGUMENTS + 1 entries).
std::int32_t buildCallFrame(unsigned char* stackBase, std::uint32_t stackSize, QlBlockHeap* heap, std::int16_t count,
                            const void* arguments, std::uint16_t resultType, std::uint16_t* typeWords,
                            const unsigned char* image);
void copyResultToHost(VmState* st);
void freeCallArgs(ScriptContext* context);
void freeArgValue(QlBlockHeap* heap, unsigned char* value, std::uint16_t typeWord);

// Whether a procedure of a compiled module can be entered with an argument
// list; 0 with the entry (return TypeWord << 16 | code start) stored, else
// 12 no table block, 2 no such procedure, 9 other kind, 13 other return
// type, 11 argument count, 10 argument type.
int checkEntrySignature(const CompiledModule* module, const char* name, int kind, std::uint16_t returnType,
                        std::int16_t count, const void* arguments, bool typesOnly, std::uint32_t* entry);

}  // namespace runtime
