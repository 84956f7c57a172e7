// The multi-byte text layer: tables from the configuration record,
// character lengths and codes, the string functions and the record's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_codec.h"
#include "tests/tools/lib/temp_dir.h"
#include "tools/lib/multibyte.h"
#include "tools/lib/resource/resource.h"
#include "tools/lib/result_codes.h"
#include "tools/lib/runtime_config.h"
#include "tools/lib/string_functions.h"

using namespace tools;

namespace {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One character class as the record stores it: a text of single members, then ranges that add
// codes and ranges that take them out. Both ends of a range belong to it.
struct ClassSpec {
    std::string members;  // empty: none
    Ranges include, exclude;
};

// Writes the number of ranges, then a low and a high word for each. One range thus takes 12 bytes.
void putRanges(platform::ByteBuffer& out, const Ranges& ranges)
{
    out.u32(static_cast<std::uint32_t>(ranges.size()));
    for (auto [low, high] : ranges) {
        out.u32(low);
        out.u32(high);
    }
}

// Builds a configuration record. The head is eight 32-bit words, counted from 0: word 1 switches
// the layer on, word 6 asks for JIS codes and word 7 holds the number of byte positions. The
// ranges of the positions follow only when the layer is on, then the classes if given.
std::vector<unsigned char> record(std::uint32_t on, std::vector<Ranges> positions, std::uint32_t sjisToJis = 0,
                                  const std::vector<ClassSpec>* classes = nullptr)
{
    platform::ByteBuffer out;
    for (std::uint32_t w : {7u, on, 0u, 0u, 0u, 0u, sjisToJis, static_cast<std::uint32_t>(positions.size())})
        out.u32(w);
    if (on)
        for (const Ranges& r : positions) putRanges(out, r);
    if (classes)
        for (const ClassSpec& c : *classes) {
            // The stored length counts the closing NUL, but a class without members stores 0 and
            // no text at all.
            std::uint32_t length = c.members.empty() ? 0 : static_cast<std::uint32_t>(c.members.size() + 1);
            out.u32(length);
            if (length) out.bytes(c.members.c_str(), length);
            // Pads the text to a multiple of four so that the ranges start on a word: " " has
            // length 2 and gets two zeros, "!?." has length 4 and gets none.
            out.zeros((4 - length % 4) % 4);
            putRanges(out, c.include);
            putRanges(out, c.exclude);
        }
    return std::move(out.data());
}

// The first list holds the lead bytes, the second the trail bytes. Trail bytes overlap ASCII
// letters, so 0x41 may be 'A' or the second half of a character; many tests below turn on this.
const std::vector<Ranges> SJIS = {{{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}};

// Classes not set here stay empty, but they still have to be written, since the record carries
// them by position.
std::vector<ClassSpec> asciiClasses()
{
    std::vector<ClassSpec> c(CHAR_CLASS_COUNT);
    c[CLASS_BLANK] = {" ", {}, {}};
    // The blank is left out on purpose: it is only in CLASS_BLANK, so isspace(' ') shows that the
    // two classes are combined.
    c[CLASS_SPACE] = {"", {{9, 13}}, {}};
    c[CLASS_DIGIT] = {"", {{'0', '9'}}, {}};
    // 'q' is in both lists, which shows that an exclusion wins over an inclusion.
    c[CLASS_LOWER] = {"", {{'a', 'z'}}, {{'q', 'q'}}};
    c[CLASS_UPPER] = {"", {{'A', 'Z'}}, {}};
    c[CLASS_PUNCTUATION] = {"!?.", {}, {}};
    c[CLASS_OTHER_LETTER] = {"", {{0x8140, 0x9FFC}}, {}};
    return c;
}

// Starts each test with the two-byte layer on. The tables and stringFunctions are shared by the
// whole process, so they are reset afterwards, or a later test would begin with this one's
// settings.
class MultiByte : public ::testing::Test {
protected:
    void SetUp() override { use(record(1, SJIS)); }
    void TearDown() override
    {
        freeMultiByte();
        installStringFunctions(0);
    }
    void use(const std::vector<unsigned char>& bytes, int expectedEnabled = 1)
    {
        // Neither 0 nor 1, so a call that leaves the flag unwritten is noticed.
        int enabled = -1;
        ASSERT_EQ(initMultiByteFrom(bytes, &enabled), 0);
        EXPECT_EQ(enabled, expectedEnabled);
    }
};

}  // namespace

TEST_F(MultiByte, CharacterLengthsFollowTheRanges)
{
    EXPECT_EQ(multiBytePositions(), 2);
    // A lead byte followed by 0x20, which is no trail byte, still has length 1, so that a walk can
    // go on, but it is not complete and the checked length is -1. The empty text counts as one
    // complete character.
    struct Case {
        const char* text;
        int length, complete, checked;
    } cases[] = {
        {"\x82\xA0", 2, 1, 2}, {"\x82\x20", 1, 0, -1}, {"A", 1, 1, 1}, {"\x82", 1, 0, -1}, {"", 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mbCharLength(c.text), c.length) << c.text;
        EXPECT_EQ(isCompleteMbChar(c.text), c.complete) << c.text;
        EXPECT_EQ(mbCharLengthChecked(c.text, 8), c.checked) << c.text;
    }
    // With a limit of one byte the trail byte is out of reach, and the lead byte counts as a
    // character of its own instead of an error.
    EXPECT_EQ(mbCharLengthChecked("\x82\xA0", 1), 1);
    EXPECT_EQ(mbCharLength(nullptr), 0);
    EXPECT_EQ(isCompleteMbChar(nullptr), 0);
    EXPECT_EQ(isLeadByteAt(0x82, 0), 1);
    // The record has two positions, 0 and 1, so 2 and -1 are out of range and answer 0.
    EXPECT_EQ(isLeadByteAt(0x82, 2), 0);
    EXPECT_EQ(isLeadByteAt(0x82, -1), 0);

    // The literals are split because a hex escape takes in all hex digits that follow: "\xA0b"
    // would be read as one escape.
    const char* text =
        "a\x82\xA0"
        "b\x82\x20";
    // The characters are 'a', 0x82A0, 'b', the lone 0x82 and the blank.
    EXPECT_EQ(mbCharCount(text), 5);
    // One byte for 'a' and two for 0x82A0 make 3.
    EXPECT_EQ(mbAdvance(text, 2), text + 3);
    EXPECT_EQ(mbAdvance(text, -1), nullptr);

    installStringFunctions(1);
    EXPECT_EQ(stringFunctions.strchr, &mbStrchr);
    EXPECT_EQ(stringFunctions.strupr, &mbStrupr);
}

TEST_F(MultiByte, ANulNeverContinuesACharacter)
{
    // Three positions, with 0 allowed as a second and third byte. Going by the ranges alone, a
    // walk would take the NUL into the character and run past the end of the text.
    use(record(1, {{{0x81, 0x9F}}, {{0x00, 0xFF}}, {{0x00, 0xFF}}}));
    const char text[] = "\x82";
    EXPECT_EQ(mbCharLength(text), 1);
    // The first three bytes make one character and the lone lead byte at the end makes the second.
    EXPECT_EQ(mbCharCount("\x82\x41\x42\x82"), 2);
}

TEST_F(MultiByte, RecordsThatLeaveTheLayerOff)
{
    // Word 1 = 0: one-byte characters whatever word 7 says.
    use(record(0, SJIS), 0);
    EXPECT_EQ(multiBytePositions(), 0);
    EXPECT_EQ(mbCharLength("\x82\xA0"), 1);
    EXPECT_EQ(mbCharCount("\x82\xA0"), 2);

    // Damaged records: counts beyond the data, a class cut short.
    std::vector<unsigned char> bad = record(1, SJIS);
    // Byte 32 comes right after the head and holds the range count of the first position.
    platform::put32(bad.data() + 32, 1000);
    std::vector<unsigned char> manyPositions = record(1, SJIS);
    // Byte 28 is word 7, the number of positions.
    platform::put32(manyPositions.data() + 28, 0x7FFFFFFF);
    std::vector<ClassSpec> classes = asciiClasses();
    std::vector<unsigned char> cut = record(1, SJIS, 0, &classes);
    // Drops the last word, which belongs to the exclusions of the last class.
    cut.resize(cut.size() - 4);
    // The fourth record, at 20 bytes, is shorter than the 32-byte head.
    for (const auto& r : {bad, manyPositions, cut, std::vector<unsigned char>(20, 0)}) {
        int enabled = -1;
        EXPECT_EQ(initMultiByteFrom(r, &enabled), 1);
        EXPECT_EQ(enabled, 0);
        EXPECT_EQ(multiBytePositions(), 0);
    }
}

TEST_F(MultiByte, CharacterClasses)
{
    // Without classes every test answers 0.
    for (int c = 0; c < CHAR_CLASS_COUNT; ++c) EXPECT_EQ(inCharClass(c, 'a'), 0);

    std::vector<ClassSpec> classes = asciiClasses();
    use(record(1, SJIS, 0, &classes));
    installStringFunctions(1);
    const StringFunctionTable& f = stringFunctions;
    EXPECT_EQ(f.islower('a'), 1);
    EXPECT_EQ(f.islower('q'), 0);  // excluded
    // Only the range of CLASS_OTHER_LETTER holds this code, so isalpha must take in that class as
    // well.
    EXPECT_EQ(f.isalpha(0x8260), 1);
    EXPECT_EQ(f.isalnum('7'), 1);
    EXPECT_EQ(f.isspace(' '), 1);
    EXPECT_EQ(f.isspace('\t'), 1);
    EXPECT_EQ(f.ispunct('?'), 1);
    // The blank is printable but has no visible shape, so isgraph and isprint differ on it.
    EXPECT_EQ(f.isgraph(' '), 0);
    EXPECT_EQ(f.isprint(' '), 1);
    EXPECT_EQ(f.isupper('a'), 0);
    EXPECT_EQ(f.isdigit(0), 0);
    // Cut down to a byte, this code would be '!' and match the member text.
    EXPECT_EQ(inCharClass(CLASS_PUNCTUATION, '!' + 256), 0);

    // Classes alone, with word 1 = 0, are read right after the head.
    use(record(0, {}, 0, &classes), 0);
    EXPECT_EQ(inCharClass(CLASS_DIGIT, '5'), 1);
}

TEST_F(MultiByte, CharacterCodes)
{
    std::uint32_t code = 0;
    // The lead byte goes into the high half of the code, and the 'z' behind the character is not
    // looked at.
    EXPECT_EQ(mbCharToCode(&code, "\x82\xA0z", 8), 2);
    EXPECT_EQ(code, 0x82A0u);
    // The result is still the length of the character, although the limit lets only the lead byte
    // into the code.
    EXPECT_EQ(mbCharToCode(&code, "\x82\xA0", 1), 2);
    EXPECT_EQ(code, 0x82u);
    EXPECT_EQ(mbCharToCode(&code, "\x82\x20", 8), -1);
    EXPECT_EQ(mbCharToCode(&code, "x", 0), 0);
    // Without a target only the length is worked out.
    EXPECT_EQ(mbCharToCode(nullptr, "\x82\xA0", 8), 2);

    // Filled beforehand, so the empty text after a failure must have been written by the call.
    char out[8] = "junk";
    EXPECT_EQ(codeToMbChar(out, sizeof out, 0x82A0), 2);
    EXPECT_STREQ(out, "\x82\xA0");
    EXPECT_EQ(codeToMbChar(out, sizeof out, 0x8200), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(codeToMbChar(out, sizeof out, 0x8220), -1);
    EXPECT_EQ(codeToMbChar(out, sizeof out, 0), 0);
    // Two bytes hold the character but not its closing NUL.
    EXPECT_EQ(codeToMbChar(out, 2, 0x82A0), -1);
    EXPECT_EQ(codeToMbChar(nullptr, 0, 0x41), 1);

    // The 9s show that the closing 0 is written, though it is not counted in the result.
    std::uint32_t codes[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(mbsToCodes(codes,
                         "a\x82\xA0"
                         "b",
                         6),
              3);
    EXPECT_EQ(std::vector<std::uint32_t>(codes, codes + 4), (std::vector<std::uint32_t>{'a', 0x82A0, 'b', 0}));
    // A full target ends the conversion without an error, whereas a character cut off by the end
    // of the text gives -1.
    EXPECT_EQ(mbsToCodes(codes, "abc", 2), 2);
    EXPECT_EQ(mbsToCodes(codes, "a\x82", 4), -1);

    const std::uint32_t source[] = {'a', 0x82A0, 'b', 0};
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(codesToMbs(text, source, 8), 4);
    EXPECT_STREQ(text,
                 "a\x82\xA0"
                 "b");
    EXPECT_EQ(codesToMbs(text, source, 2), 1);  // the two-byte character does not fit
    // Without a target the result is the length needed, not counting the NUL.
    EXPECT_EQ(codesToMbs(nullptr, source, 8), 4);
    const std::uint32_t bad[] = {0x8200, 0};
    EXPECT_EQ(codesToMbs(text, bad, 8), -1);
}

TEST_F(MultiByte, PackedCodesAndJis)
{
    std::uint16_t codes[8];
    std::memset(codes, 0xFF, sizeof codes);
    EXPECT_EQ(packCharCodes(codes, 8,
                            "a\x82\x9F"
                            "b",
                            100),
              3);
    EXPECT_EQ(std::vector<std::uint16_t>(codes, codes + 4), (std::vector<std::uint16_t>{'a', 0x829F, 'b', 0}));
    EXPECT_EQ(packCharCodes(codes, 2, "abc", 100), 2);
    EXPECT_EQ(packCharCodes(codes, 8, "a\x82\x9F", 2), 2);  // the limit cuts the character
    EXPECT_EQ(codes[1], 0x82);

    // Word 6 makes packCharCodes turn Shift-JIS codes into JIS.
    use(record(1, SJIS, 1));
    EXPECT_EQ(packCharCodes(codes, 8, "\x82\x9F\x88\x9F", 100), 2);
    EXPECT_EQ(codes[0], 0x2421);
    EXPECT_EQ(codes[1], 0x3021);

    // Two JIS rows share one lead byte, and a trail byte from 0x9F up means the second. For 0x82
    // 0x9F the row is (0x82 - 0x81) * 2 + 0x21 + 1 = 0x24 and the cell 0x9F - 0x7E = 0x21. The
    // pair 0x81 0x80 covers the step over 0x7F, which is no trail byte.
    struct Pair {
        unsigned char sjisLead, sjisTrail, jisLead, jisTrail;
    } pairs[] = {{0x82, 0x9F, 0x24, 0x21}, {0x88, 0x9F, 0x30, 0x21}, {0x81, 0x40, 0x21, 0x21},
                 {0xE0, 0x40, 0x5F, 0x21}, {0x82, 0xA0, 0x24, 0x22}, {0x81, 0x80, 0x21, 0x60}};
    for (const Pair& p : pairs) {
        // The conversions change their arguments in place, so they work on copies, and the way
        // back must restore the pair.
        unsigned char lead = p.sjisLead, trail = p.sjisTrail;
        sjisToJis(lead, trail);
        EXPECT_EQ(lead, p.jisLead);
        EXPECT_EQ(trail, p.jisTrail);
        jisToSjis(lead, trail);
        EXPECT_EQ(lead, p.sjisLead);
        EXPECT_EQ(trail, p.sjisTrail);
    }

    std::vector<std::uint16_t> longText(300, 'x');
    // At most 255 codes stay, with the closing 0 put at index 255. A 0 found earlier ends the
    // text, as in the short one below.
    EXPECT_EQ(truncateCodeString(longText), 255);
    EXPECT_EQ(longText[255], 0);
    std::vector<std::uint16_t> shortText = {'a', 'b', 0, 'c'};
    EXPECT_EQ(truncateCodeString(shortText), 2);

    char copy[4];
    EXPECT_EQ(eucToSjis(copy, "abcdef", sizeof copy), 0);
    EXPECT_STREQ(copy, "abc");
}

TEST_F(MultiByte, SearchesStepOverWholeCharacters)
{
    // 0x82 0x41: a two-byte character whose second byte is 'A'.
    const char text[] = "xA\x82\x41yA\x82\x41";
    // The bytes at 3 and 7 are also 0x41, but as second halves of characters they must not match.
    // A search by bytes would give 7 for the last 'A'.
    EXPECT_EQ(mbStrchr(text, 'A'), text + 1);
    EXPECT_EQ(mbStrrchr(text, 'A'), text + 5);
    EXPECT_EQ(mbStrchr(text, 0x8241), text + 2);
    EXPECT_EQ(mbStrrchr(text, 0x8241), text + 6);
    EXPECT_EQ(mbStrchr(text, 0), text + 8);
    EXPECT_EQ(mbStrrchr(text, 0), text + 8);
    EXPECT_EQ(mbStrchr("\x82\x41", 'A'), nullptr);

    // No character matches, so the result is the whole length, counted in bytes and not in
    // characters.
    EXPECT_EQ(mbStrcspn("ab\x82\x41"
                        "c",
                        "A"),
              5u);
    EXPECT_EQ(mbStrcspn("ab\x82\x41"
                        "c",
                        "\x82\x41"),
              2u);
    EXPECT_EQ(mbStrcspn("abA", "\x82\x41"), 3u);  // a trail byte of the set is no character
    EXPECT_EQ(mbStrspn("\x82\x41\x82\x41"
                       "b",
                       "\x82\x41"),
              4u);
    EXPECT_EQ(mbStrspn("ab", ""), 0u);
    const char searched[] = "ab\x82\x41";
    EXPECT_EQ(mbStrpbrk(searched, "\x82\x41"), searched + 2);
    EXPECT_EQ(mbStrpbrk(searched, "z"), nullptr);
}

TEST_F(MultiByte, TokensAndCase)
{
    char text[] = ",,one\x82\x41two,\x82\x41";
    std::vector<std::string> tokens;
    // Passing null goes on in the same text, where the previous call stopped. Delimiters at the
    // start, at the end or in a row give no empty tokens.
    for (char* t = mbStrtok(text, ",\x82\x41"); t; t = mbStrtok(nullptr, ",\x82\x41")) tokens.emplace_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(mbStrtok(nullptr, ","), nullptr);

    char mixed[] =
        "ab\x82\x61"
        "c";
    // The trail byte 0x61 is an 'a' by value; changing it would make another character.
    EXPECT_STREQ(mbStrupr(mixed),
                 "AB\x82\x61"
                 "C");
    char upper[] =
        "AB\x82\x41"
        "C";
    EXPECT_STREQ(mbStrlwr(upper),
                 "ab\x82\x41"
                 "c");

    EXPECT_EQ(mbStricmp("Hello\x82\x61", "hELLO\x82\x61"), 0);
    // Trail bytes are compared as they are, with no folding of case, so 0x61 is greater than 0x41.
    EXPECT_EQ(mbStricmp("\x82\x61", "\x82\x41"), 1);
    EXPECT_EQ(mbStricmp("abc", "abd"), -1);
    EXPECT_EQ(mbStricmp("ab", "abc"), -1);
    // The texts differ only in the last of 300 characters, so a comparison that stopped at 255
    // would call them equal.
    std::string a(300, 'x'), b(300, 'X');
    b.back() = 'Y';
    EXPECT_EQ(mbStricmp(a.c_str(), b.c_str()), -1);
}

TEST_F(MultiByte, PlainSetIsTheCLocale)
{
    installStringFunctions(0);
    const StringFunctionTable& f = stringFunctions;
    EXPECT_EQ(f.strchr, plainStringFunctions().strchr);
    const char text[] = "xA\x82\x41";
    EXPECT_EQ(f.strchr(text, 'A'), text + 1);
    // The plain set goes byte by byte and so finds the trail byte, unlike mbStrrchr.
    EXPECT_EQ(f.strrchr(text, 'A'), text + 3);
    EXPECT_EQ(f.stricmp("abc", "ABC"), 0);
    EXPECT_LT(f.stricmp("abc", "ABD"), 0);
    char word[] = "Mix\xC9";
    EXPECT_STREQ(f.strupr(word), "MIX\xC9");
    EXPECT_STREQ(f.strlwr(word), "mix\xC9");
    EXPECT_EQ(f.isalpha(0xE9), 0);
    // The same byte as 0xE9, but sign-extended. The C library's own isalpha is undefined for
    // negative values other than EOF, so the table's function has to take care of them.
    EXPECT_EQ(f.isalpha(-23), 0);
    EXPECT_NE(f.isalpha('e'), 0);
    EXPECT_NE(f.isxdigit('F'), 0);
    EXPECT_EQ(f.strspn("aab", "a"), 2u);
}

TEST_F(MultiByte, EditingInPlace)
{
    char text[8] = "ace";
    int count = 3, cursor = 1;
    EXPECT_EQ(mbInsertChar(text, sizeof text, 'b', &count, &cursor, 0), 0);
    EXPECT_STREQ(text, "abce");
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(mbInsertChar(text, sizeof text, '\n', &count, &cursor, 1), 0);
    EXPECT_STREQ(text, "ab\nce");
    EXPECT_EQ(count, 3);
    char full[4] = "abc";
    cursor = 0;
    // Three characters and the NUL already fill the four bytes.
    EXPECT_EQ(mbInsertChar(full, sizeof full, 'x', &count, &cursor, 0), TOOLS_FAILURE);
    cursor = 9;
    // The cursor lies beyond the five characters of the text.
    EXPECT_EQ(mbInsertChar(text, sizeof text, 'x', &count, &cursor, 0), TOOLS_FAILURE);

    // The end is not included: positions 1 and 2, 'b' and the newline, go.
    EXPECT_EQ(mbDeleteRange(text, 1, 3), 0);
    EXPECT_STREQ(text, "ace");
    EXPECT_EQ(mbDeleteRange(text, 2, 9), TOOLS_FAILURE);
    EXPECT_EQ(mbDeleteRange(text, 2, 1), TOOLS_FAILURE);
}

namespace {

// Tests that read the record from a resource file. The environment variables outlive a test, so
// they are removed along with the loaded tables.
class ProductFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("DC");
        unsetenv("DC_RTCONFIG");
        freeMultiByte();
        installStringFunctions(0);
        shutdownResources();
    }

    // Writes two records: one without a name that switches the layer on, and one named "plain"
    // that leaves it off. Which one was loaded can thus be told from the enabled flag.
    void makeProductFile(const std::string& path)
    {
        ASSERT_EQ(createResourceFile(path.c_str(), nullptr, 0, 10), RSC_OK);
        std::int32_t h = 0;
        ASSERT_EQ(openResourceFile(&h, path.c_str(), RF_MODE_WRITE), RSC_OK);
        std::vector<unsigned char> sjis = record(1, SJIS);
        std::vector<unsigned char> off = record(0, {});
        ASSERT_EQ(addResource(h, typeCode("rtCf"), -1, sjis.data(), static_cast<std::uint32_t>(sjis.size()), nullptr),
                  RSC_OK);
        ASSERT_EQ(addResource(h, typeCode("rtCf"), 5, off.data(), static_cast<std::uint32_t>(off.size()), "plain"),
                  RSC_OK);
        closeFile(h);
    }

    tools_test::TempDir dir;
};

}  // namespace

TEST_F(ProductFile, RecordComesFromTheDirectoryOfDc)
{
    makeProductFile(dir.file("corval.rsc"));
    setenv("DC", dir.file("").c_str(), 1);
    std::vector<unsigned char> bytes;
    // The result is the size in bytes: 32 for the head and 20 for each of two positions, 72 in
    // all.
    EXPECT_EQ(loadRuntimeConfig(bytes), static_cast<std::int32_t>(record(1, SJIS).size()));
    EXPECT_EQ(bytes, record(1, SJIS));

    int enabled = 0;
    EXPECT_EQ(initMultiByte(&enabled), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(mbCharLength("\x82\xA0"), 2);

    // The variable picks a record by its name.
    setenv("DC_RTCONFIG", "plain", 1);
    EXPECT_EQ(initMultiByte(&enabled), 0);
    EXPECT_EQ(enabled, 0);
    setenv("DC_RTCONFIG", "nothing by that name", 1);
    EXPECT_EQ(initMultiByte(&enabled), 0);
    // An unknown name falls back to the record without one, so the flag changes back to 1.
    EXPECT_EQ(enabled, 1);
}

TEST_F(ProductFile, WithoutTheFileTheLayerStaysOff)
{
    setenv("DC", dir.file("missing").c_str(), 1);
    std::vector<unsigned char> bytes;
    EXPECT_EQ(loadRuntimeConfig(bytes), -1);
    int enabled = 1;
    EXPECT_EQ(initMultiByte(&enabled), 1);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(multiBytePositions(), 0);

    // A file without a record.
    std::string empty = dir.file("corval.rsc");
    ASSERT_EQ(createResourceFile(empty.c_str(), nullptr, 0, 10), RSC_OK);
    setenv("DC", dir.file("").c_str(), 1);
    // A file without a record gives 0, a file that can't be opened -1. initMultiByte answers 1 to
    // both.
    EXPECT_EQ(loadRuntimeConfig(bytes), 0);
    EXPECT_EQ(initMultiByte(&enabled), 1);
}
