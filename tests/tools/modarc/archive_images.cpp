/*
 * Builds object modules and archives as byte strings, independently of the librarian, so that
 * tests can use them both as input and as the exact output to expect. Each section is collected in
 * a buffer of its own; the offsets follow from the buffer sizes, and the sections are joined at
 * the end. The word helpers then read or overwrite single fields of a finished image.
 */
#include "archive_images.h"

#include "platform/byte_codec.h"

namespace tools_test {

namespace {

bool isObject(const std::string& data)
{
    // The magic alone does not count: at least one byte must follow it.
    return data.size() > 4 && data.compare(0, 4, "tnoq") == 0;
}

std::string text(const platform::ByteBuffer& b)
{
    return std::string(b.data().begin(), b.data().end());
}

}  // namespace

std::string objectModule(const std::vector<ObjectSymbol>& symbols, const std::string& body)
{
    platform::ByteBuffer strings;
    platform::ByteBuffer table;
    for (const ObjectSymbol& s : symbols) {
        // The name's offset is the string table's size before the name is added: "alpha" then
        // "hidden" get 0 and 6. Two words and 20 zero bytes make the 28-byte entry.
        table.u32(static_cast<std::uint32_t>(strings.size()));
        table.u32(s.flags);
        table.zeros(20);
        strings.bytes(s.name.data(), s.name.size());
        strings.u8(0);
    }
    platform::ByteBuffer module;
    module.bytes("tnoq", 4);
    // 4 + 44 = 48 bytes, so the next word written is word 12. Three symbols give a table of 84
    // bytes and a string table at 112 + 84 = 196.
    module.zeros(44);
    module.u32(112);
    module.u32(static_cast<std::uint32_t>(table.size()));
    module.u32(static_cast<std::uint32_t>(112 + table.size()));
    module.u32(static_cast<std::uint32_t>(strings.size()));
    module.zeros(112 - module.size());
    return text(module) + text(table) + text(strings) + body;
}

ArchiveMember objectMember(const std::string& name, const std::vector<ObjectSymbol>& symbols,
                           const std::vector<std::string>& exported, const std::string& body)
{
    return ArchiveMember{name, objectModule(symbols, body), exported, true, 0};
}

ArchiveMember plainMember(const std::string& name, const std::string& data)
{
    return ArchiveMember{name, data, {}, false, 0};
}

std::string archiveImage(const std::vector<ArchiveMember>& members, const std::vector<std::uint32_t>& reserved)
{
    platform::ByteBuffer names, directory, symbols, data;
    std::uint32_t objectNumber = 0;
    for (const ArchiveMember& m : members) {
        bool object = isObject(m.data);
        // Data and name offsets count from the start of their own sections, so both are taken
        // before the member's bytes are appended. The name length includes the NUL.
        directory.u32(static_cast<std::uint32_t>(data.size()));
        directory.u32(static_cast<std::uint32_t>(m.data.size()));
        directory.u32(static_cast<std::uint32_t>(names.size()));
        directory.u32(static_cast<std::uint32_t>(m.name.size() + 1));
        directory.u32(m.extraFlags | (object ? 2u : 0u));
        names.bytes(m.name.data(), m.name.size());
        names.u8(0);
        data.bytes(m.data.data(), m.data.size());
        if (!object) continue;
        if (m.hasRecord) {
            // A record is the object's number, then a length, the bytes and a NUL for each name,
            // then a zero length. "alpha" takes 4 + 5 + 1 = 10 bytes.
            symbols.u32(objectNumber);
            for (const std::string& s : m.exported) {
                symbols.u32(static_cast<std::uint32_t>(s.size()));
                symbols.bytes(s.data(), s.size());
                symbols.u8(0);
            }
            symbols.u32(0);
        }
        // Objects without a record are counted too, so record numbers can have gaps.
        ++objectNumber;
    }
    // The header's size: 8 bytes of magic and version, 7 words and 30 reserved words, 8 + 28 + 120
    // = 156.
    std::uint32_t nameTable = 156;
    std::uint32_t directoryAt = nameTable + static_cast<std::uint32_t>(names.size());
    std::uint32_t symbolsAt = directoryAt + static_cast<std::uint32_t>(directory.size());
    std::uint32_t dataBase = symbolsAt + static_cast<std::uint32_t>(symbols.size());
    platform::ByteBuffer header;
    header.bytes("tnlq", 4);
    header.u16(4);
    header.u16(0);
    for (std::uint32_t w : {nameTable, static_cast<std::uint32_t>(names.size()), directoryAt,
                            static_cast<std::uint32_t>(directory.size()), symbolsAt,
                            static_cast<std::uint32_t>(symbols.size()), dataBase}) {
        header.u32(w);
    }
    for (std::size_t i = 0; i < 30; ++i) header.u32(i < reserved.size() ? reserved[i] : 0);
    return text(header) + text(names) + text(directory) + text(symbols) + text(data);
}

std::uint32_t word(const std::string& bytes, std::size_t offset)
{
    return platform::get32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

void setWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    platform::put32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

std::size_t entryField(const std::string& archive, std::size_t n, std::size_t field)
{
    return word(archive, HEADER_DIRECTORY_OFFSET) + 20 * n + field;
}

}  // namespace tools_test
