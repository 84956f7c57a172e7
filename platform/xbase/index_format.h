// The production index files: what they say about their tags, and the
// whole file written from the tags' keys in order.
//
// The engine keeps each tag's keys in memory, built from the table's
// records, and writes the index file whole; it reads an existing index file
// only for its tag definitions. So an index left behind by a failed run or
// changed by other software never gives wrong seeks here, and the file on
// disk is always one complete, consistent version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/xbase.h"
#include "platform/xbase/xbase_file.h"

namespace platform::xbase {

inline constexpr std::size_t MAX_EXPRESSION_LENGTH = 220;
inline constexpr std::uint32_t MDX_MAX_TAGS = 47;
inline constexpr std::uint32_t MDX_MAX_KEY_LENGTH = 100;
inline constexpr std::uint32_t CDX_MAX_KEY_LENGTH = 240;

struct TagDefinition {
    std::string name;  // upper case
    std::string expression;
    std::string filter;  // empty: none
    bool unique = false;
    bool descending = false;
    char keyType = 'C';
    std::uint32_t keyLength = 0;
    bool singleField = false;  // the key is one field of the table
};

struct IndexDefinition {
    XbDate created{};  // kept by a rewrite
    std::vector<TagDefinition> tags;
};

struct KeyEntry {
    std::string_view key;  // keyLength bytes
    std::uint32_t recno;
};

struct TagImage {
    const TagDefinition* definition;
    std::vector<KeyEntry> entries;  // in the tag's order
};

struct IndexImage {
    std::string tableName;  // base name of the table file
    XbDate created{};
    XbDate updated{};
    std::vector<TagImage> tags;
};

// A NUL-terminated text in a field of at most size bytes; false when the
// field holds no NUL.
inline bool readTerminatedText(const unsigned char* field, std::size_t size, std::string& out)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (field[i] == 0) {
            out.assign(reinterpret_cast<const char*>(field), i);
            return true;
        }
    }
    return false;
}

// Read the tag definitions; an error text, or empty.
std::string readMdxDefinition(const XbFile& file, IndexDefinition& out);
std::string readCdxDefinition(const XbFile& file, IndexDefinition& out);

std::vector<unsigned char> writeMdx(const IndexImage& image);
std::vector<unsigned char> writeCdx(const IndexImage& image);

}  // namespace platform::xbase
