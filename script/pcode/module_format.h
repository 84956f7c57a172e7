// The compiled module: code block, data area and table block (the module
// image), as the compiler writes them and the runtime reads them. Every
// number is little-endian; every offset inside a block is a byte offset from
// the start of that block. The records below are the sections' contents; the
// writers append them to a ByteBuffer, the readers take them from a
// ByteReader and leave it failed (ok() false) when the bytes run out or a
// field is impossible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_codec.h"

namespace pcode {

// ---- Code block ----------------------------------------------------------
// u16 size of the whole block, u16 reserved, then the instruction words.
constexpr std::size_t CODE_HEADER_SIZE = 4;
// A code block stays below this size.
constexpr std::size_t CODE_SIZE_LIMIT = 0xF800;

// ---- Data area -----------------------------------------------------------
// 18 zero bytes (offsets 0 and 2 read as the empty string), then entries at
// even offsets: counted strings {u16 n, n bytes, NUL, pad to even} and raw
// data (bounds templates carry a u16 length before the descriptor).
constexpr std::size_t DATA_AREA_HEADER_SIZE = 18;
constexpr std::size_t DATA_AREA_LIMIT = 0xF800;

// ---- Operand addresses ---------------------------------------------------
constexpr std::uint16_t AREA_MASK = 0xC000;
constexpr std::uint16_t FRAME_AREA = 0x0000;    // stack base + value
constexpr std::uint16_t PUBLIC_AREA = 0x4000;   // public offset table at (value & 0x3FFF)
constexpr std::uint16_t PRIVATE_AREA = 0x8000;  // module variable area + (value - 0x8000)
// Private and public module data each stay below this many bytes.
constexpr std::size_t MODULE_DATA_LIMIT = 0x4000;

// ---- Type words ----------------------------------------------------------
enum TypeCode : std::uint16_t {
    TYPE_NONE = 0,  // array handle when clearing; "any" in extension tables
    TYPE_INTEGER = 1,
    TYPE_LONG = 2,
    TYPE_STRING = 3,
    TYPE_SINGLE = 4,
    TYPE_DOUBLE = 5,
    TYPE_DIALOG = 6,
    TYPE_USER = 7,
    TYPE_OBJECT = 8,
    TYPE_VARIANT = 9,
    TYPE_ANY = 10,
};
constexpr std::uint16_t TYPE_CODE_MASK = 0x000F;
constexpr std::uint16_t TYPE_BYVAL = 0x0100;
constexpr std::uint16_t TYPE_BYREF = 0x0400;
constexpr std::uint16_t TYPE_ARRAY = 0x4000;

constexpr std::uint16_t typeCode(std::uint16_t typeWord)
{
    return typeWord & TYPE_CODE_MASK;
}
constexpr bool isArrayType(std::uint16_t typeWord)
{
    return (typeWord & TYPE_ARRAY) != 0;
}
// Variable descriptors carry a type or class index for user types and objects.
constexpr bool hasTypeIndex(std::uint16_t typeWord)
{
    return typeCode(typeWord) == TYPE_USER || typeCode(typeWord) == TYPE_OBJECT;
}

constexpr std::uint16_t BOUNDS_DYNAMIC = 0xFFFF;  // bounds word of an array declared without bounds
constexpr std::uint16_t NO_BOUNDS = 0xFFFF;       // bounds word of a member that is no array
constexpr std::uint16_t NO_EXTENSION = 0xFFFF;    // class entry of a class without an extension
constexpr std::uint16_t GENERIC_CLASS_ID = 0xFFFF;
constexpr std::string_view GENERIC_CLASS_NAME = "object";

constexpr std::size_t MAX_NAME_LENGTH = 80;
// No section of the table block may be larger than this.
constexpr std::size_t SECTION_SIZE_LIMIT = 65521;
// The room of a bounds list.
constexpr int MAX_DIMENSIONS = 60;

// ---- Array headers and bounds templates -----------------------------------
// The header of every array block, and the template of a fixed array in the
// data area: u16 element type code, u16 type or class index, u16 element
// size, u8 flags, u8 dimensions, then per dimension i16 upper, i16 lower (the
// dimension written last in the source first).
constexpr std::size_t ARRAY_HEADER_FIXED_SIZE = 8;
constexpr std::uint8_t ARRAY_FIXED = 1;
constexpr std::uint8_t ARRAY_DATA_AT_OPERAND = 2;
constexpr std::uint8_t ARRAY_DATA_IN_BLOCK = 4;

constexpr std::size_t arrayHeaderSize(unsigned dimensions)
{
    return ARRAY_HEADER_FIXED_SIZE + 4 * dimensions;
}

struct Bound {
    std::int16_t upper;
    std::int16_t lower;
};

struct BoundsDescriptor {
    std::uint16_t elementType = 0;
    std::uint16_t elementIndex = 0;
    std::uint16_t elementSize = 0;
    std::uint8_t flags = ARRAY_FIXED;
    std::vector<Bound> bounds;  // header order: the last declared dimension first
};

void writeBoundsDescriptor(platform::ByteBuffer& out, const BoundsDescriptor& d);
BoundsDescriptor readBoundsDescriptor(platform::ByteReader& in);

// Data area entries; each returns the offset that names the entry (a counted
// string: its length word; a bounds template: the descriptor after its
// length word). The buffer must already hold the 18-byte header.
void beginDataArea(platform::ByteBuffer& out);
std::uint16_t appendCountedString(platform::ByteBuffer& out, std::string_view text);
std::uint16_t appendRawData(platform::ByteBuffer& out, const void* bytes, std::size_t count);
std::uint16_t appendBoundsTemplate(platform::ByteBuffer& out, const BoundsDescriptor& d);

// ---- Table block ----------------------------------------------------------
constexpr std::size_t IMAGE_HEADER_SIZE = 30;

struct ImageHeader {
    std::uint32_t lineTable = 0;
    std::uint32_t privateVars = 0;
    std::uint32_t publicVars = 0;
    std::uint32_t typeTable = 0;
    std::uint32_t classTable = 0;
    std::uint32_t nameTable = 0;
    std::uint32_t externalProcs = 0;  // 0 when the script calls no external procedure
    std::uint16_t procedureCount = 0;
};

void writeImageHeader(platform::ByteWriter& out, const ImageHeader& h);
ImageHeader readImageHeader(platform::ByteReader& in);

// Where a variable descriptor stands decides whether it carries a bounds word.
enum class DescriptorPlace { Procedure, Module };

struct VarDescriptor {
    std::int16_t offset = 0;  // frame offset, or module data offset without its area tag
    std::uint16_t typeWord = 0;
    std::uint16_t typeIndex = 0;  // written only for type codes 7 and 8
    std::uint16_t bounds = 0;     // written only for module-level arrays
    std::string name;
};

constexpr bool hasBoundsWord(DescriptorPlace place, std::uint16_t typeWord)
{
    return place == DescriptorPlace::Module && isArrayType(typeWord);
}

void writeVarDescriptor(platform::ByteBuffer& out, const VarDescriptor& d, DescriptorPlace place);
VarDescriptor readVarDescriptor(platform::ByteReader& in, DescriptorPlace place);

enum ProcedureKind : std::uint16_t { PROC_SUB = 0, PROC_FUNCTION = 1 };

// Function records carry a return index only for these exact return words.
constexpr bool hasReturnIndex(std::uint16_t returnType)
{
    return returnType == TYPE_USER || returnType == TYPE_OBJECT;
}

struct ProcedureRecord {
    std::uint16_t codeStart = 0;
    std::uint16_t codeEnd = 0;  // offset of the last byte of its code
    std::uint16_t kind = PROC_SUB;
    std::string name;
    std::uint16_t returnType = 0;   // Function only
    std::uint16_t returnIndex = 0;  // Function returning 7 or 8 only
    std::uint16_t frameBytes = 0;
    std::vector<VarDescriptor> vars;  // parameters, function result and locals
};

void writeProcedureRecord(platform::ByteBuffer& out, const ProcedureRecord& p);
// Reads the record at the reader's position and leaves the reader after it
// (by its length word).
ProcedureRecord readProcedureRecord(platform::ByteReader& in);

// The private and the public variable sections.
struct VarSection {
    std::uint16_t dataBytes = 0;
    std::vector<VarDescriptor> vars;
};

void writeVarSection(platform::ByteBuffer& out, const VarSection& s);
VarSection readVarSection(platform::ByteReader& in);

// One entry per source line from line 1: the code offset where the line's
// first statement begins, 0 when no statement begins on it.
void writeLineTable(platform::ByteBuffer& out, const std::vector<std::uint16_t>& lines);
std::vector<std::uint16_t> readLineTable(platform::ByteReader& in);

struct ParamType {
    std::uint16_t typeWord = 0;
    std::uint16_t typeIndex = 0;
};

struct ExternalProcRecord {
    std::string name;
    std::uint16_t kind = PROC_SUB;
    std::uint16_t returnType = 0;
    std::uint16_t returnIndex = 0;
    std::uint16_t minArgs = 0;
    std::vector<ParamType> params;
};

constexpr std::size_t EXTERNAL_SECTION_HEADER_SIZE = 8;
constexpr std::size_t EXTERNAL_RECORD_FIXED_SIZE = 14;

void writeExternalProcSection(platform::ByteBuffer& out, const std::vector<ExternalProcRecord>& procs);
std::vector<ExternalProcRecord> readExternalProcSection(platform::ByteReader& in);

struct ImageMemberRecord {
    std::string name;
    std::uint16_t typeWord = 0;
    std::uint16_t typeIndex = 0;
    std::uint16_t offset = 0;
    std::uint16_t bounds = NO_BOUNDS;
};

enum TypeKind : std::uint16_t { TYPE_KIND_LOCAL = 0, TYPE_KIND_DIALOG = 6, TYPE_KIND_USER = 7 };

struct ImageTypeRecord {
    std::string name;
    std::uint16_t kind = TYPE_KIND_USER;
    std::uint16_t size = 0;
    std::uint16_t extra = 0;  // dialog types: DataArea offset of the field table
    std::vector<ImageMemberRecord> members;
};

struct ImageClassEntry {
    std::uint16_t extensionIndex = NO_EXTENSION;
    std::uint16_t classId = GENERIC_CLASS_ID;
    std::string name;
};

// The three indexed tables share one frame: u16 section size, u16 entry count,
// u16 offset per entry, the entries. An empty type or name table is the size
// word 2 alone; an empty class table is {4, 0}.
void writeTypeTable(platform::ByteBuffer& out, const std::vector<ImageTypeRecord>& types);
void writeClassTable(platform::ByteBuffer& out, const std::vector<ImageClassEntry>& classes);
void writeNameTable(platform::ByteBuffer& out, const std::vector<std::string>& names);
std::vector<ImageTypeRecord> readTypeTable(platform::ByteReader& in);
std::vector<ImageClassEntry> readClassTable(platform::ByteReader& in);
std::vector<std::string> readNameTable(platform::ByteReader& in);

// A whole table block as records, in the order its sections are written.
struct ModuleImage {
    std::vector<ProcedureRecord> procedures;
    std::vector<std::uint16_t> lines;
    VarSection privateVars;
    VarSection publicVars;
    std::vector<ExternalProcRecord> externals;
    std::vector<ImageTypeRecord> types;
    std::vector<ImageClassEntry> classes;
    std::vector<std::string> names;
};

// Lays the sections out after the header and fills the header's offsets.
std::vector<unsigned char> writeModuleImage(const ModuleImage& image);
// Reads a whole table block; false when it is not well formed.
bool readModuleImage(const unsigned char* bytes, std::size_t size, ModuleImage& image);

}  // namespace pcode
