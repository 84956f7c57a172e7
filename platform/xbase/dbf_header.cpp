/*
 * Translates between the stored header bytes of a table file and a DbfHeader, in both directions.
 * Reading takes two steps: decodeTableHeader checks the fixed part and yields headerLength, then
 * decodeFieldDescriptors works on header.bytes, which the caller must have loaded with that many
 * bytes in between. buildTableHeader goes the other way and fills both the decoded members and
 * header.bytes from field specs. stampTableHeader and markIndexedField patch header.bytes in
 * place, so they need it filled first. After an error text the header may be partly filled.
 */
#include "platform/xbase/dbf_header.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"
#include "platform/xbase/xbase_text.h"

namespace platform::xbase {

namespace {

// Version bytes of the dBASE and FoxPro tables whose header and field
// descriptors have the layout read here.
bool isKnownVersion(unsigned char v)
{
    switch (v) {
        case 0x02:  // FoxBASE
        case 0x03:  // dBASE III+, dBASE IV, FoxPro without memo
        case 0x30:  // Visual FoxPro
        case 0x31:
        case 0x32:
        case 0x43:  // dBASE IV with SQL table
        case 0x63:
        case 0x83:  // dBASE III+ with memo
        case 0x8B:  // dBASE IV with memo
        case 0xCB:
        case 0xF5:  // FoxPro with memo
        case 0xFB:
            return true;
        default:
            return false;
    }
}

// The longest header that a table with 255 fields can have: the table
// header, the descriptors, the terminator and Visual FoxPro's 263-byte
// database container link.
constexpr std::uint64_t MAX_HEADER_LENGTH = DBF_TABLE_HEADER_SIZE + DBF_MAX_FIELDS * DBF_DESCRIPTOR_SIZE + 1 + 263;

// Control characters, the space and DEL are refused, while bytes from 0x80 up pass. The parameter
// is unsigned so that those high bytes do not compare as negative.
bool isStoredNameChar(unsigned char c)
{
    return c > 0x20 && c != 0x7F;
}

}  // namespace

// Needs 32 readable bytes at first32. The members are assigned before the checks run, so after an
// error they hold unverified values.
std::string decodeTableHeader(const unsigned char* first32, std::uint64_t fileSize, DbfHeader& header)
{
    ByteReader r(first32, DBF_TABLE_HEADER_SIZE);
    header.version = r.u8();
    r.skip(3);  // date of last update
    header.recordCount = r.u32();
    header.headerLength = r.u16();
    header.recordLength = r.u16();
    header.hasProductionIndex = (first32[DBF_OFFSET_INDEX_FLAG] & 0x01) != 0;

    if (!isKnownVersion(header.version)) return "unknown table version";
    // The smallest header describes one field: 32 + 32 + 1 = 65 bytes. The upper limit works out
    // at 32 + 255 * 32 + 1 + 263 = 8456.
    if (header.headerLength < DBF_TABLE_HEADER_SIZE + DBF_DESCRIPTOR_SIZE + 1 ||
        header.headerLength > MAX_HEADER_LENGTH)
        return "header length out of range";
    if (header.headerLength > fileSize) return "file shorter than its header";
    if (header.recordLength < 2) return "record length out of range";
    // The product is taken in 64 bits because 100,000,000 records of 100 bytes already exceed 32.
    // The subtraction below cannot wrap, since headerLength was found to be at most fileSize. A
    // longer file is accepted, as an end mark may follow the records.
    std::uint64_t dataSize = static_cast<std::uint64_t>(header.recordCount) * header.recordLength;
    if (dataSize > fileSize - header.headerLength) return "file shorter than its records";
    return {};
}

std::string decodeFieldDescriptors(DbfHeader& header)
{
    const std::vector<unsigned char>& b = header.bytes;
    header.fields.clear();
    std::size_t pos = DBF_TABLE_HEADER_SIZE;
    // Offsets are not read from the descriptors but summed from the widths: fields of 10 and 8
    // bytes get offsets 1 and 11 and need a record length of 19.
    std::uint32_t offset = 1;  // after the deleted flag
    while (true) {
        if (pos >= b.size()) return "field list not terminated";
        // Tested before the field count, so that a table with exactly 255 fields still reaches its
        // terminator. Bytes after the terminator are ignored here but stay in header.bytes.
        if (b[pos] == DBF_FIELD_END) break;
        if (pos + DBF_DESCRIPTOR_SIZE > b.size()) return "field list not terminated";
        if (header.fields.size() == DBF_MAX_FIELDS) return "more than 255 fields";

        const unsigned char* d = b.data() + pos;
        // The search stops after 11 bytes, so a name without a NUL cannot run on into the type
        // byte.
        const unsigned char* nul = static_cast<const unsigned char*>(std::memchr(d, 0, DBF_NAME_SIZE));
        if (nul == nullptr) return "field name not terminated";
        std::size_t nameLength = static_cast<std::size_t>(nul - d);
        if (nameLength == 0) return "empty field name";
        if (!std::all_of(d, nul, isStoredNameChar)) return "invalid field name";

        FieldLayout f;
        f.name.assign(reinterpret_cast<const char*>(d), nameLength);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        if (!isStoredNameChar(static_cast<unsigned char>(f.type))) return "invalid field type";
        if (f.length == 0) return "field of width 0";
        offset += f.length;
        header.fields.push_back(std::move(f));
        pos += DBF_DESCRIPTOR_SIZE;
    }
    if (header.fields.empty()) return "no fields";
    // Key expressions read the record at these offsets without a bounds check of their own, so the
    // widths must add up to the record length exactly.
    if (offset != header.recordLength) return "record length does not match the fields";
    return {};
}

// The field list ends at an entry with a null name; a null list counts as empty and gives "no
// fields". The header is reset first, so its old contents are lost even on failure.
std::string buildTableHeader(const FieldSpec* fields, bool hasProductionIndex, XbDate today, DbfHeader& header)
{
    header = DbfHeader{};
    std::uint32_t offset = 1;
    for (const FieldSpec* f = fields; f != nullptr && f->name != nullptr; ++f) {
        std::string name = upperCase(f->name);
        if (!isFieldName(name)) return "invalid field name " + std::string(f->name);
        // Names are compared after conversion to upper case, so "Name" and "NAME" collide.
        for (const FieldLayout& other : header.fields)
            if (other.name == name) return "duplicate field name " + name;
        if (header.fields.size() == DBF_MAX_FIELDS) return "more than 255 fields";

        char type = static_cast<char>(upperChar(f->type));
        std::int32_t width = f->width;
        std::int32_t decimals = f->decimals;
        bool valid = false;
        switch (type) {
            case 'C':
                valid = width >= 1 && width <= 254 && decimals == 0;
                break;
            case 'N':
            case 'F':
                // Decimals need room for the point and one digit before it: width 5 allows at most
                // 3, as in 9.999.
                valid = width >= 1 && width <= 20 && decimals >= 0 && (decimals == 0 || decimals < width - 1);
                break;
            case 'D':
                valid = width == 8 && decimals == 0;
                break;
            case 'L':
                valid = width == 1 && decimals == 0;
                break;
            default:
                break;
        }
        if (!valid) return "invalid type or width of field " + name;
        header.fields.push_back(
            FieldLayout{name, type, offset, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(decimals)});
        offset += static_cast<std::uint32_t>(width);
    }
    if (header.fields.empty()) return "no fields";
    if (offset > 0xFFFF) return "record longer than 65535 bytes";

    header.version = DBF_VERSION;
    header.hasProductionIndex = hasProductionIndex;
    header.recordLength = offset;
    header.headerLength =
        static_cast<std::uint32_t>(DBF_TABLE_HEADER_SIZE + header.fields.size() * DBF_DESCRIPTOR_SIZE + 1);

    ByteBuffer out;
    out.u8(DBF_VERSION);
    out.zeros(3);  // date, stamped below
    out.u32(0);
    out.u16(static_cast<std::uint16_t>(header.headerLength));
    out.u16(static_cast<std::uint16_t>(header.recordLength));
    // These zeros fill bytes 12 to 27, which puts the index flag at DBF_OFFSET_INDEX_FLAG, where
    // decodeTableHeader looks for it.
    out.zeros(16);
    out.u8(hasProductionIndex ? 0x01 : 0x00);
    out.zeros(3);  // language driver, reserved
    for (const FieldLayout& f : header.fields) {
        // Zero-filled, so that a name shorter than the field is followed by NULs.
        unsigned char name[DBF_NAME_SIZE] = {};
        std::memcpy(name, f.name.data(), f.name.size());
        out.bytes(name, sizeof name);
        out.u8(static_cast<std::uint8_t>(f.type));
        out.zeros(4);
        out.u8(static_cast<std::uint8_t>(f.length));
        out.u8(static_cast<std::uint8_t>(f.decimals));
        out.zeros(14);  // the last byte says whether the field is a tag's key
    }
    out.u8(DBF_FIELD_END);
    header.bytes = std::move(out.data());
    // Must come after header.bytes is set, because it writes into that buffer.
    stampTableHeader(header, today);
    return {};
}

void putHeaderDate(unsigned char* p, XbDate date)
{
    // One byte holds the year, so 2024 is stored as 124 and years outside 1900 to 2155 move to the
    // nearer limit.
    p[0] = static_cast<unsigned char>(std::clamp(date.year, 1900, 1900 + 255) - 1900);
    p[1] = static_cast<unsigned char>(std::clamp(date.month, 1, 12));
    p[2] = static_cast<unsigned char>(std::clamp(date.day, 1, 31));
}

XbDate getHeaderDate(const unsigned char* p)
{
    return XbDate{1900 + p[0], p[1], p[2]};
}

// The field index counts from 0 and must be below the number of fields. For field 1 the byte
// changed is 32 + 32 + 31 = 95.
void markIndexedField(DbfHeader& header, std::size_t field)
{
    header.bytes[DBF_TABLE_HEADER_SIZE + field * DBF_DESCRIPTOR_SIZE + 31] = 0x01;
}

// Has to run again after each change of recordCount that should reach the stored bytes.
void stampTableHeader(DbfHeader& header, XbDate today)
{
    putHeaderDate(header.bytes.data() + 1, today);
    put32(header.bytes.data() + 4, header.recordCount);
}

}  // namespace platform::xbase
