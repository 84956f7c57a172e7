/*
 * Keeps entries in singly headed chains whose back links are addresses of pointers, so an entry
 * can be taken out without knowing its bucket. Both public lookups run through one function that
 * finds an entry or has the factory make it. The table allocates nothing after its creation and
 * frees no entry; their memory stays the business of the factory and the caller.
 */
#include "tools/lib/hash_table.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>

namespace tools {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
unsigned char lower(char c)
{
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// "ab" sums to 97 + 98 = 195, which is bucket 5 of 10. A byte 0xE9 counts as -23 and wraps to
// 4294967273, bucket 3 of 10.
std::uint32_t bucketOf(const HashTable* table, const char* name, bool noCase)
{
    std::uint32_t sum = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        char c = noCase ? static_cast<char>(lower(*p)) : *p;
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return sum % table->bucketCount;
}

bool sameName(const char* a, const char* b, bool noCase)
{
    if (!noCase) return std::strcmp(a, b) == 0;
    return lower(*a) == lower(*b) && strcasecmp(a, b) == 0;
}

void linkFirst(HashEntry** head, HashEntry* entry)
{
    entry->next = *head;
    entry->previous = head;
    if (*head != nullptr) (*head)->previous = &entry->next;
    *head = entry;
}

// Writing through previous serves the first entry and later ones alike. The null left in it marks
// the entry as out, which hashUnlink checks.
void unlinkEntry(HashEntry* entry)
{
    *entry->previous = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    entry->next = nullptr;
    entry->previous = nullptr;
}

// Use one kind of lookup per table: in 10 buckets "Ab" belongs to bucket 3 by exact name (163) but
// to 5 when lower-cased (195). The factory must set the entry's name; the links are set here.
HashEntry* lookup(HashTable* table, const char* name, bool create, void* factoryArgument, bool noCase)
{
    HashEntry** head = &table->buckets[bucketOf(table, name, noCase)];
    for (HashEntry* e = *head; e != nullptr; e = e->next) {
        if (sameName(e->name, name, noCase)) return e;
    }
    if (!create) return nullptr;
    HashEntry* entry = table->factory(name, factoryArgument);
    if (entry != nullptr) linkFirst(head, entry);
    return entry;
}

}  // namespace

HashTable* createHashTable(std::uint32_t bucketCount, HashEntryFactory factory, HashAllocator allocator)
{
    if (bucketCount == 0) return nullptr;
    // Rounds the table size up to the alignment of the heads: 20 bytes with alignment 8 would give
    // 24.
    constexpr std::size_t headsAt =
        (sizeof(HashTable) + alignof(HashEntry*) - 1) / alignof(HashEntry*) * alignof(HashEntry*);
    auto* block = static_cast<unsigned char*>(allocator(headsAt + bucketCount * sizeof(HashEntry*)));
    if (block == nullptr) return nullptr;
    auto* heads = reinterpret_cast<HashEntry**>(block + headsAt);
    for (std::uint32_t i = 0; i < bucketCount; ++i) new (&heads[i]) HashEntry*(nullptr);
    return new (block) HashTable{bucketCount, factory, heads};
}

HashEntry* hashLookup(HashTable* table, const char* name, bool create, void* factoryArgument)
{
    return lookup(table, name, create, factoryArgument, false);
}

HashEntry* hashLookupNoCase(HashTable* table, const char* name, bool create, void* factoryArgument)
{
    return lookup(table, name, create, factoryArgument, true);
}

HashEntry* hashUnlink(HashTable* table, const char* name, HashEntry* entry)
{
    // The search by name is the exact one; for an entry made without regard to case, pass the
    // entry itself.
    if (entry == nullptr && name != nullptr) entry = lookup(table, name, false, nullptr, false);
    if (entry == nullptr || entry->previous == nullptr) return nullptr;
    unlinkEntry(entry);
    return entry;
}

int hashForEach(HashTable* table, int (*function)(HashEntry* entry, void* user), void* user)
{
    for (std::uint32_t b = 0; b < table->bucketCount; ++b) {
        for (HashEntry* e = table->buckets[b]; e != nullptr;) {
            // Read before the call, because unlinking clears the entry's own link. The function
            // must not unlink the following entry.
            HashEntry* next = e->next;
            if (int result = function(e, user)) return result;
            e = next;
        }
    }
    return 0;
}

void hashDrain(HashTable* table, void (*function)(HashEntry* entry, void* user), void* user)
{
    for (std::uint32_t b = 0; b < table->bucketCount; ++b) {
        // The head is read afresh each round, as unlinking moves it on. The function may therefore
        // release the entry it receives.
        while (HashEntry* e = table->buckets[b]) {
            unlinkEntry(e);
            if (function != nullptr) function(e, user);
        }
    }
}

}  // namespace tools
