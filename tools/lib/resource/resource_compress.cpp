// Compression: the live bytes of a file move down over its freed blocks and
// the directory's offsets follow. The compacted file is built beside the
// real one and renamed over it only when complete, so a failure at any point
// leaves the file as it was.
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/byte_codec.h"
#include "tools/lib/file_io.h"
#include "tools/lib/resource/resource_changes.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_internal.h"
#include "tools/lib/resource/resource_trace.h"
#include "tools/lib/sorting.h"
#include "tools/lib/temp_files.h"

namespace tools {

namespace {

constexpr std::size_t COPY_PIECE = 8192;

int compareOffsets(const void* a, const void* b, void*)
{
    auto x = static_cast<const FreeBlock*>(a)->offset;
    auto y = static_cast<const FreeBlock*>(b)->offset;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The free list sorted by offset, cut to the part of the file after the
// header and merged where blocks overlap.
std::vector<FreeBlock> normalizedFreeList(std::vector<FreeBlock> blocks, std::uint64_t fileEnd)
{
    if (!blocks.empty()) quickSort(&blocks.front(), &blocks.back(), sizeof(FreeBlock), compareOffsets, nullptr);
    std::vector<FreeBlock> merged;
    for (const FreeBlock& block : blocks) {
        std::uint64_t begin = std::max<std::uint64_t>(block.offset, HEADER_SIZE);
        std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{block.offset} + block.size, fileEnd);
        if (begin >= end) continue;
        if (!merged.empty() && begin < std::uint64_t{merged.back().offset} + merged.back().size) {
            std::uint64_t last = std::max<std::uint64_t>(end, std::uint64_t{merged.back().offset} + merged.back().size);
            merged.back().size = static_cast<std::uint32_t>(last - merged.back().offset);
        } else {
            merged.push_back(FreeBlock{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)});
        }
    }
    return merged;
}

// Whether any byte of [offset, offset + size) lies in a freed block.
bool overlapsFreed(std::uint64_t offset, std::uint64_t size, std::span<const FreeBlock> freed)
{
    if (size == 0) return false;
    auto it = std::upper_bound(freed.begin(), freed.end(), offset, [](std::uint64_t value, const FreeBlock& b) {
        return value < std::uint64_t{b.offset} + b.size;
    });
    return it != freed.end() && it->offset < offset + size;
}

// A damaged directory may name a freed block as live data (two entries on
// one block, a block inside the type table): moving data over it would
// destroy what is still referred to, so such a file is left as it is.
std::int32_t checkReferences(std::int32_t handle, const ResourceFileRecord& file, std::span<const FreeBlock> freed)
{
    if (overlapsFreed(file.diskTypeTableOffset, std::uint64_t{file.diskTypeTableCount} * TYPE_ENTRY_SIZE, freed))
        return RSC_BAD_FILE;
    std::vector<ResourceIndexEntry> entries;
    for (const auto& type : file.types) {
        if (type->deleted()) continue;
        if (overlapsFreed(type->indexOffset, std::uint64_t{type->entryCount} * INDEX_ENTRY_SIZE, freed))
            return RSC_BAD_FILE;
        for (std::uint64_t done = 0; done < type->entryCount; done += CHUNK_ENTRIES) {
            std::uint64_t count = std::min<std::uint64_t>(CHUNK_ENTRIES, type->entryCount - done);
            if (std::int32_t read =
                    readIndexEntries(entries, handle, type->indexOffset + done * INDEX_ENTRY_SIZE, count);
                read != RSC_OK)
                return read;
            for (const ResourceIndexEntry& entry : entries)
                if (!entry.deleted && overlapsFreed(entry.dataOffset, entry.dataSize, freed)) return RSC_BAD_FILE;
        }
    }
    return RSC_OK;
}

// Copies every byte outside the freed blocks, in order, to the new file.
std::int32_t copyLiveRanges(std::int32_t handle, std::FILE* out, std::uint64_t fileEnd,
                            std::span<const FreeBlock> freed)
{
    std::vector<unsigned char> piece(COPY_PIECE);
    std::uint64_t destination = 0;
    std::uint64_t from = 0;
    auto copy = [&](std::uint64_t begin, std::uint64_t end) -> std::int32_t {
        for (std::uint64_t at = begin; at < end;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(COPY_PIECE, end - at));
            std::FILE* in = fileStream(handle);
            if (!in) return resourceError();
            if (std::int32_t read = readAtOffset(piece.data(), n, in, static_cast<std::int64_t>(at)); read != 0)
                return read;
            if (std::int32_t written = writeAtOffset(piece.data(), n, out, static_cast<std::int64_t>(destination));
                written != 0)
                return written;
            at += n;
            destination += n;
        }
        return RSC_OK;
    };
    for (const FreeBlock& block : freed) {
        if (std::int32_t copied = copy(from, block.offset); copied != RSC_OK) return copied;
        from = std::uint64_t{block.offset} + block.size;
    }
    return copy(from, fileEnd);
}

// The new file's index entries of every live type, with their data offsets
// lowered; the in-memory offsets follow only once the new file is in place.
std::int32_t adjustIndexes(std::int32_t handle, std::FILE* out, const ResourceFileRecord& file,
                           std::span<const FreeBlock> freed)
{
    std::vector<unsigned char> bytes;
    for (const auto& type : file.types) {
        if (type->deleted()) continue;
        traceCompressType(handle, type->type);
        std::uint32_t indexOffset = type->indexOffset;
        std::vector<std::uint32_t> chunkOffsets;
        for (const auto& chunk : type->chunks) chunkOffsets.push_back(chunk->fileOffset);
        for (auto block = freed.rbegin(); block != freed.rend(); ++block) {
            traceCompareBlock(block->offset, block->size);
            if (block->offset >= indexOffset) continue;
            traceIndexOffset(indexOffset);
            indexOffset -= block->size;
            for (std::uint32_t& offset : chunkOffsets) {
                if (!offset) continue;
                traceChunkOffset(offset, block->size);
                offset -= block->size;
            }
        }
        for (std::uint64_t done = 0; done < type->entryCount; done += CHUNK_ENTRIES) {
            std::uint64_t count = std::min<std::uint64_t>(CHUNK_ENTRIES, type->entryCount - done);
            std::int64_t at = static_cast<std::int64_t>(indexOffset + done * INDEX_ENTRY_SIZE);
            bytes.resize(static_cast<std::size_t>(count * INDEX_ENTRY_SIZE));
            if (std::int32_t read = readAtOffset(bytes.data(), bytes.size(), out, at); read != 0) return read;
            bool changed = false;
            for (std::size_t i = 0; i < count; ++i) {
                ResourceIndexEntry entry = decodeIndexEntry(bytes.data() + i * INDEX_ENTRY_SIZE);
                for (auto block = freed.rbegin(); block != freed.rend(); ++block) {
                    traceCompareBlock(block->offset, block->size);
                    if (block->offset >= entry.dataOffset) continue;
                    traceDataOffset(entry.id, entry.dataOffset, block->size);
                    entry.dataOffset -= block->size;
                    changed = true;
                }
                encodeIndexEntry(entry, bytes.data() + i * INDEX_ENTRY_SIZE);
            }
            if (changed)
                if (std::int32_t written = writeAtOffset(bytes.data(), bytes.size(), out, at); written != 0)
                    return written;
        }
    }
    return RSC_OK;
}

std::int32_t writeAdjustedTypeTable(std::FILE* out, const ResourceFileRecord& file, std::span<const FreeBlock> freed)
{
    std::vector<unsigned char> table;
    for (const auto& type : file.types) {
        if (type->deleted()) continue;
        ResourceTypeEntry entry{0, type->type, type->entryCount, offsetAfterCompression(type->indexOffset, freed)};
        table.resize(table.size() + TYPE_ENTRY_SIZE);
        encodeTypeEntry(entry, table.data() + table.size() - TYPE_ENTRY_SIZE);
    }
    std::uint32_t tableOffset = offsetAfterCompression(file.diskTypeTableOffset, freed);
    if (!table.empty())
        if (std::int32_t written = writeAtOffset(table.data(), table.size(), out, tableOffset); written != 0)
            return written;
    unsigned char words[HEADER_TYPE_TABLE_FIELDS_SIZE];
    platform::put32(words, tableOffset);
    platform::put32(words + 4, static_cast<std::uint32_t>(table.size() / TYPE_ENTRY_SIZE));
    return writeAtOffset(words, sizeof words, out, HEADER_TYPE_TABLE_OFFSET);
}

// The new file is in place: the record follows it.
void adoptCompressedFile(ResourceFileRecord& file, std::span<const FreeBlock> freed)
{
    ResourceManager& rm = manager();
    dropAllCachedBlocks(file);
    if (file.slot >= 0) {
        std::FILE*& slot = rm.slots[static_cast<std::size_t>(file.slot)];
        if (slot) std::fclose(slot);
        slot = std::fopen(file.name.c_str(), file.access);
        if (!slot) {
            // The next access reopens it, or reports that it cannot.
            file.slot = -1;
            file.state = FH_DORMANT;
        }
    }
    struct stat st {};
    if (::stat(file.name.c_str(), &st) == 0) {
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    for (auto& type : file.types) {
        type->indexOffset = offsetAfterCompression(type->indexOffset, freed);
        for (auto& chunk : type->chunks) {
            // Loaded records hold the old data offsets.
            unloadChunk(*chunk);
            if (chunk->fileOffset) chunk->fileOffset = offsetAfterCompression(chunk->fileOffset, freed);
        }
    }
    file.diskTypeTableOffset = offsetAfterCompression(file.diskTypeTableOffset, freed);
    moveLoadedOffsets(file, freed);
    file.freeList.clear();
    file.stringListChunks.clear();
}

}  // namespace

std::uint32_t offsetAfterCompression(std::uint32_t offset, std::span<const FreeBlock> freed)
{
    std::uint32_t lowered = offset;
    for (const FreeBlock& block : freed) {
        if (block.offset >= offset) break;
        lowered -= block.size;
    }
    return lowered;
}

std::int32_t compressWrittenFile(std::int32_t handle)
{
    ResourceHandle* entry = validHandle(handle);
    if (!entry) return RSC_BAD_HANDLE;
    ResourceFileRecord& file = *entry->file;
    if (file.freeList.empty()) return RSC_OK;
    // A file that may not be written is not rewritten either.
    if (std::string_view(file.access) != "r+b") return RSC_WRITE_REFUSED;
    std::uint64_t fileEnd = fileSize(handle);
    try {
        std::vector<FreeBlock> freed = normalizedFreeList(file.freeList, fileEnd);
        if (freed.empty()) {
            file.freeList.clear();
            return RSC_OK;
        }
        if (std::int32_t checked = checkReferences(handle, file, freed); checked != RSC_OK) return checked;
        // Reads below go straight to the file; no cached block may stand in
        // for bytes that are about to move.
        dropAllCachedBlocks(file);
        ReplacementFile replacement;
        if (!replacement.create(file.name)) return RSC_WRITE_ERROR;
        if (std::int32_t copied = copyLiveRanges(handle, replacement.stream(), fileEnd, freed); copied != RSC_OK)
            return copied;
        if (std::int32_t adjusted = adjustIndexes(handle, replacement.stream(), file, freed); adjusted != RSC_OK)
            return adjusted;
        if (std::int32_t written = writeAdjustedTypeTable(replacement.stream(), file, freed); written != RSC_OK)
            return written;
        if (!replacement.commit()) return RSC_WRITE_ERROR;
        adoptCompressedFile(file, freed);
    } catch (const std::bad_alloc&) {
        return RSC_NO_MEMORY;
    }
    return RSC_OK;
}

}  // namespace tools
