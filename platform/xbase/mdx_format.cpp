// dBASE IV multiple index (.mdx). Everything is addressed in 512-byte pages;
// a block (one tree node, or a tag's header) is two pages. Pages 0 to 3 hold
// the file header and the table of up to 47 tags. Each tag is a tree whose
// leaves hold {record number, key} items and whose inner nodes hold n keys
// with n + 1 child pointers, key i being the greatest key under child i; a
// node is a leaf when the pointer after its last item is 0.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_codec.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/index_format.h"
#include "platform/xbase/xbase_text.h"

namespace platform::xbase {

namespace {

// Builds a whole .mdx image in memory from an IndexImage and, separately, reads tag definitions
// back from a file without touching the keys. The writer appends blocks to one growing byte
// vector: for each tag a header block, then its leaves, then inner levels up to the root. The
// tag's header is filled once the root's page is known. The file header comes last because it
// needs every header page and the final size. Reader and writer share the offsets below, so a
// change to one of them changes both sides.
constexpr std::uint32_t PAGE_SIZE = 512;
constexpr std::uint32_t BLOCK_PAGES = 2;
constexpr std::uint32_t BLOCK_SIZE = PAGE_SIZE * BLOCK_PAGES;
constexpr std::uint32_t HEADER_PAGES = 4;
constexpr std::uint32_t TAG_SLOTS = 48;
constexpr std::uint32_t TAG_ENTRY_SIZE = 32;
// The table starts one entry into page 1 and ends exactly at the header's end: 544 + 47 * 32 =
// 2048. A 48th tag would run into the first tag's block.
constexpr std::uint32_t TAG_TABLE_OFFSET = 544;
constexpr std::uint32_t NODE_HEADER_SIZE = 8;  // key count, free-list link

// Tag header fields.
constexpr std::size_t TAG_KEY_EXPRESSION = 24;
constexpr std::size_t TAG_HAS_FILTER = 245;
constexpr std::size_t TAG_HAS_KEYS = 246;
constexpr std::size_t TAG_FILTER_EXPRESSION = 762;

constexpr unsigned char KEY_FORMAT_DESCENDING = 0x08;
constexpr unsigned char KEY_FORMAT_FIELD = 0x10;
constexpr unsigned char KEY_FORMAT_UNIQUE = 0x40;

// A 4-byte record or page number plus the key, rounded up to a multiple of 4: a key of 10 bytes
// takes 16, not 14.
std::uint32_t itemLength(std::uint32_t keyLength)
{
    return (keyLength + 4 + 3) / 4 * 4;
}
// The 12 bytes held back are the 8-byte node header and the pointer after the last item. A 10-byte
// key gives 1012 / 16 = 63 keys; the final pointer then sits at 8 + 63 * 16 = 1016, inside the
// block.
std::uint32_t maxKeysPerNode(std::uint32_t keyLength)
{
    return (BLOCK_SIZE - 12) / itemLength(keyLength);
}

// A node waiting to be written: where it goes and the greatest key under it.
struct PlacedNode {
    std::uint32_t page;
    // A view of a key held by the image's entries, not a copy, so the entries must stay unchanged
    // while the tree is built.
    std::string_view lastKey;
};

// Sizes of groups that share count items among as few groups of at most
// capacity items as possible, as evenly as possible.
std::vector<std::size_t> evenGroups(std::size_t count, std::size_t capacity)
{
    // Zero items still give one group of size 0, so an empty tag gets an empty leaf as its root.
    // 130 items with capacity 63 make 3 groups of 44, 43 and 43; filling greedily would leave a
    // last group of 4.
    std::size_t groups = std::max<std::size_t>(1, (count + capacity - 1) / capacity);
    std::vector<std::size_t> sizes(groups, count / groups);
    for (std::size_t i = 0; i < count % groups; ++i) ++sizes[i];
    return sizes;
}

class MdxWriter {
public:
    explicit MdxWriter(const IndexImage& image) : image_(image) {}

    std::vector<unsigned char> write()
    {
        bytes_.assign(HEADER_PAGES * PAGE_SIZE, 0);
        std::vector<std::uint32_t> headerPages;
        for (const TagImage& tag : image_.tags) headerPages.push_back(writeTag(tag));
        writeFileHeader(headerPages);
        // The vector is a member, so a plain return would copy the whole file image.
        return std::move(bytes_);
    }

private:
    // Growing the vector can move it, which invalidates pointers from block(). Keep page numbers
    // across allocations and call block() afterwards. New blocks are zeroed, and the tree relies
    // on that for its end markers.
    std::uint32_t allocateBlock()
    {
        std::uint32_t page = static_cast<std::uint32_t>(bytes_.size() / PAGE_SIZE);
        bytes_.resize(bytes_.size() + BLOCK_SIZE, 0);
        return page;
    }
    unsigned char* block(std::uint32_t page) { return bytes_.data() + static_cast<std::size_t>(page) * PAGE_SIZE; }

    // Writes the tag's header block and its tree; returns the header's page.
    std::uint32_t writeTag(const TagImage& tag)
    {
        const TagDefinition& d = *tag.definition;
        // Taken before the tree's blocks, so the first tag's header is always on page 4, right
        // after the file header.
        std::uint32_t headerPage = allocateBlock();
        std::uint32_t item = itemLength(d.keyLength);
        std::uint32_t maxKeys = maxKeysPerNode(d.keyLength);

        std::vector<PlacedNode> level;
        std::size_t next = 0;
        // Entries go out in the order given; nothing here sorts them. The pointer after a leaf's
        // last item is left at 0, which marks the node as a leaf.
        for (std::size_t count : evenGroups(tag.entries.size(), maxKeys)) {
            std::uint32_t page = allocateBlock();
            unsigned char* node = block(page);
            put32(node, static_cast<std::uint32_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                const KeyEntry& e = tag.entries[next + i];
                unsigned char* p = node + NODE_HEADER_SIZE + i * item;
                put32(p, e.recno);
                // Copies a fixed number of bytes, so each entry's key must hold at least keyLength
                // of them.
                std::memcpy(p + 4, e.key.data(), d.keyLength);
            }
            next += count;
            level.push_back({page, count ? tag.entries[next - 1].key : std::string_view()});
        }
        // Each pass groups the nodes of one level under parents until a single root remains. A tag
        // whose entries fit in one leaf skips the loop, and that leaf is the root.
        while (level.size() > 1) {
            std::vector<PlacedNode> parents;
            std::size_t first = 0;
            // n keys separate n + 1 children, hence the capacity of one more than a leaf. With 63
            // keys per node, 65 children split into 33 and 32 rather than 64 and a lone child
            // without any key.
            for (std::size_t children : evenGroups(level.size(), maxKeys + 1)) {
                std::uint32_t page = allocateBlock();
                unsigned char* node = block(page);
                put32(node, static_cast<std::uint32_t>(children - 1));
                for (std::size_t i = 0; i < children; ++i) {
                    const PlacedNode& child = level[first + i];
                    unsigned char* p = node + NODE_HEADER_SIZE + i * item;
                    put32(p, child.page);
                    // The last child has only a pointer here; its last key moves up as this node's
                    // own lastKey and separates it from the next sibling there.
                    if (i + 1 < children) std::memcpy(p + 4, child.lastKey.data(), d.keyLength);
                }
                parents.push_back({page, level[first + children - 1].lastKey});
                first += children;
            }
            level = std::move(parents);
        }

        unsigned char keyFormat =
            static_cast<unsigned char>((d.singleField ? KEY_FORMAT_FIELD : 0) |
                                       (d.descending ? KEY_FORMAT_DESCENDING : 0) | (d.unique ? KEY_FORMAT_UNIQUE : 0));
        // Fetched only now, since the allocations above may have moved the buffer.
        unsigned char* h = block(headerPage);
        put32(h + 0, level.front().page);
        h[8] = keyFormat;
        h[9] = static_cast<unsigned char>(d.keyType);
        put16(h + 12, static_cast<std::uint16_t>(d.keyLength));
        put16(h + 14, static_cast<std::uint16_t>(maxKeys));
        put16(h + 18, static_cast<std::uint16_t>(item));
        h[23] = d.unique ? KEY_FORMAT_UNIQUE : 0;
        // Longer text is cut without notice; the zeroed block pads shorter text.
        std::memcpy(h + TAG_KEY_EXPRESSION, d.expression.data(), std::min(d.expression.size(), MAX_EXPRESSION_LENGTH));
        h[TAG_HAS_FILTER] = d.filter.empty() ? 0 : 1;
        h[TAG_HAS_KEYS] = tag.entries.empty() ? 0 : 1;
        std::memcpy(h + TAG_FILTER_EXPRESSION, d.filter.data(), std::min(d.filter.size(), MAX_EXPRESSION_LENGTH));
        return headerPage;
    }

    void writeFileHeader(const std::vector<std::uint32_t>& headerPages)
    {
        // No block may be allocated from here on: the page count is final and h points into the
        // buffer.
        std::uint32_t pages = static_cast<std::uint32_t>(bytes_.size() / PAGE_SIZE);
        unsigned char* h = bytes_.data();
        h[0] = 2;  // dBASE IV
        putHeaderDate(h + 1, image_.created);
        std::string name = upperCase(image_.tableName).substr(0, 16);
        std::memcpy(h + 4, name.data(), name.size());
        put16(h + 20, static_cast<std::uint16_t>(BLOCK_PAGES));
        put16(h + 22, static_cast<std::uint16_t>(BLOCK_SIZE));
        h[24] = 1;  // production index
        h[25] = TAG_SLOTS;
        h[26] = TAG_ENTRY_SIZE;
        put16(h + 28, static_cast<std::uint16_t>(image_.tags.size()));
        put32(h + 32, pages);
        putHeaderDate(h + 44, image_.updated);

        // The tag table also threads the tags into a binary search tree by
        // name, in 1-based tag numbers: less, greater, parent.
        std::vector<std::array<unsigned char, 3>> threads(image_.tags.size(), {0, 0, 0});
        // Tag 0 is the root, and 0 in a thread means no link, hence the 1-based numbers. NAME,
        // CITY, ZIP give NAME less = 2 and greater = 3, and the other two parent = 1. An equal
        // name goes to the greater side.
        for (std::size_t i = 1; i < image_.tags.size(); ++i) {
            std::size_t at = 0;
            const std::string& name_i = image_.tags[i].definition->name;
            while (true) {
                int side = name_i < image_.tags[at].definition->name ? 0 : 1;
                if (threads[at][side] == 0) {
                    threads[at][side] = static_cast<unsigned char>(i + 1);
                    threads[i][2] = static_cast<unsigned char>(at + 1);
                    break;
                }
                at = threads[at][side] - 1u;
            }
        }
        for (std::size_t i = 0; i < image_.tags.size(); ++i) {
            const TagDefinition& d = *image_.tags[i].definition;
            unsigned char* e = h + TAG_TABLE_OFFSET + i * TAG_ENTRY_SIZE;
            put32(e, headerPages[i]);
            // At most 10 of the 11 name bytes are filled, so the last stays 0 as terminator.
            std::memcpy(e + 4, d.name.data(), std::min<std::size_t>(d.name.size(), 10));
            e[15] = d.singleField ? KEY_FORMAT_FIELD : 0;
            e[16] = threads[i][0];
            e[17] = threads[i][1];
            e[18] = threads[i][2];
            e[19] = 0x02;
            e[20] = static_cast<unsigned char>(d.keyType);
            // Every tag header records the size of the file.
            put32(block(headerPages[i]) + 4, pages);
        }
    }

    const IndexImage& image_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::vector<unsigned char> writeMdx(const IndexImage& image)
{
    return MdxWriter(image).write();
}

// Returns an empty string on success, otherwise the reason. A failure in a later tag leaves the
// earlier ones in out, so use out only on success.
std::string readMdxDefinition(const XbFile& file, IndexDefinition& out)
{
    std::uint64_t size = file.size();
    unsigned char h[HEADER_PAGES * PAGE_SIZE];
    if (size < sizeof h || !file.readAt(0, h, sizeof h)) return "file shorter than its header";

    std::uint32_t blockSize = get16(h + 22);
    std::uint32_t slots = h[25];
    std::uint32_t tagCount = get16(h + 28);
    if (blockSize < PAGE_SIZE || blockSize % PAGE_SIZE != 0) return "invalid block size";
    if (slots == 0 || slots > TAG_SLOTS || h[26] != TAG_ENTRY_SIZE) return "invalid tag table";
    // slots was checked to be nonzero above; otherwise slots - 1 would wrap around and lift the
    // limit.
    if (tagCount > std::min(slots - 1, MDX_MAX_TAGS)) return "too many tags";

    out = IndexDefinition{};
    out.created = getHeaderDate(h + 1);
    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const unsigned char* e = h + TAG_TABLE_OFFSET + i * TAG_ENTRY_SIZE;
        TagDefinition d;
        std::string name;
        if (!readTerminatedText(e + 4, 11, name) || name.empty() || name.size() > MAX_NAME_LENGTH ||
            !std::all_of(name.begin(), name.end(), isNameChar))
            return "invalid tag name";
        d.name = upperCase(name);

        // Widened before multiplying, since a 32-bit page number times 512 can exceed 32 bits.
        std::uint64_t offset = static_cast<std::uint64_t>(get32(e)) * PAGE_SIZE;
        if (offset < sizeof h || offset + PAGE_SIZE > size) return "tag " + d.name + " outside the file";
        unsigned char t[BLOCK_SIZE] = {};
        // Only the header's first page must exist. If the file ends inside the block, the rest of
        // t stays zero.
        if (!file.readAt(offset, t, static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_SIZE, size - offset))))
            return "tag " + d.name + " cannot be read";

        d.keyType = static_cast<char>(t[9]);
        d.keyLength = get16(t + 12);
        d.descending = (t[8] & KEY_FORMAT_DESCENDING) != 0;
        // The writer sets both marks, but either one is enough here.
        d.unique = (t[8] & KEY_FORMAT_UNIQUE) != 0 || t[23] != 0;
        d.singleField = (t[8] & KEY_FORMAT_FIELD) != 0;
        bool lengthFits = (d.keyType == 'C' && d.keyLength >= 1 && d.keyLength <= MDX_MAX_KEY_LENGTH) ||
                          (d.keyType == 'N' && d.keyLength == 12) || (d.keyType == 'D' && d.keyLength == 8);
        if (!lengthFits) return "invalid key of tag " + d.name;
        if (!readTerminatedText(t + TAG_KEY_EXPRESSION, TAG_HAS_FILTER - TAG_KEY_EXPRESSION, d.expression) ||
            d.expression.empty())
            return "invalid key expression of tag " + d.name;
        if (t[TAG_HAS_FILTER] != 0 &&
            !readTerminatedText(t + TAG_FILTER_EXPRESSION, MAX_EXPRESSION_LENGTH + 1, d.filter))
            return "invalid filter of tag " + d.name;
        out.tags.push_back(std::move(d));
    }
    return {};
}

}  // namespace platform::xbase
