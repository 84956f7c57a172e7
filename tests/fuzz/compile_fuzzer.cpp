// Fuzz target of the compile entry: any byte sequence compiles to a module
// or to a compile error, never to a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "include/quilcomp.h"
#include "script/compiler/entry_points.h"

namespace {

void QL_STDCALL ignoreMessage(std::uint32_t, const char*, void*) {}

CompilerRoutineTable& entryTable()
{
    static CompilerRoutineTable table = [] {
        CompilerRoutineTable t{};
        compiler::fillRoutineTable(&t);
        if (t.cmpInit() != 0) std::abort();
        return t;
    }();
    return table;
}

void freeBlock(QlGlobalHandle block)
{
    if (block == nullptr) return;
    qlGlobalUnlock(block);
    qlGlobalFree(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string source(reinterpret_cast<const char*>(data), size);
    static SymbolSetCollection collection{};
    collection.callback = ignoreMessage;
    CompileRequest request{};
    request.source = source.c_str();  // a NUL in the bytes ends the source early
    request.collection = &collection;
    const std::uint16_t result = entryTable().cmpCompile(&request, nullptr);
    if (result != QL_COMPILE_OK && result != QL_COMPILE_ERROR) std::abort();
    freeBlock(request.module.codeBlock);
    freeBlock(request.module.dataArea);
    freeBlock(request.module.moduleImage);
    return 0;
}
