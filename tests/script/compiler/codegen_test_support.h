// Helpers of the code generation tests: the built-in set loaded for a test
// suite, a context set up as a compilation has it, and the emitted code in
// the disassembler's text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/data_area.h"
#include "script/compiler/entry_points.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/name_table.h"
#include "script/compiler/variables.h"
#include "script/pcode/disassembler.h"

namespace compiler::test {

// Loads the built-in set for the tests of a suite and releases it after, so
// other suites see the compiler as they expect it.
class BuiltinSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_EQ(cmpInit(), 0); }
    static void TearDownTestSuite() { cmpTerm(); }
};

// A context as a compilation has it: code block, data area, labels and
// variable tables made.
struct CodegenContext : ContextFixture {
    CodegenContext()
    {
        CompilerContext& c = *context;
        createCodeBlock(c);
        createDataArea(c);
        createDataCache(c);
        createLabelTable(c);
        createVariableTables(c);
        c.forwardReferencesAllowed = true;
    }

    CompilerContext& ctx() { return *context; }

    NameKey name(const char* text) { return registerName(*context, text); }

    // The instructions from `from` to the end, one per line, without their
    // offsets.
    std::vector<std::string> code(std::uint16_t from = CODE_START)
    {
        std::string text = pcode::disassemble(context->module.code.data(), codeOffset(*context), from);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(6));
        return lines;
    }

    // Runs an operation that may abort the compilation; the message number it
    // left (0 when none) and whether it aborted.
    template <class F>
    std::uint16_t messageOf(F&& operation)
    {
        context->messages.lastMessage = 0;
        abortCodeOf(operation);
        return context->messages.lastMessage;
    }

    std::string lastText() const { return log.messages.empty() ? std::string() : log.messages.back().text; }
};

}  // namespace compiler::test
