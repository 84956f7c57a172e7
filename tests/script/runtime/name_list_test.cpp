/*
 * Checks lookups in comma-separated name lists, by index and by name, together with the
 * Windows-1252 case mapping for names that differ only in case. Missing items read as empty text
 * by index and as -1 by name.
 */
#include "script/runtime/name_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/runtime/ansi_case.h"

using namespace runtime;

TEST(NameList, ItemsByIndex)
{
    struct Case {
        const char* list;
        int index;
        const char* item;
    } cases[] = {
        {"Jan,Feb", 0, "Jan"}, {"Jan,Feb", 1, "Feb"}, {"Jan,,Mar", 1, ""}, {"Jan,Feb,", 2, ""},
        {"Jan,Feb", 2, ""},    {"Jan,Feb", -1, ""},   {"", 0, ""},         {"Only", 0, "Only"},
    };
    for (const Case& c : cases) EXPECT_EQ(listItem(c.list, c.index), c.item) << c.list << " " << c.index;
}

TEST(NameList, GetListItemIsBoundedByTheOutputSize)
{
    char out[8];
    std::memset(out, 'x', sizeof out);
    // The size counts the terminator, so 5 leaves room for four characters of "February". The byte
    // at index 5 lies past that room and keeps its filler.
    EXPECT_EQ(getListItem("January,February", 1, out, 5), 4u);
    EXPECT_STREQ(out, "Febr");
    EXPECT_EQ(out[5], 'x');

    EXPECT_EQ(getListItem("January", 0, out, 1), 0u);
    EXPECT_STREQ(out, "");

    out[0] = 'x';
    EXPECT_EQ(getListItem("January", 0, out, 0), 0u);
    EXPECT_EQ(out[0], 'x');  // size 0 writes nothing
}

TEST(NameList, FindListItemIgnoresCaseOfTheWholeItem)
{
    // A match needs the whole item, so "Ja" does not find "Jan". An empty name matches an empty
    // item, as in "a,,b", and gives -1 when the list has none.
    struct Case {
        const char* list;
        const char* name;
        int index;
    } cases[] = {
        {"Jan,Feb,Mar", "feb", 1},
        {"Jan,Feb,Mar", "March", -1},
        {"Jan,Feb,Mar", "Ja", -1},
        {"Jan,Feb,Mar", "MAR", 2},
        {"a,,b", "", 1},
        {"Jan,Feb", "", -1},
        {"Janvier,F\xC9VRIER", "f\xE9vrier", 1},
        {"\x8A\x9F", "\x9A\xFF", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(findListItem(c.list, c.name), c.index) << c.list << " " << c.name;
}

TEST(AnsiCase, MapsTheLettersOfWindows1252Only)
{
    struct Case {
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE0, 0xC0}, {0xFE, 0xDE},
                 {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (const Case& c : pairs) {
        EXPECT_EQ(ansiUpper(c.lower), c.upper) << int{c.lower};
        EXPECT_EQ(ansiLower(c.upper), c.lower) << int{c.upper};
    }
    // '@' and '[' sit just outside A to Z. 0xD7 and 0xF7 are 0x20 apart like the accented letters
    // around them but are signs, so a plain range test would wrongly convert them.
    const unsigned char unchanged[] = {'1', '@', '[', 0xD7, 0xF7, 0xDF, 0xB5};
    for (unsigned char c : unchanged) {
        EXPECT_EQ(ansiUpper(c), c) << int{c};
        EXPECT_EQ(ansiLower(c), c) << int{c};
    }
}
