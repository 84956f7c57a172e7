/*
 * Keeps one process-wide set of tables decoded from a configuration record and answers questions
 * about character length, codes and classes from it. initMultiByte loads the record and passes it
 * to initMultiByteFrom, which builds a separate set and moves it into place only after the whole
 * record has parsed, so the tables in use are either complete or empty. Length questions go
 * through mbCharLength and validPositions down to isLeadByteAt, and the code conversions rest on
 * the same chain. Zero positions is the off state, in which a character is one byte.
 */
#include "tools/lib/multibyte.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_codec.h"
#include "tools/lib/result_codes.h"
#include "tools/lib/runtime_config.h"

namespace tools {

namespace {

struct ByteRanges {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;

    bool contains(std::uint32_t value) const
    {
        return std::any_of(pairs.begin(), pairs.end(),
                           [&](const auto& r) { return value >= r.first && value <= r.second; });
    }
};

struct ClassTable {
    // Set only when the record gives a length above 1; inCharClass looks here for codes below 256
    // before it tries the ranges.
    std::optional<std::string> members;
    ByteRanges include, exclude;
};

struct MultiByteTables {
    int positions = 0;
    std::vector<ByteRanges> ranges;  // per byte position
    std::array<ClassTable, CHAR_CLASS_COUNT> classes;
    std::array<std::uint32_t, 4> keptWords{};  // words 0, 4, 5 and 6 of the record
    bool sjisToJis = false;
};

MultiByteTables& tables()
{
    static MultiByteTables state;
    return state;
}

// Every count comes from the record and is checked against what is left.
bool readRanges(platform::ByteReader& in, ByteRanges& out)
{
    std::uint32_t count = in.u32();
    // A pair takes 8 bytes, so a larger count cannot be true, and refusing it keeps resize from
    // reserving memory for it. With 20 bytes left, at most 2 pairs are accepted.
    if (!in.ok() || count > in.remaining() / 8) return false;
    out.pairs.resize(count);
    for (auto& [low, high] : out.pairs) {
        low = in.u32();
        high = in.u32();
    }
    return in.ok();
}

bool readClass(platform::ByteReader& in, ClassTable& out)
{
    std::uint32_t length = in.u32();
    if (!in.ok() || length > in.remaining()) return false;
    std::string_view bytes = in.view(length);
    // The text is copied because the view does not own its bytes. It is cut at the first NUL;
    // without one, find gives npos and substr keeps it whole.
    if (length > 1) out.members = std::string(bytes.substr(0, bytes.find('\0')));
    // The text is padded to a multiple of 4 bytes: length 5 skips 3 more, and the outer remainder
    // makes length 8 skip 0 instead of 4.
    in.skip((4 - length % 4) % 4);
    return in.ok() && readRanges(in, out.include) && readRanges(in, out.exclude);
}

// Reads eight words, one range list per position, then the classes. When it returns false, out may
// be half filled, so it must be given a scratch object and not the live tables.
bool buildTables(std::span<const unsigned char> record, MultiByteTables& out)
{
    platform::ByteReader in(record.data(), record.size());
    std::uint32_t words[8];
    for (std::uint32_t& w : words) w = in.u32();
    if (!in.ok()) return false;
    out.keptWords = {words[0], words[4], words[5], words[6]};
    out.sjisToJis = words[6] != 0;
    auto positions = static_cast<std::int32_t>(words[7]);
    // A zero in word 1 or a negative word 7 gives zero positions, which turns the layer off; class
    // tables that follow are still read.
    out.positions = (words[1] == 0 || positions < 0) ? 0 : positions;
    // Each position needs at least the 4-byte count of its range list, which bounds the resize
    // below.
    if (static_cast<std::size_t>(out.positions) > in.remaining() / 4) return false;
    out.ranges.resize(static_cast<std::size_t>(out.positions));
    for (ByteRanges& r : out.ranges)
        if (!readRanges(in, r)) return false;
    // The record may end after the ranges; the classes then stay empty and inCharClass answers 0.
    // Once more bytes follow, all the classes must parse.
    if (in.remaining() > 0)
        for (ClassTable& c : out.classes)
            if (!readClass(in, c)) return false;
    return true;
}

unsigned char byteAt(const char* text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

// Leading positions whose bytes are valid there; a NUL ends the count.
int validPositions(const char* text, int limit)
{
    const MultiByteTables& t = tables();
    // The NUL test holds even if a table lists 0 as a valid trail byte. With two positions, a
    // valid lead byte followed by NUL gives 1.
    int count = 0;
    while (count < t.positions && count < limit && text[count] != '\0' && isLeadByteAt(text[count], count)) ++count;
    return count;
}

}  // namespace

int initMultiByteFrom(std::span<const unsigned char> record, int* enabled)
{
    if (enabled) *enabled = 0;
    // The old tables go first, so a failure below leaves the layer off instead of answering from
    // an earlier record.
    freeMultiByte();
    try {
        MultiByteTables built;
        if (!buildTables(record, built)) return 1;
        tables() = std::move(built);
    } catch (const std::bad_alloc&) {
        freeMultiByte();
        return 1;
    }
    // With one position the tables are in use, but characters are still single bytes, so the flag
    // stays 0.
    if (enabled) *enabled = tables().positions > 1 ? 1 : 0;
    return 0;
}

int initMultiByte(int* enabled)
{
    if (enabled) *enabled = 0;
    std::vector<unsigned char> record;
    if (loadRuntimeConfig(record) <= 0) {
        freeMultiByte();
        return 1;
    }
    return initMultiByteFrom(record, enabled);
}

void freeMultiByte()
{
    tables() = MultiByteTables{};
}

int multiBytePositions()
{
    return tables().positions;
}

int isLeadByteAt(int byte, int position)
{
    const MultiByteTables& t = tables();
    if (position < 0 || position >= t.positions) return 0;
    // The cast lets callers pass a plain char: where char is signed, the byte 0x81 arrives as -127
    // and is looked up as 129.
    return t.ranges[static_cast<std::size_t>(position)].contains(static_cast<unsigned char>(byte)) ? 1 : 0;
}

int mbCharLength(const char* text)
{
    if (!text) return 0;
    if (tables().positions < 1) return 1;
    // A NUL or a byte that is not valid at position 0 also gives 1, so a loop that steps by this
    // length always moves on and must test for the NUL itself.
    return std::max(1, validPositions(text, INT_MAX));
}

int isCompleteMbChar(const char* text)
{
    if (!text) return 0;
    const MultiByteTables& t = tables();
    // A byte that starts no longer character is complete alone. After a valid lead byte every
    // position must be filled: with two positions, a lead byte before an invalid trail byte gives
    // 0.
    if (t.positions == 0 || text[0] == '\0' || !isLeadByteAt(text[0], 0)) return 1;
    return validPositions(text, INT_MAX) == t.positions ? 1 : 0;
}

int mbCharLengthChecked(const char* text, int max)
{
    if (!text) return 0;
    if (!isCompleteMbChar(text)) return -1;
    // max caps only the result; how many bytes are examined does not depend on it.
    return std::min(max, mbCharLength(text));
}

int mbCharCount(const char* text)
{
    if (!text) return 0;
    if (tables().positions == 0) return static_cast<int>(std::strlen(text));
    int count = 0;
    // A broken character is stepped over by its valid part and still counts as one.
    for (const char* p = text; *p; p += mbCharLength(p)) ++count;
    return count;
}

const char* mbAdvance(const char* text, int count)
{
    if (!text || count < 0) return nullptr;
    if (tables().positions == 0) return text + count;
    for (int i = 0; i < count; ++i) text += mbCharLength(text);
    return text;
}

int readMbChar(char* buffer, int byte)
{
    if (!buffer || !isLeadByteAt(byte, 0)) return 0;
    int next = std::getchar();
    // On NUL or end of input the buffer gets a single space, and the result is still 1 because the
    // first byte was a lead byte.
    if (next != 0 && next != EOF) {
        buffer[0] = static_cast<char>(byte);
        buffer[1] = static_cast<char>(next);
        buffer[2] = '\0';
    } else {
        buffer[0] = ' ';
        buffer[1] = '\0';
    }
    return 1;
}

int mbCharToCode(std::uint32_t* code, const char* text, int max)
{
    if (!text || max <= 0) return 0;
    // Without a place for the code the length is capped at max. With one, the full length is
    // returned even when max limits the bytes that go into the code.
    if (!code) return mbCharLengthChecked(text, max);
    const MultiByteTables& t = tables();
    if (t.positions == 0) {
        *code = byteAt(text, 0);
        return 1;
    }
    if (!isCompleteMbChar(text)) return -1;
    int length = mbCharLength(text);
    int used = std::min({length, t.positions, max});
    std::uint32_t value = 0;
    for (int i = 0; i < used; ++i) value = (value << 8) | byteAt(text, static_cast<std::size_t>(i));
    *code = value;
    return length;
}

int codeToMbChar(char* out, std::size_t outSize, std::uint32_t code)
{
    auto empty = [&] {
        if (out && outSize > 0) out[0] = '\0';
    };
    const MultiByteTables& t = tables();
    if (t.positions == 0) {
        if (out) {
            if (outSize < 2) return -1;
            out[0] = static_cast<char>(code & 0xFF);
            out[1] = '\0';
        }
        return 1;
    }
    if (code == 0) {
        empty();
        return 0;
    }
    char bytes[5] = {};
    // Counts bytes from the low end up to the first zero byte, four at most: 0x82A0 gives 2.
    int count = 0;
    while (count < t.positions && count < 4 && ((code >> (8 * count)) & 0xFF) != 0) ++count;
    // The low byte goes last: for 0x82A0, 0xA0 lands in bytes[1] and 0x82 in bytes[0]. The zeroed
    // array supplies the NUL, even after four bytes.
    for (int i = 0; i < count; ++i) bytes[count - 1 - i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    // The rebuilt bytes must pass the same test as text, so with two positions a lone lead byte is
    // refused. A null out skips the size test and only asks for the length.
    if (count == 0 || !isCompleteMbChar(bytes) || (out && outSize < static_cast<std::size_t>(count) + 1)) {
        empty();
        return -1;
    }
    if (out) std::memcpy(out, bytes, static_cast<std::size_t>(count) + 1);
    return count;
}

int mbsToCodes(std::uint32_t* codes, const char* text, int count)
{
    if (!text) return 0;
    for (int i = 0; i < count; ++i) {
        if (*text == '\0') {
            if (codes) codes[i] = 0;
            return i;
        }
        std::uint32_t code = 0;
        int used = mbCharToCode(&code, text, INT_MAX);
        if (used < 0) return -1;
        if (codes) codes[i] = code;
        text += used;
    }
    // The count ran out before the NUL, so no closing 0 was stored; a negative count gives 0.
    return std::max(count, 0);
}

int codesToMbs(char* out, const std::uint32_t* codes, int limit)
{
    if (!codes) return 0;
    int written = 0;
    while (written < limit) {
        std::uint32_t code = *codes++;
        if (code == 0) {
            if (out) out[written] = '\0';
            break;
        }
        char bytes[8];
        int count = codeToMbChar(bytes, sizeof bytes, code);
        if (count < 0) return -1;
        // A character that does not fit whole is left out, and no NUL is written then. With limit
        // 3 and two-byte characters the result is 2.
        if (count > limit - written) break;
        if (out) std::memcpy(out + written, bytes, static_cast<std::size_t>(count));
        written += count;
    }
    return written;
}

int packCharCodes(std::uint16_t* codes, int count, const char* text, int limit)
{
    if (!codes || !text) return 0;
    int written = 0;
    int offset = 0;
    while (written < count) {
        if (offset >= limit || text[offset] == '\0') {
            // The closing 0 is written only while a slot is free, and it is not counted in the
            // result.
            codes[written] = 0;
            break;
        }
        const char* at = text + offset;
        // Passing what is left of the limit keeps a character from taking a byte beyond it; a lead
        // byte cut off there is stored as a single-byte code.
        int length = tables().positions < 1 ? 1 : std::max(1, validPositions(at, limit - offset));
        // Only two-byte characters are packed into one 16-bit code; for any other length just the
        // first byte is taken and the scan moves on by one.
        if (length == 2) {
            unsigned char lead = byteAt(at, 0), trail = byteAt(at, 1);
            if (tables().sjisToJis) sjisToJis(lead, trail);
            codes[written++] = static_cast<std::uint16_t>((lead << 8) | trail);
            offset += 2;
        } else {
            codes[written++] = byteAt(at, 0);
            offset += 1;
        }
    }
    return written;
}

int truncateCodeString(std::span<std::uint16_t> codes)
{
    constexpr std::size_t MAX_CODES = 255;
    std::size_t scan = std::min(codes.size(), MAX_CODES);
    for (std::size_t i = 0; i < scan; ++i)
        if (codes[i] == 0) return static_cast<int>(i);
    // Without a 0 among the first 255 codes, 300 elements are cut to 255 by this write, while 100
    // elements return 100 and get no terminator.
    if (codes.size() > MAX_CODES) codes[MAX_CODES] = 0;
    return static_cast<int>(scan);
}

void sjisToJis(unsigned char& lead, unsigned char& trail)
{
    // One lead byte covers two JIS rows, and a trail byte below 0x9F selects the lower one, hence
    // the 1 taken off. For 0x82 0xA0, l is 260 - 96 - 128 = 0x24 and t is 160 - 126 = 0x22. The
    // masks below are needed because l passes 255 for leads from 0xE0 on.
    int l = 2 * lead - 96 - (lead < 0xA0 ? 128 : 0) - (trail < 0x9F ? 1 : 0);
    int t = trail >= 0x9F ? trail - 126 : trail >= 0x80 ? trail - 32 : trail - 31;
    lead = static_cast<unsigned char>(l & 0xFF);
    trail = static_cast<unsigned char>(t & 0xFF);
}

void jisToSjis(unsigned char& lead, unsigned char& trail)
{
    // The inverse of sjisToJis: 0x24 0x22 gives 34 + 126 = 0xA0 and 18 + 0x70 = 0x82. In odd rows
    // the extra 1 from 0x60 on skips 0x7F, which is no trail byte in Shift JIS.
    int t = (lead % 2 == 0) ? trail + 126 : trail + 31 + (trail >= 0x60 ? 1 : 0);
    int l = ((lead + 1) >> 1) + (lead < 0x5F ? 0x70 : 0xB0);
    lead = static_cast<unsigned char>(l & 0xFF);
    trail = static_cast<unsigned char>(t & 0xFF);
}

namespace {

int copyText(char* out, const char* text, std::size_t limit)
{
    if (!out || !text || out == text || limit == 0) return 0;
    // One byte of the limit is kept for the NUL; memmove allows the two buffers to overlap.
    std::size_t length = strnlen(text, limit - 1);
    std::memmove(out, text, length);
    out[length] = '\0';
    return 0;
}

}  // namespace

int eucToSjis(char* out, const char* text, std::size_t limit)
{
    return copyText(out, text, limit);
}
int sjisToEuc(char* out, const char* text, std::size_t limit)
{
    return copyText(out, text, limit);
}

int mbInsertChar(char* text, std::size_t capacity, int byte, int* count, int* cursor, int flag)
{
    if (!text || !count || !cursor || capacity == 0) return TOOLS_FAILURE;
    std::size_t length = strnlen(text, capacity);
    // The 2 stands for the new byte and the NUL, so a buffer of 8 accepts a text of at most 6. A
    // buffer with no NUL gives length equal to capacity and is refused here too.
    if (length + 2 > capacity || *cursor < 0 || static_cast<std::size_t>(*cursor) > length) return TOOLS_FAILURE;
    auto at = static_cast<std::size_t>(*cursor);
    std::memmove(text + at + 1, text + at, length - at + 1);
    text[at] = static_cast<char>(byte);
    ++*cursor;
    if (flag == 0) ++*count;
    // A newline overrides the step above: the count becomes the new cursor offset, whatever the
    // flag.
    if (byte == '\n') *count = *cursor;
    return 0;
}

int mbDeleteRange(char* text, int first, int end)
{
    if (!text) return TOOLS_FAILURE;
    std::size_t length = std::strlen(text);
    if (first < 0 || end < first || static_cast<std::size_t>(end) > length) return TOOLS_FAILURE;
    // Offsets are in bytes and end is not deleted: "abcdef" with 1 and 3 becomes "adef". The added
    // 1 moves the NUL along.
    std::memmove(text + first, text + end, length - static_cast<std::size_t>(end) + 1);
    return 0;
}

int inCharClass(int charClass, std::uint32_t code)
{
    if (charClass < 0 || charClass >= CHAR_CLASS_COUNT || code == 0) return 0;
    const ClassTable& c = tables().classes[static_cast<std::size_t>(charClass)];
    // The member text wins over the ranges: a byte listed here belongs to the class even when an
    // exclude range covers it.
    if (code < 256 && c.members && c.members->find(static_cast<char>(code)) != std::string::npos) return 1;
    return c.include.contains(code) && !c.exclude.contains(code) ? 1 : 0;
}

}  // namespace tools
