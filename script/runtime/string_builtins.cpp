/*
 * Carries out the string functions and statements of scripts by reading arguments from numbered
 * slots and leaving a result in slot 0 or changing a string variable where it lies. Most functions
 * view their text through a StringArg, compute a sub-view or a number, and hand it to
 * vmReturnText, returnFilled or vmSetInt. Number arguments are mostly checked before a string
 * argument is opened. The in-place statements go through writableTarget and releaseTarget, which
 * must be paired because the first leaves the heap block locked.
 */
#include "script/runtime/string_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/ansi_case.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/text_lists.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/support/number_text.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// Works on the argument count, not on a slot number. For functions, whose arguments begin at slot
// 1, count n means slot n is filled; for statements, which begin at slot 0, it means slot n - 1
// is.
bool given(VmState* st, int argument)
{
    return vmArgCount(st) >= argument;
}

// A new string of `length` characters that `fill` writes.
template <typename Fill>
int returnFilled(VmState* st, std::int32_t length, Fill fill)
{
    // Stays 0, the empty string, when length is 0; then nothing is allocated and fill is not
    // called.
    std::uint16_t handle = 0;
    if (length > 0) {
        handle = vmAllocString(st, length);
        if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
        // The characters start behind the two-byte length word. vmAllocString has already written
        // that word and the closing zero, so fill must write exactly length characters.
        fill(reinterpret_cast<char*>(blockHeapLock(st->heap, handle) + 2));
        blockHeapUnlock(st->heap, handle);
    }
    vmSetHandle(st, 0, handle);
    return 0;
}

// Reads a character count. A negative one raises an illegal call, so callers can cast the result
// to an unsigned size without it turning into a huge number.
std::int16_t countArgument(VmState* st, int slot)
{
    std::int16_t n = vmArgInt(st, slot);
    if (n < 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return n;
}

// ---- Number texts

// A blank before values that are not negative.
int returnSigned(VmState* st, std::int32_t value)
{
    // One byte more than the digits need, for the blank in front.
    char buffer[support::kIntTextRoom + 1];
    buffer[0] = ' ';
    // A negative number overwrites the blank with its minus sign. 5 is written from buffer + 1 and
    // gives " 5", length 1 + 1; -5 is written from buffer and gives "-5", length 2 + 0.
    char* digits = value < 0 ? buffer : buffer + 1;
    int n = support::formatInt(value, digits);
    return vmReturnText(st, {buffer, static_cast<std::size_t>(n + (digits - buffer))});
}

// The buffer is sized for 15 digits, so digits must not be larger than that.
int returnReal(VmState* st, double value, int digits, bool leadingBlank)
{
    char buffer[support::formatDoubleRoom(15)];
    support::formatDouble(value, buffer, digits, leadingBlank);
    return vmReturnText(st, buffer);
}

// Takes the bits as unsigned, so the caller decides how wide a negative number appears.
int returnRadix(VmState* st, std::uint32_t pattern, int radix)
{
    char buffer[support::kIntTextRoom];
    int n = support::formatIntRadix(static_cast<std::int32_t>(pattern), buffer, radix);
    return vmReturnText(st, {buffer, static_cast<std::size_t>(n)});
}

// Going through 16 bits keeps the sign from spreading into the upper half: -1 becomes 0xFFFF and
// prints as four hex digits, not eight.
std::uint32_t integerPattern(VmState* st)
{
    return static_cast<std::uint16_t>(vmArgInt(st, 1));
}
// Keeps all 32 bits, so -1 prints as eight hex digits.
std::uint32_t longPattern(VmState* st)
{
    return static_cast<std::uint32_t>(vmArgLong(st, 1));
}

// ---- Comparisons

bool isBlank(char c)
{
    return c == ' ';
}

// The compare argument (0 binary, 1 text) when given, else the default.
bool exactCompare(VmState* st, int argument, bool textByDefault)
{
    // A missing argument falls back to the default of the entry point that was called; a given one
    // overrides it in both directions.
    if (!given(st, argument)) return !textByDefault;
    std::int16_t compare = vmArgInt(st, argument);
    if (compare != 0 && compare != 1) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return compare == 0;
}

// Shared body of the four instr entry points. With a start, the slots are start, text, sought,
// compare; without one, everything moves down by one slot, which is what first accounts for.
int instr(VmState* st, bool withStart, bool textByDefault)
{
    int first = withStart ? 2 : 1;
    bool exact = exactCompare(st, first + 2, textByDefault);
    int start = withStart ? vmArgInt(st, 1) : 1;
    // Only a start of 0 is an error. A negative start skips the search and returns 0.
    if (start == 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    int position = 0;
    if (start > 0) {
        StringArg text(st, first);
        StringArg sought(st, first + 1);
        // Scripts count positions from 1 and findSubstring counts its start from 0, but its result
        // is already 1-based and measured from the beginning of the text.
        position = findSubstring(text.view(), sought.view(), static_cast<std::size_t>(start - 1), exact);
    }
    vmSetInt(st, 0, static_cast<std::int16_t>(position));
    return 0;
}

// Returns the order that the chosen comparison gives, unchanged. Lengths are passed along with the
// texts, so zero bytes inside a string do not end it here.
int strcomp(VmState* st, bool textByDefault)
{
    bool exact = exactCompare(st, 3, textByDefault);
    StringArg a(st, 1);
    StringArg b(st, 2);
    auto compare = exact ? support::compareBinary : support::compareText;
    int order = compare(a.view().data(), static_cast<std::uint16_t>(a.view().size()), b.view().data(),
                        static_cast<std::uint16_t>(b.view().size()));
    vmSetInt(st, 0, static_cast<std::int16_t>(order));
    return 0;
}

// ---- In-place assignment

// The heap text of the string variable at `variable`, made a heap copy
// first when it holds a constant of the module (constants never change).
// Null for an empty string.
char* writableTarget(VmState* st, unsigned char* variable, std::size_t& length)
{
    // Read again by releaseTarget later, because this function may put another handle into the
    // variable.
    std::uint16_t handle = platform::get16(variable);
    {
        LockedStringText target(st, handle);
        length = target.view().size();
    }
    // An empty target has no characters to overwrite. Nothing is locked in this case, so the
    // caller must not call releaseTarget.
    if (length == 0) return nullptr;
    if (!isHeapString(handle)) {
        handle = vmCopyString(st, handle);
        if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
        // The variable now refers to the copy. The old handle needs no freeing, since it points
        // into the constant pool and not the heap.
        platform::put16(variable, handle);
    }
    return reinterpret_cast<char*>(blockHeapLock(st->heap, handle) + 2);
}

// Undoes the lock of writableTarget. It reads the handle from the variable instead of taking it as
// a parameter, so it unlocks the copy when one was made.
void releaseTarget(VmState* st, unsigned char* variable)
{
    blockHeapUnlock(st->heap, platform::get16(variable));
}

// The target keeps its length: the source fills it from the left or the
// right, blanks the rest; a longer source gives its first characters.
void alignInto(VmState* st, unsigned char* variable, std::uint16_t sourceHandle, bool right)
{
    // Viewed before the target is made writable. If both are the same constant, the source view
    // stays on the constant while the target becomes a separate copy.
    LockedStringText source(st, sourceHandle);
    std::size_t length;
    char* target = writableTarget(st, variable, length);
    if (!target) return;
    // For a target of 5 characters and the source "ab", n is 2 and blanks is 3, giving "   ab" on
    // the right or "ab   " on the left. With "abcdefg", n is 5 and both sides give "abcde".
    std::size_t n = std::min(length, source.view().size());
    std::size_t blanks = length - n;
    // The source may be the target itself.
    if (right) {
        std::memmove(target + blanks, source.view().data(), n);
        std::memset(target, ' ', blanks);
    } else {
        std::memmove(target, source.view().data(), n);
        std::memset(target + n, ' ', blanks);
    }
    releaseTarget(st, variable);
}

// ---- Text lists

int returnCount(VmState* st, int count)
{
    // Capped before narrowing, so a count of 40000 comes back as 32767 and not as a negative
    // number.
    vmSetInt(st, 0, static_cast<std::int16_t>(std::min(count, 0x7FFF)));
    return 0;
}

// Without a third argument the range is the single element first.
std::int16_t lastArgument(VmState* st, std::int16_t first)
{
    return given(st, 3) ? vmArgInt(st, 3) : first;
}

}  // namespace

// Tries each start position in turn and compares byte by byte. For "banana" and "an" from start 2,
// position 2 fails, position 3 matches and the result is 4.
int findSubstring(std::string_view text, std::string_view sought, std::size_t start, bool exact)
{
    // "abc" with an empty sought text gives 4 for any start from 0 to 3, and 0 beyond that.
    if (sought.empty()) return start <= text.size() ? static_cast<int>(text.size()) + 1 : 0;
    // The sum on the left avoids subtracting unsigned sizes, which would wrap when sought is
    // longer than text.
    for (std::size_t at = start; at + sought.size() <= text.size(); ++at) {
        bool match = true;
        for (std::size_t i = 0; i < sought.size() && match; ++i) {
            auto a = static_cast<unsigned char>(text[at + i]);
            auto b = static_cast<unsigned char>(sought[i]);
            match = exact ? a == b : support::asciiUpper(a) == support::asciiUpper(b);
        }
        if (match) return static_cast<int>(at) + 1;
    }
    return 0;
}

// ---- Number texts

int builtinStrInteger(VmState* st)
{
    return returnSigned(st, vmArgInt(st, 1));
}
int builtinStrLong(VmState* st)
{
    return returnSigned(st, vmArgLong(st, 1));
}
int builtinStrSingle(VmState* st)
{
    float value;
    vmArgSingle(st, 1, &value);
    // Seven digits suit a float. Printed with 15, the single nearest to 0.1 would show the noise
    // of its conversion to double, 0.100000001490116.
    return returnReal(st, value, 7, true);
}
int builtinStrDouble(VmState* st)
{
    double value;
    vmArgDouble(st, 1, &value);
    return returnReal(st, value, 15, true);
}
int builtinCStr(VmState* st)
{
    double value;
    vmArgDouble(st, 1, &value);
    // Differs from builtinStrDouble only in leaving out the blank before values that are not
    // negative.
    return returnReal(st, value, 15, false);
}
int builtinHexInteger(VmState* st)
{
    return returnRadix(st, integerPattern(st), 16);
}
int builtinHexLong(VmState* st)
{
    return returnRadix(st, longPattern(st), 16);
}
int builtinOctInteger(VmState* st)
{
    return returnRadix(st, integerPattern(st), 8);
}
int builtinOctLong(VmState* st)
{
    return returnRadix(st, longPattern(st), 8);
}

// ---- Substrings, trimming and case

int builtinLeft(VmState* st)
{
    std::size_t n = static_cast<std::size_t>(countArgument(st, 2));
    StringArg s(st, 1);
    // substr stops at the end of the text, so a count larger than the length returns the whole
    // string.
    return vmReturnText(st, s.view().substr(0, n));
}

int builtinRight(VmState* st)
{
    std::size_t n = static_cast<std::size_t>(countArgument(st, 2));
    StringArg s(st, 1);
    std::string_view text = s.view();
    // The count is limited to the length first, otherwise the unsigned subtraction would wrap.
    // "hello" with 3 starts at 5 - 3 = 2 and gives "llo".
    return vmReturnText(st, text.substr(text.size() - std::min(n, text.size())));
}

int builtinMid(VmState* st)
{
    int start = vmArgInt(st, 2);
    // -1 stands for no limit. A negative length passed by the script has the same effect.
    int length = given(st, 3) ? vmArgInt(st, 3) : -1;
    StringArg s(st, 1);
    std::string_view text = s.view();
    // A start behind the last character gives an empty string and no error, while 0 or a negative
    // start is refused below.
    if (start > static_cast<int>(text.size())) return vmReturnText(st, {});
    if (start <= 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    // "hello" with start 2 and length 3 leaves the rest "ello", of which the first three
    // characters "ell" are returned.
    std::string_view rest = text.substr(static_cast<std::size_t>(start - 1));
    return vmReturnText(st, length < 0 ? rest : rest.substr(0, static_cast<std::size_t>(length)));
}

// Narrows the view and leaves the source string unchanged. Only the space character counts as
// blank, so tabs and line ends stay.
int builtinLTrim(VmState* st)
{
    StringArg s(st, 1);
    std::string_view text = s.view();
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return vmReturnText(st, text);
}

int builtinRTrim(VmState* st)
{
    StringArg s(st, 1);
    std::string_view text = s.view();
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return vmReturnText(st, text);
}

int builtinTrim(VmState* st)
{
    StringArg s(st, 1);
    std::string_view text = s.view();
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return vmReturnText(st, text);
}

namespace {

// Applies map to each byte and keeps the length. The StringArg stays open during the allocation,
// because the fill step still reads from its view.
template <typename Map>
int returnMapped(VmState* st, Map map)
{
    StringArg s(st, 1);
    std::string_view text = s.view();
    return returnFilled(st, static_cast<std::int32_t>(text.size()), [&](char* out) {
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = static_cast<char>(map(static_cast<unsigned char>(text[i])));
    });
}

}  // namespace

int builtinLCase(VmState* st)
{
    return returnMapped(st, ansiLower);
}
int builtinUCase(VmState* st)
{
    return returnMapped(st, ansiUpper);
}

// ---- Construction and examination

int builtinSpace(VmState* st)
{
    std::int16_t n = countArgument(st, 1);
    return returnFilled(st, n, [&](char* out) { std::memset(out, ' ', static_cast<std::size_t>(n)); });
}

int builtinStringOfCode(VmState* st)
{
    std::int16_t n = countArgument(st, 1);
    // Only the low 8 bits of the code count, so 321 gives the same character as 65; builtinChr
    // refuses such codes instead.
    auto c = static_cast<unsigned char>(vmArgInt(st, 2) & 0xFF);
    return returnFilled(st, n, [&](char* out) { std::memset(out, c, static_cast<std::size_t>(n)); });
}

int builtinStringOfText(VmState* st)
{
    std::int16_t n = countArgument(st, 1);
    unsigned char c;
    {
        // The inner block ends the use of the source string before the result is allocated; just
        // its first character is carried over.
        StringArg s(st, 2);
        if (s.view().empty()) vmRaiseError(st, ERR_ILLEGAL_CALL);
        c = static_cast<unsigned char>(s.view().front());
    }
    return returnFilled(st, n, [&](char* out) { std::memset(out, c, static_cast<std::size_t>(n)); });
}

int builtinChr(VmState* st)
{
    std::int16_t code = vmArgInt(st, 1);
    // Code 0 is accepted and gives a string of length 1 holding a zero byte, since the length is
    // stored apart from the text.
    if (code < 0 || code > 255) vmRaiseError(st, ERR_ILLEGAL_CALL);
    return returnFilled(st, 1, [&](char* out) { out[0] = static_cast<char>(code); });
}

int builtinLen(VmState* st)
{
    StringArg s(st, 1);
    vmSetInt(st, 0, static_cast<std::int16_t>(s.view().size()));
    return 0;
}

int builtinAsc(VmState* st)
{
    std::int16_t code;
    {
        StringArg s(st, 1);
        if (s.view().empty()) vmRaiseError(st, ERR_ILLEGAL_CALL);
        // The cast to unsigned keeps codes above 127 positive: byte 0xE9 gives 233, not -23.
        code = static_cast<unsigned char>(s.view().front());
    }
    vmSetInt(st, 0, code);
    return 0;
}

int builtinInstrFrom(VmState* st)
{
    return instr(st, true, false);
}
int builtinInstr(VmState* st)
{
    return instr(st, false, false);
}
int builtinInstrFromText(VmState* st)
{
    return instr(st, true, true);
}
int builtinInstrText(VmState* st)
{
    return instr(st, false, true);
}
int builtinStrComp(VmState* st)
{
    return strcomp(st, false);
}
int builtinStrCompText(VmState* st)
{
    return strcomp(st, true);
}

// ---- In-place assignment

int builtinMidStatement(VmState* st)
{
    unsigned char* variable = vmArgAddress(st, 0);
    int start = vmArgInt(st, 1);
    // The count of 4 belongs to slot 3, because this statement's slots start at 0. A missing or
    // negative length means no limit.
    int limit = given(st, 4) ? vmArgInt(st, 3) : -1;
    StringArg text(st, 2);
    std::size_t targetLength;
    {
        LockedStringText target(st, platform::get16(variable));
        targetLength = target.view().size();
    }
    // Comes before the check of start, so an empty text or target ends the statement quietly even
    // when start is out of range.
    if (text.view().empty() || targetLength == 0) return 0;
    if (start < 1 || static_cast<std::size_t>(start) > targetLength) vmRaiseError(st, ERR_ILLEGAL_CALL);
    char* target = writableTarget(st, variable, targetLength);
    std::size_t offset = static_cast<std::size_t>(start - 1);
    // The write never passes the end of the target. In "abcdef" with start 5 and text "XYZ",
    // offset is 4 and n is min(3, 2) = 2, giving "abcdXY".
    std::size_t n = std::min(text.view().size(), targetLength - offset);
    if (limit >= 0) n = std::min(n, static_cast<std::size_t>(limit));
    // memmove, because text may be the target string itself and the ranges may then overlap.
    std::memmove(target + offset, text.view().data(), n);
    releaseTarget(st, variable);
    return 0;
}

int builtinRSet(VmState* st)
{
    alignInto(st, vmArgAddress(st, 1), platform::get16(vmArgAddress(st, 0)), true);
    return 0;
}

int builtinLSet(VmState* st)
{
    // Slot 0 selects between two statements: aligning a string to the left, or copying the bytes
    // of one user type value over another.
    if (vmArgImmediate(st, 0) == pcode::TYPE_STRING) {
        alignInto(st, vmArgAddress(st, 3), platform::get16(vmArgAddress(st, 1)), false);
        return 0;
    }
    std::uint16_t sourceType = vmArgImmediate(st, 4);
    std::uint16_t targetType = vmArgImmediate(st, 5);
    TypeDesc s, t;
    structInfo(st->image, sourceType, s);
    structInfo(st->image, targetType, t);
    // The smaller of the two types limits the copy. With sizes 10 and 6, 6 bytes are copied and
    // the rest of a larger target is left alone.
    std::uint16_t n = std::min(s.size, t.size);
    // Only the copied bytes need to lie inside their areas.
    const unsigned char* source = vmSlotSpan(st, vmArgSlot(st, 1), n);
    unsigned char* target = vmSlotSpan(st, vmArgSlot(st, 3), n);
    // A result other than 0 is itself the error number to raise.
    if (int error = copyUserTypeBytes(st, sourceType, source, targetType, target)) vmRaiseError(st, error);
    return 0;
}

// ---- Text lists

int builtinWordCount(VmState* st)
{
    StringArg s(st, 1);
    return returnCount(st, wordCount(s.view()));
}

int builtinWord(VmState* st)
{
    std::int16_t first = vmArgInt(st, 2);
    // builtinItem and builtinLine make no such check and pass their first number on to itemRange
    // and lineRange as it is.
    if (first <= 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
    std::int16_t last = lastArgument(st, first);
    StringArg s(st, 1);
    return vmReturnText(st, wordRange(s.view(), first, last));
}

int builtinItemCount(VmState* st)
{
    StringArg s(st, 1);
    // The default delimiters apply only when the argument is absent. An empty delimiter string is
    // passed on as given.
    if (!given(st, 2)) return returnCount(st, itemCount(s.view(), DEFAULT_ITEM_DELIMITERS));
    StringArg delimiters(st, 2);
    return returnCount(st, itemCount(s.view(), delimiters.view()));
}

int builtinItem(VmState* st)
{
    std::int16_t first = vmArgInt(st, 2);
    std::int16_t last = lastArgument(st, first);
    StringArg s(st, 1);
    // Delimiters sit in slot 4 behind last, so a script that passes them has passed last too.
    if (!given(st, 4)) return vmReturnText(st, itemRange(s.view(), first, last, DEFAULT_ITEM_DELIMITERS));
    StringArg delimiters(st, 4);
    return vmReturnText(st, itemRange(s.view(), first, last, delimiters.view()));
}

int builtinLineCount(VmState* st)
{
    StringArg s(st, 1);
    return returnCount(st, lineCount(s.view()));
}

int builtinLine(VmState* st)
{
    std::int16_t first = vmArgInt(st, 2);
    std::int16_t last = lastArgument(st, first);
    StringArg s(st, 1);
    return vmReturnText(st, lineRange(s.view(), first, last));
}

}  // namespace runtime
