/*
 * Carries out one add, delete, extract or list command on an archive. The old header, name table
 * and directory are read and checked first; except when listing, the entries then become nodes of
 * an ordered list, found by name through a hash table. Add and delete change that list and rebuild
 * the whole archive from it, collecting member data in a temporary file before laying out the new
 * tables. A header_ shared by these stages gathers offsets and sizes as they become known.
 * Unusable archives and failed writes end the run, while a single file that cannot be handled
 * marks it failed and lets the rest go on.
 */
#include "tools/modarc/librarian.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/byte_codec.h"
#include "tools/lib/checked_alloc.h"
#include "tools/lib/file_io.h"
#include "tools/lib/file_names.h"
#include "tools/lib/messages.h"
#include "tools/lib/pool.h"
#include "tools/modarc/archive_reader.h"
#include "tools/modarc/librarian_messages.h"

namespace modarc {

namespace {

constexpr std::uint32_t kMemberBuckets = 509;
// Block size for filling the temporary file. The first such block of a member is also what
// isObjectModule gets to judge its kind by.
constexpr std::size_t kMemberBlock = 8192;
constexpr std::size_t kArchiveBlock = 2048;
// A threshold, not a limit: the symbol buffer is written out once it has reached this size, and
// one member's record can carry it well past.
constexpr std::size_t kSymbolBuffer = 2048;
// The largest value a 32-bit offset or size can hold. Sums are compared with it in 64 bits before
// they are narrowed into an entry.
constexpr std::uint64_t kLargestField = 0xFFFFFFFFu;

[[noreturn]] void failWith(const char* message)
{
    tools::printError("%s", message);
    libAbort();
}

// Whether size bytes from offset lie within limit. Subtracting instead of adding keeps the test
// from wrapping: offset 4000 and size 200 in a limit of 4096 fail because only 96 bytes are left.
// The first comparison must stay first, or limit - offset could go below zero.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t limit)
{
    return offset <= limit && size <= limit - offset;
}

// Builds a value-initialised T in pool memory. Nothing here runs its destructor, so T should not
// own anything that needs one.
template <typename T>
T* poolNew()
{
    return new (tools::poolAlloc(sizeof(T))) T{};
}

// The name a path is filed under, used for adding and looking up alike so that both agree. The dot
// is put in even when the extension is empty.
std::string memberName(const std::string& path)
{
    tools::FileNameParts parts = tools::parseFileName(path);
    return parts.base + "." + parts.extension;
}

// An offset above INT64_MAX would turn negative in the cast to off_t, so it is refused before the
// cast.
bool seekTo(std::FILE* stream, std::uint64_t offset)
{
    return offset <= static_cast<std::uint64_t>(INT64_MAX) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Reads exactly size bytes from offset (nothing at all for size 0).
bool readAt(std::FILE* stream, std::uint64_t offset, void* buffer, std::size_t size)
{
    return size == 0 || (seekTo(stream, offset) && std::fread(buffer, 1, size, stream) == size);
}

// Position of a stream after its buffer is written out; fails the run with
// the message when that cannot be done.
std::uint64_t flushedPosition(std::FILE* stream, const char* message)
{
    // A failed flush is given the same -1 that ftello returns on failure, so the one test below
    // covers both.
    off_t position = std::fflush(stream) == 0 ? ftello(stream) : -1;
    if (position < 0) failWith(message);
    return static_cast<std::uint64_t>(position);
}

// An extracted file that disappears again unless it was completed. Only a
// file this run created is removed: an existing file or a device the user
// named stays.
class ExtractedFile {
public:
    // The caller must find out whether the file existed before open(), because opening with "wb"
    // creates it.
    ExtractedFile(std::string path, bool existed) : path_(std::move(path)), existed_(existed) {}
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;
    ~ExtractedFile()
    {
        // A stream that is still set means close() was never reached, so the file is incomplete.
        // After a failed open() it is null and nothing is removed.
        if (stream_ != nullptr) {
            std::fclose(stream_);
            forget();
        }
    }

    bool open()
    {
        stream_ = std::fopen(path_.c_str(), "wb");
        return stream_ != nullptr;
    }
    std::FILE* stream() const { return stream_; }
    bool close()
    {
        // The member is cleared before the result is known, so the destructor cannot close the
        // stream a second time. fclose may still have buffered bytes to write, which is why its
        // failure also discards the file.
        if (std::fclose(std::exchange(stream_, nullptr)) == 0) return true;
        forget();
        return false;
    }

private:
    void forget()
    {
        if (!existed_) std::remove(path_.c_str());
    }

    std::string path_;
    bool existed_;
    std::FILE* stream_ = nullptr;
};

}  // namespace

// Called by the hash table to make an entry for a new name. The name is copied into the pool
// because callers may pass a short-lived string, as addMemberFile does. The null record is how
// callers recognise a name that has no member yet.
tools::HashEntry* newHashEntry(const char* name, void* /*argument*/)
{
    std::size_t size = std::strlen(name) + 1;
    auto* entry = poolNew<MemberHashEntry>();
    char* copy = static_cast<char*>(tools::poolAlloc(size));
    std::memcpy(copy, name, size);
    entry->name = copy;
    entry->record = nullptr;
    return entry;
}

tools::HashTable* createMemberTable()
{
    tools::HashTable* table = tools::createHashTable(kMemberBuckets, newHashEntry, tools::poolAlloc);
    if (table == nullptr) libFatal("Could not allocate memory for the hash table");
    return table;
}

Librarian::Librarian(const CommandLine& commandLine, tools::HashTable* members)
    : commandLine_(commandLine), members_(members)
{
}

void Librarian::run()
{
    switch (commandLine_.command) {
        case COMMAND_ADD:
            addCommand();
            break;
        case COMMAND_DELETE:
            deleteCommand();
            break;
        case COMMAND_EXTRACT:
            extractCommand();
            break;
        case COMMAND_LIST:
            listCommand();
            break;
    }
}

// ---- Commands

void Librarian::addCommand()
{
    // False comes back only when fopen failed, since a bad header or version ends the run inside
    // openArchive. That is what makes errno meaningful in the else branch.
    if (openArchive(2)) {
        readArchiveTables();
    } else {
        // Only a missing archive is created; any other failure (no right to
        // write it, for one) leaves the file alone.
        if (errno != ENOENT) {
            tools::printError("Unable to create archive file %s\n", commandLine_.archivePath.c_str());
            libAbort();
        }
        if (!commandLine_.createSilently) {
            tools::printError("Creating archive file %s\n", commandLine_.archivePath.c_str());
        }
        createArchive();
    }
    createTemporaryFiles();
    // Existing members must be in the list before the files are added, so that a file with a known
    // name replaces that member in its place instead of being appended. For a new archive the old
    // directory is empty and this does nothing.
    addExistingMembers();
    for (const std::string& file : commandLine_.files) addMemberFile(file);
    rewriteArchive();
}

void Librarian::deleteCommand()
{
    openArchiveOrAbort(2);
    createTemporaryFiles();
    readArchiveTables();
    addExistingMembers();
    bool removed = false;
    for (const std::string& file : commandLine_.files) {
        if (removeMember(file)) removed = true;
    }
    // One successful removal is enough to rewrite the archive; names that were not found have
    // already been reported. With none removed the run ends before any rewriting.
    if (!removed) libAbort();
    rewriteArchive();
}

void Librarian::extractCommand()
{
    openArchiveOrAbort(1);
    readArchiveTables();
    addExistingMembers();
    for (const std::string& file : commandLine_.files) extractMember(file);
}

// Names come from the checked directory, while symbols come from a separate ArchiveReader on the
// same stream. The two are walked side by side, which works because symbol records are written in
// directory order.
void Librarian::listCommand()
{
    openArchiveOrAbort(1);
    readArchiveTables();
    ArchiveReader reader;
    if (!reader.openArchiveReader(archive_.get())) notAnArchive();
    reader.rewindSymbols();
    std::int32_t symbolMember = reader.nextSymbolMember();
    // Only a verbose listing reads the symbol table, and only it can fail on it.
    bool verbose = commandLine_.verbose;
    if (verbose && reader.corrupt()) notAnArchive();
    // Symbol records number object members only, so other kinds must not advance this count. With
    // a directory of text, object, object, the two objects are 0 and 1. An object without a record
    // simply does not match symbolMember, and the reader waits for a later one; -1 at the end of
    // the table matches none.
    std::int32_t objectOrdinal = 0;
    for (const ArchiveMemberEntry& entry : oldDirectory_) {
        if (verbose) tools::printOut("File ");
        tools::printOut("%s\n", oldName(entry));
        if (memberKind(entry.flags) != MEMBER_KIND_OBJECT) continue;
        if (verbose && objectOrdinal == symbolMember) {
            while (const char* symbol = reader.nextSymbolName()) tools::printOut("%s\n", symbol);
            symbolMember = reader.nextSymbolMember();
            if (reader.corrupt()) notAnArchive();
        }
        ++objectOrdinal;
    }
}

// ---- The archive as it is

bool Librarian::openArchive(int mode)
{
    // Neither mode creates a missing file. "r+b" also needs the right to write, so an add or
    // delete on a read-only archive already fails here.
    archive_.reset(std::fopen(tools::nativePath(commandLine_.archivePath).c_str(), mode == 1 ? "rb" : "r+b"));
    if (!archive_) return false;
    unsigned char bytes[ARCHIVE_HEADER_SIZE];
    // The stat result is kept for later: its size bounds the table checks, and its device and
    // inode let extractMember recognise the archive.
    if (fstat(fileno(archive_.get()), &archiveStat_) != 0 ||
        std::fread(bytes, 1, sizeof bytes, archive_.get()) != sizeof bytes) {
        notAnArchive();
    }
    header_ = decodeArchiveHeader(bytes);
    if (!hasArchiveMagic(header_)) notAnArchive();
    if (header_.majorVersion != ARCHIVE_MAJOR_VERSION || header_.minorVersion != ARCHIVE_MINOR_VERSION) {
        tools::printError("%s has bad version number %d.%d.\n", commandLine_.archivePath.c_str(), header_.majorVersion,
                          header_.minorVersion);
        libAbort();
    }
    return true;
}

void Librarian::openArchiveOrAbort(int mode)
{
    if (!openArchive(mode)) {
        tools::printError("File %s not found or not an archive file.\n", commandLine_.archivePath.c_str());
        libAbort();
    }
}

void Librarian::notAnArchive() const
{
    tools::printError("%s is not an archive file\n", commandLine_.archivePath.c_str());
    libAbort();
}

void Librarian::createArchive()
{
    header_ = newArchiveHeader();
    if (!output_.create(tools::nativePath(commandLine_.archivePath))) {
        tools::printError("Unable to create archive file %s\n", commandLine_.archivePath.c_str());
        libAbort();
    }
}

void Librarian::createTemporaryFiles()
{
    temporary_.reset(tools::createTempFile());
    if (!temporary_) failWith("Unable to create temporary file.\n");
    // For a new archive createArchive has already made the output, so it is created here only when
    // that did not happen.
    if (output_.stream() == nullptr && !output_.create(tools::nativePath(commandLine_.archivePath))) {
        failWith("Unable to create temporary file.\n");
    }
}

void Librarian::readArchiveTables()
{
    // Nothing read from the archive is used before it has been checked
    // against the file and the table it lies in.
    std::uint64_t fileSize = static_cast<std::uint64_t>(archiveStat_.st_size);
    const ArchiveHeader& h = header_;
    // These checks come before the buffers are sized, so no allocation exceeds the file's own
    // size. A directory that is not a whole number of entries is refused because the decoding loop
    // would read past its end on the last one.
    if (!fits(h.nameTableOffset, h.nameTableSize, fileSize) || !fits(h.directoryOffset, h.directorySize, fileSize) ||
        h.directorySize % MEMBER_ENTRY_SIZE != 0 || !fits(h.symbolTableOffset, h.symbolTableSize, fileSize) ||
        h.dataBase > fileSize) {
        notAnArchive();
    }
    oldNameTable_.resize(h.nameTableSize);
    std::vector<unsigned char> directory(h.directorySize);
    if (!readAt(archive_.get(), h.nameTableOffset, oldNameTable_.data(), oldNameTable_.size()) ||
        !readAt(archive_.get(), h.directoryOffset, directory.data(), directory.size())) {
        failWith("Error reading from archive file.\n");
    }
    oldDataBase_ = h.dataBase;
    oldDirectory_.clear();
    for (std::size_t at = 0; at < directory.size(); at += MEMBER_ENTRY_SIZE) {
        // The name must have its NUL within its own nameLength bytes, which is what lets oldName
        // hand out a plain C string.
        ArchiveMemberEntry entry = decodeMemberEntry(directory.data() + at);
        bool nameFits = entry.nameLength > 0 && fits(entry.nameOffset, entry.nameLength, h.nameTableSize) &&
                        std::memchr(oldNameTable_.data() + entry.nameOffset, '\0', entry.nameLength) != nullptr;
        // Data offsets count from dataBase. The sum is made in 64 bits because two 32-bit values
        // could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and seem to fit.
        bool dataFits = fits(std::uint64_t{h.dataBase} + entry.dataOffset, entry.dataSize, fileSize);
        // MEMBER_NO_DATA marks a node in memory that has nothing to store yet, so an entry read
        // from an archive must not carry it.
        if (!nameFits || !dataFits || (entry.flags & MEMBER_NO_DATA) != 0) notAnArchive();
        oldDirectory_.push_back(entry);
    }
}

// The pointer leads into oldNameTable_ and is valid only while that table is neither resized nor
// destroyed. Member records keep such pointers until the new name table is written.
const char* Librarian::oldName(const ArchiveMemberEntry& entry) const
{
    return oldNameTable_.data() + entry.nameOffset;
}

// ---- Members

void Librarian::addExistingMembers()
{
    // Nodes are appended in directory order, so a rewritten archive keeps its members in the order
    // they had.
    for (const ArchiveMemberEntry& entry : oldDirectory_) {
        const char* name = oldName(entry);
        auto* hashEntry = static_cast<MemberHashEntry*>(tools::hashLookup(members_, name, true, nullptr));
        if (hashEntry->record != nullptr) notAnArchive();  // a name twice in the directory
        auto* record = poolNew<MemberRecord>();
        auto* node = poolNew<MemberNode>();
        record->name = name;
        record->node = node;
        node->record = record;
        node->entry = entry;
        node->inputPath = nullptr;
        hashEntry->record = record;
        tools::listAppend(&memberList_, node);
    }
}

// Schedules a file for the archive without opening it; copyInputFile does that during the rewrite.
// A name already in the list keeps its node and only gets an input path, while a new one gets a
// node at the end. Two arguments that reduce to the same member name share a node, and the later
// path wins.
void Librarian::addMemberFile(const std::string& path)
{
    std::string name = memberName(path);
    auto* hashEntry = static_cast<MemberHashEntry*>(tools::hashLookup(members_, name.c_str(), true, nullptr));
    if (hashEntry->record == nullptr) {
        hashEntry->record = poolNew<MemberRecord>();
        hashEntry->record->name = hashEntry->name;
        hashEntry->record->node = nullptr;
    }
    MemberRecord* record = hashEntry->record;
    if (record->node == nullptr) {
        auto* node = poolNew<MemberNode>();
        node->record = record;
        // Until writeNameTable sets the real offset this value only fills the field. The flag
        // below stays until copyInputFile has stored the data, so a file that cannot be read
        // leaves no member behind.
        node->entry.nameOffset = 0xFFFFFFFFu;
        node->entry.flags = MEMBER_NO_DATA;
        node->inputPath = nullptr;
        record->node = node;
        tools::listAppend(&memberList_, node);
    }
    // Only the pointer is kept, so the caller's string must outlive the rewrite. The elements of
    // commandLine_.files do.
    record->node->inputPath = path.c_str();
}

// Looks up without creating an entry. A record whose node is null belongs to a member already
// removed, so naming the same file twice in a delete reports the second as not in the archive.
MemberRecord* Librarian::findMember(const std::string& path)
{
    auto* hashEntry =
        static_cast<MemberHashEntry*>(tools::hashLookup(members_, memberName(path).c_str(), false, nullptr));
    if (hashEntry == nullptr || hashEntry->record == nullptr || hashEntry->record->node == nullptr) return nullptr;
    return hashEntry->record;
}

bool Librarian::removeMember(const std::string& path)
{
    MemberRecord* record = findMember(path);
    if (record == nullptr) {
        tools::printError("File %s not in archive.\n", path.c_str());
        markRunFailed();
        return false;
    }
    // The hash entry and its record stay; clearing the node is what marks the member as gone, and
    // the rewrite skips it because it is no longer in the list.
    tools::listUnlink(&memberList_, record->node);
    record->node = nullptr;
    return true;
}

void Librarian::extractMember(const std::string& path)
{
    MemberRecord* record = findMember(path);
    if (record == nullptr) {
        tools::printError("%s is not in the archive file.\n", path.c_str());
        markRunFailed();
        return;
    }
    // The member is found by its reduced name, but the data goes to the path just as the user gave
    // it.
    std::string target = tools::nativePath(path);
    struct stat st;
    bool existed = stat(target.c_str(), &st) == 0;
    ExtractedFile output(target, existed);
    // Writing over the archive being read would destroy it.
    bool isArchive = existed && st.st_dev == archiveStat_.st_dev && st.st_ino == archiveStat_.st_ino;
    // The archive test must come before open(), which would already empty the file.
    if (isArchive || !output.open()) {
        tools::printError("Unable to create %s\n", path.c_str());
        markRunFailed();
        return;
    }
    const ArchiveMemberEntry& entry = record->node->entry;
    if (!seekTo(archive_.get(), std::uint64_t{oldDataBase_} + entry.dataOffset)) {
        failWith("Error reading from archive file.\n");
    }
    unsigned char block[kArchiveBlock];
    // Copies whole blocks and then the rest: 5000 bytes go as 2048, 2048 and 904. An empty member
    // skips the loop and leaves an empty file.
    for (std::uint64_t left = entry.dataSize; left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
        if (std::fread(block, 1, n, archive_.get()) != n) failWith("Error reading from archive file.\n");
        if (std::fwrite(block, 1, n, output.stream()) != n) failWith("Error writing to archive file.\n");
        left -= n;
    }
    if (!output.close()) failWith("Error writing to archive file.\n");
}

// ---- The new archive

void Librarian::rewriteArchive()
{
    // Offsets recorded for member data are positions in the temporary file, so it has to be filled
    // from 0 for them to count from dataBase later.
    if (!seekTo(temporary_.get(), 0)) failWith("Error writing to temporary file.\n");
    for (tools::ListNode* n = tools::listNext(&memberList_, nullptr); n != nullptr;
         n = tools::listNext(&memberList_, n)) {
        writeMemberData(static_cast<MemberNode*>(n));
    }
    // The tables can only follow the data pass, which settles which nodes are members and sets
    // their offset, size and kind. Each table then starts where the one before it ended, and the
    // header needs the results of all of them.
    writeNameTable();
    writeDirectory();
    writeSymbolTable();
    appendMemberData();
    writeArchiveHeader();
    if (!output_.commit()) failWith("Error writing to archive file.\n");
    temporary_.reset();
}

void Librarian::writeMemberData(MemberNode* node)
{
    // When the input cannot be copied, a member that was already in the archive falls through to
    // its old data.
    if (node->inputPath != nullptr && copyInputFile(node)) return;
    if (!isMember(node)) return;  // a new member without data is dropped
    copyOldMemberData(node);
}

bool Librarian::copyInputFile(MemberNode* node)
{
    File in(std::fopen(tools::nativePath(node->inputPath).c_str(), "rb"));
    struct stat st;
    // On some platforms a directory can be opened for reading, so its type is checked before any
    // read.
    if (!in || fstat(fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
        tools::printError("Unable to open %s\n", node->inputPath);
        markRunFailed();
        return false;
    }
    std::FILE* temporary = temporary_.get();
    std::uint64_t start = flushedPosition(temporary, "Error writing to temporary file.\n");
    std::uint64_t size = 0;
    std::uint32_t kind = 0;
    unsigned char block[kMemberBlock];
    for (bool first = true;; first = false) {
        std::size_t n = std::fread(block, 1, sizeof block, in.get());
        // Only the first block decides the kind. This runs before the test for the end of the
        // file, so an empty file is judged on a length of 0.
        if (first) kind = isObjectModule(block, n) ? MEMBER_KIND_OBJECT : 0;
        if (n == 0) break;
        // Keeping the end of the data within 32 bits ensures that neither the offset nor the size
        // loses bits in the casts below.
        if (start + size + n > kLargestField) failWith("Error writing to temporary file.\n");
        if (std::fwrite(block, 1, n, temporary) != n) failWith("Error writing to temporary file.\n");
        size += n;
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(in.get())) {
        // Read part-way only: the member keeps what it had, and the scratch
        // file forgets the bytes copied so far.
        if (tools::truncateFile(temporary, static_cast<std::int64_t>(start)) != 0 || !seekTo(temporary, start)) {
            failWith("Error writing to temporary file.\n");
        }
        tools::printError("Unable to open %s\n", node->inputPath);
        markRunFailed();
        return false;
    }
    if (std::fflush(temporary) != 0) failWith("Error writing to temporary file.\n");
    // The entry is changed only once all bytes are stored. Until then it still describes the old
    // data, which copyOldMemberData needs after a failed copy.
    node->entry.dataOffset = static_cast<std::uint32_t>(start);
    node->entry.dataSize = static_cast<std::uint32_t>(size);
    // Dropping MEMBER_NO_DATA is what turns a newly added node into a member for the passes that
    // follow.
    node->entry.flags = withMemberKind(node->entry.flags & ~MEMBER_NO_DATA, kind);
    return true;
}

// Moves an unchanged member's data from the old archive to the temporary file. dataOffset counts
// from oldDataBase_ on entry and from the start of the temporary file on return, so this must run
// at most once for a node.
void Librarian::copyOldMemberData(MemberNode* node)
{
    std::FILE* temporary = temporary_.get();
    std::uint64_t start = flushedPosition(temporary, "Error writing to archive file.\n");
    if (start + node->entry.dataSize > kLargestField) failWith("Error writing to archive file.\n");
    if (!seekTo(archive_.get(), std::uint64_t{oldDataBase_} + node->entry.dataOffset)) {
        failWith("Error reading from archive file.\n");
    }
    // The kind is worked out again from the data instead of being taken from the old flags. An
    // empty member never enters the loop and gets kind 0.
    std::uint32_t kind = 0;
    unsigned char block[kMemberBlock];
    bool first = true;
    for (std::uint64_t left = node->entry.dataSize; left > 0; first = false) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
        if (std::fread(block, 1, n, archive_.get()) != n) failWith("Error reading from archive file.\n");
        if (first) kind = isObjectModule(block, n) ? MEMBER_KIND_OBJECT : 0;
        if (std::fwrite(block, 1, n, temporary) != n) failWith("Error writing to archive file.\n");
        left -= n;
    }
    if (std::fflush(temporary) != 0) failWith("Error writing to archive file.\n");
    node->entry.dataOffset = static_cast<std::uint32_t>(start);
    node->entry.flags = withMemberKind(node->entry.flags, kind);
}

// Writes the names right behind the space left for the header and fixes each entry's name fields.
// For "a.o" and "bc.o" the lengths with NUL are 4 and 5, the offsets 0 and 4, and the directory
// starts 9 bytes after the table does.
void Librarian::writeNameTable()
{
    std::FILE* out = output_.stream();
    header_.nameTableOffset = ARCHIVE_HEADER_SIZE;
    if (!seekTo(out, header_.nameTableOffset)) failWith("Error writing to the archive file. \n");
    std::uint32_t offset = 0;
    for (tools::ListNode* n = tools::listNext(&memberList_, nullptr); n != nullptr;
         n = tools::listNext(&memberList_, n)) {
        auto* node = static_cast<MemberNode*>(n);
        if (!isMember(node)) continue;
        std::size_t length = std::strlen(node->record->name) + 1;
        if (std::fwrite(node->record->name, 1, length, out) != length) failWith("Error writing to archive file.\n");
        node->entry.nameOffset = offset;
        node->entry.nameLength = static_cast<std::uint32_t>(length);
        offset += static_cast<std::uint32_t>(length);
    }
    header_.nameTableSize = offset;
    header_.directoryOffset = header_.nameTableOffset + offset;
}

void Librarian::writeDirectory()
{
    std::FILE* out = output_.stream();
    if (!seekTo(out, header_.directoryOffset)) failWith("Error seeking in archive file.\n");
    std::uint32_t count = 0;
    for (tools::ListNode* n = tools::listNext(&memberList_, nullptr); n != nullptr;
         n = tools::listNext(&memberList_, n)) {
        auto* node = static_cast<MemberNode*>(n);
        // Must select the same nodes in the same order as writeNameTable; entries carry the name
        // offsets set there, so that pass has to come first.
        if (!isMember(node)) continue;
        unsigned char bytes[MEMBER_ENTRY_SIZE];
        encodeMemberEntry(node->entry, bytes);
        if (std::fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes) failWith("Error writing to archive file.\n");
        ++count;
    }
    header_.directorySize = count * static_cast<std::uint32_t>(MEMBER_ENTRY_SIZE);
}

// Writes one record for each object member that has usable tables, starting where the directory
// ended. The size is taken from the stream positions before and after, so the buffer must be
// written out before the second one is read.
void Librarian::writeSymbolTable()
{
    std::FILE* out = output_.stream();
    std::uint64_t start = flushedPosition(out, "Error writing to archive file.\n");
    header_.symbolTableOffset = static_cast<std::uint32_t>(start);
    std::vector<unsigned char> buffer;
    auto writeBuffer = [&] {
        if (buffer.empty()) return;
        if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) failWith("Error writing to file.\n");
        buffer.clear();
    };
    std::uint32_t memberNumber = 0;
    for (tools::ListNode* n = tools::listNext(&memberList_, nullptr); n != nullptr;
         n = tools::listNext(&memberList_, n)) {
        auto* node = static_cast<MemberNode*>(n);
        if (!isMember(node) || memberKind(node->entry.flags) != MEMBER_KIND_OBJECT) continue;
        // The number advances even when the call adds no record, which keeps it equal to the count
        // of object members that listCommand makes.
        writeMemberSymbols(node, memberNumber++, buffer);
        if (buffer.size() >= kSymbolBuffer) writeBuffer();
    }
    writeBuffer();
    std::uint64_t end = flushedPosition(out, "Error writing to file.\n");
    header_.symbolTableSize = static_cast<std::uint32_t>(end - start);
}

// Appends a record made of the member number, then a length, the name and its NUL for each
// exported symbol, then a zero. The data is read from the temporary file, where dataOffset now
// points.
void Librarian::writeMemberSymbols(const MemberNode* node, std::uint32_t memberNumber, std::vector<unsigned char>& out)
{
    // A member too short for an object header, or whose tables do not lie
    // within it, is still counted but has no record.
    const ArchiveMemberEntry& entry = node->entry;
    if (entry.dataSize < OBJECT_HEADER_SIZE) return;
    std::FILE* temporary = temporary_.get();
    unsigned char header[OBJECT_HEADER_SIZE];
    if (tools::readAtOffset(header, sizeof header, temporary, entry.dataOffset) != 0) libAbort();
    ObjectTables tables = decodeObjectTables(header);
    if (tables.symbolSize == 0 || tables.stringSize == 0) return;
    // Table offsets count from the start of the member, so they are checked against its size and
    // not against the file.
    if (!fits(tables.symbolOffset, tables.symbolSize, entry.dataSize) ||
        !fits(tables.stringOffset, tables.stringSize, entry.dataSize)) {
        return;
    }
    using Block = std::unique_ptr<unsigned char, decltype(&std::free)>;
    Block symbols(static_cast<unsigned char*>(tools::xmallocRaw(tables.symbolSize)), &std::free);
    Block strings(static_cast<unsigned char*>(tools::xmallocRaw(tables.stringSize)), &std::free);
    if (tools::readAtOffset(symbols.get(), tables.symbolSize, temporary,
                            std::int64_t{entry.dataOffset} + tables.symbolOffset) != 0 ||
        tools::readAtOffset(strings.get(), tables.stringSize, temporary,
                            std::int64_t{entry.dataOffset} + tables.stringOffset) != 0) {
        libAbort();
    }
    platform::ByteBuffer record;
    record.u32(memberNumber);
    // Steps only over whole symbols; leftover bytes at the end of the table are ignored.
    for (std::size_t at = 0; at + OBJECT_SYMBOL_SIZE <= tables.symbolSize; at += OBJECT_SYMBOL_SIZE) {
        std::uint32_t nameOffset = platform::get32(symbols.get() + at);
        std::uint32_t flags = platform::get32(symbols.get() + at + 4);
        // An offset at or past the end must be dropped here, since stringSize - nameOffset below
        // would otherwise wrap to a huge length.
        if (!isExportedSymbol(flags) || nameOffset >= tables.stringSize) continue;
        const unsigned char* name = strings.get() + nameOffset;
        const void* end = std::memchr(name, '\0', tables.stringSize - nameOffset);
        // A name without its NUL inside the string table is not a name; an
        // empty one would read as the record's end.
        if (end == nullptr || end == name) continue;
        std::uint32_t length = static_cast<std::uint32_t>(static_cast<const unsigned char*>(end) - name);
        // The length leaves out the NUL although the NUL is written too: "main" is stored as 4
        // followed by five bytes.
        record.u32(length);
        record.bytes(name, length + 1);
    }
    // The zero stands where the next length would be. A member with tables but no exported names
    // still gets a record, holding just its number and this zero.
    record.u32(0);
    out.insert(out.end(), record.data().begin(), record.data().end());
}

// Copies the temporary file behind the symbol table in one piece. Its layout is unchanged, so the
// offsets already in the directory hold: with dataBase 300, data at offset 100 starts at byte 400.
void Librarian::appendMemberData()
{
    header_.dataBase = header_.symbolTableOffset + header_.symbolTableSize;
    std::FILE* out = output_.stream();
    std::FILE* temporary = temporary_.get();
    // The temporary stream has been written to, and C requires a flush or a seek before it is
    // read.
    if (std::fflush(temporary) != 0 || !seekTo(temporary, 0) || !seekTo(out, header_.dataBase)) {
        failWith("Error writing to archive file.\n");
    }
    unsigned char block[kArchiveBlock];
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof block, temporary);
        if (n == 0) break;
        if (std::fwrite(block, 1, n, out) != n) failWith("Error writing to archive file.\n");
    }
    if (std::ferror(temporary) || std::fflush(out) != 0) failWith("Error writing to archive file.\n");
}

// Runs last because the earlier stages fill in header_ as they go, and the tables were placed to
// leave room for these bytes at the start.
void Librarian::writeArchiveHeader()
{
    unsigned char bytes[ARCHIVE_HEADER_SIZE];
    encodeArchiveHeader(header_, bytes);
    std::FILE* out = output_.stream();
    if (!seekTo(out, 0) || std::fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes || std::fflush(out) != 0) {
        failWith("Unable to write to archive file\n");
    }
}

}  // namespace modarc
