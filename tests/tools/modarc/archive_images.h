// Archives and object modules built byte by byte from the file format, as
// fixtures and as the expected results of the librarian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools_test {

struct ObjectSymbol {
    std::string name;
    std::uint32_t flags;
};

// Flags that make a symbol exported, and some that do not.
constexpr std::uint32_t EXPORTED = 0x28;
constexpr std::uint32_t EXPORTED_TOO = 0x2D;
constexpr std::uint32_t LOCAL = 0x20;       // 0x20 without the 0x08 bit
constexpr std::uint32_t NOT_PUBLIC = 0x08;  // the 0x08 bit without 0x20
constexpr std::uint32_t BOTH_BITS = 0x38;   // 0x18 set entirely

// An object module: the 112-byte header ("tnoq", words 12 to 15 set), the
// symbol table of 28-byte entries, the string table, then the body.
std::string objectModule(const std::vector<ObjectSymbol>& symbols, const std::string& body = "");

struct ArchiveMember {
    std::string name;
    std::string data;
    // The names the archive's symbol table lists for the member; only object
    // members (data beginning "tnoq", more than 4 bytes) with hasRecord get a record.
    std::vector<std::string> exported;
    bool hasRecord = false;
    std::uint32_t extraFlags = 0;  // bits 5 to 31, carried along
};

// A member holding an object module with its exported names as a record.
ArchiveMember objectMember(const std::string& name, const std::vector<ObjectSymbol>& symbols,
                           const std::vector<std::string>& exported, const std::string& body = "");
ArchiveMember plainMember(const std::string& name, const std::string& data);

// The archive file the librarian writes for these members in this order.
std::string archiveImage(const std::vector<ArchiveMember>& members, const std::vector<std::uint32_t>& reserved = {});

// Offsets of the header fields, for fixtures that damage them.
constexpr std::size_t HEADER_MINOR_VERSION = 6;
constexpr std::size_t HEADER_NAME_TABLE_OFFSET = 8;
constexpr std::size_t HEADER_NAME_TABLE_SIZE = 12;
constexpr std::size_t HEADER_DIRECTORY_OFFSET = 16;
constexpr std::size_t HEADER_DIRECTORY_SIZE = 20;
constexpr std::size_t HEADER_SYMBOL_TABLE_OFFSET = 24;
constexpr std::size_t HEADER_SYMBOL_TABLE_SIZE = 28;
constexpr std::size_t HEADER_DATA_BASE = 32;

std::uint32_t word(const std::string& bytes, std::size_t offset);
void setWord(std::string& bytes, std::size_t offset, std::uint32_t value);
// Offset of directory entry n's field (0 data offset, 4 size, 8 name offset, 12 name length, 16 flags).
std::size_t entryField(const std::string& archive, std::size_t n, std::size_t field);

}  // namespace tools_test
