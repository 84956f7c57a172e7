// Aliases: names given to resources besides their type and id. Both file
// formats (names in the index entries, or keys in the index entries and the
// names in one 'Alia' list per type) are held alike in memory, as one alias
// tree per type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/lib/resource/resource_records.h"

namespace tools {

// 0 and the only record matching the key (and the id and name, when given),
// -912 when none does, -124 when more than one does.
std::int32_t findAlias(const AliasTree& tree, const AliasKey& key, const ResourceId* id, const char* name,
                       AliasRecord** out);
// Whether any resource of the type carries the name, ambiguity included.
bool aliasInUse(const TypeEntry& type, std::string_view name);
// Enters a record and starts the type's tree; may throw std::bad_alloc.
AliasRecord* addAliasRecord(TypeEntry& type, AliasRecord record);

// Reads the type's 'Alia' list into its tree (new format, at open).
std::int32_t readAliases(TypeEntry& type, std::int32_t handle);
// Enters the names of old-format index entries (deleted entries carry none).
void aliasesFromIndex(TypeEntry& type, std::span<const ResourceIndexEntry> entries);
// The alias record of an index entry, or null.
AliasRecord* aliasForEntry(const ResourceIndexEntry& entry, const TypeEntry& type, bool newFormat);
// Gives a record a new alias with the type's next sequence number and marks
// the change. The record is not in a chunk yet, or the chunk is given.
std::int32_t addAliasForRecord(std::int32_t handle, IndexRecord& record, IndexChunk* chunk, TypeEntry& type,
                               std::string_view name);
// Rewrites the type's 'Alia' resource from its tree. The new list is built
// before the old one is touched, so a failure leaves the file's aliases as
// they were.
std::int32_t writeAliases(std::int32_t handle, ResourceType type);

std::int32_t changeAlias(std::int32_t handle, ResourceType type, ResourceId id, const char* newName);
std::int32_t findResourceIdByAlias(ResourceId* outId, std::int32_t handle, ResourceType type, const char* name);
// The alias name of a record (found by id when none is given), or nullopt.
std::optional<std::string> aliasText(const IndexRecord* record, std::int32_t handle, ResourceType type,
                                     ResourceId id);
std::int32_t setAliasRecord(std::int32_t handle, ResourceType type, ResourceId id, const AliasRecord* aliasRecord);
// The name of the alias record that matches the key and the id, or null.
const char* aliasNameOf(std::int32_t handle, ResourceType type, ResourceId id, const AliasKey& key);
std::unique_ptr<AliasRecord> copyAliasRecord(const AliasRecord& aliasRecord);
void removeAlias(AliasTree* tree, std::int32_t handle, ResourceType type, const AliasRecord* aliasRecord);

}  // namespace tools
