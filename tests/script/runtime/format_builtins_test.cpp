/*
 * Checks the text that format$ gives for a Single, a Double and a text, by running a small
 * compiled script. FormatBuiltins::format builds a module whose Main calls the routine, loads it,
 * writes the value and pattern into its private data, runs it and reads the result back. The
 * makers single, real and text choose the routine that fits the value. Errors come back as text
 * such as "<error 5>", so one comparison covers both outcomes.
 */
#include <gtest/gtest.h>

#include <string>

#include "programs.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/intl_settings.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;
using runtime::setIntlText;

constexpr unsigned FORMAT_SINGLE = 320, FORMAT_DOUBLE = 321, FORMAT_TEXT = 322;

// routine decides which of the other fields is read; the rest keep their defaults.
struct FormatValue {
    unsigned routine;
    float single = 0;
    double real = 0;
    std::string text;
};

FormatValue single(float value)
{
    return {FORMAT_SINGLE, value, 0, {}};
}
FormatValue real(double value)
{
    return {FORMAT_DOUBLE, 0, value, {}};
}
FormatValue text(std::string value)
{
    return {FORMAT_TEXT, 0, 0, std::move(value)};
}

class FormatBuiltins : public ::testing::Test {
protected:
    // format$ (value, format) called as compiled code calls it: the text, or
    // "<error n>".
    std::string format(const FormatValue& value, const std::string& pattern)
    {
        // The private data has three places of 8 bytes, enough for a Double: the result at 0, the
        // value at 8 and the pattern at 16.
        ModuleBuilder b;
        b.privateDataBytes(24);
        b.privateVar(0, TYPE_STRING, "result");
        std::uint16_t valueText = value.routine == FORMAT_TEXT ? b.string(value.text) : 0;
        std::uint16_t patternText = b.string(pattern);
        procedure(b, "Main", 2, {1, 3}, [&](Label) {
            b.line(2);
            b.op(OP_BEGIN_ARGS, {0});
            // The addresses are pushed from the last argument to the first, with the result's
            // address after them.
            b.op(OP_PUSH_IMM, {PRIVATE(16)});
            b.op(OP_PUSH_IMM, {PRIVATE(8)});
            b.op(OP_PUSH_IMM, {PRIVATE(0)});
            b.op(OP_CALL_BUILTIN, {value.routine, 2});
            b.op(OP_END_ARGS);
        });
        // Measured before loading, so the comparison after unloading covers the module and the
        // result string together.
        std::size_t freeBefore = host.heapFreeBytes();
        ScriptModule* m = host.load(b);
        if (!m) return "<not loaded>";
        // The data block exists only once the module is loaded, so the arguments are filled in
        // between loading and running.
        if (value.routine == FORMAT_SINGLE) platform::putFloat(m->data + 8, value.single);
        if (value.routine == FORMAT_DOUBLE) platform::putDouble(m->data + 8, value.real);
        if (value.routine == FORMAT_TEXT) platform::put16(m->data + 8, valueText);
        platform::put16(m->data + 16, patternText);

        RunOutcome outcome = host.runOnce(m, "Main");
        std::string result = "<error " + std::to_string(outcome.error) + ">";
        // The text must be copied before the unload, after which neither m nor the result string
        // can be used.
        if (outcome.error == 0) result = resultText(platform::get16(m->data));
        host.unload(m);
        EXPECT_EQ(host.heapFreeBytes(), freeBefore) << "the result is the only string made";
        return result;
    }

    std::string resultText(std::uint16_t handle)
    {
        // Handle 0 stands for the empty string. Otherwise the block holds a 16-bit length and then
        // the characters, which are copied while it is locked.
        if (handle == 0) return {};
        EXPECT_EQ(handle & 1, 1) << "a new heap string";
        const unsigned char* p = runtime::blockHeapLock(host.instance->heap, handle);
        std::string s(reinterpret_cast<const char*>(p + 2), platform::get16(p));
        runtime::blockHeapUnlock(host.instance->heap, handle);
        return s;
    }

    TestHost host;
};

TEST_F(FormatBuiltins, EachValueTypeGivesItsNumberText)
{
    EXPECT_EQ(format(single(0.1f), "0.00"), "0.10");
    EXPECT_EQ(format(single(1.0f / 3), ""), "0.3333333") << "a Single shows seven digits";
    EXPECT_EQ(format(real(1.0 / 3), ""), "0.3333333333333") << "thirteen places at most";
    EXPECT_EQ(format(single(5), "!@@@@"), " 5  ") << "a Single's text has the blank of a positive number";
    EXPECT_EQ(format(real(5), "!@@@@"), "5   ");
    EXPECT_EQ(format(single(-1234.5f), "Currency"), "($1,234.50)");
    // The nearest Double to 9.995 lies slightly below it, yet the result rounds up, as the decimal
    // digits suggest.
    EXPECT_EQ(format(real(9.995), "0.00"), "10.00");
    EXPECT_EQ(format(text("1/5/95"), "mmmm"), "January");
    EXPECT_EQ(format(text(" 12.5"), "000.00"), "012.50") << "a text that is a number formats as one";
    // Without "!" the placeholders fill from the right, so the spare blank comes first.
    EXPECT_EQ(format(text("abc"), ">@@@@"), " ABC");
    EXPECT_EQ(format(real(0.4), "#"), "") << "an empty result";
}

TEST_F(FormatBuiltins, TheInstanceLocaleApplies)
{
    // The pattern keeps ".", "," and "/" as its symbols whatever the locale; only the output takes
    // the instance's separators. The change ends with this test, as each test has its own host.
    setIntlText(host.instance->intlSettings.sThousand, ".");
    setIntlText(host.instance->intlSettings.sDecimal, ",");
    setIntlText(host.instance->intlSettings.sDate, "-");
    EXPECT_EQ(format(real(1234.5), "#,##0.00"), "1.234,50");
    EXPECT_EQ(format(real(34704), "dd/mm/yyyy"), "05-01-1995");
}

TEST_F(FormatBuiltins, BadPatternsAreIllegalCalls)
{
    for (const char* pattern : {"0.0,0", "E0", "0.00E0", "tt", "Amount: #"}) {
        EXPECT_EQ(format(real(5), pattern), "<error 5>") << pattern;
        EXPECT_EQ(format(single(5), pattern), "<error 5>") << pattern;
    }
    // This text reads as a date, so the bad date pattern is an error; the next one is no date and
    // passes through unchanged.
    EXPECT_EQ(format(text("1/5/95"), "ttt"), "<error 5>");
    EXPECT_EQ(format(text("abc"), "ttt"), "abc") << "a text that is no date takes a date pattern as text";
    EXPECT_EQ(format(real(1e10), "yyyy"), "<error 5>") << "no calendar date";
}

}  // namespace
