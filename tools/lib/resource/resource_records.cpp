/*
 * Keeps alias records, index records and loaded-resource keys in the orders their lookups depend
 * on, and finds the index chunk for an id by binary search.
 */
#include "tools/lib/resource/resource_records.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace tools {

AliasRecord* AliasTree::insert(AliasRecord record)
{
    // Hash and sequence must stay unchanged while the record is in the tree, because remove looks
    // it up by them.
    auto key = std::make_pair(record.hash, record.sequence);
    auto it = records_.emplace(key, std::make_unique<AliasRecord>(std::move(record)));
    return it->second.get();
}

void AliasTree::remove(const AliasRecord* record)
{
    if (!record) return;
    // Equal keys can belong to different records, so the address decides which one is erased and
    // freed.
    auto [first, last] = records_.equal_range({record->hash, record->sequence});
    for (auto it = first; it != last; ++it) {
        if (it->second.get() == record) {
            records_.erase(it);
            return;
        }
    }
}

bool RecordOrder::operator()(const std::unique_ptr<IndexRecord>& a, const std::unique_ptr<IndexRecord>& b) const
{
    if (a->id != b->id) return a->id < b->id;
    // With both aliases null this gives false, so such records count as equal.
    if (!a->alias || !b->alias) return !a->alias && b->alias;
    if (a->alias->hash != b->alias->hash) return a->alias->hash < b->alias->hash;
    // std::string compares its bytes as unsigned characters.
    return a->alias->name < b->alias->name;
}

IndexChunk* TypeEntry::chunkFor(ResourceId id) const
{
    // Finds the first chunk starting above the id; its predecessor is the only candidate. With
    // lows 1, 100 and 200, id 150 stops at 200 and steps back to 100.
    auto it = std::upper_bound(chunks.begin(), chunks.end(), id,
                               [](ResourceId value, const std::unique_ptr<IndexChunk>& c) { return value < c->low; });
    if (it == chunks.begin()) return nullptr;
    IndexChunk* chunk = std::prev(it)->get();
    return id <= chunk->high ? chunk : nullptr;
}

bool operator<(const LoadedKey& a, const LoadedKey& b)
{
    if (std::tie(a.type, a.id) != std::tie(b.type, b.id)) return std::tie(a.type, a.id) < std::tie(b.type, b.id);
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    if (a.file != b.file) return std::less<const ResourceFileRecord*>()(a.file, b.file);
    return std::tie(a.hasAlias, a.aliasHash, a.aliasName) < std::tie(b.hasAlias, b.aliasHash, b.aliasName);
}

}  // namespace tools
