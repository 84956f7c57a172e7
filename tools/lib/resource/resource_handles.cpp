/*
 * Hands out small integer handles for resource files and keeps a fixed pool of OS files open
 * behind them. Three layers of state live in the one ResourceManager: a handle entry for an
 * owner's use of a file, a file record shared by the entries that name the same file on disk, and
 * the OS-file slot a record holds until it goes dormant. Opening joins a record that is already
 * open or builds one and reads its directory; closing undoes one open at a time and frees the
 * record with its last handle. Reads and writes fetch their stream through fileStream, which
 * reopens dormant files.
 */
#include "tools/lib/resource/resource_handles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "tools/lib/file_io.h"
#include "tools/lib/file_search.h"
#include "tools/lib/messages.h"
#include "tools/lib/resource/read_cache.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_load.h"
#include "tools/lib/resource/resource_trace.h"
#include "tools/lib/resource/string_list_file.h"

namespace tools {

// Built on the first call and kept until the program ends; shutdownResources empties it but does
// not destroy it.
ResourceManager& manager()
{
    static ResourceManager instance;
    return instance;
}

// An entry is in use exactly when its file pointer is set, so a number within the table still
// gives null once its handle has been closed. Number 0 is never valid, which lets it stand for "no
// handle".
ResourceHandle* validHandle(std::int32_t handle)
{
    ResourceManager& rm = manager();
    if (handle < 1 || handle > rm.capacity()) return nullptr;
    ResourceHandle& entry = rm.handles[static_cast<std::size_t>(handle)];
    return entry.file ? &entry : nullptr;
}

std::int32_t checkHandle(std::int32_t handle) { return validHandle(handle) ? RSC_OK : RSC_BAD_HANDLE; }

// Unlike validHandle this checks only the range, so the entry returned may be a free one with a
// null file.
ResourceHandle* handleEntry(std::int32_t handle)
{
    ResourceManager& rm = manager();
    if (handle < 1 || handle > rm.capacity()) return nullptr;
    return &rm.handles[static_cast<std::size_t>(handle)];
}

// A search that fails hands back the code of findFile unchanged, and openFileSearch passes it on
// to its caller.
std::int32_t resolveResourcePath(const char* name, std::string& path)
{
    int found = findFile(nullptr, path, name, "DC_RSRCPATH", nullptr, 0);
    return found == FIND_FOUND ? RSC_OK : found;
}

ResourceOwner* getDefaultOwner() { return &manager().defaultOwner; }

std::int32_t resourceError() { return manager().lastError; }
void setResourceError(std::int32_t code) { manager().lastError = code; }

namespace {

// Two mode bits are negative: flushing at close and being searched are on unless the mode turns
// them off. Mode 0 therefore gives RH_FLUSH_AT_CLOSE and RH_SEARCHABLE without RH_WRITE.
std::uint32_t flagsFromMode(std::uint32_t mode)
{
    std::uint32_t flags = 0;
    if (mode & RF_MODE_WRITE) flags |= RH_WRITE;
    if (!(mode & RF_MODE_NO_FLUSH)) flags |= RH_FLUSH_AT_CLOSE;
    if (mode & RF_MODE_PRIORITY) flags |= RH_PRIORITY;
    if (!(mode & RF_MODE_NOT_SEARCHED)) flags |= RH_SEARCHABLE;
    if (mode & RF_MODE_DENY_WRITE) flags |= RH_DENY_WRITE;
    if (mode & RF_MODE_STUB) flags |= RH_STUB;
    if (mode & RF_MODE_MARKED) flags |= RH_MARKED;
    if (mode & RF_MODE_FLUSH_EACH) flags |= RH_FLUSH_EACH;
    return flags;
}

// Opening and closing both choose the list by the flags stored in the handle entry. RH_PRIORITY
// must not change while a handle has nodes, or removeNode would look in the wrong list.
std::deque<std::int32_t>& listFor(ResourceOwner& owner, std::uint32_t flags)
{
    return (flags & RH_PRIORITY) ? owner.priorityList : owner.normalList;
}

// Takes out one node only, the one nearest the front. A handle has one node for each open that is
// still outstanding, so each close must remove exactly one.
void removeNode(ResourceOwner& owner, std::int32_t handle, std::uint32_t flags)
{
    std::deque<std::int32_t>& list = listFor(owner, flags);
    auto it = std::find(list.begin(), list.end(), handle);
    if (it != list.end()) list.erase(it);
}

// Read-only means the owner has no write bit, whoever runs the program.
bool isReadOnlyFile(const char* path)
{
    // When stat fails the file does not count as read-only; the fopen that follows then reports
    // the real failure.
    struct stat st {};
    return ::stat(path, &st) == 0 && !(st.st_mode & S_IWUSR);
}

std::FILE* fsopenFile(const std::string& path, const char* access)
{
    std::FILE* f = std::fopen(path.c_str(), access);
    if (!f) setResourceError(RSC_REOPEN_FAILED);
    return f;
}

void startTables()
{
    ResourceManager& rm = manager();
    if (!rm.handles.empty()) return;
    // One entry more than the step, because entry 0 is never handed out: 11 entries serve the
    // handles 1 to 10.
    rm.handles.resize(HANDLE_TABLE_STEP + 1);
    rm.stats.handleCapacity = static_cast<std::uint32_t>(rm.capacity());
}

// The first free handle entry, growing the table by ten when all are in
// use; 0 when memory runs out.
std::int32_t freeEntry()
{
    ResourceManager& rm = manager();
    for (std::int32_t h = 1; h <= rm.capacity(); ++h)
        if (!rm.handles[static_cast<std::size_t>(h)].file) return h;
    // The first of the entries about to be added: with handles 1 to 10 all in use, this is 11 and
    // the table then reaches to 20. The resize may move the entries, so references into the table
    // taken before this call must not be used after it.
    std::int32_t next = rm.capacity() + 1;
    try {
        rm.handles.resize(rm.handles.size() + HANDLE_TABLE_STEP);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    rm.stats.handleCapacity = static_cast<std::uint32_t>(rm.capacity());
    return next;
}

// An open file with the same identity on disk: first among the owner's
// handles, then among all.
std::int32_t findOpenFile(const struct stat& target, const ResourceOwner* owner)
{
    ResourceManager& rm = manager();
    // The owner's own handle has to win over another owner's on the same file, since dupHandle
    // then only raises its open count instead of using up a new entry.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t h = 1; h <= rm.capacity(); ++h) {
            const ResourceHandle& entry = rm.handles[static_cast<std::size_t>(h)];
            if (!entry.file || entry.file->state == FH_NOT_IN_USE) continue;
            if (pass == 0 && entry.owner != owner) continue;
            // Device and inode identify the file whatever path led to it, so links and different
            // spellings match as well.
            if (entry.file->device == target.st_dev && entry.file->inode == target.st_ino) return h;
        }
    }
    return 0;
}

std::int32_t findOpenPath(const std::string& path, const ResourceOwner* owner)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return findOpenFile(st, owner);
}

// Another owner's handle on the record forbids writers.
bool writeDeniedByOthers(const ResourceFileRecord* file, const ResourceOwner* owner)
{
    ResourceManager& rm = manager();
    for (std::int32_t h = 1; h <= rm.capacity(); ++h) {
        const ResourceHandle& entry = rm.handles[static_cast<std::size_t>(h)];
        // The owner's own RH_DENY_WRITE does not count, so the holder of the denial can itself
        // open the file again for writing.
        if (entry.file == file && entry.owner != owner && (entry.flags & RH_DENY_WRITE)) return true;
    }
    return false;
}

std::int32_t dupHandle(std::int32_t* outHandle, std::int32_t existing, std::uint32_t mode, ResourceOwner* owner)
{
    ResourceManager& rm = manager();
    ResourceHandle& found = rm.handles[static_cast<std::size_t>(existing)];
    ResourceFileRecord* file = found.file;
    if (mode & RF_MODE_WRITE) {
        // The record has a single stream for all its handles; one that was opened "rb" cannot
        // serve a writer.
        if (std::string_view(file->access) == "rb") return RSC_WRITE_REFUSED;
        if (writeDeniedByOthers(file, owner)) return RSC_WRITE_REFUSED;
    }
    // The same owner gets the same handle number back with a higher open count. Only the write and
    // stub bits of the new mode are taken over; the handle stays in the list it was first put in.
    // Gaining write access also turns on flushing at close, even for a handle first opened with
    // RF_MODE_NO_FLUSH.
    if (found.owner == owner) {
        if ((mode & RF_MODE_WRITE) && !(found.flags & RH_WRITE)) found.flags |= RH_WRITE | RH_FLUSH_AT_CLOSE;
        if (mode & RF_MODE_STUB) found.flags |= RH_STUB;
        ++found.openCount;
        *outHandle = existing;
        return RSC_OK;
    }
    // May move the table, which is why the record pointer was copied out of the entry beforehand.
    // The records are allocated one by one and stay where they are.
    std::int32_t h = freeEntry();
    if (h == 0) return RSC_NO_HANDLE;
    ResourceHandle& entry = rm.handles[static_cast<std::size_t>(h)];
    entry.owner = owner;
    entry.file = file;
    entry.flags = flagsFromMode(mode);
    entry.openCount = 1;
    ++file->shareCount;
    ++rm.stats.handlesInUse;
    *outHandle = h;
    return RSC_OK;
}

// Closes the OS file of a record, if it has one, and empties its slot.
void closeStream(ResourceFileRecord& file)
{
    ResourceManager& rm = manager();
    if (file.slot >= 0) {
        if (std::FILE* f = rm.slots[static_cast<std::size_t>(file.slot)]) std::fclose(f);
        rm.slots[static_cast<std::size_t>(file.slot)] = nullptr;
        // A slot of -1 marks a record without a stream and makes a second call harmless.
        file.slot = -1;
    }
}

// Frees a record and everything it holds.
void destroyRecord(ResourceFileRecord* file)
{
    ResourceManager& rm = manager();
    // The record is gone after the erase below, so a caller must clear or reset every handle entry
    // that still points to it.
    dropAllCachedBlocks(*file);
    closeStream(*file);
    releaseDirectory(*file);
    file->state = FH_NOT_IN_USE;
    auto it = std::find_if(rm.files.begin(), rm.files.end(), [file](const auto& p) { return p.get() == file; });
    if (it != rm.files.end()) rm.files.erase(it);
}

// Frees an OS-file slot by closing the OS file of the first active file
// among the handles from..to.
int makeFileDormant(std::int32_t from, std::int32_t to)
{
    ResourceManager& rm = manager();
    for (std::int32_t h = from; h <= to; ++h) {
        ResourceHandle& entry = rm.handles[static_cast<std::size_t>(h)];
        // Only FH_ACTIVE files are candidates. A locked file keeps its stream, and a dormant one
        // has no slot to give.
        if (!entry.file || entry.file->state != FH_ACTIVE) continue;
        ResourceFileRecord& file = *entry.file;
        // Saved first, because closeStream resets the field to -1. The record, its directory and
        // its handles all stay; only the cached blocks and the stream go.
        int slot = file.slot;
        dropAllCachedBlocks(file);
        closeStream(file);
        traceOsDormant(file.name);
        file.state = FH_DORMANT;
        // The next search starts here, so the files take turns. After handle 3 was put to sleep,
        // the search begins at 3, passes over it while it is still dormant and tries 4.
        rm.rotatingPosition = h;
        return slot;
    }
    return -1;
}

// Prefers an empty slot; otherwise it searches from the rotating position to the end of the table
// and then once more from handle 1. The result is -1 when no slot is empty and no file is active,
// for example when all the open files are locked. The slot is not reserved: the caller has to
// store its stream there before another slot is requested.
int getFileSlot()
{
    ResourceManager& rm = manager();
    for (std::size_t i = 0; i < rm.slots.size(); ++i)
        if (!rm.slots[i]) return static_cast<int>(i);
    int slot = makeFileDormant(std::max(rm.rotatingPosition, 1), rm.capacity());
    if (slot < 0) slot = makeFileDormant(1, rm.capacity());
    return slot;
}

std::int32_t reactivateFile(std::int32_t handle)
{
    ResourceManager& rm = manager();
    ResourceHandle& entry = rm.handles[static_cast<std::size_t>(handle)];
    ResourceFileRecord& file = *entry.file;
    int slot = getFileSlot();
    if (slot < 0) return RSC_REOPEN_FAILED;
    std::FILE* f = fsopenFile(file.name, file.access);
    // A file that can no longer be opened for update is still good enough for a handle without
    // RH_WRITE. The record then keeps "rb", so dupHandle refuses later writers.
    if (!f && !(entry.flags & RH_WRITE)) {
        f = fsopenFile(file.name, "rb");
        if (f) file.access = "rb";
    }
    if (!f) return RSC_REOPEN_FAILED;
    rm.slots[static_cast<std::size_t>(slot)] = f;
    file.slot = slot;
    file.state = FH_ACTIVE;
    traceOsReactivate(file.name);
    return RSC_OK;
}

// Expects a free entry number from freeEntry and fills that entry itself. A failure at any step
// removes the new record again and leaves the entry free.
std::int32_t fopenFile(std::int32_t handle, const std::string& path, std::uint32_t mode, ResourceOwner* owner,
                       std::span<const ResourceType> typeCodes)
{
    ResourceManager& rm = manager();
    ResourceFileRecord* file = nullptr;
    try {
        rm.files.push_back(std::make_unique<ResourceFileRecord>());
        file = rm.files.back().get();
    } catch (const std::bad_alloc&) {
        return RSC_OUT_OF_MEMORY;
    }
    int slot = getFileSlot();
    if (slot < 0) {
        rm.files.pop_back();
        return RSC_BAD_FILE;
    }
    // Update access is tried even when the mode asks only for reading, because a later open for
    // writing shares this stream and dupHandle would refuse it on "rb".
    std::FILE* f = isReadOnlyFile(path.c_str()) ? nullptr : fsopenFile(path, "r+b");
    file->access = "r+b";
    if (!f) {
        if (mode & RF_MODE_WRITE) {
            rm.files.pop_back();
            return RSC_WRITE_REFUSED;
        }
        f = fsopenFile(path, "rb");
        file->access = "rb";
    }
    if (!f) {
        rm.files.pop_back();
        return RSC_BAD_FILE;
    }
    traceOsOpen(path);
    struct stat st {};
    // Taken from the open stream rather than the path, so the identity belongs to the file really
    // opened. findOpenFile compares against these two values.
    if (::fstat(fileno(f), &st) == 0) {
        file->device = st.st_dev;
        file->inode = st.st_ino;
    }
    rm.slots[static_cast<std::size_t>(slot)] = f;
    file->slot = slot;
    file->state = FH_ACTIVE;
    file->name = path;
    file->nameHash = hashName(path, true);
    file->shareCount = 1;

    // The entry must be complete before readDirectory, which is given only the handle and reaches
    // the file through it.
    ResourceHandle& entry = rm.handles[static_cast<std::size_t>(handle)];
    entry.file = file;
    entry.owner = owner;
    entry.flags = flagsFromMode(mode);
    entry.openCount = 1;
    if (readDirectory(handle, typeCodes) != RSC_OK) {
        // The entry is cleared before the record it points to is freed. The counters are raised
        // only after this point, so nothing has to be taken back here.
        entry = ResourceHandle{};
        destroyRecord(file);
        return RSC_BAD_FILE;
    }
    ++rm.stats.openFiles;
    ++rm.stats.handlesInUse;
    return RSC_OK;
}

// The last close of a file record.
void fcloseFile(std::int32_t handle, bool compress)
{
    ResourceManager& rm = manager();
    ResourceFileRecord* file = rm.handles[static_cast<std::size_t>(handle)].file;
    // Without freed blocks there is nothing to gain from compressing. A failure is only reported
    // as a message; the file is closed all the same.
    if (compress && !file->freeList.empty()) {
        std::int32_t result = compressWrittenFile(handle);
        if (result != RSC_OK) {
            char text[160];
            std::snprintf(text, sizeof text, "Resource file not compressed (error %d): ", static_cast<int>(result));
            passMessage((std::string(text) + file->name).c_str());
        }
    }
    traceOsClose(file->name);
    --rm.stats.openFiles;
    destroyRecord(file);
}

}  // namespace

std::int32_t openFileSearch(std::int32_t* outHandle, const char* name, std::uint32_t mode, ResourceOwner* owner,
                            std::span<const ResourceType> typeCodes)
{
    ResourceManager& rm = manager();
    if (!owner) owner = &rm.defaultOwner;
    std::int32_t ignored = 0;
    if (!outHandle) outHandle = &ignored;
    *outHandle = 0;
    // A null or empty name stands for the owner's default name; if that is empty too, the call
    // ends with RSC_NO_FILE.
    if (!name || !*name) name = owner->defaultName.empty() ? nullptr : owner->defaultName.c_str();
    if (!name) return RSC_NO_FILE;
    std::string path;
    if (std::int32_t found = resolveResourcePath(name, path); found != RSC_OK) return found;

    startTables();
    std::int32_t handle = 0;
    std::int32_t result = RSC_OK;
    if (std::int32_t existing = findOpenPath(path, owner)) {
        const ResourceHandle& entry = rm.handles[static_cast<std::size_t>(existing)];
        // An owner may hold a priority file only once as such: asking for priority again is
        // refused instead of counted.
        if ((mode & RF_MODE_PRIORITY) && (entry.flags & RH_PRIORITY) && entry.owner == owner)
            return RSC_ALREADY_PRESENT;
        result = dupHandle(&handle, existing, mode, owner);
        traceOpenDuplicate(existing, result == RSC_OK ? handle : 0, mode);
    } else {
        handle = freeEntry();
        result = handle ? fopenFile(handle, path, mode, owner, typeCodes) : RSC_BAD_FILE;
        if (result != RSC_OK) handle = 0;
        traceOpenFile(handle, mode);
    }
    if (result != RSC_OK) return result;

    ResourceHandle& entry = rm.handles[static_cast<std::size_t>(handle)];
    try {
        // Goes to the front, so the file opened last comes first in its list. Every successful
        // open adds a node, repeated opens of the same handle included.
        listFor(*owner, entry.flags).push_front(handle);
    } catch (const std::bad_alloc&) {
        // The node was never pushed; closing must not remove another.
        if (entry.openCount > 1) --entry.openCount;
        else closeFile(handle);
        return RSC_NO_MEMORY;
    }
    *outHandle = handle;
    return RSC_OK;
}

std::int32_t openResourceFile(std::int32_t* outHandle, const char* name, std::uint32_t mode)
{
    return openFileSearch(outHandle, name, mode, nullptr, {});
}

std::int32_t openFileForOwner(std::int32_t* outHandle, const char* name, std::uint32_t mode, ResourceOwner* owner)
{
    return openFileSearch(outHandle, name, mode, owner, {});
}

std::int32_t openFileFiltered(std::int32_t* outHandle, const char* name, std::span<const ResourceType> typeCodes)
{
    return openFileSearch(outHandle, name, 0, nullptr, typeCodes);
}

// Undoes one open. With several opens outstanding on the handle, only the count and one list node
// go; the flush and the release of loads wait for the last one. The owner is used here, so it must
// outlive its handles.
void closeFile(std::int32_t handle)
{
    ResourceManager& rm = manager();
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return;
    if (entry->openCount >= 2) {
        traceCloseDuplicate(handle);
        --entry->openCount;
        removeNode(*entry->owner, handle, entry->flags);
        return;
    }
    std::int32_t flushed = RSC_OK;
    if (entry->flags & RH_FLUSH_AT_CLOSE) {
        flushed = flushDirectory(handle);
        if (flushed != RSC_OK) {
            char text[160];
            std::snprintf(text, sizeof text, "Resource file directory not written (error %d): ",
                          static_cast<int>(flushed));
            // There is no return value to carry the failure, so it goes out as a message and the
            // close continues.
            passMessage((std::string(text) + entry->file->name).c_str());
        }
    }
    // Done while the entry still names its file, before the record can be freed below.
    releaseHandleLoads(handle);
    if (entry->file->shareCount >= 2) {
        --entry->file->shareCount;
    } else {
        // Compression moves data over the blocks the free list names; only a
        // directory that no longer refers to them allows it.
        fcloseFile(handle, (entry->flags & RH_FLUSH_AT_CLOSE) && flushed == RSC_OK);
    }
    // The record may already be freed, so only the owner and the flags are read from the entry.
    // Both are needed to find the node, so this must come before the reset.
    removeNode(*entry->owner, handle, entry->flags);
    *entry = ResourceHandle{};
    traceCloseFile(handle);
    --rm.stats.handlesInUse;
}

namespace {

// Selector 1 takes the handles of one owner, 2 the priority handles and 3 the marked ones.
void closeFilesOf(int selector, const ResourceOwner* owner)
{
    ResourceManager& rm = manager();
    for (std::int32_t h = 1; h <= rm.capacity(); ++h) {
        const ResourceHandle& entry = rm.handles[static_cast<std::size_t>(h)];
        if (!entry.file) continue;
        bool chosen = (selector == 1 && entry.owner == owner) || (selector == 2 && (entry.flags & RH_PRIORITY)) ||
                      (selector == 3 && (entry.flags & RH_MARKED));
        if (!chosen) continue;
        while (rm.handles[static_cast<std::size_t>(h)].file) {
            const ResourceHandle& current = rm.handles[static_cast<std::size_t>(h)];
            // A stub handle keeps its last open: one opened three times is closed twice and stays
            // open with a count of 1.
            if ((current.flags & RH_STUB) && current.openCount <= 1) break;
            closeFile(h);
        }
    }
}

}  // namespace

void closeOwnerFiles(ResourceOwner* owner) { closeFilesOf(1, owner ? owner : &manager().defaultOwner); }
void closePriorityFiles() { closeFilesOf(2, nullptr); }
void closeMarkedFiles() { closeFilesOf(3, nullptr); }

// Takes the name as it stands, without the search that opening does. All checks come before the
// fopen, because "wb" empties an existing file at once.
std::int32_t createResourceFile(const char* name, const char* title, std::uint32_t userValue, std::int32_t platformId)
{
    if (!name || !*name) return RSC_BAD_FILE;
    // Any spelling of a file that is open names the same file: truncating it
    // would pull the directory from under its handles.
    struct stat existing {};
    bool exists = ::stat(name, &existing) == 0;
    if (exists && findOpenFile(existing, nullptr)) return RSC_ALREADY_PRESENT;
    const PlatformLayout* layout = nullptr;
    if (platformId != PLATFORM_NONE) {
        layout = platformLayout(platformId);
        if (!layout) return RSC_BAD_PLATFORM;
    }
    if (exists && !(existing.st_mode & S_IWUSR)) return RSC_WRITE_REFUSED;
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return (errno == EACCES || errno == EROFS || errno == EPERM) ? RSC_WRITE_REFUSED : RSC_BAD_FILE;
    const auto bytes = encodeHeader(makeHeader(title, userValue, platformId, layout));
    std::int32_t result = writeAtOffset(bytes.data(), bytes.size(), f, 0);
    // Buffered bytes may reach the disk only here, so a failing fclose counts as a write error. A
    // file with an incomplete header is removed.
    if (std::fclose(f) != 0 && result == RSC_OK) result = RSC_WRITE_ERROR;
    if (result != RSC_OK) std::remove(name);
    return result;
}

std::int32_t createNativeResourceFile(const char* name, const char* title, std::uint32_t userValue)
{
    return createResourceFile(name, title, userValue, PLATFORM_NATIVE);
}

std::int32_t isResourceFile(const char* name)
{
    if (!name) return 0;
    std::string path;
    if (resolveResourcePath(name, path) != RSC_OK) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    unsigned char bytes[HEADER_SIZE];
    // The whole reserved header must be present: a file of 339 bytes gives 0, although
    // decodeHeader looks at the first 128 only.
    bool whole = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
    ResourceFileHeader header;
    return whole && decodeHeader(bytes, header) ? 1 : 0;
}

// Changes this handle only; other owners' handles on the same file keep their own setting.
std::int32_t setSearchable(std::int32_t handle, bool on)
{
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    if (on) entry->flags |= RH_SEARCHABLE;
    else entry->flags &= ~RH_SEARCHABLE;
    return RSC_OK;
}

// Keeps the file's stream from being taken by makeFileDormant. A dormant file is not affected, as
// it has no stream to keep.
void lockFile(std::int32_t handle)
{
    ResourceHandle* entry = validHandle(handle);
    if (entry && entry->file->state == FH_ACTIVE) entry->file->state = FH_LOCKED;
}

void shutdownResources()
{
    ResourceManager& rm = manager();
    // Closes every outstanding open, stubs included, so directories are flushed as in a normal
    // close. This needs the tables and so comes before they are cleared.
    for (std::int32_t h = 1; h <= rm.capacity(); ++h)
        while (rm.handles[static_cast<std::size_t>(h)].file) closeFile(h);
    while (!rm.files.empty()) destroyRecord(rm.files.back().get());
    rm.handles.clear();
    rm.handles.shrink_to_fit();
    // Walks a copy, so changes to the list during unloadChunk cannot disturb the loop.
    for (IndexChunk* chunk : std::vector<IndexChunk*>(rm.loadedChunks)) unloadChunk(*chunk);
    rm.loadedChunks.clear();
    releaseAllLoads();
    resetReadCache();
    rm.slots.fill(nullptr);
    rm.rotatingPosition = 1;
    rm.stats = ResourceStatistics{};
    rm.lastError = 0;
}

// Returns null with the reason in the last error, which readAt and writeAt pass on as their
// result.
std::FILE* fileStream(std::int32_t handle)
{
    ResourceManager& rm = manager();
    ResourceHandle* entry = validHandle(handle);
    if (!entry || entry->file->state == FH_NOT_IN_USE) {
        setResourceError(RSC_BAD_HANDLE);
        return nullptr;
    }
    if (entry->file->state == FH_DORMANT && reactivateFile(handle) != RSC_OK) {
        setResourceError(RSC_REOPEN_FAILED);
        return nullptr;
    }
    // Also clears the code that a failed first attempt in reactivateFile leaves behind when the
    // read-only attempt then succeeds.
    setResourceError(RSC_OK);
    return rm.slots[static_cast<std::size_t>(entry->file->slot)];
}

std::int32_t readAt(void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset)
{
    std::FILE* f = fileStream(handle);
    if (!f) return resourceError();
    // The offset must fit the signed file position. The seek also has a second purpose: on an
    // update stream C requires one between a write and a following read, and the other way round.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0)
        return RSC_SHORT_TRANSFER;
    if (length && std::fread(buffer, 1, length, f) != length) return RSC_SHORT_TRANSFER;
    return RSC_OK;
}

std::int32_t writeAt(const void* buffer, std::size_t length, std::int32_t handle, std::uint64_t offset, int mode)
{
    std::FILE* f = fileStream(handle);
    if (!f) return resourceError();
    // The offset is ignored in this mode.
    if (mode == WRITE_AT_END) {
        if (::fseeko(f, 0, SEEK_END) != 0) return RSC_SHORT_TRANSFER;
    } else {
        // Cached blocks of the range are dropped before the write, so that no old copy outlives
        // the change.
        dropCachedBlocks(*fileOf(handle), offset, length);
        if (offset > static_cast<std::uint64_t>(INT64_MAX) || ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0)
            return RSC_SHORT_TRANSFER;
    }
    bool whole = !length || std::fwrite(buffer, 1, length, f) == length;
    // Pushes the bytes out at once, so a failure shows up in this call's result and not at some
    // later close.
    if (std::fflush(f) != 0) whole = false;
    return whole ? RSC_OK : RSC_SHORT_TRANSFER;
}

// An empty file, a failing handle and a failing seek all give 0. The stream is left at its end,
// which does no harm because readAt and writeAt seek for themselves.
std::uint64_t fileSize(std::int32_t handle)
{
    std::FILE* f = fileStream(handle);
    if (!f || ::fseeko(f, 0, SEEK_END) != 0) return 0;
    off_t end = ::ftello(f);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::int32_t truncateResourceFile(std::int32_t handle, std::uint64_t size)
{
    std::FILE* f = fileStream(handle);
    if (!f) return resourceError();
    // Any cached block may lie beyond the new end, so all of them go before the file is cut.
    dropAllCachedBlocks(*fileOf(handle));
    return truncateFile(f, static_cast<std::int64_t>(size));
}

}  // namespace tools
