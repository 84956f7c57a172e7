/*
 * Maintains the names of resources as one alias tree per type, filled from either file format,
 * searched by hash and sequence, and written back as a list. Index records in loaded chunks point
 * straight into the tree, so an alias is unlinked from them before it is removed. Changes are made
 * in memory and flagged on the type; writeAliases later turns the whole tree into one TYPE_ALIAS
 * resource whose id is the code of the type it serves, and readAliases takes that resource in
 * again.
 */
#include "tools/lib/resource/resource_alias.h"

#include <new>

#include "tools/lib/resource/resource_changes.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_load.h"
#include "tools/lib/resource/resource_query.h"
#include "tools/lib/resource/resource_trace.h"

namespace tools {

namespace {

// Alias lists hold four integers before their extras.
constexpr std::uint32_t ALIAS_LIST_INTS = 4;

// A name alone does not tell which sequence number its alias was given, so the key carries 0 in
// that place.
AliasKey keyOfName(std::string_view name)
{
    return AliasKey{hashName(name, false), 0, static_cast<std::uint32_t>(name.size())};
}

// Takes an alias record out of its tree, first unlinking every loaded
// record that refers to it.
void dropAliasRecord(TypeEntry& type, const AliasRecord* alias)
{
    if (!alias) return;
    for (auto& chunk : type.chunks) {
        // Entries of a chunk that is not loaded are still in the file and hold no pointer into the
        // tree.
        if (!chunk->loaded) continue;
        for (auto it = chunk->records.begin(); it != chunk->records.end(); ++it)
            if ((*it)->alias == alias) setRecordAlias(*chunk, it->get(), nullptr);
    }
    // Comes last, because the loop above recognises the records to unlink by the address of this
    // alias.
    type.aliases.remove(alias);
}

}  // namespace

std::int32_t findAlias(const AliasTree& tree, const AliasKey& key, const ResourceId* id, const char* name,
                       AliasRecord** out)
{
    AliasRecord* match = nullptr;
    bool ambiguous = false;
    // The callback returns true to go on and false to stop. The walk goes past the first match to
    // learn whether there is a second, and ends at the second, since further ones would not change
    // the answer.
    tree.forEachEqual(key.hash, key.sequence, [&](const AliasRecord& record) {
        if (id && record.id != *id) return true;
        if (name && record.name != name) return true;
        if (match) {
            ambiguous = true;
            return false;
        }
        match = const_cast<AliasRecord*>(&record);
        return true;
    });
    // An ambiguous result hands out null, so a caller that ignores the return code does not pick
    // up an arbitrary one of the matches. out itself may be null when just the code is wanted.
    if (out) *out = ambiguous ? nullptr : match;
    if (ambiguous) return RSC_AMBIGUOUS_ALIAS;
    return match ? RSC_OK : RSC_NOT_FOUND;
}

bool aliasInUse(const TypeEntry& type, std::string_view name)
{
    // An empty name stands for having no alias, so it cannot be taken.
    if (name.empty()) return false;
    // findAlias expects a terminated string, which a string_view need not be.
    std::string text(name);
    return findAlias(type.aliases, keyOfName(text), nullptr, text.c_str(), nullptr) != RSC_NOT_FOUND;
}

AliasRecord* addAliasRecord(TypeEntry& type, AliasRecord record)
{
    AliasRecord* added = type.aliases.insert(std::move(record));
    // Set after the insert, so that an insert that throws leaves the flag as it was.
    type.flags |= TYPE_ALIAS_TREE;
    return added;
}

// Loads the list whose id is the type code and enters its items one by one. A type without such a
// list is normal and gives RSC_OK with the tree untouched.
std::int32_t readAliases(TypeEntry& type, std::int32_t handle)
{
    traceAliasType(type.type);
    type.nextSequence = 1;
    TypeEntry* aliasType = findType(handle, TYPE_ALIAS);
    if (!aliasType || aliasType->deleted()) return RSC_OK;
    IndexRecord* record = findResource(handle, *aliasType, static_cast<ResourceId>(type.type));
    if (!record || record->deleted()) return RSC_OK;
    void* data = load(handle, TYPE_ALIAS, static_cast<ResourceId>(type.type));
    if (!data) return resourceError();
    std::uint32_t size = 0;
    queryResource(&size, sizeof size, data, QUERY_SIZE_IN_MEMORY);

    std::int32_t result = RSC_OK;
    try {
        auto cursor = StoredListCursor::overList({static_cast<const unsigned char*>(data), size});
        for (std::int32_t i = 0; i < cursor.count(); ++i) {
            std::optional<StoredListEntry> entry = cursor.next();
            // Each item needs the four leading integers and a name. Reading stops at the first bad
            // one, and the aliases entered before it stay in the tree.
            if (!entry || entry->intCount < ALIAS_LIST_INTS || !entry->hasText()) {
                result = RSC_BAD_FILE;
                break;
            }
            AliasRecord alias;
            alias.hash = static_cast<std::uint32_t>(entry->intAt(0));
            alias.sequence = static_cast<std::uint32_t>(entry->intAt(1));
            alias.id = entry->intAt(2);
            // The integers from the fifth on are carried along unchanged, so that writeAliases can
            // put them back.
            for (std::uint32_t k = ALIAS_LIST_INTS; k < entry->intCount; ++k) alias.extras.push_back(entry->intAt(k));
            // Copied, because the list is freed before this function returns.
            alias.name = std::string(entry->text);
            traceAliasRead(alias.id, alias.name);
            // Keeps nextSequence above each number read: 3, 7 and 5 leave it at 8. The largest
            // 32-bit number is passed over, since adding 1 to it would wrap to 0.
            if (alias.sequence >= type.nextSequence && alias.sequence < UINT32_MAX)
                type.nextSequence = alias.sequence + 1;
            addAliasRecord(type, std::move(alias));
        }
        if (!cursor.headerOk()) result = RSC_BAD_FILE;
    } catch (const std::bad_alloc&) {
        result = RSC_OUT_OF_MEMORY;
    }
    // Reached after a bad item and after a failed allocation too, so the loaded list is released
    // on these paths as well.
    freeResource(data);
    return result;
}

void aliasesFromIndex(TypeEntry& type, std::span<const ResourceIndexEntry> entries)
{
    for (const ResourceIndexEntry& entry : entries) {
        // A deleted resource keeps no name: it would only make lookups of
        // the name ambiguous and refuse it to new resources.
        if (entry.deleted || entry.aliasField[0] == 0) continue;
        AliasRecord alias;
        alias.name = oldFormatAlias(entry);
        // The same hash call as in keyOfName; with a different one, lookups by name would miss
        // these aliases.
        alias.hash = hashName(alias.name, false);
        alias.id = entry.id;
        addAliasRecord(type, std::move(alias));
    }
}

AliasRecord* aliasForEntry(const ResourceIndexEntry& entry, const TypeEntry& type, bool newFormat)
{
    if (!(type.flags & TYPE_ALIAS_TREE)) return nullptr;
    AliasRecord* match = nullptr;
    if (newFormat) {
        // New-format entries hold a key without the text, so the match is made by key and id. A
        // key of length 0 means the entry has no alias.
        AliasKey key = newFormatAlias(entry);
        if (key.length == 0) return nullptr;
        findAlias(type.aliases, key, &entry.id, nullptr, &match);
    } else {
        if (entry.aliasField[0] == 0) return nullptr;
        std::string name = oldFormatAlias(entry);
        findAlias(type.aliases, keyOfName(name), &entry.id, name.c_str(), &match);
    }
    // Still null when nothing or more than one alias matched; the codes of findAlias are dropped
    // on purpose, as both cases leave the entry without a name.
    return match;
}

// Does not remove an alias the record already has; changeAlias does that afterwards. Callers run
// freeIndexArea first, because the flags set at the end would make it return without giving up the
// old index.
std::int32_t addAliasForRecord(std::int32_t handle, IndexRecord& record, IndexChunk* chunk, TypeEntry& type,
                               std::string_view name)
{
    if (ResourceFileRecord* file = fileOf(handle)) file->markChanged();
    AliasRecord alias;
    try {
        alias.name = std::string(name);
        alias.hash = hashName(name, false);
        alias.sequence = type.nextSequence;
        alias.id = record.id;
        AliasRecord* added = addAliasRecord(type, std::move(alias));
        // Advanced after the insert succeeded, and held at the largest value instead of wrapping
        // round to 0.
        if (type.nextSequence < UINT32_MAX) ++type.nextSequence;
        if (chunk) setRecordAlias(*chunk, &record, added);
        else record.alias = added;
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    type.flags |= TYPE_ALIASES_CHANGED | TYPE_ALIAS_TREE | TYPE_INDEX_CHANGED;
    return RSC_OK;
}

std::int32_t writeAliases(std::int32_t handle, ResourceType type)
{
    TypeEntry* entry = findType(handle, type);
    if (!entry) return RSC_NO_TYPE;
    std::vector<unsigned char> list;
    try {
        StoredListBuilder builder(static_cast<std::int32_t>(ALIAS_LIST_INTS));
        std::vector<std::int32_t> ints;
        entry->aliases.forEach([&](const AliasRecord& alias) {
            // Each item is stored as hash, sequence, id and the number of extras, followed by the
            // extras: an alias with two extras takes six integers.
            ints.assign({static_cast<std::int32_t>(alias.hash), static_cast<std::int32_t>(alias.sequence), alias.id,
                         static_cast<std::int32_t>(alias.extras.size())});
            ints.insert(ints.end(), alias.extras.begin(), alias.extras.end());
            builder.addEntry(ints, alias.name);
        });
        list = std::move(builder).finish();
    } catch (const std::bad_alloc&) {
        return RSC_NO_MEMORY;
    }
    // addResource refuses an id that is present, so the old list has to go first. RSC_NOT_FOUND
    // means that the type had no list so far.
    std::int32_t deleted = deleteResourceById(handle, TYPE_ALIAS, static_cast<ResourceId>(type));
    if (deleted != RSC_OK && deleted != RSC_NOT_FOUND) return deleted;
    return addResource(handle, TYPE_ALIAS, static_cast<ResourceId>(type), list.data(),
                       static_cast<std::uint32_t>(list.size()), nullptr);
}

// Gives a resource a new name, or takes its name away when newName is null or empty. The new alias
// is in place before the old one is dropped.
std::int32_t changeAlias(std::int32_t handle, ResourceType type, ResourceId id, const char* newName)
{
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    if (!(entry->flags & RH_WRITE)) return RSC_NO_WRITE_ACCESS;
    TypeEntry* typeEntry = findType(handle, type);
    std::string_view name = newName ? newName : "";
    // Tested against the whole type, the resource itself included: giving it the name it already
    // has returns RSC_ALREADY_PRESENT.
    if (typeEntry && aliasInUse(*typeEntry, name)) return RSC_ALREADY_PRESENT;
    if (!typeEntry || typeEntry->deleted()) return RSC_NOT_FOUND;
    IndexChunk* chunk = nullptr;
    IndexRecord* record = findResource(handle, *typeEntry, id, &chunk);
    if (!record || record->deleted()) return RSC_NOT_FOUND;

    // Before any flag of this change is set: the on-disk index is given up
    // only at the first change since it was written.
    freeIndexArea(handle, *typeEntry);
    AliasRecord* old = record->alias;
    if (!name.empty()) {
        // Returning here comes before the old alias is dropped, so the old name is still in the
        // tree.
        if (std::int32_t added = addAliasForRecord(handle, *record, chunk, *typeEntry, name); added != RSC_OK)
            return added;
    } else {
        setRecordAlias(*chunk, record, nullptr);
    }
    // The record no longer refers to old by now. Without an earlier alias, old is null and the
    // call does nothing.
    dropAliasRecord(*typeEntry, old);
    fileOf(handle)->markChanged();
    typeEntry->flags |= TYPE_ALIASES_CHANGED | TYPE_ALIAS_TREE | TYPE_INDEX_CHANGED;
    markChunkChanged(*chunk);
    if (entry->flags & RH_FLUSH_EACH) flushDirectory(handle);
    return RSC_OK;
}

std::int32_t findResourceIdByAlias(ResourceId* outId, std::int32_t handle, ResourceType type, const char* name)
{
    if (!outId) return RSC_BAD_VALUE;
    IndexRecord* record = nullptr;
    // Handle 0 names no single file, so the search is left to findFileWithResource.
    if (handle == 0) {
        record = findFileWithResource(type, 0, name, LOOKUP_BY_NAME, nullptr).record;
    } else if (TypeEntry* entry = findType(handle, type)) {
        record = findResourceAlias(handle, *entry, 0, name, LOOKUP_BY_NAME);
    }
    if (!record || record->deleted()) return RSC_NOT_FOUND;
    *outId = record->id;
    return RSC_OK;
}

// With a record given, the handle, type and id are not used. No type, no record and no alias all
// give nullopt.
std::optional<std::string> aliasText(const IndexRecord* record, std::int32_t handle, ResourceType type, ResourceId id)
{
    if (!record) {
        TypeEntry* entry = findType(handle, type);
        if (!entry) return std::nullopt;
        record = findResource(handle, *entry, id);
    }
    if (!record || !record->alias) return std::nullopt;
    return record->alias->name;
}

// Enters a copy of the given record exactly as it is, with its own hash, sequence and id. Unlike
// changeAlias, it sets none of the flags that lead to a rewrite of the list.
std::int32_t setAliasRecord(std::int32_t handle, ResourceType type, ResourceId id, const AliasRecord* aliasRecord)
{
    if (!aliasRecord) return RSC_BAD_ARGUMENT;
    TypeEntry* entry = findType(handle, type);
    if (!entry) return RSC_NO_TYPE;
    IndexChunk* chunk = nullptr;
    IndexRecord* record = findResource(handle, *entry, id, &chunk);
    if (!record) return RSC_NOT_FOUND;
    try {
        AliasRecord* old = record->alias;
        // Copied before the old alias is dropped, so aliasRecord may be the very alias this
        // resource has now.
        AliasRecord* added = addAliasRecord(*entry, *aliasRecord);
        setRecordAlias(*chunk, record, added);
        dropAliasRecord(*entry, old);
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    return RSC_OK;
}

const char* aliasNameOf(std::int32_t handle, ResourceType type, ResourceId id, const AliasKey& key)
{
    TypeEntry* entry = findType(handle, type);
    AliasRecord* match = nullptr;
    if (!entry || findAlias(entry->aliases, key, &id, nullptr, &match) != RSC_OK) return nullptr;
    // Points into the tree's own record, so it must not be used after that alias is removed.
    return match->name.c_str();
}

std::unique_ptr<AliasRecord> copyAliasRecord(const AliasRecord& aliasRecord)
{
    return std::make_unique<AliasRecord>(aliasRecord);
}

void removeAlias(AliasTree* tree, std::int32_t handle, ResourceType type, const AliasRecord* aliasRecord)
{
    TypeEntry* entry = findType(handle, type);
    // For the type's own tree, or none given, loaded records are unlinked as well; from another
    // tree the alias is just removed.
    if (entry && (!tree || tree == &entry->aliases)) dropAliasRecord(*entry, aliasRecord);
    else if (tree) tree->remove(aliasRecord);
}

}  // namespace tools
