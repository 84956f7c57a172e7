// Tags in both index formats: seeking, skipping, keeping keys right through
// changes, and index files that cannot be used.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/platform/xbase/xbase_fixture.h"

using namespace platform;

namespace {

class IndexTest : public xbase_test::XbaseTest, public ::testing::WithParamInterface<XbIndexFormat> {
protected:
    void SetUp() override
    {
        XbaseTest::SetUp();
        context.indexFormat = GetParam();
    }
    std::string indexName(const std::string& table) const
    {
        return table + (GetParam() == XbIndexFormat::Mdx ? ".mdx" : ".cdx");
    }

    // Three tables' columns, appended out of order: ORDERS has 3, ITEMS 2,
    // CUSTOMER 1.
    XbTable* createSample()
    {
        XbTable* t = createColumns();
        if (t == nullptr) return nullptr;
        appendColumn(t, "ORDERS", "ID", 1);
        appendColumn(t, "ITEMS", "ID", 1);
        appendColumn(t, "ORDERS", "DATE", 2);
        appendColumn(t, "CUSTOMER", "NAME", 1);
        appendColumn(t, "ITEMS", "ORDER", 2);
        appendColumn(t, "ORDERS", "TOTAL", 3);
        return t;
    }

    // Record numbers in the order of a tag, walked with skip.
    std::vector<std::uint32_t> walk(XbTable* t, const char* tag)
    {
        std::vector<std::uint32_t> order;
        EXPECT_EQ(xbSelectTag(t, xbTagByName(t, tag)), XB_OK);
        EXPECT_GE(xbSeek(t, ""), XB_OK);
        for (; !xbEof(t); xbSkip(t, 1)) order.push_back(static_cast<std::uint32_t>(recordOf(t)));
        return order;
    }
    // The current record, recognised by its column and position.
    int recordOf(XbTable* t)
    {
        static const char* const rows[] = {"ORDERSID",     "ITEMSID",    "ORDERSDATE",
                                           "CUSTOMERNAME", "ITEMSORDER", "ORDERSTOTAL"};
        std::string row = text(t, "TABLE") + text(t, "COLUMN");
        for (int i = 0; i < 6; ++i)
            if (row == rows[i]) return i + 1;
        return 0;
    }
};

}  // namespace

TEST_P(IndexTest, SeekFindsTheFirstRecordOfAKey)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "ccrtb")), XB_OK);

    struct Case {
        std::string key;
        std::int32_t result;
        int record;  // 0: end of file
    } cases[] = {
        {registrationKey("ORDERS"), XB_OK, 1},
        {registrationKey("ITEMS"), XB_OK, 2},
        {"PUBLIC  CUST", XB_OK, 4},                       // a key's beginning
        {registrationKey("INVOICES"), XB_AFTER, 2},       // on the next greater key
        {registrationKey("ORDERS") + "EXTRA", XB_OK, 1},  // beyond the key's length is not compared
        {registrationKey("ZZZ"), XB_EOF, 0},
        {"", XB_OK, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xbSeek(t, c.key.c_str()), c.result) << c.key;
        EXPECT_EQ(xbEof(t), c.record == 0) << c.key;
        if (c.record) {
            EXPECT_EQ(recordOf(t), c.record) << c.key;
        }
    }
    const char* key = nullptr;
    ASSERT_EQ(xbSeek(t, registrationKey("ITEMS").c_str()), XB_OK);
    ASSERT_EQ(xbEvaluateKey(xbTagByName(t, "CRTBPS"), &key), 48);
    EXPECT_EQ(std::string(key), registrationKey("ITEMS") + "         1");
    EXPECT_TRUE(errors.empty());
}

TEST_P(IndexTest, SkipWalksEachTagInKeyOrder)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(walk(t, "CTABLE"), (std::vector<std::uint32_t>{4, 2, 5, 1, 3, 6}));
    EXPECT_EQ(walk(t, "CCOLUMN"), (std::vector<std::uint32_t>{3, 1, 2, 4, 5, 6}));
    EXPECT_EQ(walk(t, "CRTBPS"), (std::vector<std::uint32_t>{4, 2, 5, 1, 3, 6}));

    // Backward, and stopping at both ends.
    ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CRTBCL")), XB_OK);
    ASSERT_EQ(xbSeek(t, registrationKey("ORDERS").c_str()), XB_OK);  // ORDERS DATE
    EXPECT_EQ(recordOf(t), 3);
    EXPECT_EQ(xbSkip(t, -1), XB_OK);
    EXPECT_EQ(recordOf(t), 5);  // ITEMS ORDER
    EXPECT_EQ(xbSkip(t, -10), XB_BOF);
    EXPECT_EQ(recordOf(t), 4);
    EXPECT_EQ(xbSkip(t, 4), XB_OK);
    EXPECT_EQ(recordOf(t), 1);  // ORDERS ID
    EXPECT_EQ(xbSkip(t, 2), XB_EOF);
    EXPECT_TRUE(xbEof(t));
    EXPECT_EQ(xbSkip(t, -1), XB_OK);  // back from the end
    EXPECT_EQ(recordOf(t), 6);

    // Record order when no tag is selected.
    ASSERT_EQ(xbSelectTag(t, nullptr), XB_OK);
    ASSERT_EQ(xbSkip(t, -2), XB_OK);
    EXPECT_EQ(recordOf(t), 4);
}

TEST_P(IndexTest, DeletingWhileWalkingATagGoesOnWithTheNextKey)
{
    // The removal of a registration: every column row of the table.
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    XbTag* tag = xbTagByName(t, "CCRTB");
    ASSERT_EQ(xbSelectTag(t, tag), XB_OK);
    std::string wanted = registrationKey("ITEMS");
    ASSERT_EQ(xbSeek(t, wanted.c_str()), XB_OK);
    int deleted = 0;
    while (!xbEof(t)) {
        const char* key = nullptr;
        std::int32_t length = xbEvaluateKey(tag, &key);
        ASSERT_EQ(length, 38);
        if (std::memcmp(key, wanted.data(), 38) != 0) break;
        ASSERT_EQ(xbDeleteRecord(t), XB_OK);
        ++deleted;
        ASSERT_GE(xbSkip(t, 1), XB_OK);
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(recordOf(t), 1);  // the walk stopped on the first ORDERS row
    ASSERT_EQ(xbPack(t), XB_OK);
    EXPECT_EQ(xbSeek(t, wanted.c_str()), XB_AFTER);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(walk(t, "CTABLE"), (std::vector<std::uint32_t>{4, 1, 3, 6}));
    ASSERT_EQ(xbSelectTag(t, nullptr), XB_OK);
    ASSERT_EQ(xbSkip(t, -4), XB_OK);  // from the end to the first record
    EXPECT_EQ(recordOf(t), 1);
    ASSERT_EQ(xbSkip(t, 3), XB_OK);
    EXPECT_EQ(recordOf(t), 6);  // four records left, in their old order
    EXPECT_EQ(xbSkip(t, 1), XB_EOF);
}

TEST_P(IndexTest, ChangedAndDeletedRecordsMoveInTheTags)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CTABLE")), XB_OK);
    ASSERT_EQ(xbSeek(t, "CUSTOMER"), XB_OK);
    ASSERT_EQ(xbAssignString(xbFieldByName(t, "TABLE"), "PEOPLE"), XB_OK);
    ASSERT_EQ(xbSeek(t, "ITEMS"), XB_OK);  // writes the change
    ASSERT_EQ(xbDeleteRecord(t), XB_OK);

    for (int pass = 0; pass < 2; ++pass) {  // as changed, then as read back
        ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CTABLE")), XB_OK);
        EXPECT_EQ(xbSeek(t, "CUSTOMER"), XB_AFTER);
        EXPECT_EQ(xbSeek(t, "PEOPLE"), XB_OK);
        EXPECT_EQ(text(t, "COLUMN"), "NAME");
        EXPECT_EQ(xbSeek(t, "ITEMS"), XB_OK);
        EXPECT_EQ(text(t, "COLUMN"), "ORDER");  // the deleted ITEMS row is out of the tag
        EXPECT_EQ(xbSkip(t, 1), XB_OK);
        EXPECT_EQ(text(t, "TABLE"), "ORDERS");
        ASSERT_EQ(xbCloseTable(t), XB_OK);
        t = xbOpenTable(context, path("sqlcolmn").c_str());
        ASSERT_NE(t, nullptr);
    }
}

TEST_P(IndexTest, UniqueAndDescendingTagsOrderTheirKeys)
{
    const FieldSpec fields[] = {{"NAME", 'C', 4, 0}, {nullptr, 0, 0, 0}};
    const TagSpec tags[] = {{"ONCE", "NAME", nullptr, true, false},
                            {"DOWN", "NAME", nullptr, false, true},
                            {nullptr, nullptr, nullptr, false, false}};
    XbTable* t = xbCreateTable(context, path("names").c_str(), fields, tags);
    ASSERT_NE(t, nullptr);
    for (const char* name : {"bb", "aa", "cc", "aa"}) {
        ASSERT_EQ(xbAppendStart(t), XB_OK);
        ASSERT_EQ(xbAssignString(xbFieldByName(t, "NAME"), name), XB_OK);
        ASSERT_EQ(xbAppend(t), XB_OK);
    }
    for (int pass = 0; pass < 2; ++pass) {
        auto names = [&](const char* tag) {
            std::string seen;
            EXPECT_EQ(xbSelectTag(t, xbTagByName(t, tag)), XB_OK);
            EXPECT_EQ(xbSeek(t, ""), XB_OK);
            for (; !xbEof(t); xbSkip(t, 1)) seen += text(t, "NAME") + " ";
            return seen;
        };
        EXPECT_EQ(names("ONCE"), "aa bb cc ");
        EXPECT_EQ(names("DOWN"), "cc bb aa aa ");
        ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "DOWN")), XB_OK);
        EXPECT_EQ(xbSeek(t, "b"), XB_OK);
        EXPECT_EQ(xbSeek(t, "ab"), XB_AFTER);  // on the next key in the tag's order
        EXPECT_EQ(text(t, "NAME"), "aa");
        xbCloseAll(context);
        t = xbOpenTable(context, path("names").c_str());
        ASSERT_NE(t, nullptr);
    }
}

TEST_P(IndexTest, TagsAreFoundByNameOnlyInTheirTable)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    XbTable* other = xbCreateTable(context, path("other").c_str(), xbase_test::COLUMN_FIELDS, xbase_test::COLUMN_TAGS);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(xbTagByName(t, "NOSUCH"), nullptr);
    EXPECT_EQ(xbSelectTag(t, xbTagByName(other, "CTABLE")), XB_ERR_TAG);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, XB_ERR_TAG);
    EXPECT_EQ(errors[0].description2, "NOSUCH");
}

TEST_P(IndexTest, ATableWithManyRowsSeeksEveryKey)
{
    XbTable* t = createColumns();
    ASSERT_NE(t, nullptr);
    const int rows = 2000;  // several levels of nodes in either format
    for (int i = 0; i < rows; ++i)
        appendColumn(t, "T" + std::to_string((i * 7919) % rows), "C" + std::to_string(i % 7), i % 50);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CTABLE")), XB_OK);
    for (int i = 0; i < rows; i += 37) {
        std::string table = "T" + std::to_string((i * 7919) % rows);
        ASSERT_EQ(xbSeek(t, xbase_test::XbaseTest::registrationKey(table).substr(8).c_str()), XB_OK) << table;
        EXPECT_EQ(text(t, "COLUMN"), "C" + std::to_string(i % 7)) << table;
    }
    EXPECT_EQ(walk(t, "CRTBPS").size(), static_cast<std::size_t>(rows));
}

TEST_P(IndexTest, AnIndexWithAForeignExpressionLeavesTheTableUnchanged)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    // Give the tag CCOLUMN a key this engine does not evaluate.
    std::vector<unsigned char> index = bytesOf(indexName("sqlcolmn"));
    std::string bytes(index.begin(), index.end());
    std::size_t at = bytes.find(std::string("\0COLUMN\0", 8));  // the expression, not the tag name
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&index[at + 1], "LEN(X)", 6);
    writeBytes(indexName("sqlcolmn"), index);
    std::vector<unsigned char> before = bytesOf("sqlcolmn.dbf");

    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_NE(xbTagByName(t, "CTABLE"), nullptr);
    EXPECT_EQ(xbTagByName(t, "CCOLUMN"), nullptr);
    EXPECT_EQ(xbAppendStart(t), XB_ERR_READ_ONLY);
    EXPECT_EQ(xbDeleteRecord(t), XB_ERR_READ_ONLY);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, XB_ERR_EXPRESSION);
    EXPECT_EQ(errors[1].code, XB_ERR_READ_ONLY);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    EXPECT_EQ(bytesOf(indexName("sqlcolmn")), index);
    EXPECT_EQ(bytesOf("sqlcolmn.dbf"), before);
}

TEST_P(IndexTest, DamagedOrMissingIndexFiles)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    const std::vector<unsigned char> good = bytesOf(indexName("sqlcolmn"));
    bool mdx = GetParam() == XbIndexFormat::Mdx;

    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"shorter than its header", [](auto& b) { b.resize(300); }},
        {"a tag outside the file",
         [mdx](auto& b) {
             if (mdx)
                 b[544] = 0xF0;  // the first tag's header page
             else
                 b[0] = 0x00, b[1] = 0xF0;  // the directory's root
         }},
        {"an impossible structure",
         [mdx](auto& b) {
             if (mdx) {
                 b[28] = 200;  // more tags than the tag table holds
             } else {
                 // The directory's root made an inner node whose child is itself.
                 b[1024] = 0;
                 b[1026] = 1;
                 b[1027] = 0;
                 std::memcpy(&b[1024 + 12 + 14], "\0\0\x04\0", 4);
             }
         }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = good;
        c.damage(b);
        writeBytes(indexName("sqlcolmn"), b);
        errors.clear();
        EXPECT_EQ(xbOpenTable(context, path("sqlcolmn").c_str()), nullptr) << c.what;
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].code, XB_ERR_INDEX) << c.what;
        EXPECT_EQ(errors[0].description2, path(indexName("sqlcolmn"))) << c.what;
    }

    // Without its index the table opens without tags and cannot be changed.
    std::filesystem::remove(path(indexName("sqlcolmn")));
    errors.clear();
    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(xbTagByName(t, "CTABLE"), nullptr);
    EXPECT_EQ(xbAppendStart(t), XB_ERR_READ_ONLY);
}

TEST_P(IndexTest, ATableOrIndexWithoutTheOwnersWriteBitIsNotChanged)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    for (const std::string& file : {std::string("sqlcolmn.dbf"), indexName("sqlcolmn")}) {
        ::chmod(path(file).c_str(), 0444);
        std::vector<unsigned char> table = bytesOf("sqlcolmn.dbf");
        std::vector<unsigned char> index = bytesOf(indexName("sqlcolmn"));
        errors.clear();
        t = xbOpenTable(context, path("sqlcolmn").c_str());
        ASSERT_NE(t, nullptr) << file;
        ASSERT_EQ(xbSelectTag(t, xbTagByName(t, "CTABLE")), XB_OK) << file;
        EXPECT_EQ(xbSeek(t, "ITEMS"), XB_OK) << file;  // reading works
        EXPECT_EQ(xbDeleteRecord(t), XB_ERR_READ_ONLY) << file;
        EXPECT_EQ(xbAppendStart(t), XB_ERR_READ_ONLY) << file;
        EXPECT_EQ(xbPack(t), XB_ERR_READ_ONLY) << file;
        EXPECT_EQ(errors.size(), 3u) << file;
        ASSERT_EQ(xbCloseTable(t), XB_OK) << file;
        EXPECT_EQ(bytesOf("sqlcolmn.dbf"), table) << file;
        EXPECT_EQ(bytesOf(indexName("sqlcolmn")), index) << file;
        ::chmod(path(file).c_str(), 0644);
    }
}

TEST_P(IndexTest, RewritingTheIndexKeepsItsModeAndFollowsALink)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    std::filesystem::create_directory(path("real"));
    std::filesystem::rename(path(indexName("sqlcolmn")), path("real/" + indexName("sqlcolmn")));
    std::filesystem::create_symlink("real/" + indexName("sqlcolmn"), path(indexName("sqlcolmn")));
    ::chmod(path("real/" + indexName("sqlcolmn")).c_str(), 0604);

    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    appendColumn(t, "LATE", "ID", 1);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    EXPECT_TRUE(std::filesystem::is_symlink(path(indexName("sqlcolmn"))));
    struct stat st;
    ASSERT_EQ(::stat(path("real/" + indexName("sqlcolmn")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(walk(t, "CTABLE").size(), 7u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("real")), std::filesystem::directory_iterator()),
              1);
}

TEST_P(IndexTest, HeadersCarryTheFlagsAndDatesOfTheFormat)
{
    XbTable* t = createColumns();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    xbase_test::g_today = {2025, 12, 31};
    t = xbOpenTable(context, path("sqlcolmn").c_str());
    ASSERT_NE(t, nullptr);
    appendColumn(t, "ORDERS", "ID", 1);
    ASSERT_EQ(xbCloseTable(t), XB_OK);

    std::vector<unsigned char> table = bytesOf("sqlcolmn.dbf");
    std::vector<unsigned char> index = bytesOf(indexName("sqlcolmn"));
    EXPECT_EQ(table[28], 0x01);  // the production index flag
    // dBASE marks the fields that are a tag's whole key (TABLE, COLUMN);
    // FoxPro does not.
    std::string marked;
    for (int i = 0; i < 8; ++i) marked += table[32 + 32 * i + 31] ? '1' : '0';
    if (GetParam() == XbIndexFormat::Mdx) {
        EXPECT_EQ(marked, "11000000");
        EXPECT_EQ(index[0], 2);
        EXPECT_EQ(std::vector<unsigned char>(&index[1], &index[4]), (std::vector<unsigned char>{124, 5, 17}));
        EXPECT_EQ(std::vector<unsigned char>(&index[44], &index[47]), (std::vector<unsigned char>{125, 12, 31}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&index[4]), 9), std::string("SQLCOLMN\0", 9));
        EXPECT_EQ(index[24], 1);
        EXPECT_EQ(index[28], 5);  // tags in use
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&index[544 + 4])), "CTABLE");
        EXPECT_EQ(index.size() % 1024, 0u);
        EXPECT_EQ(index[32] | index[33] << 8, static_cast<int>(index.size() / 512));
    } else {
        EXPECT_EQ(marked, "00000000");
        EXPECT_EQ(index[12], 10);    // the directory's key: a tag name
        EXPECT_EQ(index[14], 0xE0);  // compact, compound, structural
        EXPECT_EQ(index.size() % 512, 0u);
    }
}

// Every byte of a table's header and of the first blocks of its index,
// set to values that break it: the open either works, or fails with one
// report of the engine's error; nothing reads out of bounds.
TEST_P(IndexTest, NoDamagedByteOfTheFilesBreaksTheEngine)
{
    XbTable* t = createSample();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(xbCloseTable(t), XB_OK);
    const std::vector<unsigned char> table = bytesOf("sqlcolmn.dbf");
    const std::vector<unsigned char> index = bytesOf(indexName("sqlcolmn"));
    const std::size_t headerLength = 32 + 8 * 32 + 1;

    auto tryOpen = [&](const std::string& what) {
        errors.clear();
        XbTable* opened = xbOpenTable(context, path("sqlcolmn").c_str());
        if (opened == nullptr) {
            ASSERT_EQ(errors.size(), 1u) << what;
            EXPECT_TRUE(errors[0].code == XB_ERR_DATA || errors[0].code == XB_ERR_INDEX) << what;
            return;
        }
        if (XbTag* found = xbTagByName(opened, "CRTBPS")) {
            xbSelectTag(opened, found);
            xbSeek(opened, "PUBLIC  ORDERS");
            xbSkip(opened, 1);
        }
        xbCloseTable(opened);
    };
    for (std::size_t at = 0; at < headerLength; ++at) {
        for (unsigned char value : {0x00, 0xFF, 0x0D}) {
            std::vector<unsigned char> b = table;
            b[at] = value;
            writeBytes("sqlcolmn.dbf", b);
            tryOpen("table byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
    writeBytes("sqlcolmn.dbf", table);
    for (std::size_t at = 0; at < std::min<std::size_t>(index.size(), 2048); ++at) {
        for (unsigned char value : {0x00, 0xFF}) {
            std::vector<unsigned char> b = index;
            b[at] = value;
            writeBytes(indexName("sqlcolmn"), b);
            tryOpen("index byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, IndexTest, ::testing::Values(XbIndexFormat::Mdx, XbIndexFormat::Cdx),
                         [](const auto& info) { return info.param == XbIndexFormat::Mdx ? "Mdx" : "Cdx"; });
