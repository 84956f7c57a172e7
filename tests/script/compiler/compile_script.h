// Whole scripts compiled through the compile entry, with the code and the
// table block of the result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/code_emitter.h"
#include "script/pcode/disassembler.h"
#include "script/pcode/module_format.h"
#include "tests/script/compiler/compiler_test_support.h"

namespace compiler::test {

struct Compiled {
    std::uint16_t result = 0;
    std::uint32_t message = 0;
    std::uint16_t line = 0;
    std::vector<std::string> code;  // instructions without their offsets
    pcode::ModuleImage image;
};

// Compiles a whole script through the compile entry; on success the code in
// the disassembler's text and the table block read back.
inline Compiled compileScript(const std::string& source)
{
    Host host;
    CompileRequest request{};
    request.source = source.c_str();
    request.collection = &host.collection;
    Compiled out;
    out.result = host.rtns.cmpCompile(&request, nullptr);
    out.message = request.messageNumber;
    out.line = request.messageLine;
    if (out.result == QL_COMPILE_OK) {
        std::string text = pcode::disassemble(static_cast<const unsigned char*>(request.module.codeBlock),
                                              request.module.codeSize, CODE_START);
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            out.code.push_back(text.substr(at + 6, end - at - 6));
            at = end + 1;
        }
        EXPECT_TRUE(pcode::readModuleImage(static_cast<const unsigned char*>(request.module.moduleImage),
                                           request.module.imageSize, out.image));
    }
    for (QlGlobalHandle block : {request.module.codeBlock, request.module.dataArea, request.module.moduleImage})
        if (block != nullptr) {
            qlGlobalUnlock(block);
            qlGlobalFree(block);
        }
    return out;
}

}  // namespace compiler::test
