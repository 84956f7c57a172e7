// The in-memory directory of an open file: its type table, and per type an
// index cut into chunks of id ranges whose entries are read on demand.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/resource/resource_records.h"

namespace tools {

inline constexpr std::uint32_t CHUNK_ENTRIES = 128;

// How findResourceAlias looks a resource up.
enum AliasLookup : int { LOOKUP_BY_ID = 1, LOOKUP_BY_NAME = 2, LOOKUP_BY_ID_AND_NAME = 3 };

struct FoundResource {
    std::int32_t handle = 0;
    IndexRecord* record = nullptr;  // valid until the next chunk load
};

struct ResourceLocation {
    std::int32_t handle = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t storedSize = 0;
};

// The type's entry, deleted or not; null when the file has none.
TypeEntry* findType(std::int32_t handle, ResourceType type);
// A new, empty type at the end of the type table; null when memory runs out.
TypeEntry* addType(std::int32_t handle, ResourceType type);
// Reads count index entries at an offset, refusing a run that does not lie
// inside the file.
std::int32_t readIndexEntries(std::vector<ResourceIndexEntry>& out, std::int32_t handle, std::uint64_t offset,
                              std::uint64_t count);
std::int32_t buildTypeIndex(std::int32_t handle, TypeEntry& type);
std::int32_t loadChunk(std::int32_t handle, TypeEntry& type, IndexChunk& chunk);
// The loaded chunk whose range holds the id.
std::int32_t findChunk(IndexChunk** out, std::int32_t handle, TypeEntry& type, ResourceId id);

// Lookups that return a record or null; on null, resourceError() tells
// why (-912 nothing found, or the error of loading the chunk). A deleted
// record may be returned: callers test it.
IndexRecord* findResource(std::int32_t handle, TypeEntry& type, ResourceId id, IndexChunk** outChunk = nullptr);
IndexRecord* findResourceAlias(std::int32_t handle, TypeEntry& type, ResourceId id, const char* name, int mode,
                               IndexChunk** outChunk = nullptr, AliasRecord** outAlias = nullptr);
// The first searchable file of the owner holding the resource (handle 0
// when none).
FoundResource findFileWithResource(ResourceType type, ResourceId id, const char* name, int mode,
                                   const ResourceOwner* owner);
// The n-th live record of the type in index order (from 0).
IndexRecord* findResourceByIndex(std::int32_t handle, TypeEntry& type, std::uint32_t n);
// Over one file, or over the default owner's files for handle 0.
std::int32_t nthResourceOfOwner(FoundResource& out, std::int32_t handle, ResourceType type, std::uint32_t n);
std::int32_t countResources(std::int32_t handle, ResourceType type);
std::int32_t locateResource(ResourceLocation& out, std::int32_t handle, ResourceType type, ResourceId id);

// Record bookkeeping of a loaded chunk.
IndexRecord* insertRecord(IndexChunk& chunk, std::unique_ptr<IndexRecord> record);
void eraseRecord(IndexChunk& chunk, const IndexRecord* record);
// Gives a record in a chunk another alias, keeping the chunk in order.
void setRecordAlias(IndexChunk& chunk, IndexRecord* record, AliasRecord* alias);

// The handles of an owner's files in search order: priority list, then
// normal list, each newest first.
template <typename Visit>
bool forEachOwnerHandle(const ResourceOwner& owner, Visit visit)
{
    for (const auto* list : {&owner.priorityList, &owner.normalList})
        for (std::int32_t handle : *list)
            if (!visit(handle)) return false;
    return true;
}

}  // namespace tools
