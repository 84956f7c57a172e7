/*
 * Answers numbered queries by copying values, texts or pointers into a caller's output of stated
 * size. Each public query picks its source by code: a loaded buffer, an open handle, a file name,
 * or the resources of a type. The put helpers check the output size, so a case can return their
 * result directly. queryFileByName opens a file for the duration of a query and passes the work to
 * queryFile; queryByAlias falls back to queryType when no name is given. File headers are read
 * from disk, while type lists and handle flags come from the in-memory records.
 */
#include "tools/lib/resource/resource_query.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/lib/resource/resource_alias.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_load.h"

namespace tools {

namespace {

// Applies even to a larger output: a path of 200 characters in a 256-byte output is cut to 127
// plus the NUL.
constexpr std::size_t TYPE_PATH_LIMIT = 127;
constexpr ResourceType TYPE_DECLARATION_INDEX = typeCode("DclI");

// Writes exactly sizeof(T) bytes, so the type of the argument decides what the caller's output
// must hold. memcpy puts no alignment demand on that output.
template <typename T>
std::int32_t put(void* output, std::size_t outputSize, T value)
{
    if (!output || outputSize < sizeof(T)) return RSC_BAD_ARGUMENT;
    std::memcpy(output, &value, sizeof(T));
    return RSC_OK;
}

// Fixes the width at 32 bits, whatever integer type the caller's value has.
std::int32_t putNumber(void* output, std::size_t outputSize, std::uint32_t value)
{
    return put(output, outputSize, value);
}

// At most limit characters, and never more than the output holds with its
// NUL.
std::int32_t putText(void* output, std::size_t outputSize, std::string_view text, std::size_t limit = SIZE_MAX)
{
    if (!output || outputSize == 0) return RSC_BAD_ARGUMENT;
    // One byte is kept back for the NUL: a 10-character text in an 8-byte output becomes 7
    // characters and the NUL. Cutting is not reported as an error.
    std::size_t length = std::min({text.size(), outputSize - 1, limit});
    std::memcpy(output, text.data(), length);
    static_cast<char*>(output)[length] = '\0';
    return RSC_OK;
}

// These types hold the manager's own data, aliases and data definitions, and are left out of the
// plain type counts and lists.
bool isBookkeeping(ResourceType type) { return type == TYPE_ALIAS || type == TYPE_DATA_DEFINITION; }

// Keeps the order of the file's type list. The count queries and the list queries both use it, so
// their answers agree as long as the types do not change in between.
std::vector<ResourceType> liveTypes(const ResourceFileRecord& file, bool withBookkeeping)
{
    std::vector<ResourceType> codes;
    for (const auto& type : file.types)
        if (!type->deleted() && (withBookkeeping || !isBookkeeping(type->type))) codes.push_back(type->type);
    return codes;
}

// All or nothing: three codes need 12 bytes, and a smaller output gets none of them. An empty list
// succeeds with any size.
std::int32_t putCodes(void* output, std::size_t outputSize, const std::vector<ResourceType>& codes)
{
    if (outputSize < codes.size() * sizeof(std::uint32_t)) return RSC_BAD_ARGUMENT;
    for (std::size_t i = 0; i < codes.size(); ++i)
        std::memcpy(static_cast<unsigned char*>(output) + i * sizeof(std::uint32_t), &codes[i], sizeof(std::uint32_t));
    return RSC_OK;
}

// Reads the header from the file at offset 0, so the answer is what is stored there. A short read
// and a header that does not decode give the same code.
std::int32_t readHeader(ResourceFileHeader& header, std::int32_t handle)
{
    unsigned char bytes[HEADER_READ_SIZE];
    if (readAt(bytes, sizeof bytes, handle, 0) != RSC_OK) return RSC_BAD_FILE;
    return decodeHeader(bytes, header) ? RSC_OK : RSC_BAD_FILE;
}

// Turns handle flags back into open-mode bits. Flushing and searching are stored as positive flags
// but asked for as negative modes, so those two tests are inverted: RH_WRITE alone gives
// RF_MODE_WRITE, RF_MODE_NO_FLUSH and RF_MODE_NOT_SEARCHED.
std::uint32_t rebuiltMode(std::uint32_t flags)
{
    std::uint32_t mode = 0;
    if (flags & RH_WRITE) mode |= RF_MODE_WRITE;
    if (flags & RH_PRIORITY) mode |= RF_MODE_PRIORITY;
    if (!(flags & RH_FLUSH_AT_CLOSE)) mode |= RF_MODE_NO_FLUSH;
    if (!(flags & RH_SEARCHABLE)) mode |= RF_MODE_NOT_SEARCHED;
    if (flags & RH_STUB) mode |= RF_MODE_STUB;
    return mode;
}

// The first id with no live record, stepping from start in direction step;
// -912 once the search would leave the range of ids.
std::int32_t firstUnusedId(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                           std::int64_t start, int step)
{
    TypeEntry* entry = findType(handle, type);
    // start itself is never tried. The 64-bit candidate can step past the largest 32-bit argument
    // without overflow, and the range test then ends the search.
    for (std::int64_t candidate = start + step; candidate >= MIN_RESOURCE_ID && candidate <= MAX_RESOURCE_ID;
         candidate += step) {
        auto id = static_cast<ResourceId>(candidate);
        // With no records to collide with, the first candidate in range is free. A deleted record
        // also leaves its id free, as the test below shows.
        if (!entry || entry->deleted() || entry->entryCount == 0) return put(output, outputSize, id);
        IndexRecord* record = findResource(handle, *entry, id);
        if (!record || record->deleted()) return put(output, outputSize, id);
    }
    return RSC_NOT_FOUND;
}

// The highest (or lowest) live id of the type.
std::int32_t extremeId(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type, bool highest)
{
    TypeEntry* entry = findType(handle, type);
    if (!entry || entry->deleted()) return RSC_NOT_FOUND;
    // RSC_NOT_FOUND from visit means that the chunk has no live record and the walk goes on. Any
    // other result, success or error, ends the search at once.
    auto visit = [&](IndexChunk& chunk) -> std::int32_t {
        if (chunk.count == 0) return RSC_NOT_FOUND;
        // The records of a chunk may not be in memory, so they are loaded before being walked. A
        // failure is returned rather than skipped, since skipping could give a wrong extreme.
        if (std::int32_t loaded = loadChunk(handle, *entry, chunk); loaded != RSC_OK) return loaded;
        auto pick = [&](auto first, auto last) -> std::int32_t {
            for (auto it = first; it != last; ++it)
                if (!(*it)->deleted()) return put(output, outputSize, (*it)->id);
            return RSC_NOT_FOUND;
        };
        // Records are walked from the same end as the chunks, so the first live one found is the
        // answer.
        return highest ? pick(chunk.records.rbegin(), chunk.records.rend())
                       : pick(chunk.records.begin(), chunk.records.end());
    };
    // An emptied chunk at the end does not hide the ids of the others.
    if (highest) {
        for (auto it = entry->chunks.rbegin(); it != entry->chunks.rend(); ++it)
            if (std::int32_t found = visit(**it); found != RSC_NOT_FOUND) return found;
    } else {
        for (auto& chunk : entry->chunks)
            if (std::int32_t found = visit(*chunk); found != RSC_NOT_FOUND) return found;
    }
    return RSC_NOT_FOUND;
}

// Serves the codes that ask about the nth resource: its id, its handle, the path of its file or
// its alias.
std::int32_t queryNth(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                      std::int32_t code, std::int32_t n)
{
    FoundResource found;
    // The sign is tested before the cast, which would turn -1 into 4294967295. A failed lookup
    // gives the same RSC_BAD_VALUE as a negative n.
    if (n < 0 || nthResourceOfOwner(found, handle, type, static_cast<std::uint32_t>(n)) != RSC_OK)
        return RSC_BAD_VALUE;
    switch (code) {
    case 3: return put(output, outputSize, found.record->id);
    case 4: return put(output, outputSize, found.handle);
    case 5: return putText(output, outputSize, fileOf(found.handle)->name, TYPE_PATH_LIMIT);
    default: {
        // A resource without an alias yields an empty text and success, not an error.
        const AliasRecord* alias = found.record->alias;
        return putText(output, outputSize, alias ? std::string_view(alias->name) : std::string_view());
    }
    }
}

}  // namespace

// The path, alias and layout answers are pointers into the manager's records, not copies, so they
// must not be used after the resource or its file is released.
std::int32_t queryResource(void* output, std::size_t outputSize, const void* buffer, std::int32_t code)
{
    const LoadedResource* loaded = loadedResourceOf(buffer);
    if (!loaded) return RSC_NOT_LOADED;
    const ResourceFileRecord* file = loaded->file;
    switch (code) {
    case QUERY_SIZE_IN_MEMORY: return putNumber(output, outputSize, loaded->sizeInMemory);
    case QUERY_TYPE: return putNumber(output, outputSize, loaded->type);
    case QUERY_ID: return put(output, outputSize, loaded->id);
    case QUERY_HOLDER: return put(output, outputSize, actingHandle(*loaded));
    case QUERY_PATH: return put(output, outputSize, file->name.c_str());
    case QUERY_ALIAS: return put(output, outputSize, loaded->hasAlias ? loaded->aliasName.c_str() : nullptr);
    case QUERY_STORED_SIZE: return putNumber(output, outputSize, loaded->storedSize);
    case QUERY_PLATFORM: return put(output, outputSize, file->platformId);
    case QUERY_LAYOUT: return put(output, outputSize, &file->layout);
    default: return RSC_BAD_CODE;
    }
}

// Codes 4 and 6 concern an owner and never look at the handle; the others need a valid handle and
// ignore the owner.
std::int32_t queryFile(void* output, std::size_t outputSize, std::int32_t handle, std::int32_t code,
                       ResourceOwner* owner)
{
    if (!output || outputSize == 0) return RSC_BAD_ARGUMENT;
    if (code == 4 || code == 6) {
        if (!owner) return RSC_BAD_ARGUMENT;
        std::uint32_t lists = OWNER_NORMAL_LIST | OWNER_PRIORITY_LIST;
        if (code == 6) return put(output, outputSize, countOwnerHandles(owner, lists));
        // Copies as many whole handles as fit: an output of 10 bytes takes two. How many were
        // written is not reported, so a caller asks code 6 for the total first.
        copyOwnerHandles(static_cast<std::int32_t*>(output), static_cast<std::int32_t>(outputSize / 4), owner, lists);
        return RSC_OK;
    }
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    const ResourceFileRecord& file = *entry->file;
    switch (code) {
    case 5: return putText(output, outputSize, file.name);
    case 8: return putNumber(output, outputSize, static_cast<std::uint32_t>(liveTypes(file, false).size()));
    case 9:
    case 10:
    case 11: {
        // Checked before the header is read, so an output too small for a number costs no file
        // access. Code 11 is exempt because a text may be cut.
        if (code != 11 && outputSize < 4) return RSC_BAD_ARGUMENT;
        ResourceFileHeader header;
        if (std::int32_t read = readHeader(header, handle); read != RSC_OK) return read;
        if (code == 9) return putNumber(output, outputSize, header.userValue);
        if (code == 10) return putNumber(output, outputSize, header.version);
        // The title is limited by both the output and the header field, with the NUL counted
        // inside that limit.
        return putText(output, std::min(outputSize, TITLE_FIELD_SIZE), headerTitle(header));
    }
    // Needs 4 bytes per type; code 8 gives the matching count, as code 26 does for code 27.
    case 15: return putCodes(output, outputSize, liveTypes(file, false));
    case 17: return put(output, outputSize, file.platformId);
    case 18: return put(output, outputSize, &file.layout);
    case 19: return putNumber(output, outputSize, rebuiltMode(entry->flags));
    case 25: return put(output, outputSize, entry->owner);
    case 26: return putNumber(output, outputSize, static_cast<std::uint32_t>(liveTypes(file, true).size()));
    case 27: return putCodes(output, outputSize, liveTypes(file, true));
    default: return RSC_BAD_CODE;
    }
}

// Code 4 looks for a file that is already open and opens nothing. The counts, lists and header
// values are answered by opening the file, asking queryFile and closing it again.
std::int32_t queryFileByName(void* output, std::size_t outputSize, const char* name, std::int32_t code)
{
    if (!output) return RSC_BAD_ARGUMENT;
    if (code == 4) {
        std::string path;
        if (std::int32_t found = resolveResourcePath(name, path); found != RSC_OK) return found;
        // Any spelling of an open file names that file.
        std::int32_t handle = 0;
        // Device and inode identify the file, so links and relative paths match too. If several
        // handles are open on it, the lowest one is returned. A path that cannot be examined
        // leaves handle at 0 and ends as RSC_NOT_OPEN.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            for (std::int32_t h = 1; h <= manager().capacity() && !handle; ++h)
                if (const ResourceFileRecord* file = fileOf(h);
                    file && file->device == st.st_dev && file->inode == st.st_ino)
                    handle = h;
        if (!handle) return RSC_NOT_OPEN;
        return put(output, outputSize, handle);
    }
    std::int32_t handle = 0;
    if (code == 12) {
        const ResourceType only[] = {TYPE_DECLARATION_INDEX};
        if (std::int32_t opened = openFileFiltered(&handle, name, only); opened != RSC_OK) return opened;
        closeFile(handle);
        return RSC_BAD_CODE;
    }
    // Comes before the code is examined, so a file that cannot be opened reports its open error
    // even for an unknown code.
    if (std::int32_t opened = openResourceFile(&handle, name, 0); opened != RSC_OK) return opened;
    std::int32_t result = RSC_BAD_CODE;
    switch (code) {
    case 8:
    case 9:
    case 10:
    case 11:
    case 15:
    case 26:
    // None of these codes uses the owner, so null will do.
    case 27: result = queryFile(output, outputSize, handle, code, nullptr); break;
    default: break;
    }
    // The codes let through above write copies, never pointers into the file record, so the answer
    // stays usable after the close.
    closeFile(handle);
    return result;
}

// argument has a different meaning per code: a position for 3, 4, 5 and 7, an id to start from for
// 14 and 20, and the id to test for 21.
std::int32_t queryType(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                       std::int32_t code, std::int32_t argument)
{
    if (!output) return RSC_NO_OUTPUT;
    // The remaining codes hand the handle unchecked to countResources or nthResourceOfOwner.
    bool needsHandle = code == 13 || code == 14 || (code >= 20 && code <= 23);
    if (needsHandle && !validHandle(handle)) return RSC_BAD_HANDLE;
    switch (code) {
    case 3:
    case 4:
    case 5:
    case 7: return queryNth(output, outputSize, handle, type, code, argument);
    case 6: return put(output, outputSize, countResources(handle, type));
    // Starting at -1 makes 0 the first id tried, so negative ids are not offered here.
    case 13: return firstUnusedId(output, outputSize, handle, type, -1, 1);
    case 14: return firstUnusedId(output, outputSize, handle, type, argument, 1);
    case 20: return firstUnusedId(output, outputSize, handle, type, argument, -1);
    // Turns the absence test round: 1 means that a record exists, even a deleted one.
    case 21: return put(output, outputSize, resourceAbsent(handle, type, argument) ? 0 : 1);
    case 22: return extremeId(output, outputSize, handle, type, true);
    case 23: return extremeId(output, outputSize, handle, type, false);
    default: return RSC_BAD_CODE;
    }
}

// Restricts codes 3 and 6 of queryType to resources with exactly the given alias: the id of a
// chosen match, or the number of matches.
std::int32_t queryByAlias(void* output, std::size_t outputSize, std::int32_t handle, ResourceType type,
                          std::int32_t code, std::int32_t argument, const char* name)
{
    if (!output) return RSC_NO_OUTPUT;
    if (code != 3 && code != 6) return RSC_BAD_CODE;
    if (!name || !*name) return queryType(output, outputSize, handle, type, code, argument);
    std::int32_t total = countResources(handle, type);
    std::int32_t matches = 0;
    // Goes through the resources by position, and stops early if a position can no longer be
    // fetched; code 6 then reports the matches seen so far.
    for (std::int32_t n = 0; n < total; ++n) {
        FoundResource found;
        if (nthResourceOfOwner(found, handle, type, static_cast<std::uint32_t>(n)) != RSC_OK) break;
        if (!found.record->alias || found.record->alias->name != name) continue;
        // argument counts matches from 0. With aliases A, B, A and argument 1, position 0 raises
        // matches to 1, position 1 is skipped, and position 2 supplies the id. A negative argument
        // matches nothing.
        if (code == 3 && matches == argument) return put(output, outputSize, found.record->id);
        ++matches;
    }
    if (code == 6) return put(output, outputSize, matches);
    return RSC_NOT_FOUND;
}

// A type that the file does not have makes the id absent as well.
std::int32_t resourceAbsent(std::int32_t handle, ResourceType type, ResourceId id)
{
    TypeEntry* entry = findType(handle, type);
    if (!entry) return 1;
    return findResource(handle, *entry, id) ? 0 : 1;
}

// lists is a mask, so both lists can be counted in one call; a null owner counts as having no
// handles.
std::int32_t countOwnerHandles(const ResourceOwner* owner, std::uint32_t lists)
{
    if (!owner) return 0;
    std::size_t count = 0;
    if (lists & OWNER_NORMAL_LIST) count += owner->normalList.size();
    if (lists & OWNER_PRIORITY_LIST) count += owner->priorityList.size();
    return static_cast<std::int32_t>(count);
}

// Returns the number of handles written, which is 0 for a null owner, a null output or a max below
// 1.
std::int32_t copyOwnerHandles(std::int32_t* output, std::int32_t max, const ResourceOwner* owner,
                              std::uint32_t lists)
{
    if (!owner || !output) return 0;
    std::int32_t written = 0;
    // written is shared by both copies, so max bounds the total: with max 3 and two normal
    // handles, one priority handle still fits.
    auto copy = [&](const std::deque<std::int32_t>& list) {
        for (std::int32_t handle : list) {
            if (written >= max) return;
            output[written++] = handle;
        }
    };
    if (lists & OWNER_NORMAL_LIST) copy(owner->normalList);
    if (lists & OWNER_PRIORITY_LIST) copy(owner->priorityList);
    return written;
}

// Refers to the manager's live statistics, so later loads and frees show through the reference.
const ResourceStatistics& resourceStatistics() { return manager().stats; }

}  // namespace tools
