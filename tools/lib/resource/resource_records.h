// The in-memory records of the resource-file manager: owners, handles, file
// records, type entries, index chunks and records, alias records, loaded
// resources, and the process-wide state that ties them together.
//
// The manager is one instance per process and single-threaded. Records are
// reached through handle numbers; pointers to index records are never kept
// across a chunk load, since loading a chunk may unload the oldest one.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/lib/resource/resource_conversion.h"
#include "tools/lib/resource/resource_format.h"

namespace tools {

// ---- owners and handles ---------------------------------------------------

// A caller's set of open files. The library never allocates one; it keeps
// one built-in default owner (getDefaultOwner).
struct ResourceOwner {
    std::string defaultName;                // file opened when an open names none; empty = none
    std::deque<std::int32_t> normalList;    // one node per open, newest first
    std::deque<std::int32_t> priorityList;  // opens with RF_MODE_PRIORITY; searched first
};

// Open-mode bits.
inline constexpr std::uint32_t RF_MODE_WRITE = 0x01;
inline constexpr std::uint32_t RF_MODE_NO_FLUSH = 0x02;
inline constexpr std::uint32_t RF_MODE_PRIORITY = 0x04;
inline constexpr std::uint32_t RF_MODE_NOT_SEARCHED = 0x08;
inline constexpr std::uint32_t RF_MODE_DENY_WRITE = 0x10;
inline constexpr std::uint32_t RF_MODE_STUB = 0x20;
inline constexpr std::uint32_t RF_MODE_MARKED = 0x40;
inline constexpr std::uint32_t RF_MODE_FLUSH_EACH = 0x80;

// Handle flags.
inline constexpr std::uint32_t RH_DENY_WRITE = 0x01;
inline constexpr std::uint32_t RH_WRITE = 0x02;
inline constexpr std::uint32_t RH_FLUSH_AT_CLOSE = 0x04;
inline constexpr std::uint32_t RH_SEARCHABLE = 0x08;
inline constexpr std::uint32_t RH_PRIORITY = 0x10;
inline constexpr std::uint32_t RH_STUB = 0x40;
inline constexpr std::uint32_t RH_MARKED = 0x80;
inline constexpr std::uint32_t RH_FLUSH_EACH = 0x100;

enum FileState : std::uint32_t { FH_NOT_IN_USE = 0, FH_ACTIVE = 1, FH_DORMANT = 2, FH_LOCKED = 3 };

struct ResourceFileRecord;

struct ResourceHandle {
    ResourceOwner* owner = nullptr;
    std::uint32_t openCount = 0;
    std::uint32_t flags = 0;
    ResourceFileRecord* file = nullptr;  // null = free entry
};

// ---- aliases --------------------------------------------------------------

struct AliasRecord {
    std::uint32_t hash = 0;
    std::uint32_t sequence = 0;  // 0 for names read from old-format index entries
    ResourceId id = 0;
    std::vector<std::int32_t> extras;
    std::string name;
};

// The aliases of one type, ordered by name hash and then sequence number;
// equal keys are allowed. Records stay at one address while in the tree.
class AliasTree {
public:
    AliasRecord* insert(AliasRecord record);  // may throw std::bad_alloc
    void remove(const AliasRecord* record);
    void clear() { records_.clear(); }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

    // Visits the records with this hash (and this sequence number unless it
    // is 0) in order; the visitor returns false to stop.
    template <typename Visit>
    void forEachEqual(std::uint32_t hash, std::uint32_t sequence, Visit visit) const
    {
        auto first = records_.lower_bound({hash, sequence});
        auto last = records_.upper_bound({hash, sequence ? sequence : UINT32_MAX});
        for (auto it = first; it != last; ++it)
            if (!visit(*it->second)) return;
    }
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const auto& [key, record] : records_) visit(*record);
    }

private:
    std::multimap<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<AliasRecord>> records_;
};

// ---- index ----------------------------------------------------------------

inline constexpr std::uint16_t RECORD_DELETED = 0x1;

struct IndexRecord {
    ResourceId id = 0;
    AliasRecord* alias = nullptr;
    std::uint16_t flags = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;

    bool deleted() const { return flags & RECORD_DELETED; }
};

// By id; among equal ids a record without alias first, then by alias hash
// and name. A bare id compares equal to every record of that id.
struct RecordOrder {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<IndexRecord>& a, const std::unique_ptr<IndexRecord>& b) const;
    bool operator()(const std::unique_ptr<IndexRecord>& a, ResourceId id) const { return a->id < id; }
    bool operator()(ResourceId id, const std::unique_ptr<IndexRecord>& b) const { return id < b->id; }
};
using RecordTree = std::multiset<std::unique_ptr<IndexRecord>, RecordOrder>;

inline constexpr std::uint16_t CHUNK_CHANGED = 0x1;

// One id range of a type's index. Chunks of a type cover every id without
// gap or overlap and keep their ranges while the file is open.
struct IndexChunk {
    ResourceId low = MIN_RESOURCE_ID;
    ResourceId high = MAX_RESOURCE_ID;
    std::uint16_t flags = 0;
    std::uint32_t count = 0;        // live records of the chunk
    std::uint32_t fileOffset = 0;   // where its entries are stored
    std::uint32_t storedCount = 0;  // entries stored there
    bool loaded = false;
    RecordTree records;

    bool changed() const { return flags & CHUNK_CHANGED; }
};

// Type-entry flags.
inline constexpr std::uint32_t TYPE_DELETED = 0x1;
inline constexpr std::uint32_t TYPE_INDEX_CHANGED = 0x2;
inline constexpr std::uint32_t TYPE_ALIAS_TREE = 0x4;
inline constexpr std::uint32_t TYPE_ALIASES_CHANGED = 0x8;

struct TypeEntry {
    std::uint32_t flags = 0;
    std::vector<std::unique_ptr<IndexChunk>> chunks;  // ascending id ranges
    AliasTree aliases;
    std::uint32_t nextSequence = 1;
    std::uint32_t indexOffset = 0;
    ResourceType type = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t deletedCount = 0;
    // The type's conversion program for this file: owned, or the shared one
    // of 'dDef' data.
    ConversionProgramPtr ownedProgram;
    const ConversionProgram* program = nullptr;

    bool deleted() const { return flags & TYPE_DELETED; }
    std::uint32_t liveCount() const { return entryCount - deletedCount; }
    // The chunk whose range holds the id, or null.
    IndexChunk* chunkFor(ResourceId id) const;
};

// ---- file records ---------------------------------------------------------

inline constexpr std::uint32_t FILE_DIRECTORY_CHANGED = 0x1;
inline constexpr std::uint32_t FILE_NEW_ALIAS_FORMAT = 0x2;

struct FreeBlock {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A cached part of a stored string list (the keyed partial read).
struct StringListNode {
    ResourceType type = 0;
    ResourceId id = 0;
    std::uint32_t size = 0;
    std::uint32_t fileOffset = 0;
    std::uint32_t firstKey = 0;
    std::uint32_t lastKey = 0;
    std::vector<unsigned char> data;  // empty while not read
    bool hasData = false;
};

struct ResourceFileRecord {
    std::uint32_t nameHash = 0;
    std::string name;  // the resolved path, as opened
    int slot = -1;     // OS-file slot while active or locked
    const char* access = "rb";
    FileState state = FH_NOT_IN_USE;
    // Identity of the file on disk: two spellings of one path are one file,
    // and two files that differ only in letter case are two.
    dev_t device = 0;
    ino_t inode = 0;
    std::int32_t platformId = 0;
    std::uint32_t aliasFormat = 0;
    PlatformLayout layout;
    std::vector<std::unique_ptr<TypeEntry>> types;
    std::uint32_t diskTypeTableOffset = 0;
    std::uint32_t liveTypes = 0;
    std::uint32_t fileFlags = 0;
    std::vector<FreeBlock> freeList;
    std::vector<StringListNode> stringListChunks;
    std::uint32_t shareCount = 0;
    std::uint32_t diskTypeTableCount = 0;

    bool newAliasFormat() const { return fileFlags & FILE_NEW_ALIAS_FORMAT; }
    void markChanged() { fileFlags |= FILE_DIRECTORY_CHANGED; }
};

// ---- loaded resources -----------------------------------------------------

struct LoadedResource {
    void* data = nullptr;
    std::vector<std::int32_t> users;  // handles; one may occur several times
    ResourceFileRecord* file = nullptr;
    ResourceType type = 0;
    ResourceId id = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t sizeInMemory = 0;
    std::uint32_t storedSize = 0;
    bool hasAlias = false;
    std::uint32_t aliasHash = 0;
    std::string aliasName;
};

// Loaded resources are ordered by type, id, file and then alias; a key
// without alias sorts before every alias of its resource.
struct LoadedKey {
    ResourceType type = 0;
    ResourceId id = 0;
    const ResourceFileRecord* file = nullptr;
    bool hasAlias = false;
    std::uint32_t aliasHash = 0;
    std::string aliasName;
    friend bool operator<(const LoadedKey& a, const LoadedKey& b);
};

// ---- statistics -----------------------------------------------------------

struct ResourceStatistics {
    std::uint32_t openFiles = 0;
    std::uint32_t handlesInUse = 0;
    std::uint32_t handleCapacity = 0;
    std::uint32_t loadedResources = 0;
    std::uint32_t reserved4 = 0;
    std::uint32_t allocatedBytes = 0;
    std::uint32_t indexRecordBytes = 0;
    std::uint32_t loadedChunks = 0;
    std::uint32_t reserved8 = 0;
    std::uint32_t cacheBytes = 0;
    std::uint32_t cacheBlocks = 0;
    std::uint32_t cacheBlocksInUse = 0;
};

inline constexpr std::uint32_t INDEX_RECORD_STAT_SIZE = 20;

// ---- the manager's state --------------------------------------------------

inline constexpr std::size_t FILE_SLOTS = 12;
inline constexpr std::size_t MAX_LOADED_CHUNKS = 80;
inline constexpr std::int32_t HANDLE_TABLE_STEP = 10;

struct ResourceManager {
    ResourceOwner defaultOwner;
    std::vector<ResourceHandle> handles;  // entry 0 unused; empty until the first open
    std::vector<std::unique_ptr<ResourceFileRecord>> files;
    std::array<std::FILE*, FILE_SLOTS> slots{};
    std::int32_t rotatingPosition = 1;
    std::vector<IndexChunk*> loadedChunks;  // oldest first
    std::map<LoadedKey, std::unique_ptr<LoadedResource>> loaded;
    std::unordered_map<const void*, LoadedResource*> loadedBuffers;
    ResourceStatistics stats;
    std::int32_t lastError = 0;

    std::int32_t capacity() const { return handles.empty() ? 0 : static_cast<std::int32_t>(handles.size()) - 1; }
};

ResourceManager& manager();

// The handle's entry when the handle is valid (1..capacity with a file
// record), else null.
ResourceHandle* validHandle(std::int32_t handle);
inline ResourceFileRecord* fileOf(std::int32_t handle)
{
    ResourceHandle* entry = validHandle(handle);
    return entry ? entry->file : nullptr;
}

}  // namespace tools
