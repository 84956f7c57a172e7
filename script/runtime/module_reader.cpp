/*
 * Decodes the records of a module image in place, without building tables of its own. A cursor
 * holds the address of the next record and the number still to come; each First function sets
 * these and reads the first record through the same helper that Next uses, and false means there
 * are no more. Names are handed out as pointers into the image, so it must stay in memory while
 * they are used. The two Checked functions at the end read through a ByteReader bounded by the
 * block's size instead.
 */
#include "script/runtime/module_reader.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"

namespace runtime {

using platform::get16;
using platform::get32;

namespace {

const char* text(const unsigned char* p)
{
    return reinterpret_cast<const char*>(p);
}

// Section positions are 32-bit offsets counted from the start of the image.
const unsigned char* section(const unsigned char* image, unsigned headerOffset)
{
    return image + get32(image + headerOffset);
}

// The entries up to EXTERNAL_PROCS are positions of 32-bit section offsets; PROCEDURE_COUNT is the
// position of a 16-bit count and must not be passed to section().
enum HeaderOffset : unsigned {
    LINE_TABLE = 0,
    PRIVATE_VARS = 4,
    PUBLIC_VARS = 8,
    TYPE_TABLE = 12,
    CLASS_TABLE = 16,
    NAME_TABLE = 20,
    EXTERNAL_PROCS = 24,
    PROCEDURE_COUNT = 28,
};

// Entry `index` of one of the three indexed tables.
const unsigned char* indexedEntry(const unsigned char* table, unsigned index)
{
    // The offset words start after the size and count words and count from the start of the table;
    // for index 3 the word is at byte 10. The index is not checked, so callers keep it below
    // indexedCount.
    return table + get16(table + 4 + 2 * index);
}

std::uint16_t indexedCount(const unsigned char* table)
{
    // A table of size 2 or less consists of the size word alone, so there is no count to read.
    return get16(table) > 2 ? get16(table + 2) : 0;
}

// The name ends with a zero byte and the return words are optional, so the later fields have no
// fixed position. For a Sub called Main the name takes 5 bytes, the descriptor count is at byte 13
// and the first descriptor at 17. The record's own size word leads to the next record without
// walking the descriptors.
bool readProcRecord(ProcCursor& c)
{
    if (c.recordsLeft == 0) return false;
    --c.recordsLeft;
    const unsigned char* p = c.next;
    c.next = p + get16(p);
    c.codeStart = get16(p + 2);
    c.codeEnd = get16(p + 4);
    c.kind = get16(p + 6);
    c.name = text(p + 8);
    p += 8 + std::strlen(c.name) + 1;
    c.returnType = 0;
    c.returnIndex = 0;
    if (c.kind == pcode::PROC_FUNCTION) {
        c.returnType = get16(p);
        p += 2;
        if (pcode::hasReturnIndex(c.returnType)) {
            c.returnIndex = get16(p);
            p += 2;
        }
    }
    c.descriptorCount = get16(p);
    c.frameBytes = get16(p + 2);
    c.firstDescriptor = p + 4;
    return true;
}

// c.mode must be set before the first call: it decides whether an array's record has a bounds
// word. With the wrong mode the name and all later records would be read two bytes off.
bool readParamRecord(VarCursor& c)
{
    if (c.left == 0) return false;
    --c.left;
    const unsigned char* p = c.next;
    c.offset = static_cast<std::int16_t>(get16(p));
    c.typeWord = get16(p + 2);
    p += 4;
    c.typeIndex = 0;
    c.bounds = 0;
    if (pcode::hasTypeIndex(c.typeWord)) {
        c.typeIndex = get16(p);
        p += 2;
    }
    if (c.mode != VARS_OF_PROCEDURE && pcode::isArrayType(c.typeWord)) {
        c.bounds = get16(p);
        p += 2;
    }
    std::uint8_t length = *p;
    c.name = text(p + 1);
    // The length byte, not a search for the name's end, gives the next record.
    c.next = p + 1 + length;
    return true;
}

// Reads the record count at byte 2 and the size of the variables' data at byte 4; the records
// begin at byte 6.
bool sectionCursorFirst(const unsigned char* image, unsigned headerOffset, VarCursorMode mode, VarCursor& c)
{
    const unsigned char* s = section(image, headerOffset);
    c.left = get16(s + 2);
    c.dataBytes = get16(s + 4);
    c.next = s + 6;
    c.mode = mode;
    return readParamRecord(c);
}

// Here the name comes first and the four words after it are present for every member, so a name
// length of 3 makes a record of 12 bytes.
bool readMemberRecord(MemberCursor& m)
{
    if (m.left == 0) return false;
    --m.left;
    const unsigned char* p = m.next;
    std::uint8_t length = *p;
    m.name = text(p + 1);
    p += 1 + length;
    m.typeWord = get16(p);
    m.typeIndex = get16(p + 2);
    m.offset = get16(p + 4);
    m.bounds = get16(p + 6);
    m.next = p + 8;
    return true;
}

// Fills only what the entry holds; classIndex and the cursor fields are left to the caller.
// Without an extension the stored class id is dropped and 0 reported.
void decodeClass(const unsigned char* image, const unsigned char* entry, ClassDesc& c)
{
    c.typeCode = pcode::TYPE_OBJECT;
    c.extensionIndex = get16(entry);
    c.classId = get16(entry + 2);
    c.name = text(entry + 4);
    if (c.extensionIndex == pcode::NO_EXTENSION) {
        c.classId = 0;
        c.extensionName = nullptr;
    } else {
        c.extensionName = imageName(image, c.extensionIndex);
    }
}

// These records are two words each and carry no name, offset or bounds. Those fields are cleared
// so that no values from an earlier use of the cursor remain.
bool readExternalParam(VarCursor& c)
{
    if (c.left == 0) return false;
    --c.left;
    c.typeWord = get16(c.next);
    c.typeIndex = get16(c.next + 2);
    c.next += 4;
    c.name = nullptr;
    c.offset = 0;
    c.bounds = 0;
    c.dataBytes = 0;
    return true;
}

}  // namespace

// The procedure records follow the fixed header directly, so they need no section offset. In a
// module without procedures the record fields of c stay unset.
bool procCursorFirst(const unsigned char* image, ProcCursor& c)
{
    c.recordsLeft = get16(image + PROCEDURE_COUNT);
    c.next = image + pcode::IMAGE_HEADER_SIZE;
    return readProcRecord(c);
}

bool procCursorNext(ProcCursor& c)
{
    return readProcRecord(c);
}

// The position is copied out of p, so p may move on to the next procedure while c is still in use.
bool paramCursorFirst(const ProcCursor& p, VarCursor& c)
{
    c.left = p.descriptorCount;
    c.dataBytes = p.frameBytes;
    c.next = p.firstDescriptor;
    c.mode = VARS_OF_PROCEDURE;
    return readParamRecord(c);
}

bool paramCursorNext(VarCursor& c)
{
    return readParamRecord(c);
}
// The "local" cursor walks the module's private variables; a procedure's own variables come from
// paramCursorFirst.
bool localCursorFirst(const unsigned char* image, VarCursor& c)
{
    return sectionCursorFirst(image, PRIVATE_VARS, VARS_PRIVATE, c);
}
bool localCursorNext(VarCursor& c)
{
    return readParamRecord(c);
}
bool publicCursorFirst(const unsigned char* image, VarCursor& c)
{
    return sectionCursorFirst(image, PUBLIC_VARS, VARS_PUBLIC, c);
}
bool publicCursorNext(VarCursor& c)
{
    return readParamRecord(c);
}

// The fixed words follow the name, so they are found through its length byte. The member records
// start 8 bytes after it, where memberCursorFirst picks them up.
void structInfo(const unsigned char* image, std::uint16_t typeIndex, TypeDesc& t)
{
    const unsigned char* e = indexedEntry(section(image, TYPE_TABLE), typeIndex);
    std::uint8_t length = *e;
    t.name = text(e + 1);
    const unsigned char* p = e + 1 + length;
    t.typeCode = pcode::TYPE_USER;
    t.typeIndex = typeIndex;
    t.size = get16(p + 2);
    t.memberCount = get16(p + 6);
}

// Does not set the cursor fields of c, so the result cannot be passed on to classCursorNext.
void objectTypeInfo(const unsigned char* image, std::uint16_t classIndex, ClassDesc& c)
{
    decodeClass(image, indexedEntry(section(image, CLASS_TABLE), classIndex), c);
    c.classIndex = classIndex;
}

bool classCursorFirst(const unsigned char* image, ClassDesc& c)
{
    c.image = image;
    c.section = section(image, CLASS_TABLE);
    c.count = indexedCount(c.section);
    c.position = 0;
    return classCursorNext(c);
}

// c.position is the index of the entry to read next; classIndex gets the value from before the
// increment.
bool classCursorNext(ClassDesc& c)
{
    if (c.position >= c.count) return false;
    decodeClass(c.image, indexedEntry(c.section, c.position), c);
    c.classIndex = c.position++;
    return true;
}

bool memberCursorFirst(const unsigned char* image, std::uint16_t typeIndex, MemberCursor& m)
{
    const unsigned char* e = indexedEntry(section(image, TYPE_TABLE), typeIndex);
    const unsigned char* p = e + 1 + *e;
    m.left = get16(p + 6);
    m.next = p + 8;
    return readMemberRecord(m);
}

bool memberCursorNext(MemberCursor& m)
{
    return readMemberRecord(m);
}

std::uint16_t lineToCode(const unsigned char* image, unsigned line, bool forward)
{
    const unsigned char* table = section(image, LINE_TABLE);
    unsigned lines = get16(table) / 2 - 1;
    if (line == 0) return 0;
    for (unsigned i = line; i <= lines; ++i) {
        std::uint16_t offset = get16(table + 2 * i);
        if (offset || !forward) return offset;
    }
    return 0;
}

std::uint16_t codeToLine(const unsigned char* image, std::uint16_t offset)
{
    const unsigned char* table = section(image, LINE_TABLE);
    unsigned lines = get16(table) / 2 - 1;
    std::uint16_t found = 0;
    for (unsigned i = 0; i < lines; ++i) {
        std::uint16_t entry = get16(table + 2 + 2 * i);
        if (entry == 0) continue;
        if (entry > offset) break;
        found = static_cast<std::uint16_t>(i + 1);
    }
    return found;
}

std::uint16_t vmLineToCode(const VmState* st, unsigned line, bool forward)
{
    return lineToCode(st->image, line, forward);
}
std::uint16_t vmCurrentLine(const VmState* st)
{
    return codeToLine(st->image, st->instructionOffset);
}

// The records vary in size, so the ones before `index` are stepped over by their size words. The
// index must be below externalProcCount, as nothing here stops the walk.
void externalProcInfo(const unsigned char* image, unsigned index, ProcCursor& c)
{
    const unsigned char* s = section(image, EXTERNAL_PROCS);
    const unsigned char* names = s + get32(s + 4);
    const unsigned char* p = s + pcode::EXTERNAL_SECTION_HEADER_SIZE;
    for (unsigned i = 0; i < index; ++i) p += get16(p);
    c.name = text(names + get16(p + 2));
    c.kind = get16(p + 4);
    c.returnType = get16(p + 6);
    c.returnIndex = get16(p + 8);
    c.descriptorCount = get16(p + 12);
    c.firstDescriptor = p + pcode::EXTERNAL_RECORD_FIXED_SIZE;
    // An external procedure has no code in this module. With recordsLeft at 0, procCursorNext on
    // this cursor returns false and does not follow the null `next`.
    c.codeStart = 0;
    c.codeEnd = 0;
    c.frameBytes = 0;
    c.next = nullptr;
    c.recordsLeft = 0;
}

// p must come from externalProcInfo, because parameters of external procedures have another record
// layout than those read by paramCursorFirst.
bool externalParamFirst(const ProcCursor& p, VarCursor& c)
{
    c.left = p.descriptorCount;
    c.next = p.firstDescriptor;
    c.mode = VARS_OF_PROCEDURE;
    return readExternalParam(c);
}

bool externalParamNext(VarCursor& c)
{
    return readExternalParam(c);
}

std::uint32_t externalProcCount(const unsigned char* image)
{
    std::uint32_t at = get32(image + EXTERNAL_PROCS);
    // An offset of 0 means there is no such section; following it would read the image header's
    // first bytes as the count.
    return at ? get32(image + at) : 0;
}

std::uint16_t typeCount(const unsigned char* image)
{
    return indexedCount(section(image, TYPE_TABLE));
}
std::uint16_t classCount(const unsigned char* image)
{
    return indexedCount(section(image, CLASS_TABLE));
}
std::uint16_t nameCount(const unsigned char* image)
{
    return indexedCount(section(image, NAME_TABLE));
}

const char* imageName(const unsigned char* image, unsigned index)
{
    return text(indexedEntry(section(image, NAME_TABLE), index));
}

void imageInfo(const unsigned char* image, ModuleInfo& info)
{
    const unsigned char* priv = section(image, PRIVATE_VARS);
    info.dataBytes = get16(priv + 4);
    info.procedureCount = get16(image + PROCEDURE_COUNT);
    info.externalCount = static_cast<std::uint16_t>(externalProcCount(image));
    info.privateVarCount = get16(priv + 2);
    info.nameCount = nameCount(image);
}

// ---- Host slots ---------------------------------------------------------------

namespace {

// The image block's size, or 0 when the pointer names no global block.
std::size_t imageBlockSize(const void* image)
{
    return image ? qlGlobalSize(const_cast<void*>(image)) : 0;
}

}  // namespace

// Returns null for a bad index or a table that does not fit the block. Otherwise the result points
// into the image and is valid only as long as the image is.
const char* rtModuleNameChecked(const void* image, int index)
{
    std::size_t size = imageBlockSize(image);
    const auto* bytes = static_cast<const unsigned char*>(image);
    platform::ByteReader in(bytes, size);
    in.seek(NAME_TABLE);
    std::uint32_t table = in.u32();
    if (!in.ok() || index < 0 || table > size) return nullptr;
    in.seek(table);
    std::uint16_t sectionSize = in.u16();
    std::uint16_t count = sectionSize > 2 ? in.u16() : 0;
    if (!in.ok() || static_cast<unsigned>(index) >= count) return nullptr;
    in.seek(table + 4 + 2 * static_cast<std::size_t>(index));
    std::uint16_t offset = in.u16();
    if (!in.ok() || offset >= sectionSize || table + sectionSize > size) return nullptr;
    const unsigned char* name = bytes + table + offset;
    // The closing zero must lie within the name section, or the caller would read on past its end.
    if (!std::memchr(name, 0, sectionSize - offset)) return nullptr;
    return text(name);
}

// The result is reset first and filled only after the last read has succeeded, so a failure leaves
// the reset values and not a half-filled record.
void rtModuleInfoChecked(const void* image, ModuleInfo* info)
{
    if (!info) return;
    *info = ModuleInfo{};
    std::size_t size = imageBlockSize(image);
    platform::ByteReader in(image, size);
    pcode::ImageHeader h = pcode::readImageHeader(in);
    if (!in.ok()) return;
    in.seek(h.privateVars + 2);
    std::uint16_t privateCount = in.u16();
    std::uint16_t dataBytes = in.u16();
    std::uint32_t externals = 0;
    if (h.externalProcs) {
        in.seek(h.externalProcs);
        externals = in.u32();
    }
    in.seek(h.nameTable);
    std::uint16_t nameSize = in.u16();
    std::uint16_t names = nameSize > 2 ? in.u16() : 0;
    if (!in.ok()) return;
    info->dataBytes = dataBytes;
    info->procedureCount = h.procedureCount;
    info->externalCount = static_cast<std::uint16_t>(externals);
    info->privateVarCount = privateCount;
    info->nameCount = names;
}

}  // namespace runtime
