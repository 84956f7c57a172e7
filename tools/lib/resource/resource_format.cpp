/*
 * Translates between the byte layout of a resource file and the structs held in memory: header,
 * type table, index entries and stored string lists. Encoders and decoders come in pairs that take
 * the fields in the same order, so a change to one side has to be made to the other. An index
 * entry carries its alias as raw bytes, and the caller picks the old or new accessors to match the
 * file's alias format. String lists are written by a builder that fills in its header last, and
 * read by a cursor that checks each entry against the bytes left before handing out views into the
 * caller's buffer.
 */
#include "tools/lib/resource/resource_format.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"

namespace tools {

using platform::ByteReader;
using platform::ByteWriter;
using platform::get32;
using platform::put32;

// ---- header ---------------------------------------------------------------

ResourceFileHeader makeHeader(const char* title, std::uint32_t userValue, std::int32_t platformId,
                              const PlatformLayout* layout)
{
    // The type table fields are not set here and keep the struct's defaults, so they must be
    // filled in once the table's place is known.
    ResourceFileHeader header;
    const char* text = title ? title : DEFAULT_TITLE;
    // A longer title is cut silently, which leaves room for the end mark stored right after the
    // text.
    std::size_t length = std::min(std::strlen(text), TITLE_MAX_LENGTH);
    std::memcpy(header.title.data(), text, length);
    header.title[length] = TITLE_END_MARK;
    header.userValue = userValue;
    header.platformId = platformId;
    // Version, signature and alias format change together: a layout selects the platform variant
    // with new aliases, and null selects the plain one with old aliases.
    if (layout) {
        header.version = VERSION_WITH_PLATFORM;
        header.signature = SIGNATURE_WITH_PLATFORM;
        header.aliasFormat = ALIAS_FORMAT_NEW;
        header.layout = *layout;
    } else {
        header.version = VERSION_PLAIN;
        header.signature = SIGNATURE_PLAIN;
        header.aliasFormat = ALIAS_FORMAT_OLD;
    }
    return header;
}

std::array<unsigned char, HEADER_SIZE> encodeHeader(const ResourceFileHeader& header)
{
    std::array<unsigned char, HEADER_SIZE> bytes{};
    ByteWriter w(bytes.data(), bytes.size());
    w.bytes(header.title.data(), header.title.size());
    w.u32(header.version);
    w.u32(header.userValue);
    w.u32(header.signature);
    w.u32(header.typeTableOffset);
    w.u32(header.typeTableCount);
    w.u32(static_cast<std::uint32_t>(header.platformId));
    w.u32(header.aliasFormat);
    for (std::int32_t word : header.layout.words) w.u32(static_cast<std::uint32_t>(word));
    // The remaining 212 bytes are reserved and stay zero.
    return bytes;
}

bool isResourceSignature(std::uint32_t signature)
{
    return signature == SIGNATURE_WITH_PLATFORM || signature == SIGNATURE_PLAIN;
}

// Needs only HEADER_READ_SIZE bytes, so the reserved tail may be absent. A true result covers
// length and signature; version, table offset and count are passed on as read. On a wrong
// signature the header has already been overwritten.
bool decodeHeader(std::span<const unsigned char> bytes, ResourceFileHeader& header)
{
    if (bytes.size() < HEADER_READ_SIZE) return false;
    ByteReader r(bytes.data(), HEADER_READ_SIZE);
    r.bytes(header.title.data(), header.title.size());
    header.version = r.u32();
    header.userValue = r.u32();
    header.signature = r.u32();
    header.typeTableOffset = r.u32();
    header.typeTableCount = r.u32();
    header.platformId = r.i32();
    header.aliasFormat = r.u32();
    for (std::int32_t& word : header.layout.words) word = r.i32();
    return r.ok() && isResourceSignature(header.signature);
}

std::string headerTitle(const ResourceFileHeader& header)
{
    const auto* begin = reinterpret_cast<const char*>(header.title.data());
    std::size_t length = 0;
    while (length < header.title.size() && begin[length] != '\0') ++length;
    // Drops a single end mark, and a title without one is returned whole. The cast matters where
    // char is signed, since a mark above 0x7F would otherwise compare as negative.
    if (length > 0 && static_cast<unsigned char>(begin[length - 1]) == TITLE_END_MARK) --length;
    return std::string(begin, length);
}

// ---- type table -----------------------------------------------------------

void encodeTypeEntry(const ResourceTypeEntry& entry, unsigned char* out)
{
    ByteWriter w(out, TYPE_ENTRY_SIZE);
    w.u32(entry.flags);
    w.u32(entry.type);
    w.u32(entry.entryCount);
    w.u32(entry.indexOffset);
    // Decoding skips these eight bytes, so whatever a file held there becomes zero when the entry
    // is written again.
    w.zeros(8);
}

ResourceTypeEntry decodeTypeEntry(const unsigned char* in)
{
    ByteReader r(in, TYPE_ENTRY_SIZE);
    ResourceTypeEntry entry;
    entry.flags = r.u32();
    entry.type = r.u32();
    entry.entryCount = r.u32();
    entry.indexOffset = r.u32();
    return entry;
}

// ---- index entries --------------------------------------------------------

void encodeIndexEntry(const ResourceIndexEntry& entry, unsigned char* out)
{
    ByteWriter w(out, INDEX_ENTRY_SIZE);
    w.u32(entry.deleted);
    w.u32(static_cast<std::uint32_t>(entry.id));
    w.u32(entry.dataOffset);
    w.u32(entry.dataSize);
    w.bytes(entry.aliasField.data(), entry.aliasField.size());
}

ResourceIndexEntry decodeIndexEntry(const unsigned char* in)
{
    ByteReader r(in, INDEX_ENTRY_SIZE);
    ResourceIndexEntry entry;
    entry.deleted = r.u32();
    entry.id = r.i32();
    entry.dataOffset = r.u32();
    entry.dataSize = r.u32();
    r.bytes(entry.aliasField.data(), entry.aliasField.size());
    return entry;
}

// The field need not hold a terminator when the name fills it, hence the length limit on the scan.
std::string oldFormatAlias(const ResourceIndexEntry& entry)
{
    const auto* field = reinterpret_cast<const char*>(entry.aliasField.data());
    std::size_t length = 0;
    while (length < OLD_ALIAS_MAX_LENGTH && field[length] != '\0') ++length;
    return std::string(field, length);
}

void setOldFormatAlias(ResourceIndexEntry& entry, std::string_view name)
{
    // Clearing first keeps the tail of a longer earlier name from showing up behind a shorter one.
    entry.aliasField.fill(0);
    std::size_t length = std::min(name.size(), OLD_ALIAS_MAX_LENGTH);
    std::memcpy(entry.aliasField.data(), name.data(), length);
}

AliasKey newFormatAlias(const ResourceIndexEntry& entry)
{
    const unsigned char* field = entry.aliasField.data();
    return AliasKey{get32(field), get32(field + 4), get32(field + 8)};
}

void setNewFormatAlias(ResourceIndexEntry& entry, const AliasKey& key)
{
    unsigned char* field = entry.aliasField.data();
    put32(field, key.hash);
    put32(field + 4, key.sequence);
    put32(field + 8, key.length);
    // The fourth word is not part of the key. Zeroing it removes leftovers of a previous alias in
    // the field.
    put32(field + 12, 0);
}

// ---- name hash ------------------------------------------------------------

std::uint32_t hashName(std::string_view name, bool foldCase)
{
    std::uint32_t h = 0;
    std::uint32_t x = 0;
    for (char ch : name) {
        // Folds ASCII letters only, independent of locale.
        if (foldCase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        // Sign extension is forced so that bytes from 0x80 up hash alike whether the platform's
        // char is signed or not: 0xE9 becomes 0xFFFFFFE9.
        auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(ch)));
        h = c + 2 * h;
        x ^= c;
    }
    return h ^ (x << 24);
}

// ---- stored string lists --------------------------------------------------

std::int32_t StoredListEntry::intAt(std::uint32_t i) const
{
    return i < intCount ? static_cast<std::int32_t>(get32(ints + 4 * static_cast<std::size_t>(i))) : 0;
}

std::optional<std::uint64_t> storedEntrySize(std::uint64_t intCount, std::uint64_t textLength)
{
    // Bounding both inputs first keeps the 64-bit sum below from overflowing. Two integers and 6
    // text bytes give 4 + 8 + 4 + 6 = 22, rounded up to 24.
    if (intCount > UINT32_MAX || textLength > UINT32_MAX) return std::nullopt;
    std::uint64_t size = 4 + 4 * intCount + 4 + textLength;
    size = (size + 3) & ~std::uint64_t{3};
    if (size > UINT32_MAX) return std::nullopt;
    return size;
}

StoredListCursor StoredListCursor::overList(std::span<const unsigned char> list)
{
    StoredListCursor cursor(list, STORED_LIST_HEADER_SIZE, 0);
    if (list.size() < STORED_LIST_HEADER_SIZE) {
        cursor.headerOk_ = false;
        cursor.failed_ = true;
        // With the position at the end and the failure flag set, next() yields nothing.
        cursor.pos_ = list.size();
        return cursor;
    }
    cursor.intsPerEntry_ = static_cast<std::int32_t>(get32(list.data()));
    cursor.count_ = static_cast<std::int32_t>(get32(list.data() + 4));
    return cursor;
}

StoredListCursor StoredListCursor::overEntries(std::span<const unsigned char> entries, std::size_t baseOffset)
{
    return StoredListCursor(entries, 0, baseOffset);
}

// Returns nullopt both at the end and on damage; only the failure flag tells them apart, and once
// set it stops all further reads. The walk is driven by the bytes left, not by the count in the
// list header.
std::optional<StoredListEntry> StoredListCursor::next()
{
    if (failed_ || pos_ >= bytes_.size()) return std::nullopt;
    std::size_t left = bytes_.size() - pos_;
    const unsigned char* p = bytes_.data() + pos_;
    StoredListEntry entry;
    if (left < 4) {
        failed_ = true;
        return std::nullopt;
    }
    entry.intCount = get32(p);
    // The integers and the length word must fit before anything is taken.
    if (entry.intCount > (left - 4) / 4 || left - 4 - 4 * static_cast<std::size_t>(entry.intCount) < 4) {
        failed_ = true;
        return std::nullopt;
    }
    entry.ints = p + 4;
    std::size_t textAt = 4 + 4 * static_cast<std::size_t>(entry.intCount) + 4;
    entry.textLength = get32(p + textAt - 4);
    // Comparing with the remainder avoids a sum that could wrap; the check above ensures textAt
    // does not exceed left.
    if (entry.textLength > left - textAt) {
        failed_ = true;
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(p + textAt);
    // The view stops at the first NUL, while textLength keeps the stored count, which may include
    // the terminator.
    entry.text = std::string_view(text, strnlen(text, entry.textLength));
    std::size_t size = (textAt + entry.textLength + 3) & ~std::size_t{3};
    // The last entry of a buffer may lack its padding; nothing is read from it.
    entry.paddedSize = size;
    // A final 22-byte entry without padding gets paddedSize 24 but size 22, so the position lands
    // exactly on the end of the buffer.
    entry.size = std::min(size, left);
    entry.offset = base_ + pos_;
    pos_ += entry.size;
    return entry;
}

StoredListBuilder::StoredListBuilder(std::int32_t intsPerEntry) : bytes_(STORED_LIST_HEADER_SIZE, 0), intsPerEntry_(intsPerEntry)
{
}

void StoredListBuilder::addEntry(std::span<const std::int32_t> ints, std::optional<std::string_view> text)
{
    std::size_t start = bytes_.size();
    // Absent text is stored with length 0, empty text with length 1 for its terminator. One
    // integer with "abc" takes 4 + 4 + 4 + 4 = 16 bytes.
    std::size_t length = text ? text->size() + 1 : 0;
    std::size_t size = (4 + 4 * ints.size() + 4 + length + 3) & ~std::size_t{3};
    // The zero fill supplies both the terminator and the padding. The write pointer is taken
    // afterwards because growing may move the buffer.
    bytes_.resize(start + size, 0);
    unsigned char* p = bytes_.data() + start;
    put32(p, static_cast<std::uint32_t>(ints.size()));
    p += 4;
    for (std::int32_t v : ints) {
        put32(p, static_cast<std::uint32_t>(v));
        p += 4;
    }
    put32(p, static_cast<std::uint32_t>(length));
    if (text && !text->empty()) std::memcpy(p + 4, text->data(), text->size());
    ++entries_;
}

void StoredListBuilder::addSavedEntry(std::span<const std::int32_t> ints, std::optional<std::string_view> text)
{
    // Turns absent text into empty text, so a saved entry has a length of at least 1.
    addEntry(ints, text ? text : std::optional<std::string_view>(std::string_view()));
}

// Fills in the header space reserved by the constructor, now that the entry count is final. Call
// it once, as the last step: the buffer is moved out and the builder no longer has that space.
std::vector<unsigned char> StoredListBuilder::finish() &&
{
    put32(bytes_.data(), static_cast<std::uint32_t>(intsPerEntry_));
    put32(bytes_.data() + 4, static_cast<std::uint32_t>(entries_));
    return std::move(bytes_);
}

}  // namespace tools
