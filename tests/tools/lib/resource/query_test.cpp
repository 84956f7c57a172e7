// Queries by code: loaded resources, files, files by name, types, aliases.
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Asks the manager for facts by numeric code and checks the value, the space the output needs and
// the error for a bad request. The queries start from a loaded buffer, a file handle, a path, or a
// type with an optional alias. Handle 0 makes type queries span the owner's open files, where a
// position counts through the files from the last opened to the first.
class Queries : public ResourceTest {
protected:
    // Returns the answer, or the result code when the query fails. The two share one range, so an
    // expected -1 can be a real id.
    std::int32_t number(std::int32_t handle, std::int32_t code, std::int32_t argument = 0,
                        ResourceType type = TYPE_TEST)
    {
        std::int32_t out = 0;
        std::int32_t result = queryType(&out, sizeof out, handle, type, code, argument);
        return result == RSC_OK ? out : result;
    }
};

TEST_F(Queries, LoadedResource)
{
    std::string p = create("r.rsc", PLATFORM_NATIVE);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 3, "three", "name"), RSC_OK);
    void* data = load(h, TYPE_TEST, 3);
    std::uint32_t n = 0;
    EXPECT_EQ(queryResource(&n, 4, data, QUERY_SIZE_IN_MEMORY), RSC_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(queryResource(&n, 4, data, QUERY_TYPE), RSC_OK);
    EXPECT_EQ(n, TYPE_TEST);
    EXPECT_EQ(queryResource(&n, 4, data, QUERY_PLATFORM), RSC_OK);
    EXPECT_EQ(n, 10u);
    const char* text = nullptr;
    // Path and alias come back as pointers to text, so the size passed is that of the pointer, not
    // of the text.
    EXPECT_EQ(queryResource(&text, sizeof text, data, QUERY_PATH), RSC_OK);
    EXPECT_EQ(std::string(text), p);
    EXPECT_EQ(queryResource(&text, sizeof text, data, QUERY_ALIAS), RSC_OK);
    EXPECT_STREQ(text, "name");
    const PlatformLayout* layout = nullptr;
    EXPECT_EQ(queryResource(&layout, sizeof layout, data, QUERY_LAYOUT), RSC_OK);
    EXPECT_EQ(*layout, nativeLayout());
    // A reference needs room for a pointer.
    EXPECT_EQ(queryResource(&n, 4, data, QUERY_PATH), RSC_BAD_ARGUMENT);
    EXPECT_EQ(queryResource(&n, 4, data, 6), RSC_BAD_CODE);
    freeResource(data);
}

TEST_F(Queries, FileCodes)
{
    std::string p = create("f.rsc", PLATFORM_NONE, "A title for the file");
    std::int32_t h = open(p, 0x21);
    ASSERT_EQ(add(h, 1, "x"), RSC_OK);
    ASSERT_EQ(add(h, 1, "y", nullptr, TYPE_OTHER), RSC_OK);
    std::uint32_t n = 0;
    EXPECT_EQ(queryFile(&n, 4, h, 19, nullptr), RSC_OK);
    EXPECT_EQ(n, 0x21u);
    EXPECT_EQ(queryFile(&n, 4, h, 26, nullptr), RSC_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(queryFile(&n, 4, h, 10, nullptr), RSC_OK);
    EXPECT_EQ(n, 0x400u);
    // Numbers need four bytes, lists of codes four per live type.
    EXPECT_EQ(queryFile(&n, 3, h, 9, nullptr), RSC_BAD_ARGUMENT);
    std::uint32_t codes[2] = {};
    // Two live types need 2 * 4 = 8 bytes. With room for 4 the call is refused rather than giving
    // a partial list.
    EXPECT_EQ(queryFile(codes, 4, h, 27, nullptr), RSC_BAD_ARGUMENT);
    EXPECT_EQ(queryFile(codes, sizeof codes, h, 27, nullptr), RSC_OK);
    EXPECT_EQ(codes[1], TYPE_OTHER);
    char title[10];
    // Text is cut to fit and still terminated: 10 bytes hold 9 characters and the zero. The 8-byte
    // name below likewise holds 7.
    EXPECT_EQ(queryFile(title, sizeof title, h, 11, nullptr), RSC_OK);
    EXPECT_STREQ(title, "A title f");
    char name[8];
    EXPECT_EQ(queryFile(name, sizeof name, h, 5, nullptr), RSC_OK);
    EXPECT_EQ(std::string(name), p.substr(0, 7));
    EXPECT_EQ(queryFile(&n, 4, 99, 8, nullptr), RSC_BAD_HANDLE);
    // This code depends on an owner, so null is refused. The next call succeeds because a file
    // opened without an owner belongs to the default one.
    EXPECT_EQ(queryFile(&n, 4, h, 6, nullptr), RSC_BAD_ARGUMENT);
    EXPECT_EQ(queryFile(&n, 4, h, 6, getDefaultOwner()), RSC_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(queryFile(nullptr, 4, h, 8, nullptr), RSC_BAD_ARGUMENT);

    std::int32_t other = open(create("g.rsc"), 0x0A);
    EXPECT_EQ(queryFile(&n, 4, other, 19, nullptr), RSC_OK);
    EXPECT_EQ(n, 0x0Au);
}

TEST_F(Queries, FileByName)
{
    std::string p = create("byname.rsc", PLATFORM_NONE, "Named");
    std::int32_t n = 0;
    // A closed file has no handle to report, yet its title can be read by path. Neither query may
    // leave a file open or a handle in use.
    EXPECT_EQ(queryFileByName(&n, 4, p.c_str(), 4), RSC_NOT_OPEN);
    EXPECT_EQ(resourceStatistics().openFiles, 0u);
    char title[64];
    EXPECT_EQ(queryFileByName(title, sizeof title, p.c_str(), 11), RSC_OK);
    EXPECT_STREQ(title, "Named");
    EXPECT_EQ(resourceStatistics().handlesInUse, 0u);
    std::int32_t h = open(p, 0, &ownerA);
    // The file is found by path even though ownerA, not the default owner, opened it.
    EXPECT_EQ(queryFileByName(&n, 4, p.c_str(), 4), RSC_OK);
    EXPECT_EQ(n, h);
    EXPECT_EQ(queryFileByName(&n, 4, p.c_str(), 12), RSC_BAD_CODE);
    EXPECT_EQ(queryFileByName(&n, 4, path("none.rsc").c_str(), 8), -1);
}

TEST_F(Queries, UnusedAndExtremeIds)
{
    std::string p = create("ids.rsc");
    std::int32_t h = open(p);
    for (ResourceId id : {0, 1, 2, 5}) ASSERT_EQ(add(h, id, "x"), RSC_OK);
    // With ids 0, 1, 2 and 5 stored, the first unused id is 3, the next unused one above 3 is 4,
    // and the next below 5 is also 4.
    EXPECT_EQ(number(h, 13), 3);
    EXPECT_EQ(number(h, 14, 3), 4);
    EXPECT_EQ(number(h, 20, 5), 4);
    // Below 1 the id 0 is taken, so the search goes on into negative ids and answers -1.
    EXPECT_EQ(number(h, 20, 1), -1);
    EXPECT_EQ(number(h, 21, 5), 1);
    EXPECT_EQ(number(h, 21, 4), 0);
    EXPECT_EQ(number(h, 22), 5);
    EXPECT_EQ(number(h, 23), 0);
    // The search never steps past the ends of the id range.
    EXPECT_EQ(number(h, 14, INT32_MAX), RSC_NOT_FOUND);
    EXPECT_EQ(number(h, 20, INT32_MIN), RSC_NOT_FOUND);
    // For a type the file lacks, every id is unused, so 7 gives 8; a highest id does not exist,
    // which is an error.
    EXPECT_EQ(number(h, 14, 7, TYPE_OTHER), 8);
    EXPECT_EQ(number(h, 22, 0, TYPE_OTHER), RSC_NOT_FOUND);
    ASSERT_EQ(deleteResourceById(h, TYPE_TEST, 5), RSC_OK);
    // Deleted resources no longer count, so the highest id falls from 5 to 2.
    EXPECT_EQ(number(h, 22), 2);
    EXPECT_EQ(number(0, 13), RSC_BAD_HANDLE);
    EXPECT_EQ(queryType(nullptr, 4, h, TYPE_TEST, 6, 0), RSC_NO_OUTPUT);
}

TEST_F(Queries, PositionsAcrossTheOwnersFiles)
{
    std::string a = create("a.rsc", PLATFORM_NATIVE);
    std::string b = create("b.rsc", PLATFORM_NATIVE);
    std::int32_t ha = open(a);
    ASSERT_EQ(add(ha, 10, "x", "shared"), RSC_OK);
    ASSERT_EQ(add(ha, 11, "x", "other"), RSC_OK);
    std::int32_t hb = open(b);
    ASSERT_EQ(add(hb, 20, "x", "shared"), RSC_OK);
    EXPECT_EQ(number(0, 6), 3);
    // File b was opened last and comes first: position 0 is id 20, position 1 is id 10 and
    // position 2 is id 11.
    EXPECT_EQ(number(0, 3, 0), 20);
    EXPECT_EQ(number(0, 4, 1), ha);
    // Three resources make 2 the last valid position.
    EXPECT_EQ(number(0, 3, 3), RSC_BAD_VALUE);
    char text[16];
    EXPECT_EQ(queryType(text, sizeof text, 0, TYPE_TEST, 7, 2), RSC_OK);
    EXPECT_STREQ(text, "other");
    char shortPath[6];
    EXPECT_EQ(queryType(shortPath, sizeof shortPath, 0, TYPE_TEST, 5, 0), RSC_OK);
    EXPECT_EQ(std::string(shortPath), b.substr(0, 5));

    std::int32_t n = 0;
    EXPECT_EQ(queryByAlias(&n, 4, 0, TYPE_TEST, 6, 0, "shared"), RSC_OK);
    EXPECT_EQ(n, 2);
    // Positions here count only the matches: 0 is id 20 in b and 1 is id 10 in a. Past the end the
    // code is RSC_NOT_FOUND, unlike the query by type.
    EXPECT_EQ(queryByAlias(&n, 4, 0, TYPE_TEST, 3, 1, "shared"), RSC_OK);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(queryByAlias(&n, 4, 0, TYPE_TEST, 3, 2, "shared"), RSC_NOT_FOUND);
    // A null alias matches by type alone, so both resources of the file count.
    EXPECT_EQ(queryByAlias(&n, 4, ha, TYPE_TEST, 6, 0, nullptr), RSC_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(queryByAlias(&n, 4, ha, TYPE_TEST, 7, 0, "shared"), RSC_BAD_CODE);

    std::int32_t handles[4] = {};
    EXPECT_EQ(countOwnerHandles(getDefaultOwner(), OWNER_NORMAL_LIST), 2);
    // The capacity of 1 limits the copy although two handles exist, and the newest comes first.
    EXPECT_EQ(copyOwnerHandles(handles, 1, getDefaultOwner(), OWNER_NORMAL_LIST), 1);
    EXPECT_EQ(handles[0], hb);
    // The result is inverted: 0 means the resource is there, 1 that it is absent.
    EXPECT_EQ(resourceAbsent(ha, TYPE_TEST, 10), 0);
    EXPECT_EQ(resourceAbsent(ha, TYPE_TEST, 20), 1);
}

}  // namespace
