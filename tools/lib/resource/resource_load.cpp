/*
 * Shares one native-layout buffer among the callers that load the same resource and frees it when
 * the last use is given up. load finds the record, loadData reads and converts its block, and a
 * later load of the same key just appends its handle to the user list. Two tables in the manager
 * must agree: loaded owns the LoadedResource objects by key, and loadedBuffers tells which
 * addresses may be looked up. freeResource drops one use, releaseHandleLoads those of a closing
 * handle. getConverter supplies the conversion program and keeps it with the type entry for the
 * next load.
 */
#include "tools/lib/resource/resource_load.h"

#include <algorithm>
#include <new>
#include <vector>

#include "tools/lib/resource/block_allocator.h"
#include "tools/lib/resource/read_cache.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_trace.h"

namespace tools {

namespace {

// Sets the code that resourceError() reports and yields null, so a function returning a pointer
// can fail in a single return.
void* failWith(std::int32_t code)
{
    setResourceError(code);
    return nullptr;
}

// Ends a loaded resource whatever its user count. Erasing the table entry destroys the object as
// well, so the pointer passed in dangles afterwards.
void destroyLoaded(LoadedResource* loaded)
{
    ResourceManager& rm = manager();
    rm.loadedBuffers.erase(loaded->data);
    freeBlock(loaded->data);
    // The table is keyed by resource, not by object address, so the entry is found by a linear
    // scan. The break is required: erase invalidates the iterator that the loop would advance.
    for (auto it = rm.loaded.begin(); it != rm.loaded.end(); ++it) {
        if (it->second.get() == loaded) {
            rm.loaded.erase(it);
            break;
        }
    }
    rm.stats.loadedResources = static_cast<std::uint32_t>(rm.loaded.size());
}

// Converts freshly read file data to the native layout, in place or into a
// new block that replaces it.
std::int32_t convertLoaded(void*& data, std::uint32_t& size, const ConversionProgram& program)
{
    // On failure data still names the block passed in, and the caller frees it.
    std::size_t nativeSize = 0;
    if (convertsInPlace(program))
        return convertFromFile(nativeSize, data, size, program, data, size, true);
    // A first pass without an output block measures the native size, so the second can fill a
    // block of exactly that size.
    if (std::int32_t sized = convertFromFile(nativeSize, nullptr, 0, program, data, size, false); sized != RSC_OK)
        return sized;
    // Sizes in memory are kept in 32 bits, so a larger result is refused rather than cut.
    if (nativeSize > UINT32_MAX) return RSC_OUT_OF_MEMORY;
    void* native = allocBlock(nativeSize);
    if (!native) return RSC_OUT_OF_MEMORY;
    if (std::int32_t converted = convertFromFile(nativeSize, native, nativeSize, program, data, size, true);
        converted != RSC_OK) {
        freeBlock(native);
        return converted;
    }
    // The file-layout block goes only after the conversion has succeeded, since it is the source
    // of the second pass.
    freeBlock(data);
    data = native;
    size = static_cast<std::uint32_t>(nativeSize);
    return RSC_OK;
}

// Reads a record's data block and enters it as loaded. The record is a
// copy: building a conversion program may load other chunks.
void* loadData(std::int32_t handle, TypeEntry& type, const IndexRecord& record)
{
    ResourceManager& rm = manager();
    ResourceFileRecord* file = fileOf(handle);
    // Sizes come from the file: nothing is allocated for a block that the
    // file cannot hold.
    if (std::uint64_t{record.dataOffset} + record.dataSize > fileSize(handle)) return failWith(RSC_BAD_FILE);
    // The bound above is summed in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus
    // size 0x20 would come out as 0x10 and pass.
    void* data = allocBlock(record.dataSize);
    if (!data) return failWith(RSC_OUT_OF_MEMORY);
    if (cachedRead(data, record.dataSize, handle, record.dataOffset) != RSC_OK) {
        freeBlock(data);
        return failWith(RSC_BAD_FILE);
    }
    std::uint32_t sizeInMemory = record.dataSize;
    const ConversionProgram* program = nullptr;
    // 1 means the block must be converted, 0 that it is usable as read, and a negative value is an
    // error that ends the load. Passing the type entry lets a newly built program stay with the
    // type.
    std::int32_t conversion = getConverter(&program, handle, type.type, &type);
    if (conversion == 1) conversion = convertLoaded(data, sizeInMemory, *program);
    if (conversion < 0) {
        freeBlock(data);
        return failWith(conversion);
    }
    // Entering the resource allocates several times. If one of these fails, the catch takes the
    // buffer out of loadedBuffers again, which does nothing when it was not yet there, and frees
    // the block.
    try {
        auto loaded = std::make_unique<LoadedResource>();
        loaded->data = data;
        loaded->users.push_back(handle);
        loaded->file = file;
        loaded->type = type.type;
        loaded->id = record.id;
        loaded->dataOffset = record.dataOffset;
        loaded->sizeInMemory = sizeInMemory;
        loaded->storedSize = record.dataSize;
        if (record.alias) {
            loaded->hasAlias = true;
            loaded->aliasHash = record.alias->hash;
            loaded->aliasName = record.alias->name;
        }
        // The key carries the alias of the record, not the one the caller gave, so a resource
        // loaded by id alone is also found by a later load that names its alias.
        LoadedKey key{loaded->type, loaded->id, file, loaded->hasAlias, loaded->aliasHash, loaded->aliasName};
        // The plain pointer is taken before the move below empties the unique_ptr; the buffer
        // table and the block header both refer to it.
        LoadedResource* entered = loaded.get();
        rm.loadedBuffers.emplace(data, entered);
        rm.loaded.emplace(std::move(key), std::move(loaded));
        setBlockOwner(data, entered);
    } catch (const std::bad_alloc&) {
        rm.loadedBuffers.erase(data);
        freeBlock(data);
        return failWith(RSC_OUT_OF_MEMORY);
    }
    rm.stats.loadedResources = static_cast<std::uint32_t>(rm.loaded.size());
    return data;
}

// Drops one use by the handle at position i.
void dropUse(LoadedResource& loaded, std::size_t i)
{
    // Swapping with the last user avoids shifting but changes the order: dropping position 0 of
    // {3, 5, 7} leaves {7, 5}. The first user, which actingHandle falls back to, can therefore
    // change.
    std::swap(loaded.users[i], loaded.users.back());
    loaded.users.pop_back();
}

}  // namespace

// Each successful call adds one use, even for a handle that already holds the resource, so each
// needs its own freeResource. An empty alias counts as none.
void* load(std::int32_t handle, ResourceType type, ResourceId id, const char* alias, ResourceOwner* owner)
{
    if (!owner) owner = getDefaultOwner();
    bool byAlias = alias && *alias;
    if (!byAlias) alias = nullptr;
    int mode = byAlias ? LOOKUP_BY_ID_AND_NAME : LOOKUP_BY_ID;
    if (handle == 0) {
        FoundResource found = findFileWithResource(type, id, alias, mode, owner);
        if (!found.record || found.record->deleted()) return failWith(RSC_NO_FILE);
        handle = found.handle;
    }
    if (!validHandle(handle)) return failWith(RSC_BAD_HANDLE);
    TypeEntry* entry = findType(handle, type);
    if (!entry) return failWith(RSC_NO_TYPE);
    // A resource already in memory is shared: no file access, and the caller sees any changes made
    // in the buffer by other users.
    if (LoadedResource* loaded = findLoaded(handle, type, id, alias)) {
        try {
            loaded->users.push_back(handle);
        } catch (const std::bad_alloc&) {
            return failWith(RSC_OUT_OF_MEMORY);
        }
        setResourceError(RSC_OK);
        return loaded->data;
    }
    IndexRecord* record = findResourceAlias(handle, *entry, id, alias, mode);
    // An error code that is already set is passed on; RSC_NOT_FOUND is used when there is none.
    if (!record) return failWith(resourceError() == RSC_OK ? RSC_NOT_FOUND : resourceError());
    if (record->deleted()) return failWith(RSC_NOT_FOUND);
    IndexRecord copy = *record;
    void* data = loadData(handle, *entry, copy);
    if (!data) return nullptr;
    traceLoad(handle, type, id, alias);
    setResourceError(RSC_OK);
    return data;
}

void* loadResource(std::int32_t handle, ResourceType type, ResourceId id) { return load(handle, type, id); }

// Gives up one use and destroys the resource with the last one. Until then the buffer stays valid
// for the remaining users.
std::int32_t freeResource(void* buffer)
{
    LoadedResource* loaded = loadedResourceOf(buffer);
    if (!loaded) return RSC_NOT_LOADED;
    if (loaded->users.empty()) return RSC_OK;
    // Traced before the use is dropped, because the last drop destroys the object; the count
    // passed is that of the uses left.
    traceFree(loaded->users.front(), loaded->type, loaded->id, static_cast<std::uint32_t>(loaded->users.size() - 1));
    if (loaded->users.size() == 1) {
        destroyLoaded(loaded);
        return RSC_OK;
    }
    // A default-owner use is the one given up, so other owners keep theirs.
    std::size_t drop = loaded->users.size() - 1;
    // If no user belongs to the default owner, drop keeps its starting value and the last use in
    // the list goes.
    for (std::size_t i = 0; i < loaded->users.size(); ++i) {
        ResourceHandle* entry = validHandle(loaded->users[i]);
        if (entry && entry->owner == getDefaultOwner()) {
            drop = i;
            break;
        }
    }
    dropUse(*loaded, drop);
    return RSC_OK;
}

LoadedResource* loadedResourceOf(const void* buffer)
{
    // Only a registered buffer is looked at: the header before any other
    // address is not ours to read.
    ResourceManager& rm = manager();
    if (!buffer || !rm.loadedBuffers.count(buffer)) return nullptr;
    return blockOwner(buffer);
}

// Users whose handle is no longer valid are passed over. 0 can mean none because handles start at
// 1.
std::int32_t holderOf(const LoadedResource& loaded, const ResourceOwner* owner)
{
    for (std::int32_t user : loaded.users) {
        ResourceHandle* entry = validHandle(user);
        if (entry && entry->owner == owner) return user;
    }
    return 0;
}

std::int32_t actingHandle(const LoadedResource& loaded)
{
    std::int32_t holder = holderOf(loaded, getDefaultOwner());
    return holder ? holder : (loaded.users.empty() ? 0 : loaded.users.front());
}

// The alias must match exactly when one is given. Null means not loaded, or a handle without a
// file.
LoadedResource* findLoaded(std::int32_t handle, ResourceType type, ResourceId id, const char* alias)
{
    ResourceManager& rm = manager();
    const ResourceFileRecord* file = fileOf(handle);
    if (!file) return nullptr;
    LoadedKey key{type, id, file, false, 0, {}};
    if (alias && *alias) {
        key.hasAlias = true;
        key.aliasName = alias;
        key.aliasHash = hashName(key.aliasName, false);
        auto it = rm.loaded.find(key);
        return it == rm.loaded.end() ? nullptr : it->second.get();
    }
    // Without an alias any loaded resource of that id in that file matches.
    auto it = rm.loaded.lower_bound(key);
    // lower_bound may land on the next larger key, so type, id and file are compared again. The
    // search relies on keys without an alias sorting ahead of those with one for the same
    // resource.
    if (it == rm.loaded.end() || it->first.type != type || it->first.id != id || it->first.file != file)
        return nullptr;
    return it->second.get();
}

// The old buffer is unregistered but not freed here, so its block remains the caller's concern.
// The key and storedSize stay as they were.
void replaceLoadedBuffer(LoadedResource& loaded, void* buffer, std::uint32_t size)
{
    ResourceManager& rm = manager();
    rm.loadedBuffers.erase(loaded.data);
    rm.loadedBuffers.emplace(buffer, &loaded);
    setBlockOwner(buffer, &loaded);
    loaded.data = buffer;
    loaded.sizeInMemory = size;
}

void releaseHandleLoads(std::int32_t handle)
{
    ResourceManager& rm = manager();
    std::vector<LoadedResource*> held;
    // Holders are collected first, because destroyLoaded erases from the table being walked here.
    for (auto& [key, loaded] : rm.loaded)
        if (std::find(loaded->users.begin(), loaded->users.end(), handle) != loaded->users.end())
            held.push_back(loaded.get());
    // Every use of the closing handle goes, and only its uses: a resource
    // never keeps a closed handle as its user.
    for (LoadedResource* loaded : held) {
        // A handle may be listed several times, once per load. The search starts afresh after each
        // drop, since dropUse reorders the list.
        for (;;) {
            auto it = std::find(loaded->users.begin(), loaded->users.end(), handle);
            if (it == loaded->users.end()) break;
            traceFree(loaded->users.front(), loaded->type, loaded->id,
                      static_cast<std::uint32_t>(loaded->users.size() - 1));
            if (loaded->users.size() == 1) {
                // The object is gone after this call, so the loop must not look at its users
                // again.
                destroyLoaded(loaded);
                break;
            }
            dropUse(*loaded, static_cast<std::size_t>(it - loaded->users.begin()));
        }
    }
}

// Ignores remaining users: every buffer handed out by load is invalid afterwards.
void releaseAllLoads()
{
    ResourceManager& rm = manager();
    for (auto& [key, loaded] : rm.loaded) freeBlock(loaded->data);
    rm.loaded.clear();
    rm.loadedBuffers.clear();
    rm.stats.loadedResources = 0;
}

// dataOffset is not part of the key, so it can change without disturbing the table's order. With
// 100 bytes freed at 200 and 50 at 2000, a resource at 1000 moves to 900.
void moveLoadedOffsets(const ResourceFileRecord& file, std::span<const FreeBlock> freed)
{
    for (auto& [key, loaded] : manager().loaded)
        if (loaded->file == &file) loaded->dataOffset = offsetAfterCompression(loaded->dataOffset, freed);
}

// The handle only selects the path; the count and the last size cover the loaded resources of
// every file.
std::int32_t loadedStatistics(LoadedStatistics& out, std::int32_t handle)
{
    ResourceManager& rm = manager();
    if (handle < 1 || handle > rm.capacity() || !validHandle(handle)) return RSC_NO_FILE;
    out.path = fileOf(handle)->name;
    out.loadedResources = static_cast<std::uint32_t>(rm.loaded.size());
    out.lastSize = rm.loaded.empty() ? 0 : rm.loaded.rbegin()->second->sizeInMemory;
    return RSC_OK;
}

bool typeNeedsConversion(std::int32_t handle, ResourceType type)
{
    const ResourceFileRecord* file = fileOf(handle);
    if (!file) return false;
    // Data definitions are compared against the packed layout whatever platform the file has, so
    // they may need converting even in a native file.
    if (type == TYPE_DATA_DEFINITION) {
        const PlatformLayout* packed = platformLayout(PLATFORM_PACKED);
        return packed && *packed != nativeLayout();
    }
    if (file->platformId == PLATFORM_NONE || file->platformId == PLATFORM_NATIVE) return false;
    return file->layout != nativeLayout();
}

// *program is null unless 1 is returned. The program belongs to the type entry, to built or to the
// definition converter, so the caller must not free it through *program.
std::int32_t getConverter(const ConversionProgram** program, std::int32_t handle, ResourceType type, TypeEntry* entry,
                          ConversionProgramPtr* built)
{
    *program = nullptr;
    if (!typeNeedsConversion(handle, type)) return 0;
    const ConversionProgram* found = nullptr;
    if (type == TYPE_DATA_DEFINITION) {
        found = dDefConverter();
        if (!found) return RSC_NO_PROGRAM;
    } else if (entry && entry->program) {
        found = entry->program;
    } else {
        ConversionProgramPtr fresh;
        if (std::int32_t made = buildConverter(fresh, fileOf(handle)->layout, handle, type); made != RSC_OK)
            return made;
        if (!fresh) return RSC_NO_PROGRAM;
        found = fresh.get();
        // Ownership has to go somewhere that outlives this call, or found would dangle on return;
        // with neither an entry nor built the request is refused.
        if (entry) {
            entry->ownedProgram = std::move(fresh);
            entry->program = found;
        } else if (built) {
            *built = std::move(fresh);
        } else {
            return RSC_BAD_ARGUMENT;
        }
    }
    // Tested after the program is stored, so a type that cannot be converted keeps its program and
    // is not built again on the next call.
    if (isNotConvertible(*found)) return 0;
    *program = found;
    return 1;
}

}  // namespace tools
