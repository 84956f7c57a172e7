// The librarian's commands: add (or replace), delete, table of contents and
// extract, on one archive.
//
// An add or delete assembles the member data in a scratch file, then writes
// the whole new archive to a temporary file beside the real one and renames
// it over the archive only when complete: a failure at any point leaves the
// archive as it was, and nothing of a deleted member remains. List and
// extract only read the archive.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/hash_table.h"
#include "tools/lib/lists.h"
#include "tools/lib/temp_files.h"
#include "tools/modarc/archive_format.h"

namespace modarc {

enum Command { COMMAND_ADD = 1, COMMAND_DELETE = 2, COMMAND_EXTRACT = 3, COMMAND_LIST = 4 };

struct CommandLine {
    Command command = COMMAND_LIST;
    bool verbose = false;
    bool createSilently = false;
    std::string archivePath;
    std::vector<std::string> files;
};

struct MemberNode;

struct MemberRecord {
    const char* name;  // the hash entry's copy, or a name in the old name table
    MemberNode* node;
};

struct MemberNode : tools::ListNode {
    MemberRecord* record;
    ArchiveMemberEntry entry;
    const char* inputPath;  // the file that supplies the member's data, or none
};

struct MemberHashEntry : tools::HashEntry {
    MemberRecord* record;
};

// The member table: 509 buckets in the program's pool, entries from newHashEntry.
tools::HashTable* createMemberTable();
tools::HashEntry* newHashEntry(const char* name, void* argument);

class Librarian {
public:
    Librarian(const CommandLine& commandLine, tools::HashTable* members);
    Librarian(const Librarian&) = delete;
    Librarian& operator=(const Librarian&) = delete;

    void run();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    void addCommand();
    void deleteCommand();
    void extractCommand();
    void listCommand();

    // Opens the archive read-only (mode 1) or read-write and checks its
    // header; false, with errno, when it cannot be opened.
    bool openArchive(int mode);
    void openArchiveOrAbort(int mode);
    void createArchive();
    void createTemporaryFiles();
    void readArchiveTables();
    [[noreturn]] void notAnArchive() const;

    void addExistingMembers();
    void addMemberFile(const std::string& path);
    bool removeMember(const std::string& path);
    void extractMember(const std::string& path);
    MemberRecord* findMember(const std::string& path);

    void rewriteArchive();
    void writeMemberData(MemberNode* node);
    bool copyInputFile(MemberNode* node);
    void copyOldMemberData(MemberNode* node);
    void writeNameTable();
    void writeDirectory();
    void writeSymbolTable();
    void writeMemberSymbols(const MemberNode* node, std::uint32_t memberNumber, std::vector<unsigned char>& out);
    void appendMemberData();
    void writeArchiveHeader();

    const char* oldName(const ArchiveMemberEntry& entry) const;
    bool isMember(const MemberNode* node) const { return (node->entry.flags & MEMBER_NO_DATA) == 0; }

    const CommandLine& commandLine_;
    tools::HashTable* members_;
    tools::ListHead memberList_;

    ArchiveHeader header_;
    std::vector<ArchiveMemberEntry> oldDirectory_;
    std::vector<char> oldNameTable_;
    std::uint32_t oldDataBase_ = 0;

    File archive_;
    struct stat archiveStat_ = {};
    File temporary_;                 // the member data, in list order
    tools::ReplacementFile output_;  // the new archive
};

}  // namespace modarc
