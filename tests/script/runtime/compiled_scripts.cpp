/*
 * Turns script text into compiled blocks and loads them into a test host. compileScript starts the
 * compiler, compiles once and stops it before it looks at the result, and ScriptHost::load keeps
 * the blocks it gets until the host is gone.
 */
#include "compiled_scripts.h"

#include <stdexcept>

#include "module_builder.h"
#include "script/compiler/entry_points.h"

namespace testing_support {

namespace {

// userData points at the message of the outcome. A later call overwrites an earlier text, and a
// null text leaves just the line number.
void QL_STDCALL keepMessage(std::uint32_t line, const char* text, void* userData)
{
    *static_cast<std::string*>(userData) = "line " + std::to_string(line) + ": " + (text ? text : "");
}

}  // namespace

CompileOutcome compileWith(const CompilerRoutineTable& routines, const std::string& source)
{
    CompileOutcome out;
    SymbolSetCollection collection{};
    collection.callback = keepMessage;
    collection.userData = &out.message;
    CompileRequest request{};
    request.source = source.c_str();
    request.collection = &collection;
    out.result = routines.cmpCompile(&request, nullptr);
    routines.cmpDropSets(&collection, QL_ALL_SETS);
    out.module = request.module;
    return out;
}

CompiledModule compileScript(const std::string& source)
{
    CompilerRoutineTable rtns{};
    compiler::fillRoutineTable(&rtns);
    if (rtns.cmpInit() != 0) throw std::runtime_error("the compiler did not start");
    CompileOutcome compiled = compileWith(rtns, source);
    rtns.cmpTerm();
    if (compiled.result != QL_COMPILE_OK) throw std::runtime_error("compile error: " + compiled.message);
    return compiled.module;
}

ScriptHost::Blocks::~Blocks()
{
    for (CompiledModule& m : modules) freeCompiledModule(m);
}

ScriptModule* ScriptHost::load(const std::string& source)
{
    // The blocks are stored before the host sees them, so they are freed even when the load is
    // refused and this throws.
    blocks_.modules.push_back(compileScript(source));
    int result = -1;
    ScriptModule* module = host.load(blocks_.modules.back(), &result);
    if (!module) throw std::runtime_error("the compiled script was refused: " + std::to_string(result));
    return module;
}

}  // namespace testing_support
