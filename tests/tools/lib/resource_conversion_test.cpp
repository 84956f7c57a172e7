// Resource files of a foreign platform: data goes to the file in that
// platform's layout and comes back in the native one.
#include "tests/tools/lib/resource/resource_fixture.h"
#include "tools/lib/conversion_program.h"

using namespace tools;
using namespace resource_test;

namespace {

constexpr std::int32_t SPARC = 4;

// Foreign files are written while a second, native file is open that describes the type to
// convert.
class ForeignFile : public ResourceTest {
protected:
    // A native file that defines TEST as {long, short}.
    std::int32_t openDefinitions()
    {
        std::string p = create("defs.rsc", PLATFORM_NATIVE);
        std::int32_t h = open(p);
        std::vector<unsigned char> definition =
            encodeDefinition(std::vector<DefinitionEntry>{{KIND_LONG, 4, 0, 0}, {KIND_SHORT, 2, 0, 0}});
        // The definition is stored under the number of the type it describes, used as the resource
        // id. That is how a conversion of TYPE_TEST data finds it.
        EXPECT_EQ(addResource(h, TYPE_DATA_DEFINITION, static_cast<ResourceId>(TYPE_TEST), definition.data(),
                              static_cast<std::uint32_t>(definition.size()), nullptr),
                  RSC_OK);
        // Callers keep this handle open while they add data to the foreign file, since the
        // definition is looked up in it.
        return h;
    }
};

// A long of four bytes, a short of two and two bytes of padding. The length is given because the
// NULs would otherwise end the string early.
const std::string NATIVE_RECORD("\x01\x02\x03\x04\x05\x06\x00\x00", 8);
// Each field is reversed within itself and the padding stays: 01 02 03 04 becomes 04 03 02 01, and
// 05 06 becomes 06 05. This assumes a little-endian host.
const std::string SPARC_RECORD("\x04\x03\x02\x01\x06\x05\x00\x00", 8);

}  // namespace

TEST_F(ForeignFile, DataIsStoredInThePlatformLayoutAndLoadedNative)
{
    std::int32_t defs = openDefinitions();
    std::string p = create("sparc.rsc", SPARC);
    std::int32_t h = open(p);
    ASSERT_EQ(add(h, 1, NATIVE_RECORD), RSC_OK);
    ASSERT_EQ(add(h, 2, NATIVE_RECORD, "two"), RSC_OK);
    EXPECT_EQ(loadText(h, 1), NATIVE_RECORD);
    closeFile(h);
    closeFile(defs);
    std::string content = bytes(p);
    EXPECT_EQ(content.substr(340, 8), SPARC_RECORD);
    // The search starts at 348, just past the first record at 340, so it can only find the second
    // one.
    EXPECT_NE(content.find(SPARC_RECORD, 348), std::string::npos);
    EXPECT_EQ(content.find(NATIVE_RECORD), std::string::npos);

    // The file now carries the type's definition for its own layout.
    shutdownResources();
    h = open(p, 0);
    EXPECT_EQ(loadText(h, 1), NATIVE_RECORD);
    EXPECT_EQ(loadText(h, 2, "two"), NATIVE_RECORD);
    void* definition = load(h, TYPE_DATA_DEFINITION, static_cast<ResourceId>(TYPE_TEST));
    ASSERT_NE(definition, nullptr);
    std::uint32_t size = 0;
    queryResource(&size, sizeof size, definition, QUERY_SIZE_IN_MEMORY);
    std::vector<DefinitionEntry> entries;
    ASSERT_EQ(decodeDefinition(entries, {static_cast<const unsigned char*>(definition), size}), CONVERT_OK);
    // The third field of each entry is 2 and 1 where the native definition has 0, so the stored
    // definition is not a plain copy.
    EXPECT_EQ(entries, (std::vector<DefinitionEntry>{{KIND_LONG, 4, 2, 0}, {KIND_SHORT, 2, 1, 0}}));
    freeResource(definition);
}

TEST_F(ForeignFile, TypesWithoutDefinitionOrWithShortDataAreRefused)
{
    std::string p = create("sparc.rsc", SPARC);
    std::int32_t h = open(p);
    EXPECT_EQ(add(h, 1, NATIVE_RECORD), CONVERT_NO_DEFINITION);
    closeFile(h);

    std::int32_t defs = openDefinitions();
    h = open(p);
    // The definitions are open now, so only the length can be at fault: three bytes do not even
    // fill the long. The refused add leaves the file usable for the next one.
    EXPECT_EQ(add(h, 1, "\x01\x02\x03"), CONVERT_SHORT_BUFFER);
    ASSERT_EQ(add(h, 2, NATIVE_RECORD), RSC_OK);
    closeFile(h);
    closeFile(defs);
}
