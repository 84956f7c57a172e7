// The object-library archive: header, name table, directory, symbol table
// and member data, in that order, each directly after the one before. All
// integers are 32-bit little-endian unless stated otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modarc {

constexpr std::size_t ARCHIVE_HEADER_SIZE = 156;
constexpr std::size_t MEMBER_ENTRY_SIZE = 20;
constexpr std::size_t OBJECT_HEADER_SIZE = 112;
constexpr std::size_t OBJECT_SYMBOL_SIZE = 28;
constexpr std::size_t RESERVED_WORDS = 30;

constexpr char ARCHIVE_MAGIC[4] = {'t', 'n', 'l', 'q'};
constexpr char OBJECT_MAGIC[4] = {'t', 'n', 'o', 'q'};
constexpr std::uint16_t ARCHIVE_MAJOR_VERSION = 4;
constexpr std::uint16_t ARCHIVE_MINOR_VERSION = 0;

struct ArchiveHeader {
    char magic[4] = {};
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::uint32_t nameTableOffset = 0;
    std::uint32_t nameTableSize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t symbolTableOffset = 0;
    std::uint32_t symbolTableSize = 0;
    std::uint32_t dataBase = 0;  // where member data begins
    std::uint32_t reserved[RESERVED_WORDS] = {};
};

// Flags of a directory entry.
constexpr std::uint32_t MEMBER_NO_DATA = 0x01;  // only in memory, before the data is written
constexpr std::uint32_t MEMBER_KIND_MASK = 0x1E;
constexpr std::uint32_t MEMBER_KIND_OBJECT = 1;

struct ArchiveMemberEntry {
    std::uint32_t dataOffset = 0;  // relative to the data base
    std::uint32_t dataSize = 0;
    std::uint32_t nameOffset = 0;  // within the name table
    std::uint32_t nameLength = 0;  // including the NUL
    std::uint32_t flags = 0;
};

inline std::uint32_t memberKind(std::uint32_t flags)
{
    return (flags & MEMBER_KIND_MASK) >> 1;
}
inline std::uint32_t withMemberKind(std::uint32_t flags, std::uint32_t kind)
{
    return (flags & ~MEMBER_KIND_MASK) | ((kind << 1) & MEMBER_KIND_MASK);
}

// A new archive's header: magic and version 4.0, every other word 0.
ArchiveHeader newArchiveHeader();
ArchiveHeader decodeArchiveHeader(const unsigned char* bytes);
void encodeArchiveHeader(const ArchiveHeader& header, unsigned char* bytes);
bool hasArchiveMagic(const ArchiveHeader& header);

ArchiveMemberEntry decodeMemberEntry(const unsigned char* bytes);
void encodeMemberEntry(const ArchiveMemberEntry& entry, unsigned char* bytes);

// Words 12 to 15 of an object module's header, offsets relative to the
// start of the member.
struct ObjectTables {
    std::uint32_t symbolOffset;
    std::uint32_t symbolSize;
    std::uint32_t stringOffset;
    std::uint32_t stringSize;
};
ObjectTables decodeObjectTables(const unsigned char* header);

// Whether data that begins so is an object module.
bool isObjectModule(const unsigned char* firstBlock, std::size_t length);

// An object symbol goes into the archive's symbol table when its flags have
// bit 0x20 and the bits 0x18 equal 0x08.
inline bool isExportedSymbol(std::uint32_t flags)
{
    return (flags & 0x20) != 0 && (flags & 0x18) == 0x08;
}

}  // namespace modarc
