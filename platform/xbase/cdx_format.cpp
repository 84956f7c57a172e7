// FoxPro compound index (.cdx): compact index trees in 512-byte nodes,
// addressed by file offset. The file begins with the 1024-byte header of
// the tag directory, a tree whose keys are the tag names and whose record
// numbers are the offsets of the tags' own 1024-byte headers; each tag is a
// tree of the same kind over its keys.
//
// Leaves are compressed: each key drops the leading bytes it shares with
// the key before it in the node and its trailing blanks. A packed entry of
// 3 or more bytes at the front holds {record number, shared count, trailing
// count}; the remaining bytes of the keys fill the node from its end
// backwards. Inner nodes hold whole keys, each with the record number and
// the child (both high byte first) of the greatest key under that child.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/byte_codec.h"
#include "platform/xbase/index_format.h"
#include "platform/xbase/xbase_text.h"

namespace platform::xbase {

namespace {

constexpr std::uint32_t NODE_SIZE = 512;
constexpr std::uint32_t HEADER_SIZE = 1024;
// The packed entries start after 24 bytes of leaf fields, which leaves 488 bytes to share between
// entries and key bytes.
constexpr std::uint32_t LEAF_AREA_START = 24;
constexpr std::uint32_t LEAF_AREA = NODE_SIZE - LEAF_AREA_START;
// Inner nodes have no packing fields, so their keys start at byte 12 and have 500 bytes.
constexpr std::uint32_t INNER_AREA_START = 12;
constexpr std::uint32_t INNER_AREA = NODE_SIZE - INNER_AREA_START;
constexpr std::uint32_t DIRECTORY_KEY_LENGTH = 10;
// Stands for "none" in sibling links and in the header's free-node link, since 0 is the offset of
// the file's own header.
constexpr std::uint32_t NO_NODE = 0xFFFFFFFF;
constexpr int MAX_DEPTH = 32;

// The two flags combine: a tree of a single leaf has both set, an inner node below the root has
// neither.
constexpr std::uint16_t NODE_ROOT = 0x01;
constexpr std::uint16_t NODE_LEAF = 0x02;

constexpr unsigned char OPTION_UNIQUE = 0x01;
constexpr unsigned char OPTION_FILTER = 0x08;
constexpr unsigned char OPTION_COMPACT = 0x20;
constexpr unsigned char OPTION_COMPOUND = 0x40;
constexpr unsigned char OPTION_STRUCTURAL = 0x80;

// Header fields.
constexpr std::size_t HEADER_ORDER = 502;
constexpr std::size_t HEADER_POOL_LENGTH = 504;
constexpr std::size_t HEADER_FILTER_LENGTH = 506;
constexpr std::size_t HEADER_KEY_LENGTH = 510;
// The second half of the header holds the key expression and the filter, each ended by a zero
// byte.
constexpr std::size_t HEADER_POOL = 512;

// The width needed to store value: 10 gives 4, and 0 gives 0, which is why the record field below
// is forced to at least one bit.
std::uint32_t bitsFor(std::uint64_t value)
{
    std::uint32_t bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// How leaf entries are packed for a tag: the same for all its leaves.
struct LeafPacking {
    std::uint32_t recordBits;
    std::uint32_t countBits;  // of the shared and of the trailing count each
    std::uint32_t entryBytes;

    LeafPacking(std::uint32_t keyLength, std::uint32_t maxRecno)
    {
        // A count can be as large as the key length itself (an all-blank key), so the field must
        // be able to hold keyLength, not just keyLength - 1.
        countBits = bitsFor(keyLength);
        std::uint32_t needed = std::max<std::uint32_t>(bitsFor(maxRecno), 1) + 2 * countBits;
        entryBytes = std::max<std::uint32_t>(3, (needed + 7) / 8);
        // Bits left over from rounding up to whole bytes go to the record number. With 10-byte
        // keys and record numbers up to 1000, 10 + 2 * 4 = 18 bits round up to 3 bytes, and the
        // record field gets 24 - 8 = 16 bits.
        recordBits = entryBytes * 8 - 2 * countBits;
    }
    std::uint64_t mask(std::uint32_t bits) const
    {
        // Shifting a 64-bit value by 64 is undefined in C++, so the full width is a case of its
        // own.
        return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    }
};

// The bits [shift, shift + bits) of a packed leaf entry.
std::uint64_t bitField(std::uint64_t packed, std::uint32_t shift, std::uint32_t bits)
{
    // A field of width 0 reads as 0, and a shift of 64 occurs when the fields before it fill all
    // eight bytes.
    if (shift >= 64 || bits == 0) return 0;
    std::uint64_t value = packed >> shift;
    return bits >= 64 ? value : value & ((std::uint64_t{1} << bits) - 1);
}

// An all-blank key counts in full, so a leaf stores no key bytes for it when it has the tree's key
// length.
std::uint32_t trailingBlanks(std::string_view key)
{
    std::uint32_t n = 0;
    while (n < key.size() && key[key.size() - 1 - n] == ' ') ++n;
    return n;
}

std::uint32_t sharedPrefix(std::string_view a, std::string_view b, std::uint32_t limit)
{
    std::uint32_t n = 0;
    while (n < limit && n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// A node of a tree being written: its offset, and the last entry under it.
struct PlacedNode {
    std::uint32_t offset;
    // The parent copies this entry as the greatest key under the child, which holds only if the
    // entries come in sorted.
    KeyEntry last;
};

// Writes one compact tree at the end of bytes; returns the root's offset.
class CompactTreeWriter {
public:
    // Keeps a reference to the caller's buffer and appends to it. Growing may move the buffer, so
    // nodes are remembered by offset and pointers are taken only after a resize.
    CompactTreeWriter(std::vector<unsigned char>& bytes, std::uint32_t keyLength, std::uint32_t maxRecno)
        : bytes_(bytes), keyLength_(keyLength), packing_(keyLength, maxRecno)
    {
    }

    // Builds the tree from the bottom up: all leaves first, then one level of inner nodes after
    // another until a single node is left. Entries must already be in key order, with keys padded
    // to keyLength_. The buffer must end on a multiple of 512 beforehand, because node offsets are
    // counted from its end and the reader rejects others.
    std::uint32_t write(const std::vector<KeyEntry>& entries)
    {
        std::vector<std::pair<std::size_t, std::size_t>> leaves = planLeaves(entries);
        std::uint32_t first = static_cast<std::uint32_t>(bytes_.size());
        bytes_.resize(bytes_.size() + leaves.size() * NODE_SIZE, 0);

        std::vector<PlacedNode> level;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            std::uint32_t offset = first + static_cast<std::uint32_t>(i * NODE_SIZE);
            auto [begin, count] = leaves[i];
            writeLeaf(offset, entries, begin, count, siblings(first, i, leaves.size()), leaves.size() == 1);
            // The blank entry belongs to an empty tree, whose only leaf is also the root, so no
            // parent copies it.
            level.push_back({offset, count ? entries[begin + count - 1] : KeyEntry{}});
        }
        // An inner entry is the key plus 4 bytes each for record number and child: 10-byte keys
        // give 500 / 18 = 27 children. The key length must allow at least 2 (242 bytes or less),
        // or the loop below would not shrink the level.
        std::size_t fanOut = INNER_AREA / (keyLength_ + 8);
        while (level.size() > 1) {
            std::size_t groups = (level.size() + fanOut - 1) / fanOut;
            std::uint32_t base = static_cast<std::uint32_t>(bytes_.size());
            bytes_.resize(bytes_.size() + groups * NODE_SIZE, 0);
            std::vector<PlacedNode> parents;
            for (std::size_t g = 0; g < groups; ++g) {
                // Spreads the children evenly instead of filling nodes to the brim: 28 children at
                // a fan-out of 27 make two nodes of 14, not one of 27 and one of 1. No group
                // exceeds the fan-out, because groups was rounded up.
                std::size_t begin = level.size() * g / groups;
                std::size_t end = level.size() * (g + 1) / groups;
                std::uint32_t offset = base + static_cast<std::uint32_t>(g * NODE_SIZE);
                unsigned char* node = bytes_.data() + offset;
                auto [left, right] = siblings(base, g, groups);
                put16(node, groups == 1 ? NODE_ROOT : 0);
                put16(node + 2, static_cast<std::uint16_t>(end - begin));
                put32(node + 4, left);
                put32(node + 8, right);
                unsigned char* p = node + INNER_AREA_START;
                for (std::size_t c = begin; c < end; ++c) {
                    std::memset(p, ' ', keyLength_);
                    std::memcpy(p, level[c].last.key.data(), level[c].last.key.size());
                    putBig32(p + keyLength_, level[c].last.recno);
                    putBig32(p + keyLength_ + 4, level[c].offset);
                    p += keyLength_ + 8;
                }
                parents.push_back({offset, level[end - 1].last});
            }
            level = std::move(parents);
        }
        // The last node standing is the root; for a tree of one leaf the loop does not run and
        // this is the leaf itself.
        return level.front().offset;
    }

private:
    // The nodes of one level lie next to each other, so the links follow from the position: with
    // base 1024, node 1 of 3 has 1024 on its left and 2048 on its right.
    static std::pair<std::uint32_t, std::uint32_t> siblings(std::uint32_t base, std::size_t i, std::size_t count)
    {
        std::uint32_t left = i == 0 ? NO_NODE : base + static_cast<std::uint32_t>((i - 1) * NODE_SIZE);
        std::uint32_t right = i + 1 == count ? NO_NODE : base + static_cast<std::uint32_t>((i + 1) * NODE_SIZE);
        return {left, right};
    }

    // The bytes that an entry keeps in a leaf after the one before it.
    std::uint32_t keptBytes(const KeyEntry& e, const KeyEntry* previous) const
    {
        std::uint32_t trail = trailingBlanks(e.key);
        // The shared count stops where the trailing blanks begin. Two equal keys "SMITH" padded to
        // 10 would otherwise share 10 bytes and also count 5 blanks, and the subtraction below
        // would wrap around.
        std::uint32_t shared = previous ? sharedPrefix(e.key, previous->key, keyLength_ - trail) : 0;
        // With keys of 10, "SMITHSON" after "SMITH" has 2 trailing blanks and 5 shared bytes, so 3
        // bytes are kept: "SON".
        return keyLength_ - trail - shared;
    }

    // Fills leaves in order, each with as many entries as fit: {first, count}.
    std::vector<std::pair<std::size_t, std::size_t>> planLeaves(const std::vector<KeyEntry>& entries) const
    {
        // Starting with one empty leaf gives a tree without entries a root to point at.
        std::vector<std::pair<std::size_t, std::size_t>> leaves{{0, 0}};
        std::uint32_t used = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto& leaf = leaves.back();
            const KeyEntry* previous = leaf.second ? &entries[i - 1] : nullptr;
            std::uint32_t need = packing_.entryBytes + keptBytes(entries[i], previous);
            if (leaf.second > 0 && used + need > LEAF_AREA) {
                leaves.push_back({i, 0});
                used = 0;
                // The first key of a leaf has no predecessor there and must be stored with its
                // full prefix, so its cost is worked out again.
                need = packing_.entryBytes + keptBytes(entries[i], nullptr);
            }
            // Goes through back() because push_back may have moved the vector and left the
            // reference leaf dangling.
            leaves.back().second++;
            used += need;
        }
        return leaves;
    }

    // Packed entries grow upwards from byte 24 and key bytes grow downwards from byte 512. They do
    // not meet only because planLeaves counted the same sizes, so the shared and trailing counts
    // here must be computed exactly as in keptBytes.
    void writeLeaf(std::uint32_t offset, const std::vector<KeyEntry>& entries, std::size_t begin, std::size_t count,
                   std::pair<std::uint32_t, std::uint32_t> sibling, bool root)
    {
        unsigned char* node = bytes_.data() + offset;
        const LeafPacking& k = packing_;
        put16(node, static_cast<std::uint16_t>(NODE_LEAF | (root ? NODE_ROOT : 0)));
        put16(node + 2, static_cast<std::uint16_t>(count));
        put32(node + 4, sibling.first);
        put32(node + 8, sibling.second);
        // The record field can be wider than 32 bits, for instance 34 with 5-byte keys and the
        // largest record number; the stored mask then keeps its low 32 bits, all ones.
        put32(node + 14, static_cast<std::uint32_t>(k.mask(k.recordBits)));
        node[18] = static_cast<unsigned char>(k.mask(k.countBits));
        node[19] = static_cast<unsigned char>(k.mask(k.countBits));
        node[20] = static_cast<unsigned char>(k.recordBits);
        node[21] = static_cast<unsigned char>(k.countBits);
        node[22] = static_cast<unsigned char>(k.countBits);
        node[23] = static_cast<unsigned char>(k.entryBytes);

        std::uint32_t keyEnd = NODE_SIZE;
        for (std::size_t i = 0; i < count; ++i) {
            const KeyEntry& e = entries[begin + i];
            const KeyEntry* previous = i ? &entries[begin + i - 1] : nullptr;
            std::uint32_t trail = trailingBlanks(e.key);
            std::uint32_t shared = previous ? sharedPrefix(e.key, previous->key, keyLength_ - trail) : 0;
            std::uint32_t kept = keyLength_ - trail - shared;
            keyEnd -= kept;
            // Reads from the key's own bytes up to keyLength_ - trail, so a key shorter than
            // keyLength_ would be read past its end.
            std::memcpy(node + keyEnd, e.key.data() + shared, kept);

            // The record number takes the low bits, then the shared count, then the trailing
            // count. With 16 record bits and 4 count bits, record 7 with 5 shared and 2 trailing
            // packs to 0x250007, stored low byte first as 07 00 25. Nothing is masked, so each
            // value must fit its field.
            std::uint64_t packed = e.recno | (static_cast<std::uint64_t>(shared) << k.recordBits) |
                                   (static_cast<std::uint64_t>(trail) << (k.recordBits + k.countBits));
            unsigned char* p = node + LEAF_AREA_START + i * k.entryBytes;
            for (std::uint32_t b = 0; b < k.entryBytes; ++b) p[b] = static_cast<unsigned char>(packed >> (8 * b));
        }
        // The gap between the two growing areas. "SMITH" and "SMITHSON" with 3-byte entries keep 5
        // + 3 key bytes, so keyEnd is 504 and 504 - 24 - 6 = 474 bytes are free.
        std::uint32_t free = keyEnd - LEAF_AREA_START - static_cast<std::uint32_t>(count) * k.entryBytes;
        put16(node + 12, static_cast<std::uint16_t>(free));
    }

    std::vector<unsigned char>& bytes_;
    std::uint32_t keyLength_;
    LeafPacking packing_;
};

// Expects h to point at 1024 zeroed bytes: unused fields are left alone, and the zero bytes that
// end the two texts are the ones already there.
void writeHeader(unsigned char* h, std::uint32_t root, std::uint32_t keyLength, unsigned char options, bool descending,
                 const std::string& expression, const std::string& filter)
{
    put32(h + 0, root);
    put32(h + 4, NO_NODE);  // no free nodes
    put16(h + 12, static_cast<std::uint16_t>(keyLength));
    h[14] = options;
    h[15] = 1;  // signature
    put16(h + HEADER_ORDER, descending ? 1 : 0);
    if (options & OPTION_STRUCTURAL) return;  // the directory has no expressions

    // Each part counts its ending zero byte. Key expression "NAME" without a filter gives 5 and 1,
    // a pool length of 6. Longer texts are cut at MAX_EXPRESSION_LENGTH.
    std::size_t keyPart = std::min(expression.size(), MAX_EXPRESSION_LENGTH) + 1;
    std::size_t filterPart = std::min(filter.size(), MAX_EXPRESSION_LENGTH) + 1;
    std::memcpy(h + HEADER_POOL, expression.data(), keyPart - 1);
    std::memcpy(h + HEADER_POOL + keyPart, filter.data(), filterPart - 1);
    put16(h + HEADER_POOL_LENGTH, static_cast<std::uint16_t>(keyPart + filterPart));
    put16(h + HEADER_FILTER_LENGTH, static_cast<std::uint16_t>(filterPart));
    put16(h + HEADER_KEY_LENGTH, static_cast<std::uint16_t>(keyPart));
}

// Reads the entries of a compact tree from the file, checking every node.
class CompactTreeReader {
public:
    CompactTreeReader(const XbFile& file, std::uint32_t keyLength) : file_(file), keyLength_(keyLength)
    {
        size_ = file.size();
    }

    // Appends the leaf entries to out from left to right and returns an empty text on success,
    // otherwise the reason. Entries decoded before an error stay in out. A reader serves one tree,
    // since visited_ is not cleared between calls.
    std::string read(std::uint32_t root, std::vector<std::pair<std::string, std::uint32_t>>& out)
    {
        return readNode(root, 0, out);
    }

private:
    std::string readNode(std::uint32_t offset, int depth, std::vector<std::pair<std::string, std::uint32_t>>& out)
    {
        // Bounds the recursion, which puts a 512-byte node on the stack at each level.
        if (depth > MAX_DEPTH) return "tree too deep";
        // The sum is made in 64 bits: 0xFFFFFE00 + 512 would wrap to 0 in 32 bits and pass as
        // inside the file.
        if (offset % NODE_SIZE != 0 || offset < HEADER_SIZE || offset + std::uint64_t{NODE_SIZE} > size_)
            return "node outside the file";
        // Stops a child link that leads back up the tree, and also two parents sharing a child,
        // which would deliver its entries twice.
        if (!visited_.insert(offset).second) return "node reached twice";
        unsigned char node[NODE_SIZE];
        if (!file_.readAt(offset, node, sizeof node)) return "node cannot be read";

        std::uint32_t count = get16(node + 2);
        if (get16(node) & NODE_LEAF) return decodeLeaf(node, count, out);
        // Checked before any entry is touched, as count comes from the file: with 10-byte keys 27
        // entries take 486 of the 500 bytes, and 28 would need 504.
        if (count * (keyLength_ + 8) > INNER_AREA) return "too many keys in a node";
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* entry = node + INNER_AREA_START + i * (keyLength_ + 8);
            // Only the child offset of an inner entry is used; its key and record number repeat
            // what the leaves hold.
            std::string error = readNode(getBig32(entry + keyLength_ + 4), depth + 1, out);
            if (!error.empty()) return error;
        }
        return {};
    }

    // Undoes writeLeaf, but takes the field widths from the node itself instead of deriving them,
    // so other packings that fit in 8 bytes are read too.
    std::string decodeLeaf(const unsigned char* node, std::uint32_t count,
                           std::vector<std::pair<std::string, std::uint32_t>>& out) const
    {
        std::uint32_t recordBits = node[20];
        std::uint32_t sharedBits = node[21];
        std::uint32_t trailBits = node[22];
        std::uint32_t entryBytes = node[23];
        // An entry is gathered in a 64-bit value, hence the limit of 8 bytes; the three fields
        // need not fill it.
        if (entryBytes == 0 || entryBytes > 8 || recordBits + sharedBits + trailBits > entryBytes * 8)
            return "invalid leaf packing";
        if (count * entryBytes > LEAF_AREA) return "too many keys in a node";

        std::uint32_t keyEnd = NODE_SIZE;
        std::uint32_t entriesEnd = LEAF_AREA_START + count * entryBytes;
        std::string key;
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* p = node + LEAF_AREA_START + i * entryBytes;
            std::uint64_t packed = 0;
            for (std::uint32_t b = 0; b < entryBytes; ++b) packed |= static_cast<std::uint64_t>(p[b]) << (8 * b);
            std::uint64_t recno = bitField(packed, 0, recordBits);
            std::uint64_t shared = bitField(packed, recordBits, sharedBits);
            std::uint64_t trail = bitField(packed, recordBits + sharedBits, trailBits);
            // At this point key still holds the previous entry's key. It is empty for the first
            // entry, which therefore cannot share anything.
            if (shared + trail > keyLength_ || shared > key.size() || recno > 0xFFFFFFFF) return "invalid leaf entry";
            std::uint32_t kept = keyLength_ - static_cast<std::uint32_t>(shared + trail);
            // Compared as a sum because keyEnd - kept could wrap below zero. It keeps the key
            // bytes from running into the packed entries.
            if (keyEnd < entriesEnd + kept) return "invalid leaf entry";
            keyEnd -= kept;
            // Cuts the previous key down to the shared prefix, then adds the kept bytes and the
            // blanks, so key is back at keyLength_ for the next round.
            key.resize(shared);
            key.append(reinterpret_cast<const char*>(node + keyEnd), kept);
            key.append(trail, ' ');
            out.emplace_back(key, static_cast<std::uint32_t>(recno));
        }
        return {};
    }

    const XbFile& file_;
    std::uint32_t keyLength_;
    std::uint64_t size_;
    std::set<std::uint32_t> visited_;
};

}  // namespace

std::vector<unsigned char> writeCdx(const IndexImage& image)
{
    // Tags in the directory's order: by name.
    std::vector<const TagImage*> byName;
    for (const TagImage& t : image.tags) byName.push_back(&t);
    std::sort(byName.begin(), byName.end(),
              [](const TagImage* a, const TagImage* b) { return a->definition->name < b->definition->name; });
    std::vector<std::string> names;
    for (const TagImage* t : byName) {
        // The directory has room for 10 characters, so a longer tag name is cut and a shorter one
        // padded with blanks.
        std::string name = t->definition->name.substr(0, DIRECTORY_KEY_LENGTH);
        names.push_back(name + std::string(DIRECTORY_KEY_LENGTH - name.size(), ' '));
    }
    // One maximum over all tags, so the record field of each tag's leaves can hold any record
    // number in the file.
    std::uint32_t maxRecno = 0;
    for (const TagImage& t : image.tags)
        for (const KeyEntry& e : t.entries) maxRecno = std::max(maxRecno, e.recno);

    // The directory comes first and points at the tags' headers after it.
    // Its size depends only on the names and on how wide the offsets are
    // packed, so it is written once with placeholders to place the tags and
    // once more with their offsets.
    auto layout = [&](std::uint32_t widestOffset) {
        auto directory = [&](const std::vector<std::uint32_t>& offsets) {
            std::vector<unsigned char> bytes(HEADER_SIZE, 0);
            std::vector<KeyEntry> entries;
            for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], offsets[i]});
            std::uint32_t root = CompactTreeWriter(bytes, DIRECTORY_KEY_LENGTH, widestOffset).write(entries);
            writeHeader(bytes.data(), root, DIRECTORY_KEY_LENGTH, OPTION_COMPACT | OPTION_COMPOUND | OPTION_STRUCTURAL,
                        false, {}, {});
            return bytes;
        };
        // The placeholder values do not affect the size: it depends on widestOffset through the
        // entry width and on the names, not on the offsets stored.
        std::vector<std::uint32_t> offsets(byName.size(), widestOffset);
        std::vector<unsigned char> bytes = directory(offsets);
        for (std::size_t i = 0; i < byName.size(); ++i) {
            const TagDefinition& d = *byName[i]->definition;
            offsets[i] = static_cast<std::uint32_t>(bytes.size());
            bytes.resize(bytes.size() + HEADER_SIZE, 0);
            // The tree goes in before its header is filled, since the root's offset is known only
            // then. The header is addressed by offsets[i] because the buffer may have moved while
            // growing.
            std::uint32_t root = CompactTreeWriter(bytes, d.keyLength, maxRecno).write(byName[i]->entries);
            unsigned char options =
                static_cast<unsigned char>(OPTION_COMPACT | OPTION_COMPOUND | (d.filter.empty() ? 0 : OPTION_FILTER) |
                                           (d.unique ? OPTION_UNIQUE : 0));
            writeHeader(bytes.data() + offsets[i], root, d.keyLength, options, d.descending, d.expression, d.filter);
        }
        std::vector<unsigned char> placed = directory(offsets);  // as large as the placeholder one
        // Overwrites exactly the placeholder directory; a different size would shift or damage the
        // tag headers behind it.
        std::copy(placed.begin(), placed.end(), bytes.begin());
        return bytes;
    };
    // A second layout packs the directory no wider than the file needs.
    std::vector<unsigned char> first = layout(0xFFFFFFFF);
    // The first layout is an upper bound for the second, so its size is wide enough for all
    // offsets. At 20480 bytes an offset needs 15 bits, and with 8 count bits an entry takes 3
    // bytes, where the first layout used 5.
    return layout(static_cast<std::uint32_t>(first.size()));
}

// Collects the tag definitions from the directory and the tags' headers; the key trees of the tags
// are not walked. Returns an empty text on success. An error in a later tag leaves the tags before
// it in out.
std::string readCdxDefinition(const XbFile& file, IndexDefinition& out)
{
    std::uint64_t size = file.size();
    unsigned char h[HEADER_SIZE];
    if (size < sizeof h || !file.readAt(0, h, sizeof h)) return "file shorter than its header";
    if (get16(h + 12) != DIRECTORY_KEY_LENGTH ||
        (h[14] & (OPTION_COMPACT | OPTION_COMPOUND)) != (OPTION_COMPACT | OPTION_COMPOUND))
        return "not a compound index";

    std::vector<std::pair<std::string, std::uint32_t>> directory;
    std::string error = CompactTreeReader(file, DIRECTORY_KEY_LENGTH).read(get32(h), directory);
    if (!error.empty()) return "tag directory: " + error;

    out = IndexDefinition{};
    for (auto& [key, offset] : directory) {
        // The length 2 is given because the set contains a zero byte, which would otherwise end
        // the literal. If nothing but blanks and zeros is found, npos + 1 is 0 and the name comes
        // out empty.
        std::string name = key.substr(0, key.find_last_not_of(std::string(" \0", 2)) + 1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), isNameChar)) return "invalid tag name";
        TagDefinition d;
        d.name = upperCase(name);

        unsigned char t[HEADER_SIZE];
        // The offset was stored as the entry's record number and comes straight from the file, so
        // the whole 1024-byte header must lie inside the file before it is read.
        if (offset % NODE_SIZE != 0 || offset < HEADER_SIZE || offset + std::uint64_t{HEADER_SIZE} > size ||
            !file.readAt(offset, t, sizeof t))
            return "tag " + d.name + " outside the file";
        d.keyLength = get16(t + 12);
        d.unique = (t[14] & OPTION_UNIQUE) != 0;
        d.descending = get16(t + HEADER_ORDER) == 1;
        if (d.keyLength < 1 || d.keyLength > CDX_MAX_KEY_LENGTH) return "invalid key of tag " + d.name;

        const unsigned char* pool = t + HEADER_POOL;
        std::size_t poolSize = HEADER_SIZE - HEADER_POOL;
        if (!readTerminatedText(pool, poolSize, d.expression) || d.expression.empty())
            return "invalid key expression of tag " + d.name;
        // The filter starts just after the zero byte that ends the expression, at pool + 5 for
        // "NAME". The lengths stored in the header are not consulted, and without the filter
        // option the text is ignored.
        if ((t[14] & OPTION_FILTER) &&
            !readTerminatedText(pool + d.expression.size() + 1, poolSize - d.expression.size() - 1, d.filter))
            return "invalid filter of tag " + d.name;
        out.tags.push_back(std::move(d));
    }
    return {};
}

}  // namespace platform::xbase
