/*
 * Compiles BASIC sources, loads them into one runtime instance and runs them there, gathering what
 * they print in a single string. Source goes through compileWith to a CompiledModule that is kept
 * here, then to the host, which loads and runs it. The output handler writes straight into the
 * output member, and the kept modules are freed only after the host is gone.
 */
#include "linked_scripts.h"

#include <gtest/gtest.h>

#include "compiled_scripts.h"
#include "script/compiler/entry_points.h"
#include "script/pcode/module_format.h"
#include "script/runtime/vm_memory.h"

namespace testing_support {

namespace {

// A text value from 0 to 0xFFFF is a character to repeat, and anything else is the address of
// count bytes: text 32 with count 5 appends five spaces.
void QL_STDCALL collectOutput(ScriptContext*, intptr_t text, std::int32_t count, intptr_t userData)
{
    auto* out = reinterpret_cast<std::string*>(userData);
    if (count <= 0) return;
    if (text >= 0 && text < 0x10000)
        out->append(static_cast<std::size_t>(count), static_cast<char>(text));
    else
        out->append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(count));
}

}  // namespace

LinkedScripts::Compiler::Compiler()
{
    compiler::fillRoutineTable(&routines);
    EXPECT_EQ(routines.cmpInit(), 0);
}

LinkedScripts::Compiler::~Compiler()
{
    for (CompiledModule& m : compiled) freeCompiledModule(m);
    routines.cmpTerm();
}

LinkedScripts::LinkedScripts()
{
    host.property(host.instance.get(), QL_INST_SET_OUTPUT_HANDLER, reinterpret_cast<intptr_t>(&output),
                  reinterpret_cast<intptr_t>(collectOutput));
}

// The reference points into a vector, so the next compile may invalidate it; load() works on a
// copy.
const CompiledModule& LinkedScripts::compile(const std::string& source)
{
    CompileOutcome compiled = compileWith(compiler_.routines, source);
    EXPECT_EQ(compiled.result, QL_COMPILE_OK) << compiled.message << "\n" << source;
    compiler_.compiled.push_back(compiled.module);
    return compiler_.compiled.back();
}

ScriptModule* LinkedScripts::load(const std::string& source, int* result)
{
    CompiledModule compiled = compile(source);
    return host.load(compiled, result);
}

std::uint32_t LinkedScripts::run(ScriptModule* module, const std::string& name)
{
    return host.runOnce(module, name).error;
}

// Swapping empties the member in place, so the address registered with the output handler stays
// valid.
std::string LinkedScripts::takeOutput()
{
    std::string text;
    text.swap(output);
    return text;
}

std::string LinkedScripts::lastMessage()
{
    char buffer[256] = {};
    if (host.property(host.instance.get(), QL_INST_GET_LAST_MESSAGE, sizeof buffer,
                      reinterpret_cast<intptr_t>(buffer)) == 0)
        return {};
    return buffer;
}

unsigned char* LinkedScripts::publicData(ScriptModule* module, std::uint16_t offset)
{
    return runtime::moduleOperandAddress(module, static_cast<std::uint16_t>(pcode::PUBLIC_AREA | offset));
}

}  // namespace testing_support
