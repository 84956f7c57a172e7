/*
 * Converts string lists between their in-memory form and the stored bytes, and also reads stored
 * lists without building a list. Saving encodes the whole list into a buffer before the resource
 * file is touched; loading decodes a loaded resource into a new list and frees the resource again.
 * The raw functions walk a caller's buffer with a cursor, since entries differ in length and can
 * only be reached in order. Keyed lookup reads from the file itself: the first lookup of a list
 * scans it into nodes kept in the file's record, and later lookups reuse them until they are
 * dropped.
 */
#include "tools/lib/resource/string_list_file.h"

#include <algorithm>
#include <new>

#include "platform/byte_codec.h"
#include "tools/lib/resource/resource_changes.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_load.h"

namespace tools {

namespace {

// Limits both the bytes read at once during the scan and the size of the part that a node
// describes.
constexpr std::size_t LIST_WINDOW = 2048;

bool isList(const StringList* list) { return list && list->magic == STRING_LIST_MAGIC; }

// The result is assigned to out only when the builder has finished, so running out of memory while
// entries are added leaves the caller's vector as it was.
std::int32_t encodeSaved(std::vector<unsigned char>& out, const StringList& list)
{
    try {
        StoredListBuilder builder(list.intsPerEntry);
        for (const StringListEntry& entry : list.entries) {
            std::optional<std::string_view> text;
            if (entry.text) text = *entry.text;
            builder.addSavedEntry(entry.ints, text);
        }
        out = std::move(builder).finish();
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    return RSC_OK;
}

// A list made from a stored one; null when the bytes are damaged.
StringList* decodeStored(std::span<const unsigned char> bytes)
{
    StoredListCursor cursor = StoredListCursor::overList(bytes);
    std::int32_t c = cursor.intsPerEntry();
    std::int32_t n = cursor.count();
    // Every entry takes at least 8 bytes, and the integers the list holds
    // in memory stay within a few times the bytes stored: counts beyond
    // that are damage, not a reason to allocate.
    if (!cursor.headerOk() || c < 0 || n < 0 || static_cast<std::size_t>(n) > bytes.size() / 8) return nullptr;
    // Both counts are known to be non-negative here, so the 64-bit product cannot overflow. For
    // 800 stored bytes the limit is 7296: 100 entries of 18 integers need 7200 bytes and pass, 100
    // entries of 19 need 7600 and are refused.
    if (std::uint64_t{static_cast<std::uint32_t>(n)} * static_cast<std::uint32_t>(c) * 4 > 4 * bytes.size() + 4096)
        return nullptr;
    // The smart pointer owns the list while it is filled, so each early return below frees it;
    // release() at the end hands it to the caller.
    StringListPtr list(createStringList(n, c));
    if (!list) return nullptr;
    try {
        for (StringListEntry& entry : list->entries) {
            std::optional<StoredListEntry> stored = cursor.next();
            if (!stored) return nullptr;
            // A stored entry carries its own integer count. With c = 3, an entry storing 5 loses
            // its last two, and an entry storing 1 leaves ints[1] and ints[2] as createStringList
            // set them.
            std::uint32_t kept = std::min<std::uint32_t>(stored->intCount, static_cast<std::uint32_t>(c));
            for (std::uint32_t i = 0; i < kept; ++i) entry.ints[i] = stored->intAt(i);
            if (stored->hasText()) entry.text = std::string(stored->text);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return list.release();
}

// The parts of a stored list, cut where the windows of the file end.
bool buildStringListNodes(std::vector<StringListNode>& nodes, const ResourceLocation& where, ResourceType type,
                          ResourceId id)
{
    // The sum is formed in 64 bits because offset plus size could wrap in 32, and a wrapped end
    // would pass the file size test.
    std::uint64_t end = std::uint64_t{where.dataOffset} + where.storedSize;
    if (where.storedSize < STORED_LIST_HEADER_SIZE || end > fileSize(where.handle)) return false;
    std::vector<unsigned char> window(LIST_WINDOW);
    for (std::uint64_t offset = where.dataOffset + STORED_LIST_HEADER_SIZE; offset < end;) {
        std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(LIST_WINDOW, end - offset));
        if (readAt(window.data(), length, where.handle, offset) != RSC_OK) return false;
        StoredListCursor cursor = StoredListCursor::overEntries({window.data(), length});
        StringListNode node;
        node.type = type;
        node.id = id;
        node.fileOffset = static_cast<std::uint32_t>(offset);
        std::size_t whole = 0;
        bool first = true;
        while (std::optional<StoredListEntry> entry = cursor.next()) {
            // An entry whose padding runs past the window belongs to the next
            // one, unless the list ends there.
            if (entry->offset + entry->paddedSize > length && offset + entry->offset + entry->paddedSize <= end) break;
            // The cast makes key comparisons unsigned: a stored -1 becomes 4294967295 and ranks
            // above every other key.
            auto key = static_cast<std::uint32_t>(entry->intAt(0));
            // Only the first and last entries of a part set its key range, so lookup relies on the
            // entries being stored in ascending unsigned order of their first integer.
            if (first) node.firstKey = key;
            node.lastKey = key;
            first = false;
            whole = entry->offset + entry->size;
        }
        // An entry too large for a window ends the parts here.
        if (whole == 0) return false;
        node.size = static_cast<std::uint32_t>(whole);
        nodes.push_back(std::move(node));
        offset += whole;
    }
    return true;
}

}  // namespace

// Nothing is added to the file unless the list passes the magic check and is fully encoded.
std::int32_t saveStringList(std::int32_t handle, ResourceType type, ResourceId id, const StringList* list)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    std::vector<unsigned char> bytes;
    if (std::int32_t encoded = encodeSaved(bytes, *list); encoded != RSC_OK) return encoded;
    return addResource(handle, type, id, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
}

std::int32_t saveStringListAs(std::int32_t handle, ResourceId id, const StringList* list)
{
    return saveStringList(handle, TYPE_STRING_LIST, id, list);
}

std::int32_t replaceStringList(const StringList* list, std::int32_t handle, ResourceType type, ResourceId id)
{
    if (!isList(list)) return RSC_NOT_A_STRING_LIST;
    std::vector<unsigned char> bytes;
    if (std::int32_t encoded = encodeSaved(bytes, *list); encoded != RSC_OK) return encoded;
    // Only a resource in use stops the replacement. Other results of the delete are passed over,
    // so a list that did not exist before is simply added.
    if (deleteResourceById(handle, type, id) == RSC_IN_USE) return RSC_IN_USE;
    return addResource(handle, type, id, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
}

std::int32_t replaceStringListAs(const StringList* list, std::int32_t handle, ResourceId id)
{
    return replaceStringList(list, handle, TYPE_STRING_LIST, id);
}

StringList* loadStringList(std::int32_t handle, ResourceType type, ResourceId id, ResourceOwner* owner)
{
    void* data = load(handle, type, id, nullptr, owner);
    if (!data) return nullptr;
    const LoadedResource* loaded = loadedResourceOf(data);
    // Decoding copies the integers and texts into the new list, so the loaded bytes can be freed
    // right after it, whether or not it succeeded.
    StringList* list = decodeStored({static_cast<const unsigned char*>(data), loaded->sizeInMemory});
    freeResource(data);
    return list;
}

StringList* loadStringListAs(std::int32_t handle, ResourceId id, ResourceOwner* owner)
{
    return loadStringList(handle, TYPE_STRING_LIST, id, owner);
}

// Each output may be null. Those given are filled before the header is judged, so use them only
// when the result is RSC_OK.
std::int32_t rawStringListHeader(std::int32_t* outIntsPerEntry, std::int32_t* outCount, std::size_t* outCursor,
                                 std::span<const unsigned char> buffer)
{
    StoredListCursor cursor = StoredListCursor::overList(buffer);
    if (outIntsPerEntry) *outIntsPerEntry = cursor.intsPerEntry();
    if (outCount) *outCount = cursor.count();
    if (outCursor) *outCursor = 0;
    return cursor.headerOk() ? RSC_OK : RSC_FAILURE;
}

// On failure the text is empty and k is 0, but outInts is left untouched.
std::int32_t rawStringListEntry(std::string_view* outText, std::int32_t* outInts, std::size_t intCapacity,
                                std::uint32_t* outK, std::span<const unsigned char> buffer, std::int32_t index)
{
    if (outText) *outText = {};
    if (outK) *outK = 0;
    StoredListCursor cursor = StoredListCursor::overList(buffer);
    if (index < 0 || index >= cursor.count()) return RSC_FAILURE;
    std::optional<StoredListEntry> entry;
    // Index 2 takes three calls of next(), the last of which yields the wanted entry. Reading a
    // whole list by index therefore walks its beginning again and again; forEachRawEntry does it
    // in one pass.
    for (std::int32_t i = 0; i <= index; ++i)
        if (!(entry = cursor.next())) return RSC_FAILURE;
    if (outText) *outText = entry->text;
    if (outK) *outK = entry->intCount;
    // The copy stops at the smaller of the two counts. With k = 5 and a capacity of 3, three
    // integers are copied while outK still reports 5, which tells the caller that some were left
    // out.
    if (outInts)
        for (std::size_t i = 0; i < std::min<std::size_t>(intCapacity, entry->intCount); ++i)
            outInts[i] = entry->intAt(static_cast<std::uint32_t>(i));
    return RSC_OK;
}

std::int32_t appendRawEntry(std::vector<unsigned char>& buffer, const char* text, std::span<const std::int32_t> ints)
{
    try {
        // A buffer too short for a header is overwritten, not extended. The first entry's number
        // of integers becomes the list's number; later entries do not change it.
        if (buffer.size() < STORED_LIST_HEADER_SIZE) {
            buffer.assign(STORED_LIST_HEADER_SIZE, 0);
            platform::put32(buffer.data(), static_cast<std::uint32_t>(ints.size()));
        }
        StoredListBuilder entry(0);
        std::optional<std::string_view> body;
        if (text) body = std::string_view(text);
        entry.addEntry(ints, body);
        std::vector<unsigned char> bytes = std::move(entry).finish();
        // The entry was encoded as a list of its own, so that list's header is skipped and only
        // the entry's bytes are appended.
        buffer.insert(buffer.end(), bytes.begin() + STORED_LIST_HEADER_SIZE, bytes.end());
    } catch (const std::bad_alloc&) {
        return RSC_FAILURE;
    }
    // The count is raised last, after everything that can run out of memory, so it never includes
    // an entry that was not appended.
    platform::put32(buffer.data() + 4, platform::get32(buffer.data() + 4) + 1);
    return RSC_OK;
}

// Damage is noticed only when the cursor reaches it, so visits to the entries before it have
// already happened when RSC_FAILURE is returned.
std::int32_t forEachRawEntry(std::span<const unsigned char> buffer, RawEntryVisit visit, void* user)
{
    StoredListCursor cursor = StoredListCursor::overList(buffer);
    if (!cursor.headerOk()) return RSC_FAILURE;
    for (std::int32_t i = 0; i < cursor.count(); ++i) {
        std::optional<StoredListEntry> entry = cursor.next();
        if (!entry) return RSC_FAILURE;
        if (std::int32_t result = visit(*entry, user); result != 0) return result;
    }
    return RSC_OK;
}

std::span<const unsigned char> findStringListChunk(std::int32_t handle, ResourceType type, ResourceId id,
                                                   std::uint32_t key)
{
    ResourceLocation where;
    if (locateResource(where, handle, type, id) != RSC_OK) return {};
    // The nodes belong to the file in which the resource was located, so the record and the reads
    // below use where.handle and not the handle passed in.
    ResourceFileRecord* file = fileOf(where.handle);
    std::vector<StringListNode>& nodes = file->stringListChunks;
    auto ofList = [&](const StringListNode& node) { return node.type == type && node.id == id; };
    try {
        if (std::none_of(nodes.begin(), nodes.end(), ofList)) {
            // The nodes are collected apart and added only after a complete scan. A partial set in
            // the file's record would make the next call take the list as already scanned.
            std::vector<StringListNode> built;
            if (!buildStringListNodes(built, where, type, id)) return {};
            nodes.insert(nodes.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
        }
        StringListNode* chosen = nullptr;
        // A match means that the key lies in the part's range, not that it is present: a part with
        // keys 10 and 20 is also chosen for 15, so the caller must still search the returned
        // entries. If ranges share a key, the last such part wins.
        for (StringListNode& node : nodes)
            if (ofList(node) && node.firstKey <= key && key <= node.lastKey) chosen = &node;
        if (!chosen) return {};
        if (!chosen->hasData) {
            // At most one part of a list stays in memory.
            for (StringListNode& node : nodes) {
                if (ofList(node) && node.hasData) {
                    node.data = {};
                    node.hasData = false;
                }
            }
            // The bytes go into a local vector first, and hasData is set only after a successful
            // read, so a failed read is tried again by the next call.
            std::vector<unsigned char> data(chosen->size);
            if (readAt(data.data(), data.size(), where.handle, chosen->fileOffset) != RSC_OK) return {};
            chosen->data = std::move(data);
            chosen->hasData = true;
        }
        return {chosen->data.data(), chosen->data.size()};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Removes the nodes together with any bytes they hold, which ends the validity of a span returned
// for this list. The next lookup scans the file anew.
void dropStringListNodes(ResourceFileRecord& file, ResourceType type, ResourceId id)
{
    std::erase_if(file.stringListChunks, [&](const StringListNode& node) { return node.type == type && node.id == id; });
}

}  // namespace tools
