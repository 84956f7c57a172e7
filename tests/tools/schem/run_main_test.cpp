// The tool run in this process: the results behind the exit statuses, and
// message files that lack texts or hold texts that are not plain formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/schem/schem_fixture.h"
#include "tools/schem/dictionary_tool.h"
#include "tools/schem/engine_errors.h"

using namespace schem_test;

namespace {

class RunMain : public testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("DC_XBDDPATH");
        char* cwd = ::getcwd(nullptr, 0);
        previous_ = cwd;
        std::free(cwd);
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
        makeTable(dir_.file("orders.dbf"), ORDER_FIELDS);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

    // Runs the tool with the build's message file (or the one of another
    // program file); out receives what it wrote on standard output.
    std::int32_t run(std::vector<std::string> args, std::string* out = nullptr,
                     const std::string& programFile = BIN_DIR + "/schemdb")
    {
        args.insert(args.begin(), "schemdb");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* capture = std::tmpfile();
        schem::RunSetup setup{programFile, capture, "mdx"};
        std::int32_t result = schem::runMain(static_cast<int>(args.size()), argv.data(), setup);
        if (out != nullptr) {
            out->clear();
            std::rewind(capture);
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) out->append(buffer, n);
        }
        std::fclose(capture);
        return result;
    }

    tools_test::TempDir dir_;
    std::string previous_;
};

TEST_F(RunMain, ResultsOfTheCommands)
{
    struct Case {
        std::vector<std::string> args;
        std::int32_t result;
    } cases[] = {
        {{"-TA", "orders.dbf", "orders"}, 0x8000},  // no dictionary yet
        {{"-INIT"}, 0},
        {{"-INIT"}, 0},  // it exists: reported, not a failure
        {{"-TA", "orders.dbf", "orders"}, 0},
        {{"-TA", "orders.dbf", "orders"}, 0x8000},
        {{"-TD", "zzz"}, 3},
        {{"-TD", "aaa"}, 2},
        {{"-IA", "o.ndx", "orders"}, 0},
        {{"-IA", "o.ndx", "orders"}, 0x8000},
        {{"-XY"}, 0x8000},
        {{}, -1},
        {{"-Sscript.txt"}, 0x8000},  // no such script
        {{"-TD", "orders"}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.args), c.result) << (c.args.empty() ? "" : c.args[0]);

    writeFile(dir_.file("script.txt"), "-TA orders.dbf orders\n-TD nothere\n");
    EXPECT_EQ(run({"-Sscript.txt"}), 2);
}

TEST(ExitStatus, EveryFailureExitsNonzero)
{
    struct Case {
        std::int32_t result;
        int status;
    } cases[] = {{0, 0}, {0x8000, 1}, {-1, 255}, {2, 2}, {3, 3}, {0x100, 1}, {-10, 246}, {0x12345, 0x45}};
    for (const Case& c : cases) EXPECT_EQ(schem::processExitStatus(c.result), c.status) << c.result;
}

TEST_F(RunMain, WithoutMessageFileNothingIsWritten)
{
    std::string out;
    EXPECT_EQ(run({"-INIT"}, &out, dir_.file("nowhere/schemdb")), -1);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("sqltable.dbf")));
}

TEST_F(RunMain, MessageTextsAreFilledOnlyWhereTheyAreFormats)
{
    // A message file with two texts: the error label and a format with
    // conversions the tool has no arguments for. Every other message is
    // missing and prints as an empty text.
    std::string texts = writeFile(dir_.file("texts.txt"),
                                  "2012\tE%d:\n"
                                  "2015\tfile %s: %n %d %x %% %s %\n"
                                  "2014\t%s%s%n\n");
    std::string tool = dir_.file("tool");
    ASSERT_EQ(std::system((BIN_DIR + "/rsc-strings " + texts + " " + tool + ".rsc").c_str()), 0);

    std::string out;
    EXPECT_EQ(run({"-TA", "nofile.dbf", "x"}, &out, tool), 0x8000);
    std::string emptyUsage = "\n\nschemdb - \n" + std::string(9, '\n') + "\n";
    EXPECT_EQ(out, "\nE%d: %s%s%n\n" + emptyUsage + "-TA nofile.dbf x \n");  // 2014: no dictionary

    ASSERT_EQ(run({"-INIT"}, &out, tool), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run({"-TA", "nofile.dbf", "x"}, &out, tool), 0x8000);
    EXPECT_EQ(out, "\nE%d: file nofile.dbf: %n %d %x % %s %\n" + emptyUsage + "-TA nofile.dbf X \n");
}

TEST_F(RunMain, EngineFailuresReachTheErrorHook)
{
    ASSERT_EQ(run({"-INIT"}), 0);
    writeFile(dir_.file("bad.dbf"), std::string(40, 'x'));
    schem::clearLastEngineError();
    EXPECT_EQ(run({"-TA", "bad.dbf", "bad"}), 0x8000);
    std::int32_t code = 0;
    char text[512];
    schem::getLastEngineError(&code, text, sizeof text);
    EXPECT_EQ(code, platform::XB_ERR_DATA);
    EXPECT_EQ(std::string(text).rfind("Xbase -50: Not a valid table file Opening table ", 0), 0u) << text;
}

}  // namespace
