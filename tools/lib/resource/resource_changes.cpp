/*
 * Adds, deletes, resizes and rewrites resources and writes the directory that lists them. New
 * data, type indexes and the type table are appended to the file, and the space they replace goes
 * on its free list. Directory changes stay in memory, flagged on chunk, type and file, until
 * flushDirectory writes the indexes, then the type table that points to them, and last the header
 * fields that point to the table. Within a change, the old index must be given up while its offset
 * and count still describe what is on disk, so freeIndexArea runs before counts and flags move.
 */
#include "tools/lib/resource/resource_changes.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/byte_codec.h"
#include "tools/lib/resource/block_allocator.h"
#include "tools/lib/resource/resource_alias.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_load.h"
#include "tools/lib/resource/resource_trace.h"

namespace tools {

namespace {

// Offsets in a file are 32 bits: nothing may be appended past 4 GiB.
bool fitsInFile(std::uint64_t offset, std::uint64_t size) { return offset + size <= UINT32_MAX; }

// Writes at the end of the file. Whatever a failed write left there is
// referred to by nothing: it is given up, so compression takes it back.
std::int32_t append(std::int32_t handle, const void* data, std::size_t size, std::uint64_t end)
{
    // Refused before anything is written, so there is no block to give up: 500 bytes at 4294967000
    // would end at 4294967500, beyond 4294967295.
    if (!fitsInFile(end, size)) return RSC_SHORT_TRANSFER;
    std::int32_t written = writeAt(data, size, handle, end, WRITE_AT_OFFSET);
    if (written != RSC_OK) {
        // Only what reached the file: the next append goes right after it.
        std::uint64_t reached = fileSize(handle);
        // If 300 bytes were to go to offset 1000 and the file ends at 1120 afterwards, the 120
        // bytes from 1000 on are listed as free.
        if (reached > end) addFreeBlock(handle, static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(reached - end));
    }
    return written;
}

// A resource's bytes as they go to the file: the caller's data, or a block
// converted to the file's layout.
struct StoredBytes {
    const void* data = nullptr;
    std::uint32_t size = 0;
    // Set when convertForWrite allocated the bytes; it stays null while data is borrowed from the
    // caller, whose block is not ours to free.
    void* owned = nullptr;

    StoredBytes() = default;
    // Two copies would free the same block twice.
    StoredBytes(const StoredBytes&) = delete;
    StoredBytes& operator=(const StoredBytes&) = delete;
    ~StoredBytes() { freeBlock(owned); }
};

// Runs the conversion twice: first without a buffer, to learn the size in the file's layout, then
// into a block of exactly that size.
std::int32_t convertForWrite(StoredBytes& out, const void* data, std::uint32_t size, const ConversionProgram& program)
{
    void* aligned = nullptr;
    // A program that needs aligned data gets a copy when the address is not a multiple of 8, as
    // with one ending in 4 in hexadecimal.
    if (needsAlignedData(program) && reinterpret_cast<std::uintptr_t>(data) % 8 != 0) {
        aligned = allocBlock(size);
        if (!aligned) return RSC_OUT_OF_MEMORY;
        std::memcpy(aligned, data, size);
        data = aligned;
    }
    std::size_t fileBytes = 0;
    std::int32_t result = convertToFile(fileBytes, nullptr, 0, program, data, size, false);
    // Index entries hold sizes in 32 bits, so a larger converted form cannot be stored.
    if (result == RSC_OK && fileBytes > UINT32_MAX) result = RSC_OUT_OF_MEMORY;
    // From here each step depends on result, so that after a failure control still reaches the
    // code that frees both blocks.
    void* converted = result == RSC_OK ? allocBlock(fileBytes) : nullptr;
    if (result == RSC_OK && !converted) result = RSC_OUT_OF_MEMORY;
    if (result == RSC_OK) result = convertToFile(fileBytes, converted, fileBytes, program, data, size, true);
    freeBlock(aligned);
    if (result != RSC_OK) {
        freeBlock(converted);
        return result;
    }
    // Ownership passes to out, whose destructor frees the block once it has been written.
    out.data = out.owned = converted;
    out.size = static_cast<std::uint32_t>(fileBytes);
    return RSC_OK;
}

// Without a conversion, out merely refers to the caller's bytes, which therefore have to outlive
// it. getConverter answers with a negative error, or with 1 when the program must be applied.
std::int32_t storedForm(StoredBytes& out, const void* data, std::uint32_t size, std::int32_t handle,
                        ResourceType type, ConversionProgramPtr* built)
{
    const ConversionProgram* program = nullptr;
    std::int32_t conversion = getConverter(&program, handle, type, findType(handle, type), built);
    if (conversion < 0) return conversion;
    if (conversion == 1) return convertForWrite(out, data, size, *program);
    out.data = data;
    out.size = size;
    return RSC_OK;
}

IndexRecord* recordOfLoaded(std::int32_t handle, TypeEntry& type, const LoadedResource& loaded, IndexChunk** chunk)
{
    // Resources of one type may share an id under different aliases, so a resource loaded with an
    // alias is found by both; the id alone could lead to another one.
    if (loaded.hasAlias)
        return findResourceAlias(handle, type, loaded.id, loaded.aliasName.c_str(), LOOKUP_BY_ID_AND_NAME, chunk);
    return findResource(handle, type, loaded.id, chunk);
}

// Enters a resource whose bytes are already in the file at offset. It creates the type if needed
// and either revives a deleted record or inserts a new one in the chunk that findChunk picks for
// the id.
std::int32_t addIndexEntry(std::int32_t handle, ResourceType type, ResourceId id, std::uint32_t storedSize,
                           const char* alias, std::uint32_t offset, bool& isNewType)
{
    ResourceFileRecord* file = fileOf(handle);
    isNewType = false;
    TypeEntry* entry = findType(handle, type);
    if (!entry) {
        entry = addType(handle, type);
        if (!entry) return RSC_OUT_OF_MEMORY;
        isNewType = true;
    }
    // The lookup also delivers the chunk when a record is found; otherwise findChunk has to supply
    // it below.
    IndexChunk* chunk = nullptr;
    IndexRecord* record = alias ? findResourceAlias(handle, *entry, id, alias, LOOKUP_BY_ID_AND_NAME, &chunk)
                                : findResource(handle, *entry, id, &chunk);
    if (record && !record->deleted()) return RSC_ALREADY_PRESENT;
    if (!record) {
        std::int32_t found = findChunk(&chunk, handle, *entry, id);
        if (found == RSC_NOT_FOUND) return RSC_NO_CHUNK;
        if (found != RSC_OK) return found;
    }
    // Before any flag of this change is set: the on-disk index is given up
    // only at the first change since it was written.
    freeIndexArea(handle, *entry);
    std::int32_t result = RSC_OK;
    if (!record) {
        try {
            auto fresh = std::make_unique<IndexRecord>();
            fresh->id = id;
            record = insertRecord(*chunk, std::move(fresh));
        } catch (const std::bad_alloc&) {
            return RSC_OUT_OF_MEMORY;
        }
    }
    record->dataOffset = offset;
    record->dataSize = storedSize;
    // The record found may be a deleted one that is used again with the new offset and size.
    record->flags &= ~RECORD_DELETED;
    // A record used again may still carry this very alias; a second copy in the tree would make
    // the name ambiguous.
    if (alias && !(record->alias && record->alias->name == alias))
        result = addAliasForRecord(handle, *record, chunk, *entry, alias);
    markChunkChanged(*chunk);
    ++chunk->count;
    // The type had lost its last resource and counts as live again.
    if (entry->deleted()) {
        entry->flags &= ~TYPE_DELETED;
        ++file->liveTypes;
    }
    releaseTypeTableSpace(handle);
    file->markChanged();
    // entryCount also includes resources deleted since the last index write, while chunk->count
    // holds live ones. After three entries, one deletion and this addition, entryCount is 4 and
    // deletedCount is 1.
    ++entry->entryCount;
    return result;
}

// After the first resource of a new type: the type's data definition goes
// into the file too, adapted to the file's layout.
void storeDefinition(std::int32_t handle, ResourceType type)
{
    // Storing a definition adds a resource of this type, which may itself be new and lead back
    // here; this test ends the recursion.
    if (type == TYPE_DATA_DEFINITION) return;
    ResourceHandle* entry = validHandle(handle);
    ResourceFileRecord* file = entry->file;
    std::vector<unsigned char> definition;
    if (type == TYPE_ALIAS) {
        if (adaptDefinition(definition, builtinDefinition(TYPE_ALIAS), file->layout) != RSC_OK) return;
    } else {
        // Handle 0 does not tie the search to this file, so the definition may come from a file
        // with another layout, which is why the layouts are compared below.
        void* found = load(0, TYPE_DATA_DEFINITION, static_cast<ResourceId>(type), nullptr, entry->owner);
        if (!found) return;
        const LoadedResource* loaded = loadedResourceOf(found);
        std::span<const unsigned char> bytes(static_cast<const unsigned char*>(found), loaded->sizeInMemory);
        std::int32_t made = RSC_OK;
        if (loaded->file->layout == file->layout) definition.assign(bytes.begin(), bytes.end());
        else made = adaptDefinition(definition, bytes, file->layout);
        // bytes is a view of the loaded block, so the block is released after the definition has
        // been copied or adapted.
        freeResource(found);
        if (made != RSC_OK) return;
    }
    // The result is not passed on: the resource that led here has already been entered, with or
    // without its definition.
    addResource(handle, TYPE_DATA_DEFINITION, static_cast<ResourceId>(type), definition.data(),
                static_cast<std::uint32_t>(definition.size()), nullptr);
}

// The data goes into the file before the index entry is made, so a failed write leaves no entry
// that refers to missing bytes.
std::int32_t add(std::int32_t handle, ResourceType type, ResourceId id, const void* data, std::uint32_t size,
                 const char* alias)
{
    if (size == 0) return RSC_EMPTY_RESOURCE;
    // Taken before the append: this is where the data will start, and so the offset for its index
    // entry.
    std::uint64_t end = fileSize(handle);
    ConversionProgramPtr built;
    StoredBytes stored;
    if (std::int32_t formed = storedForm(stored, data, size, handle, type, &built); formed != RSC_OK) return formed;
    if (std::int32_t written = append(handle, stored.data, stored.size, end); written != RSC_OK) return written;
    bool isNewType = false;
    std::int32_t entered = addIndexEntry(handle, type, id, stored.size, alias, static_cast<std::uint32_t>(end), isNewType);
    if (entered != RSC_OK) {
        // Nothing refers to the block: let compression take it back.
        addFreeBlock(handle, static_cast<std::uint32_t>(end), stored.size);
        return entered;
    }
    dropStringListNodes(*fileOf(handle), type, id);
    if (isNewType) storeDefinition(handle, type);
    if (built) {
        // When the program was built, the type might not have had an entry yet. Now it has one,
        // which takes over the program for later use unless it already has its own.
        if (TypeEntry* entry = findType(handle, type); entry && !entry->program) {
            entry->ownedProgram = std::move(built);
            entry->program = entry->ownedProgram.get();
        }
    }
    traceAdd(handle, type, id, alias);
    if (validHandle(handle)->flags & RH_FLUSH_EACH) flushDirectory(handle);
    return RSC_OK;
}

std::int32_t checkWriter(std::int32_t handle)
{
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    return (entry->flags & RH_WRITE) ? RSC_OK : RSC_NO_WRITE_ACCESS;
}

// Appends the new bytes of a loaded resource whose stored size changed and
// moves its record there; the old block is given up.
std::int32_t rewriteData(LoadedResource& loaded, const StoredBytes& stored, std::int32_t handle)
{
    TypeEntry* type = findType(handle, loaded.type);
    if (!type) return RSC_NO_TYPE;
    IndexChunk* chunk = nullptr;
    IndexRecord* record = recordOfLoaded(handle, *type, loaded, &chunk);
    if (!record || record->deleted()) return RSC_NOT_FOUND;
    std::uint64_t end = fileSize(handle);
    // Comes before any change to the record, so after a failed write the record still points to
    // the old, intact block.
    if (std::int32_t written = append(handle, stored.data, stored.size, end); written != RSC_OK) return written;
    // Needs the old offset and size, so it has to precede the assignments to the record below.
    addFreeBlock(handle, record->dataOffset, record->dataSize);
    freeIndexArea(handle, *type);
    markChunkChanged(*chunk);
    releaseTypeTableSpace(handle);
    fileOf(handle)->markChanged();
    record->dataOffset = static_cast<std::uint32_t>(end);
    record->dataSize = stored.size;
    // The loaded copy keeps its own offset and size, by which writeResource decides whether and
    // where it can overwrite in place.
    loaded.dataOffset = record->dataOffset;
    loaded.storedSize = stored.size;
    return RSC_OK;
}

// ---- the directory write --------------------------------------------------

void encodeRecord(const IndexRecord& record, bool newFormat, unsigned char* out)
{
    ResourceIndexEntry entry;
    entry.id = record.id;
    entry.dataOffset = record.dataOffset;
    entry.dataSize = record.dataSize;
    // New-format entries hold the key, made of hash, sequence and name length, while the text goes
    // into the alias list. Old-format entries hold the name itself.
    if (record.alias && newFormat) {
        setNewFormatAlias(entry, {record.alias->hash, record.alias->sequence,
                                  static_cast<std::uint32_t>(record.alias->name.size())});
    } else if (record.alias) {
        setOldFormatAlias(entry, record.alias->name);
    }
    encodeIndexEntry(entry, out);
}

// The live entries of one chunk in index order, from memory or, for a chunk
// that is not loaded, from where they are stored.
std::int32_t chunkEntries(std::vector<unsigned char>& out, std::int32_t handle, const IndexChunk& chunk,
                          bool newFormat)
{
    out.clear();
    if (chunk.loaded) {
        // Sized from the live count, filled, then cut to the entries really found.
        out.resize(chunk.count * INDEX_ENTRY_SIZE);
        std::size_t n = 0;
        for (const auto& record : chunk.records) {
            if (record->deleted()) continue;
            // Another live record although the count is used up: going on would write past the end
            // of out.
            if (n == chunk.count) return RSC_BAD_FILE;
            encodeRecord(*record, newFormat, out.data() + n++ * INDEX_ENTRY_SIZE);
        }
        out.resize(n * INDEX_ENTRY_SIZE);
        return RSC_OK;
    }
    std::vector<ResourceIndexEntry> entries;
    if (std::int32_t read = readIndexEntries(entries, handle, chunk.fileOffset, chunk.storedCount); read != RSC_OK)
        return read;
    for (const ResourceIndexEntry& entry : entries) {
        if (entry.deleted) continue;
        out.resize(out.size() + INDEX_ENTRY_SIZE);
        encodeIndexEntry(entry, out.data() + out.size() - INDEX_ENTRY_SIZE);
    }
    return RSC_OK;
}

std::int32_t writeTypeIndex(std::int32_t handle, ResourceType code)
{
    ResourceFileRecord* file = fileOf(handle);
    TypeEntry* type = findType(handle, code);
    if (!type) return RSC_NO_TYPE;
    // An unchanged index stays where it is, and a type without resources gets none.
    if (type->deleted() || !(type->flags & TYPE_INDEX_CHANGED)) return RSC_OK;
    if (file->newAliasFormat() && (type->flags & TYPE_ALIASES_CHANGED)) {
        // The flag stays set when the list cannot be rewritten, so the next
        // write tries again and the old list stays in force meanwhile.
        if (std::int32_t written = writeAliases(handle, code); written != RSC_OK) return written;
        // writeAliases deletes and adds resources, which can add a type to the file, so the entry
        // is looked up again.
        type = findType(handle, code);
        type->flags &= ~TYPE_ALIASES_CHANGED;
    }
    // Read after the aliases are written, since they are appended to the same file and move its
    // end.
    std::uint64_t start = fileSize(handle);
    std::uint64_t offset = start;
    std::uint32_t total = 0;
    std::vector<unsigned char> bytes;
    try {
        // The chunks are written back to back, so the index is one run of entries from start:
        // chunks with 3, 0 and 5 live entries give 8 in a row. freeIndexArea relies on this when
        // it gives the run up as one block.
        for (auto& chunk : type->chunks) {
            if (chunk->count == 0) {
                // An emptied chunk keeps no reference to its old entries,
                // which compression may squeeze out.
                unloadChunk(*chunk);
                chunk->flags &= ~CHUNK_CHANGED;
                chunk->fileOffset = 0;
                chunk->storedCount = 0;
                continue;
            }
            if (std::int32_t gathered = chunkEntries(bytes, handle, *chunk, file->newAliasFormat());
                gathered != RSC_OK)
                return gathered;
            if (std::int32_t written = append(handle, bytes.data(), bytes.size(), offset); written != RSC_OK) {
                // The chunks written so far are read from there by the next
                // write of this index, and then referred to by nothing.
                addFreeBlock(handle, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(offset - start));
                return written;
            }
            auto written = static_cast<std::uint32_t>(bytes.size() / INDEX_ENTRY_SIZE);
            // The records in memory may be the sole copy of recent changes, so they are let go
            // after the write has succeeded.
            unloadChunk(*chunk);
            chunk->flags &= ~CHUNK_CHANGED;
            chunk->fileOffset = static_cast<std::uint32_t>(offset);
            // What was written is what the next load reads back.
            chunk->storedCount = written;
            chunk->count = written;
            offset += bytes.size();
            total += written;
        }
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    // Deleted entries were not written, so the count starts afresh with the live ones and again
    // equals the number of entries on disk.
    type->entryCount = total;
    type->deletedCount = 0;
    type->indexOffset = static_cast<std::uint32_t>(start);
    // Cleared at the very end: each error return above leaves it set, and the next flush writes
    // this index again.
    type->flags &= ~TYPE_INDEX_CHANGED;
    return RSC_OK;
}

std::int32_t writeTypeTable(std::int32_t handle)
{
    ResourceFileRecord* file = fileOf(handle);
    // A file that has no types at all gets no table, and its table fields stay as they are.
    if (file->types.empty()) return RSC_OK;
    std::vector<unsigned char> table;
    try {
        for (const auto& type : file->types) {
            // A type whose resources are all deleted disappears from the file here, though its
            // entry stays in memory.
            if (type->deleted()) continue;
            ResourceTypeEntry entry{0, type->type, type->entryCount, type->indexOffset};
            table.resize(table.size() + TYPE_ENTRY_SIZE);
            encodeTypeEntry(entry, table.data() + table.size() - TYPE_ENTRY_SIZE);
        }
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    // Does nothing if a change has already given the old table up, which is the usual case.
    releaseTypeTableSpace(handle);
    std::uint64_t offset = fileSize(handle);
    if (std::int32_t written = append(handle, table.data(), table.size(), offset); written != RSC_OK) return written;
    // These fields change in memory; the header on disk follows in writeHeaderTypeTable.
    file->diskTypeTableOffset = static_cast<std::uint32_t>(offset);
    file->diskTypeTableCount = static_cast<std::uint32_t>(table.size() / TYPE_ENTRY_SIZE);
    // Comes after releaseTypeTableSpace, which marks the file as changed, and after the append, so
    // that a failed write is tried again.
    file->fileFlags &= ~FILE_DIRECTORY_CHANGED;
    return RSC_OK;
}

std::int32_t writeHeaderTypeTable(std::int32_t handle)
{
    const ResourceFileRecord* file = fileOf(handle);
    unsigned char words[HEADER_TYPE_TABLE_FIELDS_SIZE];
    // Two neighbouring 32-bit words, the offset first and then the count, written in one call.
    platform::put32(words, file->diskTypeTableOffset);
    platform::put32(words + 4, file->diskTypeTableCount);
    return writeAt(words, sizeof words, handle, HEADER_TYPE_TABLE_OFFSET, WRITE_AT_OFFSET);
}

// Writing the directory adds and deletes 'Alia' resources, which must not
// each write the directory again.
class FlushEachPause {
public:
    // saved_ keeps just the one flag, not the whole word.
    explicit FlushEachPause(ResourceHandle& entry) : entry_(entry), saved_(entry.flags & RH_FLUSH_EACH)
    {
        entry_.flags &= ~RH_FLUSH_EACH;
    }
    // Puts back that flag alone, so other flags changed in the meantime survive. A pause inside
    // another one saves 0 and therefore does not switch flushing on too early.
    ~FlushEachPause() { entry_.flags |= saved_; }
    FlushEachPause(const FlushEachPause&) = delete;
    FlushEachPause& operator=(const FlushEachPause&) = delete;

private:
    ResourceHandle& entry_;
    std::uint32_t saved_;
};

}  // namespace

// Without an alias the id must be free; with one, the pair of id and name must be new and the name
// unused in the whole type. Both are tested before any data is appended, so a refusal leaves no
// wasted block.
std::int32_t addResource(std::int32_t handle, ResourceType type, ResourceId id, const void* data, std::uint32_t size,
                         const char* alias)
{
    if (std::int32_t writer = checkWriter(handle); writer != RSC_OK) return writer;
    if (alias && !*alias) alias = nullptr;
    if (TypeEntry* entry = findType(handle, type)) {
        IndexRecord* record = alias ? findResourceAlias(handle, *entry, id, alias, LOOKUP_BY_ID_AND_NAME)
                                    : findResource(handle, *entry, id);
        if (record && !record->deleted()) return RSC_ALREADY_PRESENT;
        // A name already carried, even by two resources, is taken.
        if (alias && aliasInUse(*entry, alias)) return RSC_ALREADY_PRESENT;
    }
    return add(handle, type, id, data, size, alias);
}

// Less strict than addResource: other resources of the type may carry the same name, as long as
// this id does not have it yet. Lookups by that name alone can then be ambiguous.
std::int32_t addResourceAlias(std::int32_t handle, ResourceType type, ResourceId id, const void* data,
                              std::uint32_t size, const char* alias)
{
    if (!alias || !*alias) return RSC_ALIAS_REQUIRED;
    if (std::int32_t writer = checkWriter(handle); writer != RSC_OK) return writer;
    if (TypeEntry* entry = findType(handle, type)) {
        IndexRecord* record = findResourceAlias(handle, *entry, id, alias, LOOKUP_BY_ID_AND_NAME);
        if (record && !record->deleted()) return RSC_ALREADY_PRESENT;
    }
    return add(handle, type, id, data, size, alias);
}

std::int32_t deleteResource(std::int32_t handle, ResourceType type, ResourceId id, const char* alias)
{
    if (std::int32_t writer = checkWriter(handle); writer != RSC_OK) return writer;
    if (alias && !*alias) alias = nullptr;
    // The block is in a caller's hands while the resource is loaded, so it cannot be deleted from
    // under it.
    if (findLoaded(handle, type, id, nullptr)) return RSC_IN_USE;
    TypeEntry* entry = findType(handle, type);
    if (!entry) return RSC_NOT_FOUND;
    IndexChunk* chunk = nullptr;
    IndexRecord* record = alias ? findResourceAlias(handle, *entry, id, alias, LOOKUP_BY_ID_AND_NAME, &chunk)
                                : findResource(handle, *entry, id, &chunk);
    if (!record || record->deleted()) return RSC_NOT_FOUND;

    ResourceFileRecord* file = fileOf(handle);
    // Must come before the type is marked as changed, or the area of the old index would not be
    // given up.
    freeIndexArea(handle, *entry);
    ++entry->deletedCount;
    --chunk->count;
    addFreeBlock(handle, record->dataOffset, record->dataSize);
    // Kept aside, because the record must not be read after eraseRecord.
    const AliasRecord* aliasRecord = record->alias;
    eraseRecord(*chunk, record);
    if (aliasRecord) {
        removeAlias(&entry->aliases, handle, type, aliasRecord);
        entry->flags |= TYPE_ALIASES_CHANGED;
    }
    markChunkChanged(*chunk);
    releaseTypeTableSpace(handle);
    file->markChanged();
    dropStringListNodes(*file, type, id);
    // entryCount is not lowered by a deletion, so equal counts mean that nothing is left: three
    // entries and three deletions.
    if (entry->deletedCount == entry->entryCount) {
        entry->flags |= TYPE_DELETED;
        --file->liveTypes;
        // The type's alias list has no use without resources. Often there is none, and the
        // RSC_NOT_FOUND that results is ignored; this also ends the recursion when the last alias
        // list is deleted.
        deleteResource(handle, TYPE_ALIAS, static_cast<ResourceId>(type), nullptr);
    }
    traceDelete(handle, type, id, alias);
    if (validHandle(handle)->flags & RH_FLUSH_EACH) flushDirectory(handle);
    return RSC_OK;
}

std::int32_t deleteResourceById(std::int32_t handle, ResourceType type, ResourceId id)
{
    return deleteResource(handle, type, id, nullptr);
}

// Changes the block in memory; the file follows when writeResource is called. On success the old
// pointer is dead and the caller must go on with the returned one, while null means the old block
// is still in place and the reason is in the resource error.
void* resizeResource(void* data, std::uint32_t newSize)
{
    LoadedResource* loaded = loadedResourceOf(data);
    if (!loaded) {
        setResourceError(RSC_NOT_LOADED);
        return nullptr;
    }
    std::int32_t handle = actingHandle(*loaded);
    if (checkWriter(handle) != RSC_OK) {
        setResourceError(RSC_NO_WRITE_ACCESS);
        return nullptr;
    }
    setResourceError(RSC_OK);
    if (newSize == loaded->sizeInMemory) return data;
    // Further users hold the present address, which is about to be freed.
    if (loaded->users.size() > 1) {
        setResourceError(RSC_IN_USE);
        return nullptr;
    }
    TypeEntry* type = findType(handle, loaded->type);
    IndexRecord* record = type ? recordOfLoaded(handle, *type, *loaded, nullptr) : nullptr;
    if (!record || record->deleted()) {
        setResourceError(RSC_NOT_FOUND);
        return nullptr;
    }
    void* fresh = allocBlock(newSize);
    if (!fresh) {
        setResourceError(RSC_NO_MEMORY);
        return nullptr;
    }
    // Growing from 100 to 160 bytes copies 100 and clears 60; shrinking to 40 copies 40 and clears
    // none.
    std::uint32_t kept = std::min(newSize, loaded->sizeInMemory);
    if (kept) std::memcpy(fresh, data, kept);
    if (newSize > kept) std::memset(static_cast<unsigned char*>(fresh) + kept, 0, newSize - kept);
    // The entry is turned to the new block before the old one is freed, so it does not refer to
    // freed memory.
    replaceLoadedBuffer(*loaded, fresh, newSize);
    freeBlock(data);
    return fresh;
}

// Brings the loaded bytes into the file's layout and stores them: over the old ones if they take
// the same space, otherwise at the end of the file through rewriteData.
std::int32_t writeResource(const void* data)
{
    LoadedResource* loaded = loadedResourceOf(data);
    if (!loaded) return RSC_NOT_LOADED;
    std::int32_t handle = actingHandle(*loaded);
    if (checkWriter(handle) != RSC_OK) return RSC_NO_WRITE_ACCESS;
    StoredBytes stored;
    if (std::int32_t formed = storedForm(stored, loaded->data, loaded->sizeInMemory, handle, loaded->type, nullptr);
        formed != RSC_OK)
        return formed;
    dropStringListNodes(*fileOf(handle), loaded->type, loaded->id);
    // Compares sizes as stored, not as held in memory, since a conversion can change them.
    // Overwriting in place leaves offset and size valid, so no directory change or flush is
    // needed.
    if (stored.size == loaded->storedSize)
        return writeAt(stored.data, stored.size, handle, loaded->dataOffset, WRITE_AT_OFFSET);
    std::int32_t result = rewriteData(*loaded, stored, handle);
    if (result == RSC_OK && (validHandle(handle)->flags & RH_FLUSH_EACH)) flushDirectory(handle);
    return result;
}

std::int32_t addFreeBlock(std::int32_t handle, std::uint32_t offset, std::uint32_t size)
{
    // Offset 0 lies in the header, so here it means that nothing was ever written, as for a chunk
    // or index without a place on disk.
    if (offset == 0) return RSC_OK;
    ResourceFileRecord* file = fileOf(handle);
    if (!file) return RSC_BAD_HANDLE;
    try {
        file->freeList.push_back(FreeBlock{offset, size});
    } catch (const std::bad_alloc&) {
        return RSC_NO_MEMORY;
    }
    traceFreeBlock(offset, size);
    return RSC_OK;
}

void freeIndexArea(std::int32_t handle, TypeEntry& type)
{
    // The old index is given up once between two writes. After the first change entryCount no
    // longer matches the disk, and a second call would list a wrong size.
    if (type.flags & TYPE_INDEX_CHANGED) return;
    std::uint64_t size = std::uint64_t{type.entryCount} * INDEX_ENTRY_SIZE;
    // The product is formed in 64 bits and limited to the largest 32-bit value, so a huge count
    // cannot wrap round to a small block.
    if (type.entryCount) addFreeBlock(handle, type.indexOffset, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX)));
    type.flags |= TYPE_INDEX_CHANGED;
}

void releaseTypeTableSpace(std::int32_t handle)
{
    ResourceFileRecord* file = fileOf(handle);
    // The fields are zeroed below, so repeated calls between two writes list the old table as free
    // just once.
    if (!file || file->diskTypeTableOffset == 0 || file->diskTypeTableCount == 0) return;
    addFreeBlock(handle, file->diskTypeTableOffset, file->diskTypeTableCount * static_cast<std::uint32_t>(TYPE_ENTRY_SIZE));
    file->diskTypeTableOffset = 0;
    file->diskTypeTableCount = 0;
    file->markChanged();
}

std::int32_t flushDirectory(std::int32_t handle)
{
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    ResourceFileRecord* file = entry->file;
    FlushEachPause pause(*entry);
    std::vector<ResourceType> codes;
    try {
        // The codes are copied first, because writing an index can add the alias type to
        // file->types, which would disturb a loop over that list.
        for (const auto& type : file->types)
            if (!type->deleted()) codes.push_back(type->type);
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    for (ResourceType code : codes)
        if (std::int32_t written = writeTypeIndex(handle, code); written != RSC_OK) return written;
    // Writing the aliases may have changed these two again. Their indexes
    // must be on disk before a type table that refers to them.
    for (ResourceType code : {TYPE_ALIAS, TYPE_DATA_DEFINITION}) {
        std::int32_t written = writeTypeIndex(handle, code);
        // A file may have neither aliases nor definitions, so a missing type is no error here.
        if (written != RSC_OK && written != RSC_NO_TYPE) return written;
    }
    // No table is written when nothing in the directory has changed, so a repeated flush does not
    // make the file grow.
    if (!(file->fileFlags & FILE_DIRECTORY_CHANGED)) return RSC_OK;
    if (std::int32_t written = writeTypeTable(handle); written != RSC_OK) return written;
    if (std::int32_t written = writeHeaderTypeTable(handle); written != RSC_OK) {
        // The header still names the old table: the new one is given up
        // and the next write starts again.
        releaseTypeTableSpace(handle);
        return written;
    }
    return RSC_OK;
}

// Compression works on the written file, so pending directory changes are flushed first; if that
// fails, the file is not compressed.
std::int32_t compressFile(std::int32_t handle)
{
    if (!validHandle(handle)) return RSC_BAD_HANDLE;
    if (std::int32_t flushed = flushDirectory(handle); flushed != RSC_OK) return flushed;
    return compressWrittenFile(handle);
}

}  // namespace tools
