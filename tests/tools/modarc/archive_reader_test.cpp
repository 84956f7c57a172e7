/*
 * Feeds the archive reader images held in unnamed files and checks its two ways through an
 * archive. The symbol walk goes from rewindSymbols() to nextSymbolMember() and then
 * nextSymbolName() until that gives null; the directory walk selects an entry with
 * readDirectoryEntry() before its name or data is asked for. Damaged images show which faults stop
 * the opening and which come to light only when the part concerned is read.
 */
#include "tools/modarc/archive_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive_images.h"

using namespace tools_test;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An unnamed file holding the bytes, positioned at its start.
File fileWith(const std::string& bytes)
{
    File f(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// Null ends the loop at the end of a record and at a corrupt one alike, so corrupt() has to be
// asked separately.
std::vector<std::string> namesOfMember(modarc::ArchiveReader& reader)
{
    std::vector<std::string> names;
    while (const char* n = reader.nextSymbolName()) names.emplace_back(n);
    return names;
}

}  // namespace

TEST(ArchiveReader, WalksTheSymbolTableAcrossWindowRefills)
{
    // The names are 90 to 119 bytes long, 3135 in all. With lengths and NULs the record is larger
    // than the 3000 bytes that already exceed a window, so reading it must cross a refill.
    std::vector<ObjectSymbol> many;
    std::vector<std::string> manyNames;
    for (int i = 0; i < 30; ++i) {
        manyNames.push_back(std::string(90 + i, static_cast<char>('a' + i % 26)));
        many.push_back({manyNames.back(), EXPORTED});
    }
    std::string huge(3000, 'H');  // longer than a window
    File f = fileWith(archiveImage({
        objectMember("one.obj", many, manyNames),
        plainMember("text", "plain"),
        objectMember("two.obj", {{"skipped", EXPORTED}, {huge, EXPORTED}}, {"skipped", huge}),
        objectMember("three.obj", {{"last", EXPORTED}}, {"last"}),
    }));
    modarc::ArchiveReader reader;
    ASSERT_TRUE(reader.openArchiveReader(f.get()));
    EXPECT_EQ(reader.nextSymbolMember(), -1);  // not rewound yet
    reader.rewindSymbols();
    EXPECT_EQ(reader.nextSymbolMember(), 0);
    EXPECT_EQ(namesOfMember(reader), manyNames);
    // The number counts object members only: two.obj is object 1 although it is entry 2 of the
    // directory.
    EXPECT_EQ(reader.nextSymbolMember(), 1);
    EXPECT_STREQ(reader.nextSymbolName(), "skipped");
    EXPECT_EQ(reader.nextSymbolName(), huge);
    EXPECT_EQ(reader.nextSymbolMember(), 2);  // the rest of member 1 is skipped
    EXPECT_EQ(reader.nextSymbolMember(), -1);
    EXPECT_EQ(reader.nextSymbolMember(), -1);
    EXPECT_FALSE(reader.corrupt());

    // A second rewind starts again from the first record, even after the walk has run to its end.
    reader.rewindSymbols();
    EXPECT_EQ(reader.nextSymbolMember(), 0);
    EXPECT_EQ(reader.nextSymbolMember(), 1);  // skipping a whole member across windows
    EXPECT_EQ(reader.nextSymbolMember(), 2);
    EXPECT_EQ(namesOfMember(reader), std::vector<std::string>{"last"});
}

TEST(ArchiveReader, AnEmptySymbolTableIsExhaustedAtOnce)
{
    // A plain member gets no symbol record, so the table's size is 0.
    File f = fileWith(archiveImage({plainMember("a", "1")}));
    modarc::ArchiveReader reader;
    ASSERT_TRUE(reader.openArchiveReader(f.get()));
    reader.rewindSymbols();
    EXPECT_EQ(reader.nextSymbolMember(), -1);
    EXPECT_EQ(reader.nextSymbolName(), nullptr);
    EXPECT_FALSE(reader.corrupt());
}

TEST(ArchiveReader, ReadsDirectoryEntriesNamesAndData)
{
    File f = fileWith(archiveImage({plainMember("first.txt", "11111"), plainMember("second.bin", "22")}));
    modarc::ArchiveReader reader;
    ASSERT_TRUE(reader.openArchiveReader(f.get()));
    // Entries are read out of order, so the data must be found through the directory and not by
    // the file's current position. The output is "22" followed by "11111".
    ASSERT_TRUE(reader.readDirectoryEntry(1));
    EXPECT_STREQ(reader.readMemberName(), "second.bin");
    File out(std::tmpfile());
    EXPECT_EQ(reader.copyMemberData(out.get()), 0);
    ASSERT_TRUE(reader.readDirectoryEntry(0));
    EXPECT_STREQ(reader.readMemberName(), "first.txt");
    EXPECT_EQ(reader.copyMemberData(out.get()), 0);
    std::rewind(out.get());
    char copied[8] = {};
    // Eight bytes are asked for and seven arrive, which shows that nothing follows the data; the
    // eighth stays zero and ends the string.
    EXPECT_EQ(std::fread(copied, 1, sizeof copied, out.get()), 7u);
    EXPECT_STREQ(copied, "2211111");
    EXPECT_FALSE(reader.readDirectoryEntry(2));

    // Writes to this device fail for lack of space. So few bytes can wait in the stream's buffer,
    // so the error may show only when they are flushed. 2 stands for a failed output, 1 below for
    // data that cannot be read.
    File full(std::fopen("/dev/full", "wb"));
    EXPECT_EQ(reader.copyMemberData(full.get()), 2);
}

TEST(ArchiveReader, RefusesWhatDoesNotFit)
{
    std::string image = archiveImage({plainMember("a.txt", "data")});
    modarc::ArchiveReader reader;
    File notArchive = fileWith("tnlx" + image.substr(4));
    EXPECT_FALSE(reader.openArchiveReader(notArchive.get()));
    // 100 bytes cannot hold the 156-byte header.
    File shortFile = fileWith(image.substr(0, 100));
    EXPECT_FALSE(reader.openArchiveReader(shortFile.get()));
    std::string tooLong = image;
    setWord(tooLong, HEADER_SYMBOL_TABLE_SIZE, 1000);
    File badTable = fileWith(tooLong);
    EXPECT_FALSE(reader.openArchiveReader(badTable.get()));

    std::string badEntry = image;
    // The name table holds "a.txt" and its NUL, 6 bytes; a name of length 6 at offset 3 would end
    // at 9. Opening still succeeds, because the entry is checked only when its name or data is
    // wanted.
    setWord(badEntry, entryField(image, 0, 8), 3);     // the name runs past the name table
    setWord(badEntry, entryField(image, 0, 4), 5000);  // the data runs past the file
    File f = fileWith(badEntry);
    ASSERT_TRUE(reader.openArchiveReader(f.get()));
    ASSERT_TRUE(reader.readDirectoryEntry(0));
    EXPECT_EQ(reader.readMemberName(), nullptr);
    File out(std::tmpfile());
    EXPECT_EQ(reader.copyMemberData(out.get()), 1);
}

TEST(ArchiveReader, ASymbolRecordThatOverrunsTheTableIsCorrupt)
{
    std::string image = archiveImage({objectMember("a.obj", {{"name", EXPORTED}}, {"name"})});
    // The added 4 steps over the record's object number to the length of its first name.
    setWord(image, word(image, HEADER_SYMBOL_TABLE_OFFSET) + 4, 70000);
    File f = fileWith(image);
    modarc::ArchiveReader reader;
    ASSERT_TRUE(reader.openArchiveReader(f.get()));
    reader.rewindSymbols();
    EXPECT_EQ(reader.nextSymbolMember(), 0);
    EXPECT_EQ(reader.nextSymbolName(), nullptr);
    EXPECT_TRUE(reader.corrupt());
    // Once the table is found corrupt, the walk yields no further members.
    EXPECT_EQ(reader.nextSymbolMember(), -1);
}
