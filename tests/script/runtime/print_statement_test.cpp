/*
 * Runs print statements through the whole path: items are turned into bytecode, loaded as a module
 * and executed, and the result is checked where the host receives it. printModule builds Main and
 * fills its variables, and property 17 installs the callback that collects the output. The
 * callback and its user pointer must be set before the run. The last tests leave the callback
 * unset or call the default one directly, and capture standard output instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "programs.h"
#include "script/runtime/instance_services.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Module variables that print items name.
constexpr std::uint16_t INT_VAR = 0, LONG_VAR = 2, SINGLE_VAR = 6, DOUBLE_VAR = 10, STRING_VAR = 18, COUNT_VAR = 20,
                        HEAP_STRING_VAR = 22;

// One print item as it is compiled: a tag and, unless it is only a separator, the address of the
// variable that holds its value.
struct Item {
    std::uint16_t tag;
    int address = -1;  // none: a separator-only item
};

Item var(std::uint16_t kind, std::uint16_t offset, char separator = 0)
{
    // The separator goes in the high byte, so an Integer followed by ',' gets the tag 0x2C01.
    return {static_cast<std::uint16_t>(separator << 8 | kind), PRIVATE(offset)};
}
Item sep(char separator)
{
    return {static_cast<std::uint16_t>(separator << 8)};
}
Item tab()
{
    // The count is read from a variable when the statement runs, so all tab and spc items in one
    // program share COUNT_VAR.
    return {0x11, PRIVATE(COUNT_VAR)};
}
Item spc()
{
    return {0x21, PRIVATE(COUNT_VAR)};
}

using Statement = std::vector<Item>;

// The code the compiler gives a print statement: the items pushed from the
// last to the first, each its value's address and then its tag.
void emitPrint(ModuleBuilder& b, const Statement& items)
{
    b.op(OP_BEGIN_ARGS, {0});
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // A separator-only item has address -1 and pushes just its tag.
        if (it->address >= 0) b.op(OP_PUSH_IMM, {it->address});
        // The tag is pushed as tag * 2 + 1, so 0x2C01 goes out as 0x5803.
        b.op(OP_PUSH_IMM, {it->tag * 2 + 1});
    }
    // The second operand counts items, not pushes, since an item may push one value or two.
    b.op(OP_CALL_BUILTIN, {164, static_cast<int>(items.size())});
    b.op(OP_END_ARGS);
}

// Initial contents of the module variables. A test sets what it prints and leaves the rest at zero
// or empty.
struct Values {
    std::int16_t integer = 0;
    std::int32_t whole = 0;
    float single = 0;
    double real = 0;
    const char* text = "";
    std::int16_t count = 0;
};

// Sub Main with one print statement per line from line 2; a heap copy of
// the text is made first for the statements that print HEAP_STRING_VAR.
ScriptModule* printModule(TestHost& host, const std::vector<Statement>& statements, const Values& v)
{
    ModuleBuilder b;
    // The variables lie without gaps: 2 + 4 + 4 + 8 + 2 + 2 + 2 = 24 bytes. A new variable needs
    // this total raised and an offset of its own.
    b.privateDataBytes(24);
    b.privateVar(INT_VAR, TYPE_INTEGER, "i");
    b.privateVar(LONG_VAR, TYPE_LONG, "l");
    b.privateVar(SINGLE_VAR, TYPE_SINGLE, "f");
    b.privateVar(DOUBLE_VAR, TYPE_DOUBLE, "d");
    b.privateVar(STRING_VAR, TYPE_STRING, "s");
    b.privateVar(COUNT_VAR, TYPE_INTEGER, "n");
    b.privateVar(HEAP_STRING_VAR, TYPE_STRING, "h");
    std::uint16_t text = b.string(v.text);
    const unsigned last = static_cast<unsigned>(statements.size()) + 2;
    procedure(b, "Main", 2, {1, last}, [&](Label) {
        b.line(2);
        b.op(OP_LOADI_I, {R(1), text});
        b.op(OP_COPY_STR, {R(1)});
        b.op(OP_STORE_MEM, {PRIVATE(HEAP_STRING_VAR), R(1), 2});
        for (std::size_t i = 0; i < statements.size(); ++i) {
            if (i) b.line(static_cast<unsigned>(i) + 2);
            emitPrint(b, statements[i]);
        }
    });
    ScriptModule* m = host.load(b);
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_NE(m, nullptr);
    // The values go straight into the loaded module's data before Main runs. HEAP_STRING_VAR is
    // missing here because Main fills it itself.
    platform::put16(m->data + INT_VAR, static_cast<std::uint16_t>(v.integer));
    platform::put32(m->data + LONG_VAR, static_cast<std::uint32_t>(v.whole));
    platform::putFloat(m->data + SINGLE_VAR, v.single);
    platform::putDouble(m->data + DOUBLE_VAR, v.real);
    platform::put16(m->data + STRING_VAR, text);
    platform::put16(m->data + COUNT_VAR, static_cast<std::uint16_t>(v.count));
    return m;
}

// What reached the output callback: text as it came, the character form as
// that many characters (a negative count as "<n>").
struct Output {
    std::string text;
    std::vector<ScriptContext*> contexts;
    bool sawBlankCode = false;
};

void QL_STDCALL recordOutput(ScriptContext* context, intptr_t text, std::int32_t count, intptr_t user)
{
    auto* out = reinterpret_cast<Output*>(user);
    out->contexts.push_back(context);
    // The callback has two forms. A value below 0x10000 is a character code to repeat count times,
    // so 32 with a count of 12 means twelve blanks. Anything from 0x10000 up is the address of
    // count characters, which need no terminator.
    if (text >= 0x10000) {
        out->text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(count));
        return;
    }
    out->sawBlankCode = out->sawBlankCode || text == ' ';
    if (count < 0)
        out->text += "<" + std::to_string(count) + ">";
    else
        out->text.append(static_cast<std::size_t>(count), static_cast<char>(text));
}

// Runs file descriptor 1 into a temporary file while `body` runs and gives
// back what was written.
template <typename Body>
std::string captureStdout(Body body)
{
    // mkstemp writes the chosen name into this array, so it cannot be a string literal.
    char path[] = "/tmp/quil_stdout_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // Text buffered earlier must leave before the switch, or it would end up in the capture.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(fd, 1);
    body();
    // Flushed while descriptor 1 still points at the file; otherwise buffered output would go to
    // the restored descriptor and be lost from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    char buffer[256];
    // Descriptor 1 was a duplicate of fd and shared its file position, which now stands at the end
    // of what was written.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    std::remove(path);
    return text;
}

const std::string kCrLf = "\r\n";

}  // namespace

TEST(PrintStatement, ItemsReachTheOutputCallbackAsTheirTagsSay)
{
    // In the row with every kind, "-5 ", " 70000 " and " .5 " take 3 + 7 + 4 = 14 columns. The
    // comma therefore falls on a zone start at column 15 and moves a whole zone of 14 blanks.
    struct Case {
        const char* name;
        std::vector<Statement> statements;
        Values values;
        std::string expected;
    } cases[] = {
        {"Integer", {{var(1, INT_VAR)}}, {.integer = 5}, " 5 " + kCrLf},
        {"no items", {{}}, {}, kCrLf},
        {"every value kind with both separators",
         {{var(1, INT_VAR, ';'), var(2, LONG_VAR, ';'), var(4, SINGLE_VAR, ','), var(5, DOUBLE_VAR, ';'),
           var(3, STRING_VAR)}},
         {.integer = -5, .whole = 70000, .single = 0.5f, .real = 1.5, .text = "ab"},
         "-5  70000  .5 " + std::string(14, ' ') + " 1.5 ab" + kCrLf},
        {"a heap string", {{var(3, HEAP_STRING_VAR)}}, {.text = "heap"}, "heap" + kCrLf},
        {"tab behind the column",
         {{var(3, STRING_VAR, ';'), tab(), sep(';'), var(3, STRING_VAR)}},
         {.text = "abc", .count = 2},
         "abc" + kCrLf + " abc" + kCrLf},
        {"negative spc goes to the host",
         {{var(3, STRING_VAR, ';'), spc(), sep(';'), var(3, STRING_VAR)}},
         {.text = "ab", .count = -1},
         "ab<-1>ab" + kCrLf},
        {"a separator-only item moves a zone",
         {{sep(','), var(3, STRING_VAR)}},
         {.text = "x"},
         std::string(14, ' ') + "x" + kCrLf},
        {"the line stays open across statements",
         {{var(3, STRING_VAR, ';')}, {var(1, INT_VAR)}},
         {.integer = 7, .text = "n="},
         "n= 7 " + kCrLf},
    };
    for (const Case& c : cases) {
        // The print column and pending separator belong to the instance, so a new host for each
        // case makes it start at column 1.
        TestHost host;
        Output out;
        host.property(host.instance.get(), 17, reinterpret_cast<intptr_t>(&out),
                      reinterpret_cast<intptr_t>(recordOutput));
        ScriptModule* m = printModule(host, c.statements, c.values);
        ScriptContext* ctx = host.context(m, "Main");
        RunOutcome r = host.run(ctx);
        EXPECT_EQ(r.error, 0u) << c.name;
        EXPECT_EQ(out.text, c.expected) << c.name;
        // Each piece of output must name the context that is running.
        for (ScriptContext* seen : out.contexts) EXPECT_EQ(seen, ctx) << c.name;
    }
}

TEST(PrintStatement, BlanksArePassedAsTheCharacterCode)
{
    TestHost host;
    Output out;
    host.property(host.instance.get(), 17, reinterpret_cast<intptr_t>(&out), reinterpret_cast<intptr_t>(recordOutput));
    ScriptModule* m = printModule(host, {{var(3, STRING_VAR, ','), var(3, STRING_VAR)}}, {.text = "a"});
    host.runOnce(m, "Main");
    // The recorded text would look the same if the blanks came as a string, so the flag is what
    // proves that the character form was used.
    EXPECT_TRUE(out.sawBlankCode);
    EXPECT_EQ(out.text, "a" + std::string(13, ' ') + "a" + kCrLf);
}

TEST(PrintStatement, AnUnknownItemKindRaisesIllegalFunctionCall)
{
    TestHost host;
    Output out;
    host.property(host.instance.get(), 17, reinterpret_cast<intptr_t>(&out), reinterpret_cast<intptr_t>(recordOutput));
    ScriptModule* m = printModule(host, {{var(3, STRING_VAR, ','), {0x0009, PRIVATE(INT_VAR)}}}, {.text = "ab"});
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 5u);
    EXPECT_EQ(r.line, 2u);
    EXPECT_EQ(out.text, "ab" + std::string(12, ' ')) << "the pending separator was performed first";
}

TEST(PrintStatement, WithoutAnOutputCallbackNothingIsWrittenAndTheColumnStays)
{
    TestHost host;
    Output out;
    host.property(host.instance.get(), 17, reinterpret_cast<intptr_t>(&out), reinterpret_cast<intptr_t>(recordOutput));
    // Clearing the callback after setting it takes output away altogether; it does not bring back
    // the default output.
    host.property(host.instance.get(), 17, 0, 0);
    ScriptModule* m = printModule(host, {{var(3, STRING_VAR, ';')}}, {.text = "abc"});
    RunOutcome r = host.runOnce(m, "Main");
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(out.text.empty());
    // With output, "abc" would have moved the column to 4.
    EXPECT_EQ(host.instance->printColumn, 1);
    EXPECT_EQ(host.instance->printSeparator, ';');
}

TEST(PrintStatement, TheDefaultOutputWritesTheBytesToStandardOutput)
{
    // The host is created and destroyed inside the captured body. No callback is set, so the text
    // goes through the default one. "%s" would come out differently if it were used as a format.
    std::string written = captureStdout([] {
        TestHost host;
        ScriptModule* m = printModule(host, {{var(3, STRING_VAR, ','), var(1, INT_VAR)}}, {.integer = 3, .text = "%s"});
        host.runOnce(m, "Main");
    });
    EXPECT_EQ(written, "%s" + std::string(12, ' ') + " 3 " + kCrLf);
}

// The text is counted: a '%' or a NUL in it is written as it stands, and
// nothing past the count is read.
TEST(PrintStatement, DefaultOutputCallbackWritesCountedTextAndRepeatedCharacters)
{
    const char text[] = {'a', '%', 's', '\0', 'b', 'X'};
    std::string written = captureStdout([&] {
        // The count of 5 includes the NUL and stops before 'X'.
        runtime::defaultOutputCallback(nullptr, reinterpret_cast<intptr_t>(text), 5, 0);
        runtime::defaultOutputCallback(nullptr, '-', 3, 0);
        runtime::defaultOutputCallback(nullptr, ' ', 0, 0);
        // A count of zero or less writes nothing in the character form.
        runtime::defaultOutputCallback(nullptr, ' ', -4, 0);
    });
    // The explicit length of 8, five counted characters and three dashes, keeps the string from
    // ending at the embedded NUL.
    EXPECT_EQ(written, std::string("a%s\0b---", 8));
}
