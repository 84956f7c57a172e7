// Values that own resources: strings (heap blocks), arrays (array blocks),
// user types (their members) and object references (counted by the host).
// This is how they are copied and cleared, and how a module's variable area
// is made and released.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

enum ObjectOperation : std::uint32_t { OBJECT_ADD_REFERENCE = 1, OBJECT_RELEASE = 2 };

std::uint16_t elementSize(const unsigned char* image, std::uint16_t typeCode, std::uint16_t typeIndex);

// Asks the host dispatcher to add or release the reference at `ref`.
void callHostObject(VmState* st, std::uint16_t extension, std::uint16_t classId, std::uint32_t operation,
                    unsigned char* ref);
// Stores the reference at `source` into `destination`, releasing the old
// one first and adding one to the new one for classes the host counts.
void assignObjectRef(VmState* st, std::uint16_t classIndex, const unsigned char* source, unsigned char* destination);

// Copies return 0 or the runtime error number for the caller to raise; the
// copy goes on over the remaining members after a failure. The destination
// holds initialised values: its old strings are freed and its old object
// references released once the new values are in. With `freshDestination`
// the destination is uninitialised storage (an argument area) and nothing of
// it is released.
int copyUserType(VmState* st, std::uint16_t typeIndex, const unsigned char* source, unsigned char* destination,
                 bool freshDestination = false);
int copyArrayValue(VmState* st, const unsigned char* templateHeader, const unsigned char* source,
                   unsigned char* destination, bool freshDestination = false);
int copyUserTypeElement(VmState* st, std::uint16_t typeIndex, std::uint16_t sourceOffset, std::uint16_t sourceArray,
                        std::uint16_t destinationOffset, std::uint16_t destinationArray);
// The leading bytes of the smaller type (lset between user types); 13 when
// an object reference lies in that range, since raw bytes would share it.
int copyUserTypeBytes(VmState* st, std::uint16_t sourceType, const unsigned char* source, std::uint16_t destinationType,
                      unsigned char* destination);

// Clear handlers: (module, type or class index, value address, zero flag).
void clearUserType(ScriptModule* module, std::uint16_t typeIndex, unsigned char* value, bool zero);
void clearArrayElements(ScriptModule* module, const unsigned char* header, unsigned char* elements, bool zero);
void clearStringItem(ScriptModule* module, std::uint16_t, unsigned char* value, bool zero);
void clearArrayItem(ScriptModule* module, std::uint16_t, unsigned char* value, bool zero);
void clearObjectItem(ScriptModule* module, std::uint16_t classIndex, unsigned char* value, bool zero);
// Clears every element of the array and frees its block; 0 is ignored.
void vmClearArray(VmState* st, std::uint16_t handle, bool zero);

// The module variable area: zero-filled, with an array block for every
// array variable. 1 when a block cannot be made (what was made is freed).
int initModuleDataBlock(ScriptModule* module);
int createModuleArrays(ScriptModule* module, unsigned char* data);
void freeModuleData(ScriptModule* module);
void freeModuleArrays(ScriptModule* module, unsigned char* data);

}  // namespace runtime
