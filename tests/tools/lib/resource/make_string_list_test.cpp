// The build-time helper that makes a message file from a text file.
#include <cstdlib>
#include <filesystem>

#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Runs the helper program as a separate process on a small text file, then reads its output back
// through the manager. Exit status and output file are checked together.
class MakeStringList : public ResourceTest {
protected:
    int run(const std::string& input, const std::string& output)
    {
        std::string program = RSC_STRINGS_PROGRAM;
        return std::system((program + " " + input + " " + output + " 2>/dev/null").c_str());
    }
};

TEST_F(MakeStringList, WritesOneSortedNumberedList)
{
    // The input mixes CRLF and LF endings, an empty line, numbers out of order and an entry with
    // empty text, which must be kept.
    std::string input = dir.write("m.txt", "2002\tsecond %s\r\n2001\tfirst\n\n2004\t\n");
    std::string output = path("m.rsc");
    ASSERT_EQ(run(input, output), 0);
    std::int32_t h = open(output, 0);
    auto part = findStringListChunk(h, TYPE_NUMBERED_STRINGS, 1, 2002);
    StoredListCursor cursor = StoredListCursor::overEntries(part);
    std::vector<std::pair<std::int32_t, std::string>> entries;
    while (auto entry = cursor.next()) entries.push_back({entry->intAt(0), std::string(entry->text)});
    EXPECT_EQ(entries, (std::vector<std::pair<std::int32_t, std::string>>{
                           {2001, "first"}, {2002, "second %s"}, {2004, ""}}));
}

TEST_F(MakeStringList, RefusesMalformedInput)
{
    // In turn: a space instead of a tab, a number that is not one, a duplicate number, and an
    // empty file.
    for (const char* text : {"2001 no tab\n", "x\ttext\n", "1\ta\n1\tb\n", ""}) {
        std::string input = dir.write("bad.txt", text);
        std::string output = path("bad.rsc");
        EXPECT_NE(run(input, output), 0) << text;
        // A failed run must leave no output behind.
        EXPECT_FALSE(std::filesystem::exists(output)) << text;
    }
}

}  // namespace
