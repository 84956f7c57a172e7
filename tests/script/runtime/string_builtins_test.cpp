/*
 * Calls the runtime's string routines by number through argument slots and checks their texts,
 * Integers, error numbers and use of the heap. Tests build slots with the fixture's helpers, and
 * textOf or intOf folds a result and an error into one value that a single comparison can check.
 * Statements that change their target in place go through call or callSlots and are judged by the
 * target slot afterwards. Each test must return every heap string it makes, since TearDown
 * compares the heap's free bytes with those at the start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "script/runtime/block_heap.h"

namespace {

using testing_support::BuiltinFixture;

class StringBuiltins : public BuiltinFixture {
protected:
    // A string function's text result, or "<error n>".
    std::string textOf(unsigned routine, std::initializer_list<std::uint16_t> args)
    {
        std::uint16_t out = result();
        // An error returns before the result slot is read or freed, so on this path the slot is
        // not treated as holding a string.
        if (unsigned e = callFunction(routine, out, args)) return "<error " + std::to_string(e) + ">";
        std::string s = stringAt(out);
        // The result belongs to the caller, so it is freed once its text has been copied out;
        // otherwise TearDown would count it as lost.
        freeStringAt(out);
        return s;
    }
    // An Integer function's result, or the error number + 100000.
    int intOf(unsigned routine, std::initializer_list<std::uint16_t> args)
    {
        std::uint16_t out = result();
        // The offset lies outside the 16-bit range, so an error can't be mistaken for a result:
        // error 5 becomes 100005.
        if (unsigned e = callFunction(routine, out, args)) return 100000 + static_cast<int>(e);
        return intAt(out);
    }
    // Frees the heap strings of argument variables made by stringArg.
    std::uint16_t s(std::string_view text)
    {
        std::uint16_t slot = stringArg(text);
        // Remembered so that TearDown can free it. A slot whose string the test frees itself must
        // come from stringArg instead, or it would be freed twice.
        owned_.push_back(slot);
        return slot;
    }
    void TearDown() override
    {
        // The owned strings have to go before the free bytes are compared, since they still occupy
        // the heap until then.
        for (std::uint16_t slot : owned_) freeStringAt(slot);
        EXPECT_EQ(runtime::blockHeapFreeBytes(heap), freeAtStart) << "every string made is freed";
    }

    std::vector<std::uint16_t> owned_;
};

TEST_F(StringBuiltins, NumberTexts)
{
    // A number that isn't negative gets a blank where the minus sign would stand.
    EXPECT_EQ(textOf(252, {intArg(5)}), " 5");
    EXPECT_EQ(textOf(252, {intArg(-5)}), "-5");
    EXPECT_EQ(textOf(252, {intArg(-32768)}), "-32768");
    EXPECT_EQ(textOf(229, {longArg(2147483647)}), " 2147483647");
    EXPECT_EQ(textOf(229, {longArg(0)}), " 0");
    EXPECT_EQ(textOf(228, {singleArg(0.1f)}), " .1") << "a Single prints with seven digits";
    EXPECT_EQ(textOf(228, {singleArg(-1.5f)}), "-1.5");
    EXPECT_EQ(textOf(227, {doubleArg(0.1)}), " .1");
    EXPECT_EQ(textOf(227, {doubleArg(1.0 / 3)}), " .333333333333333");
    // Routine 289 leaves out the leading blank that 227 gives the same type.
    EXPECT_EQ(textOf(289, {doubleArg(0.5)}), ".5");
    EXPECT_EQ(textOf(289, {doubleArg(-2)}), "-2");
    // Negative numbers show their two's complement bits, so the width of the argument decides the
    // digits: 16 bits give FFFF here, 32 bits give FFFFFFFF for routine 263.
    EXPECT_EQ(textOf(89, {intArg(-1)}), "FFFF");
    EXPECT_EQ(textOf(89, {intArg(255)}), "FF");
    EXPECT_EQ(textOf(263, {longArg(-1)}), "FFFFFFFF");
    EXPECT_EQ(textOf(148, {intArg(8)}), "10");
    // Sixteen one bits split into a single bit and five groups of three, hence 1 and five 7s. The
    // 32 bits below leave two bits over, hence 3 and ten 7s.
    EXPECT_EQ(textOf(148, {intArg(-1)}), "177777");
    EXPECT_EQ(textOf(262, {longArg(-1)}), "37777777777");
}

TEST_F(StringBuiltins, Substrings)
{
    std::uint16_t abc = s("abc");
    // The numbers follow the text argument. Lengths beyond the text are cut to it, 0 gives an
    // empty text and negative ones raise 5, except as the length of routine 79: {2, -1} takes the
    // rest, "bc". Its start counts from 1, so 0 is refused, while 4, just past "abc", gives "".
    const struct {
        unsigned routine;
        std::vector<std::int16_t> numbers;
        std::string expected;
    } cases[] = {
        {92, {2}, "ab"},   {92, {9}, "abc"},        {92, {0}, ""},     {92, {-1}, "<error 5>"},    {93, {2}, "bc"},
        {93, {9}, "abc"},  {93, {-1}, "<error 5>"}, {79, {4}, ""},     {79, {0}, "<error 5>"},     {79, {2, -1}, "bc"},
        {79, {2, 1}, "b"}, {79, {1}, "abc"},        {79, {3, 5}, "c"}, {79, {-3, 1}, "<error 5>"}, {79, {2, 0}, ""},
    };
    for (const auto& c : cases) {
        std::uint16_t out = result();
        // callSlots takes the result slot first and the arguments after it; the count passed below
        // leaves the result out, hence the minus one.
        std::vector<std::uint16_t> slots{out, abc};
        for (std::int16_t n : c.numbers) slots.push_back(intArg(n));
        unsigned e = callSlots(c.routine, slots, static_cast<int>(slots.size() - 1));
        std::string got = e ? "<error " + std::to_string(e) + ">" : stringAt(out);
        if (!e) freeStringAt(out);
        EXPECT_EQ(got, c.expected) << c.routine << " with " << c.numbers.front();
    }
    EXPECT_EQ(textOf(79, {handleArg(0), intArg(1)}), "") << "an empty string has no handle";
    EXPECT_EQ(textOf(79, {handleArg(constantString("xyz")), intArg(2)}), "yz");
}

TEST_F(StringBuiltins, TrimmingAndCase)
{
    std::uint16_t padded = s("  a b \t ");
    EXPECT_EQ(textOf(94, {padded}), "a b \t ");
    EXPECT_EQ(textOf(85, {padded}), "  a b \t") << "only blanks are trimmed, not tabs";
    EXPECT_EQ(textOf(277, {padded}), "a b \t");
    EXPECT_EQ(textOf(277, {s("   ")}), "");
    // E0 and C0 are a case pair, and so are FF and 9F, though far apart in the code page. DF and
    // D7 have no single-byte partner and must come through both routines unchanged.
    std::uint16_t mixed = s("aZ\xE0\xC0\xFF\x9F\xDF\xD7!");
    EXPECT_EQ(textOf(91, {mixed}), "AZ\xC0\xC0\x9F\x9F\xDF\xD7!") << "Windows-1252 upper case";
    EXPECT_EQ(textOf(90, {mixed}), "az\xE0\xE0\xFF\xFF\xDF\xD7!");
}

TEST_F(StringBuiltins, Construction)
{
    EXPECT_EQ(textOf(86, {intArg(3)}), "   ");
    EXPECT_EQ(textOf(86, {intArg(0)}), "");
    EXPECT_EQ(textOf(86, {intArg(-1)}), "<error 5>");
    // 321 is 256 + 65, and 65 is "A". Routine 88 below refuses codes above 255 instead of cutting
    // them.
    EXPECT_EQ(textOf(96, {intArg(3), intArg(321)}), "AAA") << "the low 8 bits of the code";
    EXPECT_EQ(textOf(96, {intArg(-2), intArg(65)}), "<error 5>");
    EXPECT_EQ(textOf(144, {intArg(2), s("xy")}), "xx");
    EXPECT_EQ(textOf(144, {intArg(2), handleArg(0)}), "<error 5>");
    EXPECT_EQ(textOf(144, {intArg(-1), s("x")}), "<error 5>");
    EXPECT_EQ(textOf(88, {intArg(65)}), "A");
    // The expected value needs an explicit length of one; written as a plain literal it would end
    // at the zero and compare as empty.
    EXPECT_EQ(textOf(88, {intArg(0)}), std::string(1, '\0'));
    EXPECT_EQ(textOf(88, {intArg(256)}), "<error 5>");
    EXPECT_EQ(textOf(88, {intArg(-1)}), "<error 5>");
    // The largest Integer is also the longest string allowed.
    EXPECT_EQ(textOf(86, {intArg(32767)}).size(), 32767u);
}

TEST_F(StringBuiltins, NoRoomForTheResultIsErrorFourteen)
{
    // Fill the heap, then ask for more.
    std::vector<std::uint16_t> hogs;
    while (std::uint16_t h = runtime::blockHeapAlloc(heap, 30000)) hogs.push_back(h);
    while (std::uint16_t h = runtime::blockHeapAlloc(heap, 100)) hogs.push_back(h);
    // The loops above stop only when not even 100 bytes can be had, so a block for 32767
    // characters can't fit either.
    EXPECT_EQ(textOf(86, {intArg(32767)}), "<error 14>");
    EXPECT_EQ(textOf(91, {handleArg(0)}), "") << "an empty result needs no room";
    // These blocks aren't in owned_, so they are returned here to let the free-byte check in
    // TearDown hold.
    for (std::uint16_t h : hogs) runtime::blockHeapFree(heap, h);
}

TEST_F(StringBuiltins, Examination)
{
    EXPECT_EQ(intOf(80, {s("abc")}), 3);
    EXPECT_EQ(intOf(80, {handleArg(0)}), 0);
    // Read as a signed char, E9 would come out as -23.
    EXPECT_EQ(intOf(87, {s("\xE9x")}), 0xE9) << "codes read as unsigned bytes";
    // Handle 2 is an empty string as well; it has no first character to give a code for, so the
    // call raises 5.
    EXPECT_EQ(intOf(87, {handleArg(2)}), 100005);

    std::uint16_t abcabc = s("abcabc"), bc = s("bc"), upper = s("ABC"), b = s("b"), empty = handleArg(0);
    EXPECT_EQ(intOf(142, {abcabc, bc}), 2);
    // The search skips the match at 2 and finds the next at 5, counted from the beginning of the
    // text and not from the start position.
    EXPECT_EQ(intOf(97, {intArg(3), abcabc, bc}), 5);
    EXPECT_EQ(intOf(97, {intArg(-3), abcabc, bc}), 0) << "a negative start finds nothing";
    EXPECT_EQ(intOf(97, {intArg(0), abcabc, bc}), 100005);
    // A trailing 1 asks for a comparison that ignores case and 0 for a binary one; it overrides
    // the routine's default. Other values, such as 2 and -1 below, raise 5.
    EXPECT_EQ(intOf(142, {upper, b, intArg(1)}), 2);
    EXPECT_EQ(intOf(142, {upper, b}), 0) << "binary by default";
    EXPECT_EQ(intOf(346, {upper, b}), 2) << "text by default";
    EXPECT_EQ(intOf(345, {intArg(1), upper, b}), 2);
    EXPECT_EQ(intOf(345, {intArg(1), upper, b, intArg(0)}), 0);
    // Searching for an empty text gives the searched length plus one: 3 + 1 here, 0 + 1 on the
    // next line.
    EXPECT_EQ(intOf(142, {s("abc"), empty}), 4);
    EXPECT_EQ(intOf(142, {empty, empty}), 1);
    EXPECT_EQ(intOf(142, {upper, b, intArg(2)}), 100005);
    EXPECT_EQ(intOf(97, {intArg(1), upper, b, intArg(-1)}), 100005);

    EXPECT_EQ(intOf(278, {s("a"), s("b")}), -1);
    EXPECT_EQ(intOf(278, {s("b"), s("a")}), 1);
    // In binary order "A" (65) comes before "a" (97).
    EXPECT_EQ(intOf(278, {s("A"), s("a")}), -1);
    EXPECT_EQ(intOf(278, {s("A"), s("a"), intArg(1)}), 0);
    EXPECT_EQ(intOf(347, {s("A"), s("a")}), 0);
    EXPECT_EQ(intOf(347, {s("A"), s("a"), intArg(0)}), -1);
    // When one text begins with the whole of the other, the longer one is greater.
    EXPECT_EQ(intOf(278, {s("ab"), s("a")}), 1);
    EXPECT_EQ(intOf(278, {s("a"), s("b"), intArg(2)}), 100005);
}

TEST_F(StringBuiltins, MidStatementOverwritesInPlace)
{
    // The target keeps its six characters, so the text is cut to the room left: from 6 only "X" of
    // "XYZ" fits. A negative length counts as none given, and 0 writes nothing. Starts 0 and 7 lie
    // outside the target and raise 5, yet an empty text at 9 passes without error.
    const struct {
        int start;
        std::string text;
        int length;  // -1: not given
        std::string expected;
    } cases[] = {
        {3, "XYZW", 2, "abXYef"},  {3, "XYZW", -1, "abXYZW"}, {6, "XYZ", -1, "abcdeX"},
        {1, "Q", 9, "Qbcdef"},     {2, "XY", 0, "abcdef"},    {2, "XY", -5, "aXYdef"},
        {0, "X", -1, "<error 5>"}, {7, "X", -1, "<error 5>"}, {9, "", -1, "abcdef"},
    };
    for (const auto& c : cases) {
        std::uint16_t target = stringArg("abcdef");
        std::uint16_t handle = handleAt(target);
        std::vector<std::uint16_t> slots{target, intArg(static_cast<std::int16_t>(c.start)), s(c.text)};
        if (c.length != -1) slots.push_back(intArg(static_cast<std::int16_t>(c.length)));
        // The statement has no result slot: the target is itself the first argument, so the count
        // is the full size.
        unsigned e = callSlots(194, slots, static_cast<int>(slots.size()));
        std::string got = e ? "<error " + std::to_string(e) + ">" : stringAt(target);
        EXPECT_EQ(got, c.expected) << c.start << " " << c.text;
        EXPECT_EQ(handleAt(target), handle) << "the target keeps its block";
        freeStringAt(target);
    }

    // A constant target gets a heap copy; the constant stays as it was.
    std::uint16_t constant = constantString("abc");
    std::uint16_t target = handleArg(constant);
    ASSERT_EQ(call(194, {target, intArg(2), s("Z")}, 3), 0u);
    EXPECT_TRUE(runtime::isHeapString(handleAt(target)));
    EXPECT_EQ(stringAt(target), "aZc");
    EXPECT_EQ(text(constant), "abc");
    freeStringAt(target);

    // The text may be the target itself; an empty target is left alone.
    target = stringArg("abcd");
    // From position 3 there is room for two characters, so "ab" lands over "cd".
    ASSERT_EQ(call(194, {target, intArg(3), target}, 3), 0u);
    EXPECT_EQ(stringAt(target), "abab");
    freeStringAt(target);
    target = handleArg(0);
    // Start 9 would raise 5 on a target with text; an empty target is accepted before that
    // matters.
    EXPECT_EQ(call(194, {target, intArg(9), s("x")}, 3), 0u);
    EXPECT_EQ(handleAt(target), 0);
}

TEST_F(StringBuiltins, RSetAndLSetKeepTheTargetLength)
{
    // A short source is padded on the left by RSet and on the right by LSet. A source that is too
    // long keeps its first characters in both, so "abcd" into two places gives "ab" twice.
    const struct {
        std::string target, source, rset, lset;
    } cases[] = {
        {"1234", "ab", "  ab", "ab  "},
        {"12", "abcd", "ab", "ab"},
        {"123", "", "   ", "   "},
        {"", "abc", "", ""},
    };
    for (const auto& c : cases) {
        std::uint16_t r = stringArg(c.target);
        std::uint16_t source = s(c.source);
        ASSERT_EQ(call(312, {source, r}, 2), 0u);
        EXPECT_EQ(stringAt(r), c.rset) << c.target << " " << c.source;
        std::uint16_t l = stringArg(c.target);
        // Routine 312 takes source and target directly, whereas 319 wants an immediate ahead of
        // each string; the count passed is still 2 although four slots go in.
        ASSERT_EQ(call(319, {immediate(3), source, immediate(3), l}, 2), 0u);
        EXPECT_EQ(stringAt(l), c.lset) << c.target << " " << c.source;
        freeStringAt(r);
        freeStringAt(l);
    }
    std::uint16_t constant = constantString("wxyz");
    std::uint16_t target = handleArg(constant);
    ASSERT_EQ(call(312, {s("q"), target}, 2), 0u);
    EXPECT_EQ(stringAt(target), "   q");
    EXPECT_EQ(text(constant), "wxyz") << "a constant of the module never changes";
    freeStringAt(target);
}

TEST_F(StringBuiltins, TextListRoutines)
{
    // A comma, a blank or a run of them separates words. A range returns the original text between
    // its ends, so "two  three" keeps both blanks.
    std::uint16_t words = s("one, two  three");
    EXPECT_EQ(intOf(115, {words}), 3);
    EXPECT_EQ(textOf(118, {words, intArg(2)}), "two");
    EXPECT_EQ(textOf(118, {words, intArg(2), intArg(3)}), "two  three");
    EXPECT_EQ(textOf(118, {words, intArg(4)}), "");
    EXPECT_EQ(textOf(118, {words, intArg(0)}), "<error 5>");

    // Unlike words, items may be empty: the two adjacent commas enclose item 3, so there are four.
    std::uint16_t items = s("a,b,,c");
    EXPECT_EQ(intOf(116, {items}), 4);
    EXPECT_EQ(intOf(116, {s("a;b"), s(";")}), 2);
    EXPECT_EQ(textOf(119, {items, intArg(3)}), "");
    EXPECT_EQ(textOf(119, {items, intArg(4)}), "c");
    EXPECT_EQ(textOf(119, {items, intArg(2), intArg(4)}), "b,,c");
    // A delimiter given replaces the comma, which then is ordinary text inside item 2.
    EXPECT_EQ(textOf(119, {s("a;b,c"), intArg(2), intArg(2), s(";")}), "b,c");
    // Item 0 and line -1 give an empty text, whereas word 0 above raises 5.
    EXPECT_EQ(textOf(119, {items, intArg(0)}), "");

    std::uint16_t lines = s("first\r\nsecond\r\nthird");
    EXPECT_EQ(intOf(117, {lines}), 3);
    EXPECT_EQ(textOf(120, {lines, intArg(2)}), "second");
    EXPECT_EQ(textOf(120, {lines, intArg(2), intArg(3)}), "second\r\nthird");
    EXPECT_EQ(textOf(120, {lines, intArg(-1)}), "");
}

}  // namespace
