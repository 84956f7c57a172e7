// Script strings. A string handle is 16 bits: 0 and 2 are the empty string,
// other even values name a counted string of the running module's constant
// pool, odd values a heap string {u16 length, bytes, NUL} in the instance's
// handle heap, at most 32767 characters, owned by exactly one variable,
// register or element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "include/quilrun.h"

namespace runtime {

constexpr std::uint16_t MAX_STRING_LENGTH = 0x7FFF;

inline bool isHeapString(std::uint16_t handle)
{
    return handle & 1;
}
inline bool isEmptyHandle(std::uint16_t handle)
{
    return handle == 0 || handle == 2;
}
// The length stored just before a string's text.
std::uint16_t stringLength(const char* text);

// Heap strings; 0 when the text is too long or there is no memory.
std::uint16_t makeString(QlBlockHeap* heap, const char* bytes, std::size_t length);
std::uint16_t newStringInHeap(QlBlockHeap* heap, const char* text);
std::uint16_t vmNewString(VmState* st, const char* text);
// As vmNewString, raising 14 when there is no memory.
std::uint16_t vmReturnString(VmState* st, const char* text);
// A heap string of `length` characters for the caller to fill (its length
// word and final NUL are written); 0 for a length with bit 15 set.
std::uint16_t allocStringForHost(QlBlockHeap* heap, std::int32_t length);
std::uint16_t vmAllocString(VmState* st, std::int32_t length);

// The text of a string; a heap string stays locked until vmStringRelease.
// A handle that names nothing of this run raises 51.
const char* vmStringText(VmState* st, std::uint16_t handle);
void vmStringRelease(VmState* st, std::uint16_t handle);

// The text of a string handle, locked while the object lives, so that a
// routine that raises (or a host callback that raises into the script)
// still releases it.
class LockedStringText {
public:
    LockedStringText(VmState* st, std::uint16_t handle) : st_(st), handle_(handle), text_(vmStringText(st, handle)) {}
    ~LockedStringText() { vmStringRelease(st_, handle_); }
    LockedStringText(const LockedStringText&) = delete;
    LockedStringText& operator=(const LockedStringText&) = delete;

    std::string_view view() const { return {text_, stringLength(text_)}; }

private:
    VmState* st_;
    std::uint16_t handle_;
    const char* text_;
};
// Frees a heap string; nothing for other handles.
void vmFreeString(VmState* st, std::uint16_t handle);
void freeStringInHeap(QlBlockHeap* heap, std::uint16_t handle);
// A new heap copy of any string (also of an empty or constant one); 0 when
// there is no memory.
std::uint16_t vmCopyString(VmState* st, std::uint16_t handle);
// A new heap string of left followed by right (0 when both are empty); the
// operands stay as they are. Raises 14 (with *out = 0) when there is no room.
void vmConcatStrings(VmState* st, std::uint16_t left, std::uint16_t right, std::uint16_t* out);

// Comparisons of two strings: mode 0 equal, 1 greater, 2 greater or equal
// give -1 (true) or 0; other modes give the comparison -1, 0 or 1.
int vmCompareBinary(int mode, VmState* st, std::uint16_t left, std::uint16_t right);
int vmCompareText(int mode, VmState* st, std::uint16_t left, std::uint16_t right);

}  // namespace runtime
