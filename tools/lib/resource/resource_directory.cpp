/*
 * Reads a resource file's type table and indexes into memory and answers lookups from them.
 * readDirectory lists the types, and buildTypeIndex cuts each index into chunks that record only
 * an id range, a file position and counts. Lookups go from type to chunk to record, and loadChunk
 * reads a chunk's records the first time one is needed. The manager keeps one list of loaded,
 * unchanged chunks for all files and unloads the oldest when the list is full. A record pointer
 * therefore holds only until another chunk is loaded, unless its own chunk has been marked
 * changed.
 */
#include "tools/lib/resource/resource_directory.h"

#include <algorithm>
#include <new>
#include <vector>

#include "tools/lib/resource/resource_alias.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"

namespace tools {

namespace {

// The caller guarantees that bytes holds at least count * INDEX_ENTRY_SIZE bytes; nothing is
// checked here.
std::vector<ResourceIndexEntry> decodeEntries(const std::vector<unsigned char>& bytes, std::size_t count)
{
    std::vector<ResourceIndexEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) entries[i] = decodeIndexEntry(bytes.data() + i * INDEX_ENTRY_SIZE);
    return entries;
}

}  // namespace

// Failures of range and of reading both come back as RSC_BAD_FILE, and out is replaced only on
// success. A count of zero reads nothing and gives an empty list.
std::int32_t readIndexEntries(std::vector<ResourceIndexEntry>& out, std::int32_t handle, std::uint64_t offset,
                         std::uint64_t count)
{
    std::uint64_t size = count * INDEX_ENTRY_SIZE;
    // The range is checked before the buffer is allocated, so a damaged count cannot ask for more
    // memory than the file has bytes.
    if (count > UINT32_MAX || offset + size > fileSize(handle)) return RSC_BAD_FILE;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (size && readAt(bytes.data(), bytes.size(), handle, offset) != RSC_OK) return RSC_BAD_FILE;
    out = decodeEntries(bytes, static_cast<std::size_t>(count));
    return RSC_OK;
}

namespace {

// An empty list lets every type through. The alias and data definition types pass even when they
// are not listed, so callers need not name them.
bool passesFilter(ResourceType type, std::span<const ResourceType> typeCodes)
{
    if (typeCodes.empty() || type == TYPE_ALIAS || type == TYPE_DATA_DEFINITION) return true;
    return std::find(typeCodes.begin(), typeCodes.end(), type) != typeCodes.end();
}

// Must be called once per load, since the list is not searched for duplicates. Eviction follows
// load order, not last use: finding a chunk already loaded does not move it to the back.
void rememberLoadedChunk(IndexChunk& chunk)
{
    ResourceManager& rm = manager();
    // unloadChunk takes the front chunk off the list itself, so there is room for the new one. It
    // also destroys that chunk's records, which may belong to another type or file.
    if (rm.loadedChunks.size() >= MAX_LOADED_CHUNKS) unloadChunk(*rm.loadedChunks.front());
    rm.loadedChunks.push_back(&chunk);
    rm.stats.loadedChunks = static_cast<std::uint32_t>(rm.loadedChunks.size());
}

// Does nothing to the list when the chunk is not on it, so it may be called for chunks in any
// state.
void forgetLoadedChunk(IndexChunk& chunk)
{
    ResourceManager& rm = manager();
    auto it = std::find(rm.loadedChunks.begin(), rm.loadedChunks.end(), &chunk);
    if (it != rm.loadedChunks.end()) rm.loadedChunks.erase(it);
    rm.stats.loadedChunks = static_cast<std::uint32_t>(rm.loadedChunks.size());
}

}  // namespace

// ---- reading --------------------------------------------------------------

std::int32_t readDirectory(std::int32_t handle, std::span<const ResourceType> typeCodes)
{
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return RSC_BAD_HANDLE;
    unsigned char headerBytes[HEADER_READ_SIZE];
    ResourceFileHeader header;
    if (readAt(headerBytes, sizeof headerBytes, handle, 0) != RSC_OK || !decodeHeader(headerBytes, header))
        return RSC_BAD_FILE;

    std::uint64_t size = fileSize(handle);
    std::uint64_t tableBytes = std::uint64_t{header.typeTableCount} * TYPE_ENTRY_SIZE;
    // tableBytes is 64 bits wide, so the sum cannot wrap for a large count. An empty table is
    // accepted whatever its offset says.
    if (header.typeTableCount && header.typeTableOffset + tableBytes > size) return RSC_BAD_FILE;
    try {
        std::vector<unsigned char> table(static_cast<std::size_t>(tableBytes));
        if (!table.empty() && readAt(table.data(), table.size(), handle, header.typeTableOffset) != RSC_OK)
            return RSC_BAD_FILE;
        for (std::uint32_t i = 0; i < header.typeTableCount; ++i) {
            ResourceTypeEntry stored = decodeTypeEntry(table.data() + i * TYPE_ENTRY_SIZE);
            // Readers skip deleted entries; the writer never writes them.
            if (stored.flags & TYPE_ENTRY_DELETED) continue;
            // findType returns the first match, so a second entry for the same type could never be
            // reached; the file is rejected instead.
            if (findType(handle, stored.type)) return RSC_BAD_FILE;
            auto type = std::make_unique<TypeEntry>();
            type->type = stored.type;
            type->entryCount = stored.entryCount;
            type->indexOffset = stored.indexOffset;
            // The vector holds pointers, so TypeEntry addresses handed out by findType stay valid
            // when it grows.
            file->types.push_back(std::move(type));
        }
    } catch (const std::bad_alloc&) {
        return RSC_NO_MEMORY;
    }
    // Place and count are kept as stored, deleted entries included, because together they describe
    // the space the table takes on disk.
    file->diskTypeTableOffset = header.typeTableOffset;
    file->diskTypeTableCount = header.typeTableCount;
    // Types outside the filter count as live too: they keep their TypeEntry and only lack chunks.
    file->liveTypes = static_cast<std::uint32_t>(file->types.size());
    file->platformId = header.platformId;
    file->aliasFormat = header.aliasFormat;
    if (header.aliasFormat == ALIAS_FORMAT_NEW) file->fileFlags |= FILE_NEW_ALIAS_FORMAT;
    file->layout = header.layout;

    // From here on a failure in one type does not stop the others. The directory stays filled as
    // far as it could be read, and the last error is returned.
    std::int32_t result = RSC_OK;
    for (auto& type : file->types) {
        if (!passesFilter(type->type, typeCodes)) continue;
        if (std::int32_t built = buildTypeIndex(handle, *type); built != RSC_OK) result = built;
    }
    // In the new format aliases are read in a second pass, after the indexes of all wanted types
    // have been attempted. In the old format buildTypeIndex has already taken them from the index
    // entries.
    if (file->newAliasFormat()) {
        for (auto& type : file->types) {
            if (!passesFilter(type->type, typeCodes) || type->chunks.empty()) continue;
            if (std::int32_t read = readAliases(*type, handle); read != RSC_OK) result = read;
        }
    }
    return result;
}

std::int32_t buildTypeIndex(std::int32_t handle, TypeEntry& type)
{
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return RSC_BAD_HANDLE;
    // The manager's list holds raw pointers to chunks, so they must leave it before clear()
    // destroys them.
    for (auto& chunk : type.chunks) forgetLoadedChunk(*chunk);
    type.chunks.clear();
    // Name lookups find nothing in this type until its aliases have been read again and the flag
    // is set.
    type.flags &= ~TYPE_ALIAS_TREE;
    try {
        if (type.entryCount == 0) {
            // A type without stored entries still gets one chunk, so success always leaves at
            // least one.
            type.chunks.push_back(std::make_unique<IndexChunk>());
            return RSC_OK;
        }
        if (type.indexOffset + std::uint64_t{type.entryCount} * INDEX_ENTRY_SIZE > fileSize(handle))
            return RSC_BAD_FILE;

        // Example with a limit of 4 and ids 1 2 3 3 3 5: the first read sees 1 2 3 3, drops both
        // 3s and makes a chunk of two entries ending at id 2. The next read starts at the first 3
        // and takes the remaining four. A read that is not the last always gives up at least its
        // final entry, since the following one might have the same id.
        std::uint64_t limit = CHUNK_ENTRIES;
        std::uint64_t offset = type.indexOffset;
        std::uint64_t remaining = type.entryCount;
        // Held in 64 bits so that one below the lowest id can be represented; the first chunk then
        // starts exactly at MIN_RESOURCE_ID.
        std::int64_t previousHigh = std::int64_t{MIN_RESOURCE_ID} - 1;
        std::vector<ResourceIndexEntry> entries;
        while (remaining > 0) {
            std::uint64_t count = std::min(limit, remaining);
            if (readIndexEntries(entries, handle, offset, count) != RSC_OK) return RSC_BAD_FILE;
            std::size_t kept = entries.size();
            if (count < remaining) {
                // A run of equal ids never straddles two chunks: the run at
                // the end of the buffer goes to the next one.
                ResourceId last = entries.back().id;
                --kept;
                while (kept > 0 && entries[kept - 1].id == last) --kept;
                if (kept == 0) {
                    // The whole buffer is one id, so the same place is read again with twice the
                    // room. This ends at the latest when the read reaches the end of the index.
                    limit *= 2;
                    continue;
                }
            }
            // The ranges must follow one another: an index out of order
            // would give overlapping chunks.
            if (previousHigh >= MAX_RESOURCE_ID || entries[0].id <= previousHigh) return RSC_BAD_FILE;
            // Only the kept entries are checked here; those pushed to the next chunk are checked
            // when they are read again.
            for (std::size_t i = 1; i < kept; ++i)
                if (entries[i].id < entries[i - 1].id) return RSC_BAD_FILE;

            std::span<const ResourceIndexEntry> chunkEntries(entries.data(), kept);
            if (!file->newAliasFormat()) aliasesFromIndex(type, chunkEntries);
            auto chunk = std::make_unique<IndexChunk>();
            // Each range starts right after the previous one and the last runs to MAX_RESOURCE_ID.
            // The chunks thus cover every id without gaps, including ids that are not stored yet.
            chunk->low = static_cast<ResourceId>(previousHigh + 1);
            chunk->high = limit >= remaining ? MAX_RESOURCE_ID : entries[kept - 1].id;
            // storedCount includes deleted entries because loadChunk must read them all from
            // fileOffset; count holds only the live ones, which is what positions are counted by.
            chunk->storedCount = static_cast<std::uint32_t>(kept);
            chunk->fileOffset = static_cast<std::uint32_t>(offset);
            std::uint32_t deleted = 0;
            for (const ResourceIndexEntry& entry : chunkEntries) deleted += entry.deleted != 0;
            chunk->count = chunk->storedCount - deleted;
            type.deletedCount += deleted;
            previousHigh = chunk->high;
            type.chunks.push_back(std::move(chunk));

            offset += kept * INDEX_ENTRY_SIZE;
            remaining -= kept;
            limit = CHUNK_ENTRIES;
        }
    } catch (const std::bad_alloc&) {
        type.chunks.clear();
        return RSC_OUT_OF_MEMORY;
    }
    return RSC_OK;
}

// Records are built in a local tree and moved into the chunk only when complete, so a failure
// leaves it unloaded and a later call can try again. Loading may unload another chunk and
// invalidate record pointers into it.
std::int32_t loadChunk(std::int32_t handle, TypeEntry& type, IndexChunk& chunk)
{
    if (chunk.loaded) return RSC_OK;
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return RSC_BAD_HANDLE;
    try {
        std::vector<ResourceIndexEntry> entries;
        if (std::int32_t read = readIndexEntries(entries, handle, chunk.fileOffset, chunk.storedCount); read != RSC_OK)
            return read;
        // A record outside the chunk's range would be missed by lookups, which choose the chunk by
        // id.
        for (const ResourceIndexEntry& entry : entries)
            if (entry.id < chunk.low || entry.id > chunk.high) return RSC_BAD_FILE;
        RecordTree records;
        for (const ResourceIndexEntry& entry : entries) {
            auto record = std::make_unique<IndexRecord>();
            record->id = entry.id;
            // Deleted entries become records as well, so lookups can return them and callers have
            // to test deleted().
            record->flags = entry.deleted ? RECORD_DELETED : 0;
            record->dataOffset = entry.dataOffset;
            record->dataSize = entry.dataSize;
            record->alias = aliasForEntry(entry, type, file->newAliasFormat());
            records.insert(std::move(record));
        }
        chunk.records = std::move(records);
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    chunk.loaded = true;
    manager().stats.indexRecordBytes += static_cast<std::uint32_t>(chunk.records.size()) * INDEX_RECORD_STAT_SIZE;
    // A changed chunk stays off the list, because reading it again from the file would lose its
    // changes.
    if (!chunk.records.empty() && !chunk.changed()) rememberLoadedChunk(chunk);
    return RSC_OK;
}

// Destroys the records without writing them, even in a changed chunk. The chunk's range, counts
// and file position stay, so loadChunk can bring the stored records back.
void unloadChunk(IndexChunk& chunk)
{
    forgetLoadedChunk(chunk);
    if (!chunk.loaded) return;
    // The size has to be taken before the tree is cleared.
    manager().stats.indexRecordBytes -= static_cast<std::uint32_t>(chunk.records.size()) * INDEX_RECORD_STAT_SIZE;
    chunk.records.clear();
    chunk.loaded = false;
}

// Leaving the list protects the changes: eviction would otherwise drop records that exist only in
// memory.
void markChunkChanged(IndexChunk& chunk)
{
    chunk.flags |= CHUNK_CHANGED;
    forgetLoadedChunk(chunk);
}

void releaseDirectory(ResourceFileRecord& file)
{
    // Each chunk is unloaded first so that the manager's list and byte count keep no trace of the
    // chunks destroyed below.
    for (auto& type : file.types)
        for (auto& chunk : type->chunks) unloadChunk(*chunk);
    file.types.clear();
}

// Neither the chunk's count nor its changed flag is touched here; both are up to the caller. The
// returned pointer is owned by the chunk.
IndexRecord* insertRecord(IndexChunk& chunk, std::unique_ptr<IndexRecord> record)
{
    IndexRecord* inserted = chunk.records.insert(std::move(record))->get();
    manager().stats.indexRecordBytes += INDEX_RECORD_STAT_SIZE;
    return inserted;
}

// Several records can share an id, so the one to erase is recognised by its address. It is
// destroyed here, and the caller's pointer with it; a record not in this chunk is left alone.
void eraseRecord(IndexChunk& chunk, const IndexRecord* record)
{
    auto [first, last] = chunk.records.equal_range(record->id);
    for (auto it = first; it != last; ++it) {
        if (it->get() == record) {
            chunk.records.erase(it);
            manager().stats.indexRecordBytes -= INDEX_RECORD_STAT_SIZE;
            return;
        }
    }
}

// The tree's order may depend on the alias, so the node is taken out, changed and put back instead
// of being edited in place. The record itself does not move, and pointers to it stay valid.
void setRecordAlias(IndexChunk& chunk, IndexRecord* record, AliasRecord* alias)
{
    auto [first, last] = chunk.records.equal_range(record->id);
    for (auto it = first; it != last; ++it) {
        if (it->get() == record) {
            auto node = chunk.records.extract(it);
            node.value()->alias = alias;
            chunk.records.insert(std::move(node));
            return;
        }
    }
    // Reached when the record is not in the tree, where no order can be disturbed.
    record->alias = alias;
}

// ---- lookups --------------------------------------------------------------

TypeEntry* findType(std::int32_t handle, ResourceType type)
{
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return nullptr;
    // Types marked deleted are returned too; callers that count or list resources test deleted()
    // themselves.
    for (auto& entry : file->types)
        if (entry->type == type) return entry.get();
    return nullptr;
}

TypeEntry* addType(std::int32_t handle, ResourceType type)
{
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return nullptr;
    try {
        auto entry = std::make_unique<TypeEntry>();
        entry->type = type;
        file->types.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Does not look for an existing entry, so the caller must know that the type is new. The entry
    // is already in the list here and is taken off again if its index cannot be built.
    TypeEntry* added = file->types.back().get();
    if (buildTypeIndex(handle, *added) != RSC_OK) {
        file->types.pop_back();
        return nullptr;
    }
    ++file->liveTypes;
    return added;
}

// On success the chunk is loaded. On failure out is null and the code tells a bad handle, an id
// without a chunk and a read error apart.
std::int32_t findChunk(IndexChunk** out, std::int32_t handle, TypeEntry& type, ResourceId id)
{
    *out = nullptr;
    if (!validHandle(handle)) return RSC_BAD_HANDLE;
    IndexChunk* chunk = type.chunkFor(id);
    if (!chunk) return RSC_NOT_FOUND;
    if (std::int32_t loaded = loadChunk(handle, type, *chunk); loaded != RSC_OK) return loaded;
    *out = chunk;
    return RSC_OK;
}

// Returns null with the resource error set on failure. A deleted record counts as found, and when
// several records share the id any one of them may come back.
IndexRecord* findResource(std::int32_t handle, TypeEntry& type, ResourceId id, IndexChunk** outChunk)
{
    IndexChunk* chunk = nullptr;
    if (std::int32_t found = findChunk(&chunk, handle, type, id); found != RSC_OK) {
        setResourceError(found);
        return nullptr;
    }
    if (outChunk) *outChunk = chunk;
    auto it = chunk->records.find(id);
    if (it == chunk->records.end()) {
        setResourceError(RSC_NOT_FOUND);
        return nullptr;
    }
    return it->get();
}

// By name alone the id argument is ignored and the alias found supplies it; by id and name both
// must match. outAlias is cleared at once, while outChunk is written only on success.
IndexRecord* findResourceAlias(std::int32_t handle, TypeEntry& type, ResourceId id, const char* name, int mode,
                               IndexChunk** outChunk, AliasRecord** outAlias)
{
    if (outAlias) *outAlias = nullptr;
    if (mode == LOOKUP_BY_ID) return findResource(handle, type, id, outChunk);
    setResourceError(RSC_NOT_FOUND);
    if (!name || !*name || !(type.flags & TYPE_ALIAS_TREE)) return nullptr;
    AliasRecord* alias = nullptr;
    std::string_view text(name);
    AliasKey key{hashName(text, false), 0, static_cast<std::uint32_t>(text.size())};
    if (findAlias(type.aliases, key, mode == LOOKUP_BY_ID_AND_NAME ? &id : nullptr, name, &alias) != RSC_OK)
        return nullptr;
    IndexChunk* chunk = nullptr;
    if (std::int32_t found = findChunk(&chunk, handle, type, alias->id); found != RSC_OK) {
        setResourceError(found);
        return nullptr;
    }
    auto [first, last] = chunk->records.equal_range(alias->id);
    for (auto it = first; it != last; ++it) {
        // Records sharing the id differ in their alias, so comparing the alias pointer picks the
        // one the name belongs to.
        if ((*it)->alias == alias) {
            if (outChunk) *outChunk = chunk;
            if (outAlias) *outAlias = alias;
            return it->get();
        }
    }
    return nullptr;
}

// Searches the owner's searchable files in the order forEachOwnerHandle gives them and stops at
// the first live match. A null owner means the default one. The result can still hold a deleted
// record, so callers must test for that.
FoundResource findFileWithResource(ResourceType type, ResourceId id, const char* name, int mode,
                                   const ResourceOwner* owner)
{
    if (!owner) owner = &manager().defaultOwner;
    FoundResource result;
    forEachOwnerHandle(*owner, [&](std::int32_t handle) {
        ResourceHandle* entry = validHandle(handle);
        if (!entry || !(entry->flags & RH_SEARCHABLE)) return true;
        // Forgets a deleted match from an earlier file, so it is not returned when this file has
        // nothing.
        result = FoundResource{};
        TypeEntry* entryType = findType(handle, type);
        if (!entryType) return true;
        IndexRecord* record = findResourceAlias(handle, *entryType, id, name, mode);
        if (!record) return true;
        result = FoundResource{handle, record};
        // Returning true continues the search: a deleted record does not hide a live one in a
        // later file.
        return record->deleted();
    });
    if (result.record && result.record->deleted()) setResourceError(RSC_NOT_FOUND);
    return result;
}

// n counts live records from zero in tree order. With live counts of 3, 4 and 2 and n = 5, the
// first chunk is skipped by its count alone, the second is loaded, and its third live record is
// returned.
IndexRecord* findResourceByIndex(std::int32_t handle, TypeEntry& type, std::uint32_t n)
{
    if (n >= type.liveCount()) return nullptr;
    std::uint64_t total = 0;
    for (auto& chunk : type.chunks) {
        if (total + chunk->count <= n) {
            total += chunk->count;
            continue;
        }
        if (loadChunk(handle, type, *chunk) != RSC_OK) return nullptr;
        std::uint64_t left = n - total;
        for (auto& record : chunk->records) {
            if (record->deleted()) continue;
            if (left == 0) return record.get();
            --left;
        }
        return nullptr;
    }
    return nullptr;
}

namespace {

// One file's share of an owner-wide position: n counts down by the file's
// live records when it does not hold the n-th.
std::int32_t nthInFile(FoundResource& out, std::int32_t handle, ResourceType type, std::uint32_t& n)
{
    TypeEntry* entry = findType(handle, type);
    if (!entry || entry->deleted()) return RSC_NOT_FOUND;
    if (n < entry->liveCount()) {
        IndexRecord* record = findResourceByIndex(handle, *entry, n);
        if (!record) return RSC_NOT_FOUND;
        out = FoundResource{handle, record};
        return RSC_OK;
    }
    // The reduced n carries over to the next file. With 3 and 5 live records and n = 4, the first
    // file leaves 1 and the second gives its second live record.
    n -= entry->liveCount();
    return RSC_NOT_FOUND;
}

}  // namespace

// Handle 0 treats the default owner's files as one sequence, searchable or not. countResources
// adds up the same files, so its result is the upper bound for n.
std::int32_t nthResourceOfOwner(FoundResource& out, std::int32_t handle, ResourceType type, std::uint32_t n)
{
    out = FoundResource{};
    if (handle != 0) return nthInFile(out, handle, type, n);
    std::int32_t result = RSC_NOT_FOUND;
    forEachOwnerHandle(manager().defaultOwner, [&](std::int32_t h) {
        if (!validHandle(h)) return true;
        result = nthInFile(out, h, type, n);
        return result != RSC_OK;
    });
    return result;
}

// Works from the counts kept with each type and loads no chunk. An unknown handle or type counts
// as zero.
std::int32_t countResources(std::int32_t handle, ResourceType type)
{
    auto liveIn = [type](std::int32_t h) -> std::uint32_t {
        TypeEntry* entry = findType(h, type);
        return entry && !entry->deleted() ? entry->liveCount() : 0;
    };
    if (handle != 0) return static_cast<std::int32_t>(liveIn(handle));
    std::uint32_t total = 0;
    forEachOwnerHandle(manager().defaultOwner, [&](std::int32_t h) {
        total += liveIn(h);
        return true;
    });
    return static_cast<std::int32_t>(total);
}

// Gives offset and size as the index has them, copied out so that the result does not depend on
// the record staying loaded. Handle 0 searches the default owner's files and reports RSC_NO_FILE
// when none has the resource; a given handle reports RSC_NOT_FOUND.
std::int32_t locateResource(ResourceLocation& out, std::int32_t handle, ResourceType type, ResourceId id)
{
    out = ResourceLocation{};
    IndexRecord* record = nullptr;
    if (handle == 0) {
        FoundResource found = findFileWithResource(type, id, nullptr, LOOKUP_BY_ID, nullptr);
        if (!found.record || found.record->deleted()) return RSC_NO_FILE;
        handle = found.handle;
        record = found.record;
    } else {
        if (!validHandle(handle)) return RSC_BAD_HANDLE;
        TypeEntry* entry = findType(handle, type);
        if (!entry) return RSC_NOT_FOUND;
        record = findResource(handle, *entry, id);
        if (!record || record->deleted()) return RSC_NOT_FOUND;
    }
    out = ResourceLocation{handle, record->dataOffset, record->dataSize};
    return RSC_OK;
}

}  // namespace tools
