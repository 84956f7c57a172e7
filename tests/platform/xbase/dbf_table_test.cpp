// Table files: the bytes written, field access, damaged and foreign tables.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/byte_codec.h"
#include "tests/platform/xbase/xbase_fixture.h"

using namespace platform;
using xbase_test::XbaseTest;

namespace {

const FieldSpec MIXED_FIELDS[] = {
    {"NAME", 'C', 12, 0}, {"amount", 'N', 7, 2}, {"COUNT", 'N', 3, 0},
    {"DONE", 'L', 1, 0},  {"WHEN", 'D', 8, 0},   {nullptr, 0, 0, 0},
};
constexpr std::size_t MIXED_HEADER = 32 + 5 * 32 + 1;
constexpr std::size_t MIXED_RECORD = 1 + 12 + 7 + 3 + 1 + 8;

// A table header with the given descriptors, for tables written by others.
std::vector<unsigned char> handMadeTable(unsigned char version, const std::vector<std::vector<unsigned char>>& fields,
                                         std::uint32_t records, const std::vector<unsigned char>& data)
{
    std::size_t recordLength = 1;
    for (const auto& f : fields) recordLength += f[16];
    ByteBuffer b;
    b.u8(version);
    b.u8(99);
    b.u8(12);
    b.u8(31);
    b.u32(records);
    b.u16(static_cast<std::uint16_t>(32 + 32 * fields.size() + 1));
    b.u16(static_cast<std::uint16_t>(recordLength));
    b.zeros(20);
    for (const auto& f : fields) b.bytes(f.data(), f.size());
    b.u8(0x0D);
    b.bytes(data.data(), data.size());
    b.u8(0x1A);
    return b.data();
}

std::vector<unsigned char> descriptor(const char* name, char type, unsigned char length, unsigned char decimals)
{
    std::vector<unsigned char> d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = static_cast<unsigned char>(type);
    d[16] = length;
    d[17] = decimals;
    return d;
}

}  // namespace

TEST_F(XbaseTest, CreatedTableIsExactlyAnEmptyDbaseTable)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    std::vector<unsigned char> b = bytesOf("mixed.dbf");
    ASSERT_EQ(b.size(), MIXED_HEADER + 1);
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[1], 124);  // 2024, in years since 1900
    EXPECT_EQ(b[2], 5);
    EXPECT_EQ(b[3], 17);
    EXPECT_EQ(get32(&b[4]), 0u);
    EXPECT_EQ(get16(&b[8]), MIXED_HEADER);
    EXPECT_EQ(get16(&b[10]), MIXED_RECORD);
    EXPECT_EQ(b[28], 0x00);  // no tags, no production index
    EXPECT_FALSE(std::filesystem::exists(path("mixed.mdx")));

    struct Expected {
        const char* name;
        char type;
        unsigned char length, decimals;
    } expected[] = {
        {"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 7, 2}, {"COUNT", 'N', 3, 0}, {"DONE", 'L', 1, 0}, {"WHEN", 'D', 8, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        const unsigned char* d = &b[32 + 32 * i];
        unsigned char name[11] = {};
        std::memcpy(name, expected[i].name, std::strlen(expected[i].name));
        EXPECT_EQ(std::memcmp(d, name, 11), 0) << expected[i].name;
        EXPECT_EQ(d[11], expected[i].type);
        EXPECT_EQ(d[16], expected[i].length);
        EXPECT_EQ(d[17], expected[i].decimals);
        EXPECT_TRUE(std::all_of(d + 18, d + 32, [](unsigned char c) { return c == 0; }));
    }
    EXPECT_EQ(b[MIXED_HEADER - 1], 0x0D);
    EXPECT_EQ(b[MIXED_HEADER], 0x1A);
}

TEST_F(XbaseTest, AppendedRecordsKeepCountDateAndEndMark)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    for (const char* name : {"first", "second"}) {
        ASSERT_EQ(xbAppendStart(t), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "NAME"), name), XB_OK);
        ASSERT_EQ(xbAssignLong(xbFieldByName(t, "COUNT"), 7), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "DONE"), "T"), XB_OK);
        ASSERT_EQ(xbAppend(t), XB_OK);
        xbase_test::g_today = {2025, 1, 2};
    }
    ASSERT_EQ(xbDeleteRecord(t), XB_OK);  // the second record
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    std::vector<unsigned char> b = bytesOf("mixed.dbf");
    ASSERT_EQ(b.size(), MIXED_HEADER + 2 * MIXED_RECORD + 1);
    EXPECT_EQ(get32(&b[4]), 2u);
    EXPECT_EQ(b[1], 125);  // the last change
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 2);
    std::string first(reinterpret_cast<const char*>(&b[MIXED_HEADER]), MIXED_RECORD);
    EXPECT_EQ(first, std::string(" ") + "first       " + "       " + "  7" + "T" + "        ");
    EXPECT_EQ(b[MIXED_HEADER + MIXED_RECORD], '*');
    EXPECT_EQ(b.back(), 0x1A);

    t = xbOpenTable(context, path("mixed").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text(t, "NAME"), "first");
    ASSERT_EQ(xbSkip(t, 1), XB_OK);
    EXPECT_EQ(text(t, "NAME"), "second");
    EXPECT_EQ(xbSkip(t, 1), XB_EOF);
    EXPECT_TRUE(xbEof(t));
}

TEST_F(XbaseTest, FieldsStoreTextAndNumbersAsDbaseDoes)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbAppendStart(t), XB_OK);
    XbField* name = xbFieldByName(t, "name");
    XbField* amount = xbFieldByName(t, "AMOUNT");
    XbField* count = xbFieldByNumber(t, 3);
    ASSERT_TRUE(name && amount && count);

    struct Case {
        const char* what;
        std::function<std::int32_t()> assign;
        XbField* field;
        const char* stored;
    } cases[] = {
        {"text padded", [&] { return xbAssignString(name, "abc"); }, name, "abc         "},
        {"text cut to the width", [&] { return xbAssignString(name, "abcdefghijklmnop"); }, name, "abcdefghijkl"},
        {"text of given length", [&] { return xbAssignStringN(name, "abcdef", 2); }, name, "ab          "},
        {"empty text", [&] { return xbAssignString(name, ""); }, name, "            "},
        {"number right-aligned", [&] { return xbAssignLong(count, 42); }, count, " 42"},
        {"negative number", [&] { return xbAssignLong(count, -7); }, count, " -7"},
        {"number with decimals", [&] { return xbAssignLong(amount, 12); }, amount, "  12.00"},
        {"number too wide", [&] { return xbAssignLong(count, 1234); }, count, "***"},
        {"blank field", [&] { return xbBlankField(count); }, count, "   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.assign(), XB_OK) << c.what;
        EXPECT_STREQ(xbFieldText(c.field), c.stored) << c.what;
    }
    EXPECT_EQ(xbFieldLength(amount), 7);
    EXPECT_EQ(xbFieldDecimals(amount), 2);
    EXPECT_STREQ(xbFieldName(amount), "AMOUNT");
    EXPECT_EQ(xbFieldCount(t), 5);
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(xbFieldByName(t, "NOSUCH"), nullptr);
    EXPECT_EQ(xbFieldByNumber(t, 6), nullptr);
    EXPECT_EQ(xbFieldByNumber(t, 0), nullptr);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, XB_ERR_FIELD);
    EXPECT_EQ(errors[0].description2, "NOSUCH");
    EXPECT_EQ(context.errorCode, XB_ERR_FIELD);
}

TEST_F(XbaseTest, RecordOperationsNeedACurrentRecord)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(xbEof(t));
    EXPECT_EQ(xbAssignString(xbFieldByName(t, "NAME"), "x"), XB_ERR_STATE);
    EXPECT_EQ(xbDeleteRecord(t), XB_ERR_STATE);
    EXPECT_EQ(xbAppend(t), XB_ERR_STATE);     // no append started
    EXPECT_EQ(xbSeek(t, "x"), XB_ERR_STATE);  // no tag selected
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(XbaseTest, AnAppendNotCompletedIsDropped)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbAppendStart(t), XB_OK);
    ASSERT_EQ(xbAssignString(xbFieldByName(t, "NAME"), "lost"), XB_OK);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    EXPECT_EQ(get32(&bytesOf("mixed.dbf")[4]), 0u);
}

TEST_F(XbaseTest, ForeignTableDescribesItsFieldsButIsNotChanged)
{
    // A dBASE III+ table with a memo file, and the float type of dBASE IV.
    std::vector<unsigned char> data = {' '};
    for (const char* s : {"Anna      ", "  1.50", "19991231", "T", "         1"})
        data.insert(data.end(), s, s + std::strlen(s));
    writeBytes("people.dbf", handMadeTable(0x83,
                                           {descriptor("NAME", 'C', 10, 0), descriptor("RATE", 'F', 6, 2),
                                            descriptor("BORN", 'D', 8, 0), descriptor("OK", 'L', 1, 0),
                                            descriptor("NOTES", 'M', 10, 0)},
                                           1, data));
    std::vector<unsigned char> before = bytesOf("people.dbf");

    XbTable* t = xbOpenTable(context, path("people").c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbFieldCount(t), 5);
    std::string types;
    for (int i = 1; i <= 5; ++i) types += xbFieldType(xbFieldByNumber(t, i));
    EXPECT_EQ(types, "CNDLM");  // F reads as N
    EXPECT_EQ(xbFieldDecimals(xbFieldByName(t, "RATE")), 2);
    EXPECT_EQ(xbFieldLength(xbFieldByName(t, "NOTES")), 10);
    EXPECT_EQ(text(t, "NAME"), "Anna");

    EXPECT_EQ(xbAssignString(xbFieldByName(t, "NAME"), "Bert"), XB_ERR_READ_ONLY);
    EXPECT_EQ(xbAppendStart(t), XB_ERR_READ_ONLY);
    EXPECT_EQ(xbPack(t), XB_ERR_READ_ONLY);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    EXPECT_EQ(bytesOf("people.dbf"), before);
}

TEST_F(XbaseTest, DamagedTablesAreRefusedWithTheEngineError)
{
    std::vector<unsigned char> data(1 + 10, ' ');
    std::vector<unsigned char> good = handMadeTable(0x03, {descriptor("NAME", 'C', 10, 0)}, 1, data);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"shorter than a header", [](auto& b) { b.resize(20); }},
        {"unknown version", [](auto& b) { b[0] = 0x04; }},
        {"header length too small", [](auto& b) { put16(&b[8], 40); }},
        {"header length past the end", [](auto& b) { put16(&b[8], 4000); }},
        {"no terminator", [](auto& b) { b[64] = ' '; }},
        {"name without NUL", [](auto& b) { std::memset(&b[32], 'A', 11); }},
        {"empty name", [](auto& b) { b[32] = 0; }},
        {"control character in name", [](auto& b) { b[33] = 0x07; }},
        {"field of width 0", [](auto& b) { b[32 + 16] = 0; }},
        {"record length not the fields'", [](auto& b) { put16(&b[10], 12); }},
        {"more records than the file holds", [](auto& b) { put32(&b[4], 1000); }},
        {"record count overflowing", [](auto& b) { put32(&b[4], 0xFFFFFFFF); }},
        {"256 fields",
         [](auto& b) {
             std::vector<std::vector<unsigned char>> many(256, descriptor("F", 'C', 1, 0));
             b = handMadeTable(0x03, many, 0, {});
         }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = good;
        c.damage(b);
        writeBytes("bad.dbf", b);
        errors.clear();
        EXPECT_EQ(xbOpenTable(context, path("bad.dbf").c_str()), nullptr) << c.what;
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].code, XB_ERR_DATA) << c.what;
        EXPECT_EQ(errors[0].description2, path("bad.dbf")) << c.what;
    }
    writeBytes("bad.dbf", good);
    EXPECT_NE(xbOpenTable(context, path("bad.dbf").c_str()), nullptr);
}

TEST_F(XbaseTest, AMissingTableIsReportedOnlyWhenAsked)
{
    EXPECT_EQ(xbOpenTable(context, path("none").c_str()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, XB_ERR_OPEN);
    EXPECT_EQ(errors[0].description2, path("none.dbf"));

    context.openFailureIsError = false;
    EXPECT_EQ(xbOpenTable(context, path("none").c_str()), nullptr);
    EXPECT_EQ(xbOpenTable(context, dir.c_str()), nullptr);  // a directory is not a table
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(XbaseTest, PathsTakeBackslashesDrivesAndTheDefaultExtension)
{
    ASSERT_NE(xbCreateTable(context, ("C:" + dir + "\\mixed").c_str(), MIXED_FIELDS, nullptr), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path("mixed.dbf")));
    xbCloseAll(context);
    EXPECT_NE(xbOpenTable(context, (dir + "\\mixed").c_str()), nullptr);

    // A table named in capitals is found, and its index is named so too.
    xbCloseAll(context);
    std::filesystem::rename(path("mixed.dbf"), path("OLD.DBF"));
    EXPECT_NE(xbOpenTable(context, path("OLD").c_str()), nullptr);
    ASSERT_NE(xbCreateTable(context, path("NEW.DBF").c_str(), xbase_test::COLUMN_FIELDS, xbase_test::COLUMN_TAGS),
              nullptr);
    EXPECT_TRUE(std::filesystem::exists(path("NEW.MDX")));
}

TEST_F(XbaseTest, CreateNeverReplacesATableAndRefusesBadStructures)
{
    ASSERT_NE(xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr), nullptr);
    xbCloseAll(context);
    std::vector<unsigned char> before = bytesOf("mixed.dbf");
    errors.clear();
    EXPECT_EQ(xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, XB_ERR_CREATE);
    EXPECT_EQ(bytesOf("mixed.dbf"), before);

    struct Case {
        const char* what;
        std::vector<FieldSpec> fields;
        std::vector<TagSpec> tags;
        std::int32_t code;
    } cases[] = {
        {"no fields", {}, {}, XB_ERR_STRUCTURE},
        {"name of eleven characters", {{"ELEVENCHARS", 'C', 1, 0}}, {}, XB_ERR_STRUCTURE},
        {"name not a word", {{"A-B", 'C', 1, 0}}, {}, XB_ERR_STRUCTURE},
        {"duplicate name", {{"A", 'C', 1, 0}, {"a", 'N', 2, 0}}, {}, XB_ERR_STRUCTURE},
        {"text too wide", {{"A", 'C', 255, 0}}, {}, XB_ERR_STRUCTURE},
        {"decimals too many", {{"A", 'N', 3, 2}}, {}, XB_ERR_STRUCTURE},
        {"date not 8 wide", {{"A", 'D', 6, 0}}, {}, XB_ERR_STRUCTURE},
        {"memo without memo file", {{"A", 'M', 10, 0}}, {}, XB_ERR_STRUCTURE},
        {"key of an unknown field", {{"A", 'C', 5, 0}}, {{"T", "B", nullptr, false, false}}, XB_ERR_EXPRESSION},
        {"numeric key", {{"A", 'N', 5, 0}}, {{"T", "A", nullptr, false, false}}, XB_ERR_EXPRESSION},
        {"filter not logical", {{"A", 'C', 5, 0}}, {{"T", "A", "A", false, false}}, XB_ERR_EXPRESSION},
        {"key longer than 100", {{"A", 'C', 60, 0}}, {{"T", "A+A", nullptr, false, false}}, XB_ERR_EXPRESSION},
        {"duplicate tag",
         {{"A", 'C', 5, 0}},
         {{"T", "A", nullptr, false, false}, {"t", "A", nullptr, false, false}},
         XB_ERR_STRUCTURE},
        {"tag name of eleven characters",
         {{"A", 'C', 5, 0}},
         {{"ELEVENCHARS", "A", nullptr, false, false}},
         XB_ERR_STRUCTURE},
    };
    for (Case& c : cases) {
        c.fields.push_back({nullptr, 0, 0, 0});
        c.tags.push_back({nullptr, nullptr, nullptr, false, false});
        errors.clear();
        EXPECT_EQ(xbCreateTable(context, path("new").c_str(), c.fields.data(), c.tags.data()), nullptr) << c.what;
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].code, c.code) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("new.dbf"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("new.mdx"))) << c.what;
    }
}

TEST_F(XbaseTest, PackRemovesDeletedRecordsAndKeepsTheFileMode)
{
    XbTable* t = xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr);
    ASSERT_NE(t, nullptr);
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_EQ(xbAppendStart(t), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "NAME"), name), XB_OK);
        ASSERT_EQ(xbAppend(t), XB_OK);
    }
    ASSERT_EQ(xbSkip(t, -2), XB_OK);  // to b
    ASSERT_EQ(xbDeleteRecord(t), XB_OK);
    ASSERT_EQ(xbSkip(t, 2), XB_OK);  // to d
    ASSERT_EQ(xbDeleteRecord(t), XB_OK);
    ::chmod(path("mixed.dbf").c_str(), 0640);
    ASSERT_EQ(xbPack(t), XB_OK);
    EXPECT_EQ(text(t, "NAME"), "a");  // on the first record
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    std::vector<unsigned char> b = bytesOf("mixed.dbf");
    ASSERT_EQ(b.size(), MIXED_HEADER + 2 * MIXED_RECORD + 1);
    EXPECT_EQ(get32(&b[4]), 2u);
    EXPECT_EQ(b[MIXED_HEADER + 1], 'a');
    EXPECT_EQ(b[MIXED_HEADER + MIXED_RECORD + 1], 'c');
    EXPECT_EQ(b.back(), 0x1A);
    struct stat st;
    ASSERT_EQ(::stat(path("mixed.dbf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(XbaseTest, InitClosesTablesAndResetsSettings)
{
    ASSERT_NE(xbCreateTable(context, path("mixed").c_str(), MIXED_FIELDS, nullptr), nullptr);
    context.openFailureIsError = false;
    context.indexFormat = XbIndexFormat::Cdx;
    xbInit(context);
    EXPECT_TRUE(context.tables.empty());
    EXPECT_TRUE(context.openFailureIsError);
    EXPECT_EQ(context.indexFormat, xbBuildIndexFormat());
    EXPECT_EQ(context.errorHook, nullptr);
    EXPECT_EQ(xbErrorText(XB_ERR_DATA), std::string("Not a valid table file"));
    EXPECT_EQ(xbErrorText(12345), nullptr);
}
