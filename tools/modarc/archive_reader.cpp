/*
 * Reads an object-library archive through a stream the caller opened: the symbol table in
 * sequence, directory entries and member data by position. openArchiveReader comes first and
 * checks that the tables lie within the file; rewindSymbols must then run before nextSymbolMember
 * and nextSymbolName give anything. readDirectoryEntry sets the current entry that readMemberName
 * and copyMemberData work on. The symbol calls share a sliding window over the table, filled by
 * need and consumed by takeWord.
 */
#include "tools/modarc/archive_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"

namespace modarc {

namespace {

constexpr std::size_t kWindow = 2048;
constexpr std::size_t kCopyBlock = 2048;

bool readAt(std::FILE* stream, std::uint64_t offset, void* buffer, std::size_t size)
{
    if (size == 0) return true;
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, size, stream) == size;
}

bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t limit)
{
    // Subtracting after the first test avoids a sum that could wrap. Offset 100 and size 60 fail
    // against limit 150, as only 50 bytes are left.
    return offset <= limit && size <= limit - offset;
}

}  // namespace

bool ArchiveReader::openArchiveReader(std::FILE* archive)
{
    *this = ArchiveReader();
    stream_ = archive;
    struct stat st;
    unsigned char bytes[ARCHIVE_HEADER_SIZE];
    if (fstat(fileno(archive), &st) != 0 || !readAt(archive, 0, bytes, sizeof bytes)) {
        fail();
        return false;
    }
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    header_ = decodeArchiveHeader(bytes);
    if (!hasArchiveMagic(header_) || !fits(header_.nameTableOffset, header_.nameTableSize, fileSize_) ||
        !fits(header_.directoryOffset, header_.directorySize, fileSize_) ||
        !fits(header_.symbolTableOffset, header_.symbolTableSize, fileSize_) || header_.dataBase > fileSize_) {
        fail();
        return false;
    }
    state_ = SymbolState::Opened;
    return true;
}

// Ends symbol reading: need and rewindSymbols both refuse once corrupt_ is set.
void ArchiveReader::fail()
{
    corrupt_ = true;
    state_ = SymbolState::Exhausted;
}

// Makes n unread bytes available at cursor_. With a 2500-byte table, cursor_ at 2040 of a first
// 2048-byte window and n 20, the window moves to offset 2040 and takes the 460 bytes left. Running
// out exactly at the end of the table is not corruption here; callers in the middle of a record
// call fail themselves.
bool ArchiveReader::need(std::uint64_t n)
{
    if (corrupt_) return false;
    if (window_.size() - cursor_ >= n) return true;
    // Refill from the cursor; a name longer than the window gets a window of its own size.
    windowOffset_ += cursor_;
    cursor_ = 0;
    std::uint64_t left = header_.symbolTableSize - windowOffset_;
    if (n > left) {
        window_.clear();
        if (left != 0)
            fail();  // a record cut off by the end of the table
        else
            state_ = SymbolState::Exhausted;
        return false;
    }
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max<std::uint64_t>(kWindow, n))));
    if (!readAt(stream_, std::uint64_t{header_.symbolTableOffset} + windowOffset_, window_.data(), window_.size())) {
        fail();
        return false;
    }
    return true;
}

std::uint32_t ArchiveReader::takeWord()
{
    std::uint32_t word = platform::get32(window_.data() + cursor_);
    cursor_ += 4;
    return word;
}

void ArchiveReader::rewindSymbols()
{
    if (state_ == SymbolState::Closed || corrupt_) return;
    window_.clear();
    windowOffset_ = 0;
    cursor_ = 0;
    state_ = header_.symbolTableSize == 0 ? SymbolState::Exhausted : SymbolState::BeforeMember;
    // A table of under 4 bytes is loaded as it is; the need(4) in nextSymbolMember then finds it
    // cut off and fails.
    if (state_ == SymbolState::BeforeMember) need(std::min<std::uint64_t>(header_.symbolTableSize, 4));
}

// Names of the current member not yet read are skipped first. -1 stands for the end as well as for
// corruption; corrupt_ tells them apart.
std::int32_t ArchiveReader::nextSymbolMember()
{
    while (state_ == SymbolState::InMember) nextSymbolName();
    if (state_ != SymbolState::BeforeMember || !need(4)) return -1;
    std::uint32_t member = takeWord();
    if (member > 0x7FFFFFFFu) {
        fail();
        return -1;
    }
    state_ = SymbolState::InMember;
    return static_cast<std::int32_t>(member);
}

const char* ArchiveReader::nextSymbolName()
{
    if (state_ != SymbolState::InMember) return nullptr;
    if (!need(4)) {
        fail();  // the table ends inside a record
        return nullptr;
    }
    // A name is stored as its length, its bytes and a NUL; length 0 closes the member's list.
    std::uint32_t length = takeWord();
    if (length == 0) {
        state_ = SymbolState::BeforeMember;
        return nullptr;
    }
    // Widened before adding, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits.
    if (!need(std::uint64_t{length} + 1)) {
        fail();
        return nullptr;
    }
    // Points into window_, so the name lasts only until the next symbol call.
    const char* name = reinterpret_cast<const char*>(window_.data() + cursor_);
    if (name[length] != '\0') {
        fail();
        return nullptr;
    }
    cursor_ += length + 1;
    return name;
}

bool ArchiveReader::readDirectoryEntry(std::uint32_t n)
{
    // The division drops an incomplete last entry: a directory of 50 bytes holds entries 0 and 1.
    if (state_ == SymbolState::Closed || n >= header_.directorySize / MEMBER_ENTRY_SIZE) return false;
    unsigned char bytes[MEMBER_ENTRY_SIZE];
    if (!readAt(stream_, std::uint64_t{header_.directoryOffset} + std::uint64_t{n} * MEMBER_ENTRY_SIZE, bytes,
                sizeof bytes)) {
        return false;
    }
    current_ = decodeMemberEntry(bytes);
    return true;
}

const char* ArchiveReader::readMemberName()
{
    if (state_ == SymbolState::Closed || current_.nameLength == 0 ||
        !fits(current_.nameOffset, current_.nameLength, header_.nameTableSize)) {
        return nullptr;
    }
    if (name_.size() < current_.nameLength) name_.resize(current_.nameLength + 50);
    if (!readAt(stream_, std::uint64_t{header_.nameTableOffset} + current_.nameOffset, name_.data(),
                current_.nameLength)) {
        return nullptr;
    }
    // The stored length need not end in a NUL, but one must lie within it for the result to be a
    // usable C string.
    if (std::memchr(name_.data(), '\0', current_.nameLength) == nullptr) return nullptr;
    return name_.data();
}

// Returns 0 on success, 1 when the archive side fails and 2 when the output does. A member of 5000
// bytes goes out in blocks of 2048, 2048 and 904.
int ArchiveReader::copyMemberData(std::FILE* output)
{
    if (std::fflush(output) != 0) return 2;
    std::uint64_t start = std::uint64_t{header_.dataBase} + current_.dataOffset;
    if (state_ == SymbolState::Closed || !fits(start, current_.dataSize, fileSize_) ||
        fseeko(stream_, static_cast<off_t>(start), SEEK_SET) != 0) {
        return 1;
    }
    unsigned char block[kCopyBlock];
    for (std::uint64_t left = current_.dataSize; left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
        if (std::fread(block, 1, n, stream_) != n) return 1;
        if (std::fwrite(block, 1, n, output) != n) return 2;
        left -= n;
    }
    return std::fflush(output) == 0 ? 0 : 2;
}

}  // namespace modarc
