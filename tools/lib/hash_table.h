// Chained hash table of named entries. The caller's factory makes the
// entries, so an entry may carry more than the link and the name: a caller's
// entry type begins with (derives from) HashEntry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

struct HashEntry {
    HashEntry* next;
    // The link that points at this entry: the previous entry's next, or the
    // bucket head for the first entry of a bucket.
    HashEntry** previous;
    const char* name;
};

using HashEntryFactory = HashEntry* (*)(const char* name, void* argument);
using HashAllocator = void* (*)(std::size_t size);

struct HashTable {
    std::uint32_t bucketCount;
    HashEntryFactory factory;
    HashEntry** buckets;  // bucketCount heads, in the same block as the table
};

// One block from the allocator, all buckets empty; none when the allocator
// fails or there are no buckets. The table is released as the allocator's
// blocks are.
HashTable* createHashTable(std::uint32_t bucketCount, HashEntryFactory factory, HashAllocator allocator);

// The entry of that exact name; when there is none and create is set, the
// factory's entry for (name, argument), put first in its bucket (none when the
// factory fails). The bucket is the sum of the name's bytes, each taken as a
// signed 8-bit value, as an unsigned 32-bit number, modulo the bucket count.
HashEntry* hashLookup(HashTable* table, const char* name, bool create, void* factoryArgument);
// The same with the names lower-cased for the bucket and compared without
// regard to case.
HashEntry* hashLookupNoCase(HashTable* table, const char* name, bool create, void* factoryArgument);

// Takes the entry (or, without one, the entry of that exact name) out of its
// bucket and returns it; none when there is no such entry.
HashEntry* hashUnlink(HashTable* table, const char* name, HashEntry* entry);

// Calls function(entry, user) for every entry, bucket by bucket, and returns
// the first non-zero result, or 0. The function may unlink its entry.
int hashForEach(HashTable* table, int (*function)(HashEntry* entry, void* user), void* user);
// Unlinks every entry, calling function(entry, user) for each once it is out.
void hashDrain(HashTable* table, void (*function)(HashEntry* entry, void* user), void* user);

}  // namespace tools
