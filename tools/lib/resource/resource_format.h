// The bytes of a resource file: header, type table, index entries, alias
// fields and stored string lists, read and written field by field through
// the byte codec. Everything here is pure: no file access, no global state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

using ResourceType = std::uint32_t;
using ResourceId = std::int32_t;

// A four-character code; the first character is the most significant byte.
constexpr ResourceType typeCode(const char (&code)[5])
{
    return (static_cast<ResourceType>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<ResourceType>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<ResourceType>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<ResourceType>(static_cast<unsigned char>(code[3]));
}

inline constexpr ResourceType TYPE_ALIAS = typeCode("Alia");
inline constexpr ResourceType TYPE_DATA_DEFINITION = typeCode("dDef");
inline constexpr ResourceType TYPE_STRING_LIST = typeCode("strL");
inline constexpr ResourceType TYPE_NUMBERED_STRINGS = typeCode("str#");

inline constexpr ResourceId MIN_RESOURCE_ID = INT32_MIN;
inline constexpr ResourceId MAX_RESOURCE_ID = INT32_MAX;

// ---- header ---------------------------------------------------------------

inline constexpr std::size_t HEADER_SIZE = 340;
// Readers look at the first 128 bytes only; the rest is reserved.
inline constexpr std::size_t HEADER_READ_SIZE = 128;
inline constexpr std::size_t TITLE_FIELD_SIZE = 64;
inline constexpr std::size_t TITLE_MAX_LENGTH = 63;
inline constexpr unsigned char TITLE_END_MARK = 0x1A;
inline constexpr char DEFAULT_TITLE[] = "Corvalinthos Resource File - Version 5.0";

inline constexpr std::uint32_t SIGNATURE_WITH_PLATFORM = 0x72466C35;  // 'rFl5'
inline constexpr std::uint32_t SIGNATURE_PLAIN = 0x7246696C;          // 'rFil'
inline constexpr std::uint32_t VERSION_WITH_PLATFORM = 0x500;
inline constexpr std::uint32_t VERSION_PLAIN = 0x400;

inline constexpr std::uint32_t ALIAS_FORMAT_OLD = 0;
inline constexpr std::uint32_t ALIAS_FORMAT_NEW = 1;

// Offsets of the header fields the manager rewrites on its own.
inline constexpr std::size_t HEADER_TYPE_TABLE_OFFSET = 76;
inline constexpr std::size_t HEADER_TYPE_TABLE_FIELDS_SIZE = 8;

// The 36-byte description of a platform's data layout: nine signed words.
struct PlatformLayout {
    std::array<std::int32_t, 9> words{};
    friend bool operator==(const PlatformLayout&, const PlatformLayout&) = default;
};
inline constexpr std::size_t PLATFORM_LAYOUT_SIZE = 36;

struct ResourceFileHeader {
    std::array<unsigned char, TITLE_FIELD_SIZE> title{};  // the raw field
    std::uint32_t version = 0;
    std::uint32_t userValue = 0;
    std::uint32_t signature = 0;
    std::uint32_t typeTableOffset = 0;
    std::uint32_t typeTableCount = 0;
    std::int32_t platformId = 0;
    std::uint32_t aliasFormat = 0;
    PlatformLayout layout;
};

// The header of a new file. A null title means the default one; a given
// title is cut to 63 characters. A null layout means "created without a
// platform" (old alias format, plain signature).
ResourceFileHeader makeHeader(const char* title, std::uint32_t userValue, std::int32_t platformId,
                              const PlatformLayout* layout);
std::array<unsigned char, HEADER_SIZE> encodeHeader(const ResourceFileHeader& header);
// Decodes the first 128 bytes; false when fewer are given or the signature
// is not one of the two.
bool decodeHeader(std::span<const unsigned char> bytes, ResourceFileHeader& header);
bool isResourceSignature(std::uint32_t signature);
// The title text without its end mark.
std::string headerTitle(const ResourceFileHeader& header);

// ---- type table -----------------------------------------------------------

inline constexpr std::size_t TYPE_ENTRY_SIZE = 24;
inline constexpr std::uint32_t TYPE_ENTRY_DELETED = 0x1;

struct ResourceTypeEntry {
    std::uint32_t flags = 0;
    ResourceType type = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t indexOffset = 0;
};

void encodeTypeEntry(const ResourceTypeEntry& entry, unsigned char* out);
ResourceTypeEntry decodeTypeEntry(const unsigned char* in);

// ---- index entries --------------------------------------------------------

inline constexpr std::size_t INDEX_ENTRY_SIZE = 32;
inline constexpr std::size_t ALIAS_FIELD_SIZE = 16;
// An old-format alias field holds at most 16 characters, not terminated
// when it holds exactly 16.
inline constexpr std::size_t OLD_ALIAS_MAX_LENGTH = 16;

// The new-format alias field: the key of the name kept in the 'Alia' list.
struct AliasKey {
    std::uint32_t hash = 0;
    std::uint32_t sequence = 0;  // 0 = any
    std::uint32_t length = 0;    // 0 = no alias
};

struct ResourceIndexEntry {
    std::uint32_t deleted = 0;
    ResourceId id = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::array<unsigned char, ALIAS_FIELD_SIZE> aliasField{};
};

void encodeIndexEntry(const ResourceIndexEntry& entry, unsigned char* out);
ResourceIndexEntry decodeIndexEntry(const unsigned char* in);

// Old format: the text of the field (up to 16 characters), empty for none.
std::string oldFormatAlias(const ResourceIndexEntry& entry);
// Old format: stores at most the first 16 characters of the name.
void setOldFormatAlias(ResourceIndexEntry& entry, std::string_view name);
AliasKey newFormatAlias(const ResourceIndexEntry& entry);
void setNewFormatAlias(ResourceIndexEntry& entry, const AliasKey& key);

// ---- name hash ------------------------------------------------------------

// Each byte counts as a signed 8-bit value; with folding, 'A'..'Z' count as
// 'a'..'z' (file names), without it (aliases) they count as they stand.
std::uint32_t hashName(std::string_view name, bool foldCase);

// ---- stored string lists --------------------------------------------------

inline constexpr std::size_t STORED_LIST_HEADER_SIZE = 8;

// One entry of a stored list as found in a buffer: the integers and the
// text are views into that buffer.
struct StoredListEntry {
    std::uint32_t intCount = 0;                // k
    const unsigned char* ints = nullptr;       // k little-endian words
    std::uint32_t textLength = 0;              // len: bytes including the NUL; 0 = no text
    std::string_view text;                     // up to the first NUL within len
    std::size_t offset = 0;                    // where the entry begins
    std::size_t size = 0;                      // its bytes as far as the buffer holds them
    std::size_t paddedSize = 0;                // its bytes, padding included

    std::int32_t intAt(std::uint32_t i) const;
    bool hasText() const { return textLength != 0; }
};

// Bytes an entry takes on disk, computed without overflow; nullopt when it
// does not fit in 32 bits.
std::optional<std::uint64_t> storedEntrySize(std::uint64_t intCount, std::uint64_t textLength);

// A bounds-checked walk over the entries of a stored list. Every count and
// length comes from the data and is checked against the buffer before it is
// used; a damaged entry ends the walk with failed() set.
class StoredListCursor {
public:
    // Over a whole list, header included.
    static StoredListCursor overList(std::span<const unsigned char> list);
    // Over a run of entries without the header (the parts read by key).
    static StoredListCursor overEntries(std::span<const unsigned char> entries, std::size_t baseOffset = 0);

    std::int32_t intsPerEntry() const { return intsPerEntry_; }
    std::int32_t count() const { return count_; }
    bool headerOk() const { return headerOk_; }
    // The next entry, or nullopt at the end of the bytes or on damage.
    std::optional<StoredListEntry> next();
    bool failed() const { return failed_; }
    std::size_t position() const { return pos_; }

private:
    StoredListCursor(std::span<const unsigned char> bytes, std::size_t start, std::size_t baseOffset)
        : bytes_(bytes), pos_(start), base_(baseOffset)
    {
    }

    std::span<const unsigned char> bytes_;
    std::size_t pos_;
    std::size_t base_;
    std::int32_t intsPerEntry_ = 0;
    std::int32_t count_ = 0;
    bool headerOk_ = true;
    bool failed_ = false;
};

// Appends stored-list entries to a byte vector. The header is reserved by
// the constructor and filled by finish().
class StoredListBuilder {
public:
    explicit StoredListBuilder(std::int32_t intsPerEntry);
    // A text of nullopt is written as len 0 (no text); see addSavedEntry for
    // the other convention.
    void addEntry(std::span<const std::int32_t> ints, std::optional<std::string_view> text);
    // A saved list writes an entry without text as len 1 and one NUL.
    void addSavedEntry(std::span<const std::int32_t> ints, std::optional<std::string_view> text);
    std::int32_t entries() const { return entries_; }
    std::vector<unsigned char> finish() &&;

private:
    std::vector<unsigned char> bytes_;
    std::int32_t intsPerEntry_;
    std::int32_t entries_ = 0;
};

}  // namespace tools
