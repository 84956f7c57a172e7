// Reading an archive without loading it: its symbol table through a window
// of at least 2048 bytes, its directory entry by entry, and member data.
//
// Every offset, size and length is checked against the file and the table it
// lies in; a reader that meets one that does not fit becomes corrupt() and
// stops giving anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/modarc/archive_format.h"

namespace modarc {

class ArchiveReader {
public:
    // Remembers the stream and reads the header from offset 0. False when it
    // is no archive header or its tables do not lie within the file.
    bool openArchiveReader(std::FILE* archive);

    // Positions the symbol reader before the first member number.
    void rewindSymbols();
    // The next member number, or -1 when the reader was never rewound or the
    // table is exhausted. Skips the rest of the current member's names first.
    std::int32_t nextSymbolMember();
    // The next symbol name of the current member (valid until the next call),
    // or none at the member's closing zero.
    const char* nextSymbolName();

    // Reads directory entry n (from 0) into the current entry.
    bool readDirectoryEntry(std::uint32_t n);
    // The current entry's name, or none when it does not fit the name table.
    const char* readMemberName();
    // Copies the current entry's data: 0 done, 1 seek or read failure, 2 write failure.
    int copyMemberData(std::FILE* output);

    const ArchiveHeader& header() const { return header_; }
    const ArchiveMemberEntry& currentEntry() const { return current_; }
    bool corrupt() const { return corrupt_; }

private:
    enum class SymbolState { Closed, Opened, BeforeMember, InMember, Exhausted };

    // Makes at least n bytes of the symbol table available at the cursor.
    bool need(std::uint64_t n);
    std::uint32_t takeWord();
    void fail();

    std::FILE* stream_ = nullptr;
    std::uint64_t fileSize_ = 0;
    ArchiveHeader header_;
    SymbolState state_ = SymbolState::Closed;
    bool corrupt_ = false;

    std::vector<unsigned char> window_;
    std::uint64_t windowOffset_ = 0;  // of window_[0] within the symbol table
    std::size_t cursor_ = 0;          // within window_

    ArchiveMemberEntry current_;
    std::vector<char> name_;
};

}  // namespace modarc
