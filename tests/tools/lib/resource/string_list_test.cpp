// String lists in memory, saved in files, read raw and read by key.
#include "tests/tools/lib/resource/resource_fixture.h"

using namespace tools;
using namespace resource_test;

namespace {

// Builds a list whose entries carry their input position as first integer and 0 in the others.
// After a sort or move that integer tells where an entry came from. A null text gives an entry
// without text, and with ints 0 no integer array is passed at all.
StringListPtr listOf(std::initializer_list<const char*> texts, std::int32_t ints = 1)
{
    StringListPtr list(createStringList(static_cast<std::int32_t>(texts.size()), ints));
    std::int32_t i = 0;
    for (const char* text : texts) {
        std::vector<std::int32_t> values(static_cast<std::size_t>(ints), 0);
        if (ints) values[0] = i;
        setStringListEntry(list.get(), i++, text, ints ? values.data() : nullptr);
    }
    return list;
}

std::vector<std::string> textsOf(const StringList* list)
{
    std::vector<std::string> out;
    for (const auto& entry : list->entries) out.push_back(entry.text ? *entry.text : "<none>");
    return out;
}

TEST(StringLists, EntriesAndTheirChecks)
{
    StringListPtr list(createStringList(2, 2));
    const std::int32_t ints[] = {7, 8};
    EXPECT_EQ(setStringListEntry(list.get(), 0, "a", ints), RSC_OK);
    EXPECT_EQ(setStringListEntry(list.get(), 2, "a", ints), RSC_OUT_OF_RANGE);
    const char* text = "x";
    const std::int32_t* got = nullptr;
    EXPECT_EQ(getStringListEntry(&text, &got, list.get(), 0), RSC_OK);
    EXPECT_STREQ(text, "a");
    EXPECT_EQ(got[1], 8);
    // In memory an empty text counts as no text: storing "" makes the next read return a null
    // pointer, replacing the "x" put there before.
    EXPECT_EQ(setStringListEntry(list.get(), 0, "", nullptr), RSC_OK);
    EXPECT_EQ(getStringListEntry(&text, nullptr, list.get(), 0), RSC_OK);
    EXPECT_EQ(text, nullptr);
    // Starts at 5 to show that a refused read still writes its output: index 2 is past the two
    // integers 0 and 1, and value becomes 0.
    std::int32_t value = 5;
    EXPECT_EQ(getStringListInt(&value, list.get(), 0, 2), RSC_OUT_OF_RANGE);
    EXPECT_EQ(value, 0);
    // An integer can be set on an entry that never got a text.
    EXPECT_EQ(setStringListInt(list.get(), 1, 1, 42), RSC_OK);
    EXPECT_EQ(getStringListInt(&value, list.get(), 1, 1), RSC_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(stringListCount(list.get()), 2);
    EXPECT_EQ(stringListIntCount(nullptr), -1);
    EXPECT_EQ(createStringList(-1, 0), nullptr);
    // A negative number of integers is taken as 0, while a negative number of entries is refused.
    // The temporary pointer lives until the whole expression ends, so the list still exists during
    // the count.
    EXPECT_EQ(stringListIntCount(StringListPtr(createStringList(0, -4)).get()), 0);
    // With magic cleared the object must be rejected by that check, although it is a real
    // StringList in memory.
    StringList notAList;
    notAList.magic = 0;
    EXPECT_EQ(setStringListEntry(&notAList, 0, "a", nullptr), RSC_NOT_A_STRING_LIST);
    EXPECT_EQ(freeStringList(nullptr), RSC_NOT_A_STRING_LIST);
}

TEST(StringLists, InsertDeleteMove)
{
    // Position -1 appends, so the new entry lands at 4. Position 10 is past the end of the five
    // entries and is brought back to 5. A count of 0 is refused and sets the position to -1.
    // Deleting with count -1 removes everything from index 4 on, which takes both added entries
    // away again.
    StringListPtr list = listOf({"a", "b", "c", "d"});
    std::int32_t at = 0;
    EXPECT_EQ(insertStringListEntries(&at, list.get(), -1, 1), RSC_OK);
    EXPECT_EQ(at, 4);
    EXPECT_EQ(insertStringListEntries(&at, list.get(), 10, 1), RSC_OK);
    EXPECT_EQ(at, 5);
    EXPECT_EQ(insertStringListEntries(&at, list.get(), 0, 0), RSC_BAD_ARGUMENT);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(deleteStringListEntries(list.get(), 4, -1), RSC_OK);
    EXPECT_EQ(textsOf(list.get()), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Arguments are destination, source and count. Entries 2 and 3 overwrite a and b, and the
    // places they left lose their texts and get integers of 0. Nothing is shifted, so the list
    // stays four long, and c brings its integer 2 along to index 0.
    EXPECT_EQ(moveStringListEntries(list.get(), 0, 2, 2), RSC_OK);
    EXPECT_EQ(textsOf(list.get()), (std::vector<std::string>{"c", "d", "<none>", "<none>"}));
    EXPECT_EQ(list->entries[2].ints[0], 0);
    EXPECT_EQ(list->entries[0].ints[0], 2);

    StringListPtr same = listOf({"a", "b", "c"});
    // A range moved onto itself keeps its texts.
    EXPECT_EQ(moveStringListEntries(same.get(), 1, 1, 2), RSC_OK);
    EXPECT_EQ(textsOf(same.get()), (std::vector<std::string>{"a", "b", "c"}));
    // A range that starts inside but runs over the end is a bad argument: 1 + 3 and 2 + 2 both
    // pass the length 3. A source that starts at 3 is itself out of range.
    EXPECT_EQ(moveStringListEntries(same.get(), 0, 1, 3), RSC_BAD_ARGUMENT);
    EXPECT_EQ(moveStringListEntries(same.get(), 2, 1, 2), RSC_BAD_ARGUMENT);
    EXPECT_EQ(moveStringListEntries(same.get(), 0, 3, 1), RSC_OUT_OF_RANGE);
    // Source 0..1 and destination 1..2 overlap, so b has to leave index 1 before a arrives there.
    // Only index 0 is vacated, and c is overwritten.
    EXPECT_EQ(moveStringListEntries(same.get(), 1, 0, 2), RSC_OK);
    EXPECT_EQ(textsOf(same.get()), (std::vector<std::string>{"<none>", "a", "b"}));

    EXPECT_EQ(deleteStringListEntries(same.get(), 1, -1), RSC_OK);
    EXPECT_EQ(stringListCount(same.get()), 1);
    EXPECT_EQ(deleteStringListEntries(same.get(), 5, 1), RSC_OUT_OF_RANGE);
}

// The destination takes over the source's entry count, 1 instead of 2, but keeps its own two
// integers per entry, so the source's third integer is dropped.
TEST(StringLists, CopyTakesTheSmallerNumberOfIntegers)
{
    StringListPtr source(createStringList(1, 3));
    const std::int32_t ints[] = {1, 2, 3};
    setStringListEntry(source.get(), 0, "t", ints);
    StringListPtr destination = listOf({"x", "y"}, 2);
    EXPECT_EQ(copyStringList(destination.get(), source.get()), RSC_OK);
    ASSERT_EQ(stringListCount(destination.get()), 1);
    EXPECT_EQ(destination->entries[0].ints, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(*destination->entries[0].text, "t");
}

// Three-way compare on the first integer alone: -1, 0 or 1. Both entries must have at least one
// integer.
int byFirstInt(const char*, const std::int32_t* a, const char*, const std::int32_t* b)
{
    return a[0] < b[0] ? -1 : a[0] > b[0];
}

// With rowSize 2 the four entries form the rows (r0, zeta) and (r1, alpha). Column 1 compares zeta
// with alpha, and whole rows change places, so r1 moves together with alpha.
TEST(StringLists, SortRowsByAColumn)
{
    StringListPtr list = listOf({"r0", "zeta", "r1", "alpha"});
    StringListSort how;
    how.rowSize = 2;
    how.column = 1;
    EXPECT_EQ(sortStringList(list.get(), how), RSC_OK);
    EXPECT_EQ(textsOf(list.get()), (std::vector<std::string>{"r1", "alpha", "r0", "zeta"}));
    how.ascending = false;
    EXPECT_EQ(sortStringList(list.get(), how), RSC_OK);
    EXPECT_EQ(textsOf(list.get()), (std::vector<std::string>{"r0", "zeta", "r1", "alpha"}));
    // A row of two has columns 0 and 1 only.
    how.column = 2;
    EXPECT_EQ(sortStringList(list.get(), how), RSC_OUT_OF_RANGE);
    StringListPtr odd = listOf({"a", "b", "c"});
    // The column is valid again, so the refusal comes from the length: three entries do not fill
    // rows of two.
    how.column = 0;
    EXPECT_EQ(sortStringList(odd.get(), how), RSC_BAD_ARGUMENT);

    // Without a compare function the order goes by text, and an absent text comes before the
    // others when ascending. Integers travel with their entries, so the second sort still finds
    // the input positions.
    StringListPtr absent = listOf({"b", nullptr, "a"});
    EXPECT_EQ(sortStringList(absent.get(), 0, true, nullptr), RSC_OK);
    EXPECT_EQ(textsOf(absent.get()), (std::vector<std::string>{"<none>", "a", "b"}));
    EXPECT_EQ(sortStringList(absent.get(), 0, false, byFirstInt), RSC_OK);
    // By the integers now: none 1, a 2, b 0, descending.
    EXPECT_EQ(textsOf(absent.get()), (std::vector<std::string>{"a", "<none>", "b"}));
}

TEST(StringLists, SearchAndBinarySearch)
{
    StringListPtr list = listOf({"apple", "cherry", "melon", "peach"});
    std::int32_t row = -1;
    EXPECT_EQ(searchStringList(&row, list.get(), "melon", nullptr, 0, nullptr), RSC_OK);
    EXPECT_EQ(row, 2);
    // The number after the key integers is the start index. From 1 on "apple" at index 0 is no
    // longer seen, and a failed search leaves the row at the entry count, 4.
    EXPECT_EQ(searchStringList(&row, list.get(), "apple", nullptr, 1, nullptr), RSC_NO_MATCH);
    EXPECT_EQ(row, 4);
    // Without a text or a compare function there is nothing to match by.
    EXPECT_EQ(searchStringList(&row, list.get(), nullptr, nullptr, 0, nullptr), RSC_BAD_ARGUMENT);
    EXPECT_EQ(searchStringList(&row, list.get(), "a", nullptr, 5, nullptr), RSC_OUT_OF_RANGE);
    const std::int32_t key[] = {3};
    // In the linear search the function answers whether two entries match, with 1 for yes. This
    // differs from the binary search below, which needs a three-way order such as byFirstInt.
    EXPECT_EQ(searchStringList(&row, list.get(), nullptr, key, 0,
                               [](const char*, const std::int32_t* a, const char*, const std::int32_t* b) {
                                   return a[0] == b[0] ? 1 : 0;
                               }),
              RSC_OK);
    EXPECT_EQ(row, 3);

    EXPECT_EQ(bsearchStringList(&row, list.get(), "cherry", nullptr, nullptr), RSC_OK);
    EXPECT_EQ(row, 1);
    // A miss reports the place where the text would be inserted: "grape" belongs after "cherry"
    // and before "melon", so row is 2. This relies on a list that is already sorted in the order
    // searched by.
    EXPECT_EQ(bsearchStringList(&row, list.get(), "grape", nullptr, nullptr), RSC_NO_MATCH);
    EXPECT_EQ(row, 2);
    // listOf numbers the entries 0 to 3, so the list is in ascending order by first integer as
    // well as by text.
    EXPECT_EQ(bsearchStringList(&row, list.get(), nullptr, key, byFirstInt), RSC_OK);
    EXPECT_EQ(row, 3);
    StringListPtr empty(createStringList(0, 0));
    EXPECT_EQ(bsearchStringList(&row, empty.get(), "a", nullptr, nullptr), RSC_NO_MATCH);
    EXPECT_EQ(row, 0);
}

class StoredStringLists : public ResourceTest {};

TEST_F(StoredStringLists, SaveLoadAndReplace)
{
    std::string p = create("s.rsc");
    std::int32_t h = open(p);
    StringListPtr list = listOf({"one", nullptr, "three"}, 2);
    ASSERT_EQ(saveStringListAs(h, 1, list.get()), RSC_OK);
    EXPECT_EQ(saveStringListAs(h, 1, list.get()), RSC_ALREADY_PRESENT);
    // An entry without text is saved as one NUL and loads as an empty text.
    void* stored = load(h, TYPE_STRING_LIST, 1);
    ASSERT_NE(stored, nullptr);
    // Two header words take 8 bytes. The first entry has a count word, two integers, a length and
    // "one" with its NUL, 20 bytes, so the second starts at 28. It also takes 20, its single NUL
    // being padded to four bytes. The third takes 16 plus "three" with its NUL padded to 8, which
    // ends at 72.
    std::string image(static_cast<const char*>(stored), 72);
    EXPECT_EQ(image.substr(28, 20), words({2, 1, 0, 1}) + std::string(4, '\0'));
    // The loaded copy still holds the resource, so it cannot be replaced until freeResource has
    // run.
    EXPECT_EQ(replaceStringListAs(list.get(), h, 1), RSC_IN_USE);
    freeResource(stored);
    closeFile(h);
    h = open(p);
    // The loaded list is a copy of its own: it is still alive when the resource is replaced below,
    // and does not block that as the raw load did.
    StringListPtr back(loadStringListAs(h, 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(textsOf(back.get()), (std::vector<std::string>{"one", "", "three"}));
    EXPECT_EQ(back->entries[2].ints, (std::vector<std::int32_t>{2, 0}));
    StringListPtr other = listOf({"new"});
    EXPECT_EQ(replaceStringListAs(other.get(), h, 1), RSC_OK);
    StringListPtr replaced(loadStringListAs(h, 1));
    EXPECT_EQ(textsOf(replaced.get()), (std::vector<std::string>{"new"}));
    EXPECT_EQ(loadStringListAs(h, 2), nullptr);
    // Nor a damaged number of integers per entry.
    std::string wide = words({0x0A000000, 1, 1, 7, 2}) + std::string("z\0\0\0", 4);
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 3, wide.data(), static_cast<std::uint32_t>(wide.size()), nullptr),
              RSC_OK);
    EXPECT_EQ(loadStringListAs(h, 3), nullptr);
    // With no entries the large integer count costs nothing, so this header loads as an empty
    // list.
    std::string none = words({0x7FFFFFFF, 0});
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 4, none.data(), static_cast<std::uint32_t>(none.size()), nullptr),
              RSC_OK);
    StringListPtr empty(loadStringListAs(h, 4));
    ASSERT_TRUE(empty);
    EXPECT_EQ(stringListCount(empty.get()), 0);
}

TEST_F(StoredStringLists, EntriesWithMoreIntegersThanTheListKeepTheirTexts)
{
    // The header says three integers per entry, but the entry stores five. The loader has to step
    // over all five to find the length 2 and the text "z", and keeps only the first three.
    std::string list = words({3, 1, 5, 1, 2, 3, 4, 5, 2}) + std::string("z\0\0\0", 4);
    std::string p = create("k.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 1, list.data(), static_cast<std::uint32_t>(list.size()), nullptr),
              RSC_OK);
    StringListPtr back(loadStringListAs(h, 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entries[0].ints, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(*back->entries[0].text, "z");
    // Raw reads copy no more integers than there is room for.
    std::int32_t ints[2] = {};
    std::string_view text;
    // Receives the stored number of integers, 5, and not the number copied, so a caller can tell
    // that its array of 2 was too small.
    std::uint32_t k = 0;
    auto raw = std::span(reinterpret_cast<const unsigned char*>(list.data()), list.size());
    EXPECT_EQ(rawStringListEntry(&text, ints, 2, &k, raw, 0), RSC_OK);
    EXPECT_EQ(k, 5u);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(text, "z");
    EXPECT_EQ(rawStringListEntry(&text, ints, 2, &k, raw, 1), RSC_FAILURE);
    // A damaged count does not make the loader allocate for it.
    std::string damaged = words({3, 0x7FFFFFFF}) + list.substr(8);
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 2, damaged.data(), static_cast<std::uint32_t>(damaged.size()),
                                 nullptr),
              RSC_OK);
    EXPECT_EQ(loadStringListAs(h, 2), nullptr);
    // Nor a damaged number of integers per entry.
    std::string wide = words({0x0A000000, 1, 1, 7, 2}) + std::string("z\0\0\0", 4);
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 3, wide.data(), static_cast<std::uint32_t>(wide.size()), nullptr),
              RSC_OK);
    EXPECT_EQ(loadStringListAs(h, 3), nullptr);
    std::string none = words({0x7FFFFFFF, 0});
    ASSERT_EQ(tools::addResource(h, TYPE_STRING_LIST, 4, none.data(), static_cast<std::uint32_t>(none.size()), nullptr),
              RSC_OK);
    StringListPtr empty(loadStringListAs(h, 4));
    ASSERT_TRUE(empty);
    EXPECT_EQ(stringListCount(empty.get()), 0);
}

TEST_F(StoredStringLists, RawBuffersAreBuiltEntryByEntry)
{
    std::vector<unsigned char> buffer;
    const std::int32_t ints[] = {10};
    // The first append to an empty buffer also writes the header, with the integers per entry
    // taken from this call. Later appends raise the count, which stands at 2 in the image.
    EXPECT_EQ(appendRawEntry(buffer, "ten", ints), RSC_OK);
    // Here a null text is stored as length 0 with no bytes after it, unlike a saved list, where it
    // becomes one NUL.
    EXPECT_EQ(appendRawEntry(buffer, nullptr, ints), RSC_OK);
    std::string image(buffer.begin(), buffer.end());
    EXPECT_EQ(image, words({1, 2, 1, 10, 4}) + std::string("ten\0", 4) + words({1, 10, 0}));
    std::int32_t perEntry = 0, count = 0;
    // Starts at 9 to show that reading the header sets the cursor back to 0.
    std::size_t cursor = 9;
    EXPECT_EQ(rawStringListHeader(&perEntry, &count, &cursor, buffer), RSC_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cursor, 0u);
    int seen = 0;
    // The callback counts through the user pointer and returns 7 at the second entry. A result
    // other than 0 is what forEachRawEntry hands back.
    EXPECT_EQ(forEachRawEntry(
                  buffer, [](const StoredListEntry&, void* user) -> std::int32_t { return ++*static_cast<int*>(user) == 2 ? 7 : 0; },
                  &seen),
              7);
}

TEST_F(StoredStringLists, KeyedReadsKeepOnePartInMemoryAndSeeReplacements)
{
    std::vector<unsigned char> list;
    // The keys run from 1 to 500 in ascending order. An entry takes about 24 bytes, three words
    // and up to 12 of text, so the list is near 12000 bytes and needs at least six parts of 2048.
    for (std::int32_t n = 1; n <= 500; ++n) {
        const std::int32_t ints[] = {n};
        appendRawEntry(list, ("message " + std::to_string(n)).c_str(), ints);
    }
    std::string p = create("m.rsc");
    std::int32_t h = open(p);
    ASSERT_EQ(tools::addResource(h, TYPE_NUMBERED_STRINGS, 1, list.data(), static_cast<std::uint32_t>(list.size()),
                                 nullptr),
              RSC_OK);
    // The lookup returns the whole part that holds the key and not the entry itself. Key 7 is in
    // the first part, so the cursor starts at key 1 and a caller has to walk on from there.
    auto part = findStringListChunk(h, TYPE_NUMBERED_STRINGS, 1, 7);
    ASSERT_FALSE(part.empty());
    EXPECT_LE(part.size(), 2048u);
    // Bound by reference so that the later count sees the nodes as they are after the next lookup.
    const auto& nodes = fileOf(h)->stringListChunks;
    EXPECT_GT(nodes.size(), 5u);
    auto cursor = StoredListCursor::overEntries(part);
    auto first = cursor.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->intAt(0), 1);
    // Key 480 is in a later part. Reading it leaves just one node with data, so the earlier part
    // must not be used from here on.
    auto late = findStringListChunk(h, TYPE_NUMBERED_STRINGS, 1, 480);
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const StringListNode& n) { return n.hasData; }), 1);
    // A key past the last one and a resource that does not exist both give an empty part.
    EXPECT_TRUE(findStringListChunk(h, TYPE_NUMBERED_STRINGS, 1, 501).empty());
    EXPECT_TRUE(findStringListChunk(h, TYPE_NUMBERED_STRINGS, 2, 1).empty());

    // A rewritten list is read anew, not from the parts of the old one.
    std::vector<unsigned char> changed;
    // The new list reuses type, id and key 7. If the old parts were kept, this lookup would find
    // "message 7".
    const std::int32_t seven[] = {7};
    appendRawEntry(changed, "seven again", seven);
    ASSERT_EQ(deleteResourceById(h, TYPE_NUMBERED_STRINGS, 1), RSC_OK);
    ASSERT_EQ(tools::addResource(h, TYPE_NUMBERED_STRINGS, 1, changed.data(),
                                 static_cast<std::uint32_t>(changed.size()), nullptr),
              RSC_OK);
    auto fresh = findStringListChunk(h, TYPE_NUMBERED_STRINGS, 1, 7);
    auto again = StoredListCursor::overEntries(fresh).next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, "seven again");
}

}  // namespace
