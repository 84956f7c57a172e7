// Message lookup in numbered string lists and the engine's error record.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_codec.h"
#include "tests/tools/lib/temp_dir.h"
#include "tools/lib/resource/resource.h"
#include "tools/schem/engine_errors.h"
#include "tools/schem/message_file.h"

namespace {

using schem::findNumberedString;

// Stored-list entries written word by word, so that damaged ones can be
// written too: k, the integers, len, the text bytes, padding to 4.
struct Entries {
    std::vector<unsigned char> bytes;

    void word(std::uint32_t value)
    {
        std::size_t at = bytes.size();
        bytes.resize(at + 4);
        platform::put32(bytes.data() + at, value);
    }
    // Writes k and len exactly as given, without comparing them with the integers or the text;
    // that freedom is what lets a test claim more data than it stores. The padding makes the next
    // entry start at a multiple of 4.
    Entries& raw(std::uint32_t k, std::vector<std::int32_t> ints, std::uint32_t len, const std::string& text)
    {
        word(k);
        for (std::int32_t i : ints) word(static_cast<std::uint32_t>(i));
        word(len);
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return *this;
    }
    // A well-formed entry: one integer, and a len that counts the closing NUL. For "first" that is
    // 12 bytes of words with len 6, 6 bytes of text and 2 of padding, 20 in all.
    Entries& add(std::int32_t number, const std::string& text)
    {
        return raw(1, {number}, static_cast<std::uint32_t>(text.size() + 1), text + '\0');
    }
};

// Copies the found view into a string, so that a result compares directly with a case's optional
// text and an empty text stays distinct from no entry.
std::optional<std::string> find(const Entries& e, std::int32_t number)
{
    std::optional<std::string_view> text = findNumberedString(e.bytes, number);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

TEST(FindNumberedString, FindsEntriesByNumberInAscendingLists)
{
    Entries e;
    e.add(2001, "first").add(2002, "second").add(2004, "fourth, a longer text");
    struct Case {
        std::int32_t number;
        std::optional<std::string> text;
    } cases[] = {
        {2001, "first"},      {2002, "second"}, {2004, "fourth, a longer text"},
        {2000, std::nullopt},  // before the first
        {2003, std::nullopt},  // between two
        {2005, std::nullopt},  // past the last
    };
    for (const Case& c : cases) EXPECT_EQ(find(e, c.number), c.text) << c.number;
}

TEST(FindNumberedString, DamagedAndOddEntriesNeverReadPastTheBytes)
{
    struct Case {
        const char* what;
        Entries entries;
        std::int32_t number;
        std::optional<std::string> text;
    };
    std::vector<Case> cases;
    // Each case is pushed with empty entries, which are then filled in place through cases.back().
    cases.push_back({"an entry without integers has no number", Entries{}, 2002, "b"});
    // The entry without integers has to be stepped over, not taken as the end: 2002 behind it is
    // still found.
    cases.back().entries.raw(0, {}, 2, std::string("a\0", 2)).add(2002, "b");
    cases.push_back({"a text length of 0 is an empty text", Entries{}, 2001, ""});
    cases.back().entries.raw(1, {2001}, 0, "");
    cases.push_back({"more integers than the first", Entries{}, 2001, "x"});
    // The first integer is the number; 7 and 8 must be skipped to reach len.
    cases.back().entries.raw(3, {2001, 7, 8}, 2, std::string("x\0", 2));
    cases.push_back({"a huge integer count", Entries{}, 2001, std::nullopt});
    // 0x40000000 integers of 4 bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so a
    // size check done that way would let the count through.
    cases.back().entries.raw(0x40000000, {2001}, 2, std::string("x\0", 2));
    cases.push_back({"a huge text length", Entries{}, 2002, std::nullopt});
    // The number sought is that of the second, intact entry. It stays unfound because the first
    // entry's length leaves no valid way to reach it.
    cases.back().entries.raw(1, {2001}, 0xFFFFFFF0, "abcd").add(2002, "b");
    cases.push_back({"a text length past the end", Entries{}, 2001, std::nullopt});
    cases.back().entries.raw(1, {2001}, 9, "abcd");
    cases.push_back({"bytes that end inside the integers", Entries{}, 2001, std::nullopt});
    // The entry announces two integers and ends after one. Its first integer matches the number
    // sought, yet a match without a complete entry must not count.
    cases.back().entries.word(2);
    cases.back().entries.word(2001);
    cases.push_back({"no bytes at all", Entries{}, 2001, std::nullopt});
    for (const Case& c : cases) EXPECT_EQ(find(c.entries, c.number), c.text) << c.what;
}

class MessageFile : public testing::Test {
protected:
    // Runs before dir_ is destroyed, so the resource library shuts down while the test's directory
    // object still exists.
    void TearDown() override { tools::shutdownResources(); }

    // A native resource file holding the list ('str#', 1) of the entries.
    std::string writeList(const std::string& name, const std::vector<std::pair<std::int32_t, std::string>>& entries)
    {
        std::vector<unsigned char> list;
        for (const auto& [number, text] : entries) {
            const std::int32_t ints[] = {number};
            // EXPECT rather than ASSERT, here and below, because ASSERT returns without a value
            // and so cannot be used in a function that returns a string.
            EXPECT_EQ(tools::appendRawEntry(list, text.c_str(), ints), tools::RSC_OK);
        }
        std::string path = dir_.file(name);
        EXPECT_EQ(tools::createNativeResourceFile(path.c_str(), nullptr, 0), tools::RSC_OK);
        std::int32_t handle = 0;
        EXPECT_EQ(tools::openResourceFile(&handle, path.c_str(), tools::RF_MODE_WRITE), tools::RSC_OK);
        EXPECT_EQ(tools::addResource(handle, tools::TYPE_NUMBERED_STRINGS, 1, list.data(),
                                     static_cast<std::uint32_t>(list.size()), nullptr),
                  tools::RSC_OK);
        tools::closeFile(handle);
        return path;
    }

    // Each test gets its own fixture object and so its own TempDir.
    tools_test::TempDir dir_;
};

TEST_F(MessageFile, ListStringResultsAndTexts)
{
    std::string path = writeList("m.rsc", {{2001, "one"}, {2002, "two"}, {2004, "four"}});
    std::int32_t handle = 0;
    ASSERT_EQ(tools::openResourceFile(&handle, path.c_str(), 0), tools::RSC_OK);
    struct Case {
        std::int32_t file;
        std::int32_t list;
        std::int32_t number;
        std::int32_t result;
        std::string text;
    } cases[] = {
        {handle, 1, 2001, 0, "one"}, {handle, 1, 2004, 0, "four"},
        {handle, 1, 2003, -913, ""},  // inside the list's part, no such entry
        {handle, 1, 2005, -912, ""},  // no part of the list holds it
        {handle, 2, 2001, -912, ""},  // no such list in the file
        {0, 1, 2002, 0, "two"},       // found in the owner's searchable files
        {0, 2, 2001, -903, ""},       // no file of the owner holds the list
    };
    for (const Case& c : cases) {
        // The old content shows that a failed lookup empties the text instead of leaving it alone.
        std::string text = "left over";
        EXPECT_EQ(schem::getListStringCurrent(text, c.file, c.list, c.number), c.result) << c.number;
        EXPECT_EQ(text, c.text) << c.number;
    }
    // Closed after the loop, since the rows with file 0 need the file to be open to find list 1.
    tools::closeFile(handle);
}

TEST_F(MessageFile, LongListsAreReadInPartsAndLongTextsWhole)
{
    std::vector<std::pair<std::int32_t, std::string>> entries;
    // In the layout of Entries each of these takes 32 bytes: 12 of words and 17 to 19 of text with
    // its NUL, padded to 20. The 500 together come to 16000 bytes.
    for (std::int32_t n = 1; n <= 500; ++n) entries.emplace_back(n, "message number " + std::to_string(n));
    std::string longText(1500, 'x');
    entries.emplace_back(501, longText);
    std::string path = writeList("long.rsc", entries);
    std::int32_t handle = 0;
    ASSERT_EQ(tools::openResourceFile(&handle, path.c_str(), 0), tools::RSC_OK);
    // The order jumps back and forth, so a lookup must also work when the number lies before the
    // one just read.
    for (std::int32_t n : {1, 250, 2, 499, 500}) {
        std::string text;
        EXPECT_EQ(schem::getListStringCurrent(text, handle, 1, n), 0);
        EXPECT_EQ(text, "message number " + std::to_string(n));
    }
    EXPECT_EQ(schem::getMessage(handle, 501), longText);
    // getMessage has no result code: a missing number shows as an empty text.
    EXPECT_EQ(schem::getMessage(handle, 502), "");
    tools::closeFile(handle);
}

TEST_F(MessageFile, OpensTheFileNamedAfterTheProgram)
{
    // The name passed to openMessageFile below has no extension; ".rsc" is added to it.
    writeList("tool.rsc", {{2012, "label"}});
    std::int32_t handle = 0;
    ASSERT_EQ(schem::openMessageFile(handle, dir_.file("tool")), 0);
    EXPECT_EQ(schem::getMessage(handle, 2012), "label");
    schem::closeMessageFile(handle);

    // The program's own extension is replaced.
    ASSERT_EQ(schem::openMessageFile(handle, dir_.file("tool.exe")), 0);
    schem::closeMessageFile(handle);

    // A file that does not exist and one that is no resource file give the same result.
    EXPECT_EQ(schem::openMessageFile(handle, dir_.file("other")), 0x8000);
    dir_.write("damaged.rsc", "not a resource file at all");
    EXPECT_EQ(schem::openMessageFile(handle, dir_.file("damaged")), 0x8000);
}

// The hook stores a code and a composed text, which getLastEngineError copies out; each later call
// of the hook replaces both.
TEST(EngineErrorHook, KeepsTheCodeAndTheTextCutTo511Characters)
{
    std::int32_t code = 0;
    // Larger than the 511 characters kept, so the cut seen below comes from the record and not
    // from this buffer.
    char text[600];
    schem::xbaseErrorHook(nullptr, platform::XB_ERR_DATA, "Opening table", "/data/t.dbf", "no fields");
    schem::getLastEngineError(&code, text, sizeof text);
    EXPECT_EQ(code, platform::XB_ERR_DATA);
    EXPECT_STREQ(text, "Xbase -50: Not a valid table file Opening table /data/t.dbf no fields");

    // Missing descriptions and a code without an engine text.
    schem::xbaseErrorHook(nullptr, -9999, nullptr, "only the second", nullptr);
    schem::getLastEngineError(&code, text, sizeof text);
    EXPECT_EQ(code, -9999);
    EXPECT_STREQ(text, "Xbase -9999: only the second ");

    // The text before the description takes 47 characters, so 464 of the 700 fit and the third
    // description is lost entirely.
    std::string longDescription(700, 'd');
    schem::xbaseErrorHook(nullptr, platform::XB_ERR_OPEN, "Opening table", longDescription.c_str(), "why");
    schem::getLastEngineError(&code, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 511u);
    const std::string start = "Xbase -10: File cannot be opened Opening table ddd";
    EXPECT_EQ(std::string(text).substr(0, start.size()), start);

    // A small buffer gets the text cut and terminated; null outputs are left.
    char small[8];
    schem::getLastEngineError(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "Xbase -");
    // The code is still delivered without a text buffer, and the earlier reads have not used up
    // the record.
    schem::getLastEngineError(&code, nullptr, 0);
    EXPECT_EQ(code, platform::XB_ERR_OPEN);

    // After clearing, code 0 and an empty text stand for no error.
    schem::clearLastEngineError();
    schem::getLastEngineError(&code, text, sizeof text);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "");
}

}  // namespace
