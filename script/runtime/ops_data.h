// Operations on strings, arrays, user-type values and objects, and the calls
// of built-in and host routines. `w` is the instruction's operand words.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

// Strings
void opConcat(VmState& st, const unsigned char* w);
void opCopyString(VmState& st, const unsigned char* w);
void opFreeString(VmState& st, std::uint16_t handle);
void opCompareStrings(VmState& st, const unsigned char* w, int mode, bool text);
void opLike(VmState& st, const unsigned char* w, bool binary);

// Arrays (the element operations are in ops_elements.h)
void opErase(VmState& st, std::uint16_t handle);
void opNewArray(VmState& st, const unsigned char* w);
void opStoreStringElement(VmState& st, const unsigned char* w);
void opElementAddressLocal(VmState& st, const unsigned char* w);
void opElementAddress(VmState& st, const unsigned char* w);
enum class DescriptorData { AtRegister, AtLocal, InBlock };
void opArrayDescriptor(VmState& st, const unsigned char* w, DescriptorData data);
void opRedim(VmState& st, const unsigned char* w);

// User types
void opCopyUserType(VmState& st, const unsigned char* w);
// 165-170: copies between an array element and a local, a parameter or memory.
void opUserTypeElementCopy(VmState& st, unsigned op, const unsigned char* w);
void opUserTypeElementToElement(VmState& st, const unsigned char* w);

// Objects
void opObjectReference(VmState& st, unsigned char* ref, std::uint16_t extension, std::uint16_t classId,
                       std::uint32_t operation);
void opBuiltinObjectReference(VmState& st, const unsigned char* ref, std::uint16_t routine, std::uint16_t operation);
std::uint32_t opNewHostObject(VmState& st, std::uint16_t extension, std::uint16_t classId);
std::uint32_t opNewBuiltinObject(VmState& st, std::uint16_t routine);

// Routine calls
void opCallBuiltin(VmState& st, std::uint16_t routine, std::uint16_t count);
// The object in argument slot `objectSlot` must be set (else 91).
void opCallBuiltinMethod(VmState& st, std::uint16_t routine, std::uint16_t count, int objectSlot);
void opCallHost(VmState& st, const unsigned char* w, bool hasResult);
void opCallHostMethod(VmState& st, const unsigned char* w, bool hasResult);

}  // namespace runtime
