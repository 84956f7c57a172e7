/*
 * Converts the tables of a compiled module to and from their byte image. Each writer has a reader
 * that takes the same fields in the same order, so the two must change together. Readers report
 * errors through the ByteReader: a refused field fails it, loops stop on ok(), and a returned
 * value counts only if the reader is still ok. writeModuleImage() lays the sections end to end and
 * fills in the header last; readModuleImage() accepts them only at the offsets the header gives.
 * Record and section sizes are mostly 16-bit words that count themselves.
 */
#include "script/pcode/module_format.h"

#include <cstring>

namespace pcode {

using platform::ByteBuffer;
using platform::ByteReader;
using platform::ByteWriter;

namespace {

// A reader that is failed from the start, for refusing a field.
void fail(ByteReader& in)
{
    // Seeking one byte past the end is what puts the reader into its failed state, which callers
    // then see through ok().
    in.seek(in.size() + 1);
}

// A name with a leading length byte that counts its NUL.
void writeCountedName(ByteBuffer& out, std::string_view name)
{
    // "ab" is written as 3, 'a', 'b', 0. The length is one byte, so a name can have at most 254
    // characters.
    out.u8(static_cast<std::uint8_t>(name.size() + 1));
    out.bytes(name.data(), name.size());
    out.u8(0);
}

std::string readCountedName(ByteReader& in)
{
    std::uint8_t length = in.u8();
    std::string_view text = in.view(length);
    // The order of the tests matters: back() needs a non-empty view, so a failed read and a zero
    // length are ruled out first. The first NUL must also be the last byte, which refuses a name
    // with a NUL inside it.
    if (!in.ok() || length == 0 || text.back() != '\0' || text.find('\0') != length - 1u) {
        fail(in);
        return {};
    }
    return std::string(text.substr(0, length - 1));
}

void writeCString(ByteBuffer& out, std::string_view text)
{
    out.bytes(text.data(), text.size());
    out.u8(0);
}

std::string readCString(ByteReader& in)
{
    std::string text;
    while (in.ok()) {
        char c = static_cast<char>(in.u8());
        // Tested before the character is used, so that the result of a failed read is taken
        // neither as text nor as the terminator.
        if (!in.ok()) break;
        if (c == '\0') return text;
        text.push_back(c);
    }
    // Reached only when the input ended before a NUL; the partial text is dropped.
    fail(in);
    return {};
}

void padToEven(ByteBuffer& out)
{
    // Evenness is measured from the start of the buffer, so offsets into it are even only if the
    // buffer is the whole area they refer to.
    if (out.size() % 2) out.u8(0);
}

// The indexed frame shared by the type, class and name tables.
void writeIndexedSection(ByteBuffer& out, const std::vector<ByteBuffer>& entries, bool countWhenEmpty)
{
    // Without entries the type and name tables shrink to a lone size word of 2, while the class
    // table passes true and keeps its count, giving size 4 and count 0.
    if (entries.empty() && !countWhenEmpty) {
        out.u16(2);
        return;
    }
    // Offsets count from the section's own size word. Two entries of 5 and 3 bytes give a table
    // end of 8, offsets 8 and 13, and a size of 16. The total must fit the 16-bit size word.
    std::size_t size = 4 + 2 * entries.size();
    std::vector<std::uint16_t> offsets;
    for (const ByteBuffer& e : entries) {
        offsets.push_back(static_cast<std::uint16_t>(size));
        size += e.size();
    }
    out.u16(static_cast<std::uint16_t>(size));
    out.u16(static_cast<std::uint16_t>(entries.size()));
    for (std::uint16_t o : offsets) out.u16(o);
    for (const ByteBuffer& e : entries) out.bytes(e.data().data(), e.size());
}

// Reads the frame and hands a reader over each entry (from its offset to the
// section end) to `readEntry`. The reader is left after the section.
template <typename Entry, typename ReadEntry>
std::vector<Entry> readIndexedSection(ByteReader& in, ReadEntry readEntry)
{
    std::vector<Entry> entries;
    std::size_t start = in.position();
    std::uint16_t size = in.u16();
    if (!in.ok()) return entries;
    if (size == 2) return entries;
    // The size word has already been read, so only size - 2 bytes must remain. Sizes 0, 1 and 3
    // cannot hold the size and count words.
    if (size < 4 || size - 2u > in.remaining()) {
        fail(in);
        return entries;
    }
    ByteReader section(nullptr, 0);
    {
        // Going back to the size word makes positions in `section` equal to the stored offsets.
        // Taking the view also moves `in` past the whole section, and the narrower reader keeps an
        // entry from running into the next section.
        in.seek(start);
        std::string_view bytes = in.view(size);
        section = ByteReader(bytes.data(), bytes.size());
    }
    section.skip(2);
    std::uint16_t count = section.u16();
    std::size_t tableEnd = 4 + 2 * static_cast<std::size_t>(count);
    if (!section.ok() || tableEnd > size) {
        fail(in);
        return entries;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        section.seek(4 + 2 * static_cast<std::size_t>(i));
        std::uint16_t offset = section.u16();
        // An entry may not start inside the offset table or at the section's end: with two entries
        // and a size of 16, offsets 8 to 15 are accepted.
        if (offset < tableEnd || offset >= size) {
            fail(in);
            return {};
        }
        section.seek(offset);
        entries.push_back(readEntry(section));
        // `section` fails on its own, so the failure has to be passed on to the caller's reader.
        if (!section.ok()) {
            fail(in);
            return {};
        }
    }
    return entries;
}

}  // namespace

// ---- Array templates and the data area --------------------------------------

void writeBoundsDescriptor(ByteBuffer& out, const BoundsDescriptor& d)
{
    // The fixed part takes 8 bytes and each dimension 4 more, with the upper bound before the
    // lower. The dimension count is a single byte.
    out.u16(d.elementType);
    out.u16(d.elementIndex);
    out.u16(d.elementSize);
    out.u8(d.flags);
    out.u8(static_cast<std::uint8_t>(d.bounds.size()));
    for (const Bound& b : d.bounds) {
        out.u16(static_cast<std::uint16_t>(b.upper));
        out.u16(static_cast<std::uint16_t>(b.lower));
    }
}

BoundsDescriptor readBoundsDescriptor(ByteReader& in)
{
    BoundsDescriptor d;
    d.elementType = in.u16();
    d.elementIndex = in.u16();
    d.elementSize = in.u16();
    d.flags = in.u8();
    std::uint8_t dims = in.u8();
    for (unsigned i = 0; i < dims && in.ok(); ++i) {
        Bound b;
        b.upper = in.i16();
        b.lower = in.i16();
        d.bounds.push_back(b);
    }
    // A descriptor cut short loses its bounds but keeps the other fields, so the caller has to
    // check the reader and not the result.
    if (!in.ok()) d.bounds.clear();
    return d;
}

void beginDataArea(ByteBuffer& out)
{
    // Must come before anything is appended: the append functions return the buffer's size as the
    // offset, and that has to include the header.
    out.zeros(DATA_AREA_HEADER_SIZE);
}

// Returns the offset of the length word. The length leaves out the NUL and the padding: "ab"
// stores 2 and takes 2 + 3 + 1 = 6 bytes.
std::uint16_t appendCountedString(ByteBuffer& out, std::string_view text)
{
    std::uint16_t offset = static_cast<std::uint16_t>(out.size());
    out.u16(static_cast<std::uint16_t>(text.size()));
    writeCString(out, text);
    padToEven(out);
    return offset;
}

std::uint16_t appendRawData(ByteBuffer& out, const void* bytes, std::size_t count)
{
    std::uint16_t offset = static_cast<std::uint16_t>(out.size());
    out.bytes(bytes, count);
    // Padding goes after the data, so the next item starts even; the byte count is not stored and
    // must be known to whoever uses the offset.
    padToEven(out);
    return offset;
}

std::uint16_t appendBoundsTemplate(ByteBuffer& out, const BoundsDescriptor& d)
{
    ByteBuffer body;
    writeBoundsDescriptor(body, d);
    out.u16(static_cast<std::uint16_t>(body.size()));
    // Taken after the size word, so the returned offset points at the descriptor itself and its
    // size lies 2 bytes before it. A one-dimensional array has a size of 12.
    std::uint16_t offset = static_cast<std::uint16_t>(out.size());
    appendRawData(out, body.data().data(), body.size());
    return offset;
}

// ---- Header ---------------------------------------------------------------------

void writeImageHeader(ByteWriter& out, const ImageHeader& h)
{
    // Seven 32-bit offsets and a 16-bit count, 30 bytes in all, in the order readImageHeader()
    // expects.
    out.u32(h.lineTable);
    out.u32(h.privateVars);
    out.u32(h.publicVars);
    out.u32(h.typeTable);
    out.u32(h.classTable);
    out.u32(h.nameTable);
    out.u32(h.externalProcs);
    out.u16(h.procedureCount);
}

ImageHeader readImageHeader(ByteReader& in)
{
    // Nothing is validated here; readModuleImage() checks the reader and then each offset against
    // the place it has reached.
    ImageHeader h;
    h.lineTable = in.u32();
    h.privateVars = in.u32();
    h.publicVars = in.u32();
    h.typeTable = in.u32();
    h.classTable = in.u32();
    h.nameTable = in.u32();
    h.externalProcs = in.u32();
    h.procedureCount = in.u16();
    return h;
}

// ---- Variable descriptors and procedures ------------------------------------------

void writeVarDescriptor(ByteBuffer& out, const VarDescriptor& d, DescriptorPlace place)
{
    out.u16(static_cast<std::uint16_t>(d.offset));
    out.u16(d.typeWord);
    // The two optional words are not flagged in the data. The reader works out their presence from
    // the type word and the place, so the type word must come before them and both sides must pass
    // the same place.
    if (hasTypeIndex(d.typeWord)) out.u16(d.typeIndex);
    if (hasBoundsWord(place, d.typeWord)) out.u16(d.bounds);
    writeCountedName(out, d.name);
}

VarDescriptor readVarDescriptor(ByteReader& in, DescriptorPlace place)
{
    // Optional words that are absent leave their fields at the defaults of VarDescriptor.
    VarDescriptor d;
    d.offset = in.i16();
    d.typeWord = in.u16();
    if (hasTypeIndex(d.typeWord)) d.typeIndex = in.u16();
    if (hasBoundsWord(place, d.typeWord)) d.bounds = in.u16();
    d.name = readCountedName(in);
    return d;
}

void writeProcedureRecord(ByteBuffer& out, const ProcedureRecord& p)
{
    // The body is built apart because its length is written ahead of it; a body of 20 bytes gets
    // the length word 22, which counts itself.
    ByteBuffer body;
    body.u16(p.codeStart);
    body.u16(p.codeEnd);
    body.u16(p.kind);
    writeCString(body, p.name);
    // Only a function has a return type, and the index follows only for types that need one.
    if (p.kind == PROC_FUNCTION) {
        body.u16(p.returnType);
        if (hasReturnIndex(p.returnType)) body.u16(p.returnIndex);
    }
    body.u16(static_cast<std::uint16_t>(p.vars.size()));
    body.u16(p.frameBytes);
    for (const VarDescriptor& d : p.vars) writeVarDescriptor(body, d, DescriptorPlace::Procedure);
    out.u16(static_cast<std::uint16_t>(body.size() + 2));
    out.bytes(body.data().data(), body.size());
}

ProcedureRecord readProcedureRecord(ByteReader& in)
{
    ProcedureRecord p;
    std::size_t start = in.position();
    std::uint16_t length = in.u16();
    p.codeStart = in.u16();
    p.codeEnd = in.u16();
    p.kind = in.u16();
    p.name = readCString(in);
    if (p.kind == PROC_FUNCTION) {
        p.returnType = in.u16();
        if (hasReturnIndex(p.returnType)) p.returnIndex = in.u16();
    } else if (p.kind != PROC_SUB) {
        // Any other kind is refused, since it would be unclear whether a return type follows. The
        // reads below then go on with a failed reader and the variable loop does not run.
        fail(in);
    }
    std::uint16_t count = in.u16();
    p.frameBytes = in.u16();
    for (unsigned i = 0; i < count && in.ok(); ++i) p.vars.push_back(readVarDescriptor(in, DescriptorPlace::Procedure));
    // The length word and the descriptors must agree: the runtime walks
    // records by the one and descriptors by the other.
    if (in.ok() && in.position() - start != length) fail(in);
    return p;
}

void writeVarSection(ByteBuffer& out, const VarSection& s)
{
    ByteBuffer body;
    // An empty section takes 6 bytes: its size, a zero count and the data size.
    body.u16(static_cast<std::uint16_t>(s.vars.size()));
    body.u16(s.dataBytes);
    for (const VarDescriptor& d : s.vars) writeVarDescriptor(body, d, DescriptorPlace::Module);
    out.u16(static_cast<std::uint16_t>(body.size() + 2));
    out.bytes(body.data().data(), body.size());
}

VarSection readVarSection(ByteReader& in)
{
    VarSection s;
    std::size_t start = in.position();
    std::uint16_t size = in.u16();
    std::uint16_t count = in.u16();
    s.dataBytes = in.u16();
    for (unsigned i = 0; i < count && in.ok(); ++i) s.vars.push_back(readVarDescriptor(in, DescriptorPlace::Module));
    // As with a procedure record, the size word must match what the descriptors really took.
    if (in.ok() && in.position() - start != size) fail(in);
    return s;
}

void writeLineTable(ByteBuffer& out, const std::vector<std::uint16_t>& lines)
{
    // The line count is not stored but follows from the size: three lines give 8, and the reader
    // gets 8 / 2 - 1 = 3 back.
    out.u16(static_cast<std::uint16_t>(2 + 2 * lines.size()));
    for (std::uint16_t l : lines) out.u16(l);
}

std::vector<std::uint16_t> readLineTable(ByteReader& in)
{
    std::vector<std::uint16_t> lines;
    std::uint16_t size = in.u16();
    // A size below 2 would make the count below wrap around, and an odd one would leave half a
    // line number.
    if (!in.ok() || size < 2 || size % 2) {
        fail(in);
        return lines;
    }
    for (unsigned i = 0; i < size / 2u - 1 && in.ok(); ++i) lines.push_back(in.u16());
    if (!in.ok()) lines.clear();
    return lines;
}

// ---- External procedures ------------------------------------------------------------

void writeExternalProcSection(ByteBuffer& out, const std::vector<ExternalProcRecord>& procs)
{
    // Records and names are collected side by side because each record stores where its name
    // starts in the name list, which is simply the size of `names` at that moment.
    ByteBuffer records;
    ByteBuffer names;
    for (const ExternalProcRecord& e : procs) {
        records.u16(static_cast<std::uint16_t>(EXTERNAL_RECORD_FIXED_SIZE + 4 * e.params.size()));
        records.u16(static_cast<std::uint16_t>(names.size()));
        records.u16(e.kind);
        records.u16(e.returnType);
        records.u16(e.returnIndex);
        records.u16(e.minArgs);
        records.u16(static_cast<std::uint16_t>(e.params.size()));
        for (const ParamType& t : e.params) {
            records.u16(t.typeWord);
            records.u16(t.typeIndex);
        }
        writeCString(names, e.name);
    }
    out.u32(static_cast<std::uint32_t>(procs.size()));
    // The name list's offset counts from the start of the section, while the offsets in the
    // records count from the start of the name list.
    out.u32(static_cast<std::uint32_t>(EXTERNAL_SECTION_HEADER_SIZE + records.size()));
    out.bytes(records.data().data(), records.size());
    out.bytes(names.data().data(), names.size());
}

std::vector<ExternalProcRecord> readExternalProcSection(ByteReader& in)
{
    std::vector<ExternalProcRecord> procs;
    std::size_t start = in.position();
    std::uint32_t count = in.u32();
    std::uint32_t nameList = in.u32();
    // Each record takes at least its fixed part, which bounds the count
    // before anything is reserved for it.
    if (!in.ok() || count > in.remaining() / EXTERNAL_RECORD_FIXED_SIZE || nameList > in.size() - start) {
        fail(in);
        return procs;
    }
    std::size_t nameBase = start + nameList;
    // `end` follows the farthest byte used by a name, since names are reached by offset and need
    // not lie in record order. Without records it stays at the start of the name list.
    std::size_t end = nameBase;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        std::size_t recordStart = in.position();
        ExternalProcRecord e;
        std::uint16_t length = in.u16();
        std::uint16_t nameOffset = in.u16();
        e.kind = in.u16();
        e.returnType = in.u16();
        e.returnIndex = in.u16();
        e.minArgs = in.u16();
        std::uint16_t params = in.u16();
        // The length must agree with the parameter count, 4 bytes for each, and the record must
        // end before the name list, so the parameter loop cannot read names as types.
        if (length != EXTERNAL_RECORD_FIXED_SIZE + 4u * params || recordStart + length > nameBase) {
            fail(in);
            break;
        }
        for (unsigned k = 0; k < params; ++k) {
            ParamType t;
            t.typeWord = in.u16();
            t.typeIndex = in.u16();
            e.params.push_back(t);
        }
        // The name lies elsewhere, so the reader jumps there and comes back to where the next
        // record begins.
        std::size_t after = in.position();
        in.seek(nameBase + nameOffset);
        e.name = readCString(in);
        if (in.position() > end) end = in.position();
        in.seek(after);
        procs.push_back(std::move(e));
    }
    // The name list follows the records directly.
    if (in.ok() && in.position() != nameBase) fail(in);
    // Leaves the reader behind the last name, which lets readModuleImage() detect unused bytes at
    // the section's end.
    if (in.ok()) in.seek(end);
    if (!in.ok()) procs.clear();
    return procs;
}

// ---- Types, classes, names ------------------------------------------------------------

void writeTypeTable(ByteBuffer& out, const std::vector<ImageTypeRecord>& types)
{
    std::vector<ByteBuffer> entries;
    for (const ImageTypeRecord& t : types) {
        // Each type is one entry of the indexed frame. Members have no length of their own, so the
        // count before them and their fixed order of fields are all the reader has to go by.
        ByteBuffer e;
        writeCountedName(e, t.name);
        e.u16(t.kind);
        e.u16(t.size);
        e.u16(t.extra);
        e.u16(static_cast<std::uint16_t>(t.members.size()));
        for (const ImageMemberRecord& m : t.members) {
            writeCountedName(e, m.name);
            e.u16(m.typeWord);
            e.u16(m.typeIndex);
            e.u16(m.offset);
            e.u16(m.bounds);
        }
        entries.push_back(std::move(e));
    }
    writeIndexedSection(out, entries, false);
}

std::vector<ImageTypeRecord> readTypeTable(ByteReader& in)
{
    return readIndexedSection<ImageTypeRecord>(in, [](ByteReader& e) {
        ImageTypeRecord t;
        t.name = readCountedName(e);
        t.kind = e.u16();
        t.size = e.u16();
        t.extra = e.u16();
        std::uint16_t count = e.u16();
        // The reader covers the rest of the section, not just this entry, so a count that is too
        // large is stopped only at the section's end.
        for (unsigned i = 0; i < count && e.ok(); ++i) {
            ImageMemberRecord m;
            m.name = readCountedName(e);
            m.typeWord = e.u16();
            m.typeIndex = e.u16();
            m.offset = e.u16();
            m.bounds = e.u16();
            t.members.push_back(std::move(m));
        }
        return t;
    });
}

void writeClassTable(ByteBuffer& out, const std::vector<ImageClassEntry>& classes)
{
    std::vector<ByteBuffer> entries;
    for (const ImageClassEntry& c : classes) {
        ByteBuffer e;
        // Class names are plain NUL-ended strings, unlike the counted names in the type table.
        e.u16(c.extensionIndex);
        e.u16(c.classId);
        writeCString(e, c.name);
        entries.push_back(std::move(e));
    }
    writeIndexedSection(out, entries, true);
}

std::vector<ImageClassEntry> readClassTable(ByteReader& in)
{
    // Accepts both empty forms, the lone size word of 2 and the size 4 with count 0 that
    // writeClassTable() produces.
    return readIndexedSection<ImageClassEntry>(in, [](ByteReader& e) {
        ImageClassEntry c;
        c.extensionIndex = e.u16();
        c.classId = e.u16();
        c.name = readCString(e);
        return c;
    });
}

void writeNameTable(ByteBuffer& out, const std::vector<std::string>& names)
{
    std::vector<ByteBuffer> entries;
    for (const std::string& n : names) {
        ByteBuffer e;
        writeCString(e, n);
        entries.push_back(std::move(e));
    }
    writeIndexedSection(out, entries, false);
}

std::vector<std::string> readNameTable(ByteReader& in)
{
    return readIndexedSection<std::string>(in, [](ByteReader& e) { return readCString(e); });
}

// ---- The whole table block --------------------------------------------------------------

std::vector<unsigned char> writeModuleImage(const ModuleImage& image)
{
    ByteBuffer out;
    // Room for the header is taken first, so the sizes noted below are already offsets from the
    // start of the image.
    out.zeros(IMAGE_HEADER_SIZE);
    ImageHeader h;
    h.procedureCount = static_cast<std::uint16_t>(image.procedures.size());
    for (const ProcedureRecord& p : image.procedures) writeProcedureRecord(out, p);
    h.lineTable = static_cast<std::uint32_t>(out.size());
    writeLineTable(out, image.lines);
    h.privateVars = static_cast<std::uint32_t>(out.size());
    writeVarSection(out, image.privateVars);
    h.publicVars = static_cast<std::uint32_t>(out.size());
    writeVarSection(out, image.publicVars);
    // Without external procedures no section is written and the header field is left alone; the
    // reader takes 0 there as "none".
    if (!image.externals.empty()) {
        h.externalProcs = static_cast<std::uint32_t>(out.size());
        writeExternalProcSection(out, image.externals);
    }
    h.typeTable = static_cast<std::uint32_t>(out.size());
    writeTypeTable(out, image.types);
    h.classTable = static_cast<std::uint32_t>(out.size());
    writeClassTable(out, image.classes);
    h.nameTable = static_cast<std::uint32_t>(out.size());
    writeNameTable(out, image.names);
    // Overwrites the reserved bytes in place, which is possible only now that the offsets of the
    // sections are known.
    ByteWriter header(out.data().data(), IMAGE_HEADER_SIZE);
    writeImageHeader(header, h);
    return out.data();
}

bool readModuleImage(const unsigned char* bytes, std::size_t size, ModuleImage& image)
{
    // Old contents are cleared first. When false is returned, `image` may hold the sections read
    // up to that point and must not be used.
    image = ModuleImage{};
    ByteReader in(bytes, size);
    ImageHeader h = readImageHeader(in);
    if (!in.ok()) return false;
    for (unsigned i = 0; i < h.procedureCount && in.ok(); ++i) image.procedures.push_back(readProcedureRecord(in));

    // The sections follow one another in a fixed order without padding; each
    // must start exactly where the header says.
    auto at = [&](std::uint32_t offset) {
        // A reader that has already failed stays failed, so this also catches an error from the
        // section read just before.
        if (in.ok() && in.position() != offset) in.seek(size + 1);
        return in.ok();
    };
    if (!at(h.lineTable)) return false;
    image.lines = readLineTable(in);
    if (!at(h.privateVars)) return false;
    image.privateVars = readVarSection(in);
    if (!at(h.publicVars)) return false;
    image.publicVars = readVarSection(in);
    if (!in.ok()) return false;
    if (h.externalProcs != 0) {
        // The order of the offsets is checked before the subtraction below, which would wrap
        // around if the type table came first; the last test keeps the section inside the image.
        if (!at(h.externalProcs) || h.typeTable < h.externalProcs || h.typeTable > size) return false;
        // The section has no size word of its own: it ends where the type
        // table begins.
        ByteReader section(bytes + h.externalProcs, h.typeTable - h.externalProcs);
        // The section's reader starts at 0, matching the name list offset, which counts from the
        // section start. It must be used up exactly, or bytes would lie unread before the type
        // table.
        image.externals = readExternalProcSection(section);
        if (!section.ok() || section.position() != section.size()) return false;
        // `in` itself has not moved during the section read and has to be taken past it by hand.
        in.seek(h.typeTable);
    }
    if (!at(h.typeTable)) return false;
    image.types = readTypeTable(in);
    if (!at(h.classTable)) return false;
    image.classes = readClassTable(in);
    if (!at(h.nameTable)) return false;
    image.names = readNameTable(in);
    return in.ok();
}

}  // namespace pcode
