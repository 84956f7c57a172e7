/*
 * Translates the archive header, the directory entries and part of the object module header
 * between structs and their bytes on disk. Fields are read and written one after another in file
 * order, so a decoder and its encoder must list the same fields in the same sequence. The decoders
 * take the values as they come, without checking them.
 */
#include "tools/modarc/archive_format.h"

#include <cstring>

#include "platform/byte_codec.h"

namespace modarc {

ArchiveHeader newArchiveHeader()
{
    ArchiveHeader header;
    // Copied by size, as the four magic bytes carry no terminating NUL.
    std::memcpy(header.magic, ARCHIVE_MAGIC, sizeof header.magic);
    header.majorVersion = ARCHIVE_MAJOR_VERSION;
    header.minorVersion = ARCHIVE_MINOR_VERSION;
    return header;
}

ArchiveHeader decodeArchiveHeader(const unsigned char* bytes)
{
    // The buffer must hold all 156 bytes: 4 of magic, two 16-bit versions, seven 32-bit words and
    // 30 reserved ones, or 4 + 4 + 28 + 120.
    platform::ByteReader in(bytes, ARCHIVE_HEADER_SIZE);
    ArchiveHeader h;
    in.bytes(h.magic, sizeof h.magic);
    h.majorVersion = in.u16();
    h.minorVersion = in.u16();
    h.nameTableOffset = in.u32();
    h.nameTableSize = in.u32();
    h.directoryOffset = in.u32();
    h.directorySize = in.u32();
    h.symbolTableOffset = in.u32();
    h.symbolTableSize = in.u32();
    h.dataBase = in.u32();
    for (std::uint32_t& word : h.reserved) word = in.u32();
    return h;
}

void encodeArchiveHeader(const ArchiveHeader& h, unsigned char* bytes)
{
    platform::ByteWriter out(bytes, ARCHIVE_HEADER_SIZE);
    out.bytes(h.magic, sizeof h.magic);
    out.u16(h.majorVersion);
    out.u16(h.minorVersion);
    out.u32(h.nameTableOffset);
    out.u32(h.nameTableSize);
    out.u32(h.directoryOffset);
    out.u32(h.directorySize);
    out.u32(h.symbolTableOffset);
    out.u32(h.symbolTableSize);
    out.u32(h.dataBase);
    for (std::uint32_t word : h.reserved) out.u32(word);
}

bool hasArchiveMagic(const ArchiveHeader& header)
{
    // Only the magic is compared; the version is not looked at.
    return std::memcmp(header.magic, ARCHIVE_MAGIC, sizeof ARCHIVE_MAGIC) == 0;
}

ArchiveMemberEntry decodeMemberEntry(const unsigned char* bytes)
{
    platform::ByteReader in(bytes, MEMBER_ENTRY_SIZE);
    ArchiveMemberEntry e;
    e.dataOffset = in.u32();
    e.dataSize = in.u32();
    e.nameOffset = in.u32();
    e.nameLength = in.u32();
    e.flags = in.u32();
    return e;
}

void encodeMemberEntry(const ArchiveMemberEntry& e, unsigned char* bytes)
{
    platform::ByteWriter out(bytes, MEMBER_ENTRY_SIZE);
    out.u32(e.dataOffset);
    out.u32(e.dataSize);
    out.u32(e.nameOffset);
    out.u32(e.nameLength);
    out.u32(e.flags);
}

ObjectTables decodeObjectTables(const unsigned char* header)
{
    platform::ByteReader in(header, OBJECT_HEADER_SIZE);
    // Skips the first twelve words, 48 bytes.
    in.seek(12 * 4);
    ObjectTables t;
    t.symbolOffset = in.u32();
    t.symbolSize = in.u32();
    t.stringOffset = in.u32();
    t.stringSize = in.u32();
    return t;
}

bool isObjectModule(const unsigned char* firstBlock, std::size_t length)
{
    // The length is tested first, so memcmp does not read past a short block. A block of exactly
    // four bytes, a magic with nothing after it, does not count.
    return length > sizeof OBJECT_MAGIC && std::memcmp(firstBlock, OBJECT_MAGIC, sizeof OBJECT_MAGIC) == 0;
}

}  // namespace modarc
