// Drives the shared library itself, through its one export, as a host
// program does.
#include <gtest/gtest.h>

#include <string>

#include "include/quilrun.h"
#include "programs.h"

namespace {

using namespace testing_support;
using namespace pcode;

// collect overwrites this on each report, so it holds the latest text alone; the first test reads
// it after the run.
std::string lastReport;

void QL_STDCALL collect(std::uint32_t, const char* text, intptr_t)
{
    lastReport = text;
}

TEST(SharedLibrary, EntryTableRunsAModule)
{
    RuntimeRoutineTable rt{};
    ASSERT_EQ(ExpRuntimeRoutines(&rt), &rt);
    ASSERT_EQ(rt.rtInit(nullptr, nullptr, nullptr), 0);
    ScriptInstance instance{};
    instance.kind = QL_KIND_INSTANCE;
    ASSERT_EQ(rt.rtInitInstance(&instance), 0);
    // What a property index means depends on the kind of object passed: 2 on the instance takes
    // the report callback here, while 2 on a context below yields the error number.
    rt.rtProperty(&instance, 2, 0, reinterpret_cast<intptr_t>(collect));

    ModuleBuilder b;
    b.privateDataBytes(2);
    procedure(b, "Main", 2, {1, 4}, [&](Label) {
        b.line(2);
        storeInt(b, 0, 5);
        // The report names the line marked last before the failing operation, so this mark must
        // come ahead of the division for the 3 expected below.
        b.line(3);
        divideByZero(b);
    });
    ScriptModule module{};
    module.kind = QL_KIND_MODULE;
    module.compiled = b.build();
    module.instance = &instance;
    instance.firstModule = &module;
    ASSERT_EQ(rt.rtLoadModule(&module), 0);

    ScriptContext context{};
    context.kind = QL_KIND_CONTEXT;
    context.instance = &instance;
    context.module = &module;
    EntryRequest request{};
    // copy adds no terminator; the zero after the four letters comes from the zeroed request.
    std::string("Main").copy(request.name, sizeof request.name);
    ASSERT_EQ(rt.rtCreateContext(&context, &request), 0);
    rt.rtRun(&context);
    EXPECT_EQ(rt.rtProperty(&context, 3, 0, 0), QL_STATE_IDLE);
    EXPECT_EQ(rt.rtProperty(&context, 2, 0, 0), 11);
    EXPECT_EQ(rt.rtProperty(&context, 1, 0, 0), 3);
    EXPECT_EQ(lastReport, "Error 11 in line 3: Divide by zero");
    EXPECT_EQ(platform::get16(module.data), 5);

    // Teardown runs against the order of creation. The compiled module goes last, because
    // module.compiled points to it while the module is loaded.
    rt.rtDestroyContext(&context);
    rt.rtUnloadModule(&module);
    rt.rtDestroyInstance(&instance);
    rt.rtTerm();
    freeCompiledModule(module.compiled);
}

TEST(SharedLibrary, EmbeddingExportsAreReachable)
{
    RuntimeRoutineTable rt{};
    ExpRuntimeRoutines(&rt);
    ASSERT_EQ(rt.rtInit(nullptr, nullptr, nullptr), 0);
    ScriptInstance instance{};
    instance.kind = QL_KIND_INSTANCE;
    ASSERT_EQ(rt.rtInitInstance(&instance), 0);
    std::uint16_t h = qlCreateString(&instance, "through the library");
    EXPECT_STREQ(qlLockString(&instance, h), "through the library");
    qlUnlockString(&instance, h);
    qlFreeString(&instance, h);
    rt.rtDestroyInstance(&instance);
    rt.rtTerm();
}

}  // namespace
