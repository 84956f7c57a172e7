#include <gtest/gtest.h>

#include <cstring>

#include "programs.h"
#include "script/runtime/block_heap.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Sub Main builds a heap string in a local and frees it at its exit;
// Function Twice(n As Integer) As Long returns 2 * n.
void sampleModule(ModuleBuilder& b)
{
    std::uint16_t left = b.string("left ");
    std::uint16_t right = b.string("right");
    procedure(b, "Main", 4, {1, 3}, [&](Label) {
        b.line(2);
        b.op(OP_LOADI_I, {R(1), left});
        b.op(OP_LOADI_I, {R(2), right});
        b.op(OP_CONCAT, {R(0), R(1), R(2)});
        b.op(OP_STOREL_I, {LOCAL0, R(0)});
    }, [&] { b.op(OP_FREE_STR_L, {LOCAL0}); });
    procedure(b, "Twice", 2, {5, 7}, [&](Label) {
        b.line(6);
        b.op(OP_LOADL_I, {R(1), 12});  // the parameter's slot: its value's address
        b.op(OP_LOADREF_I, {R(0), R(1)});
        b.op(OP_CVT_I_L, {R(0)});
        b.op(OP_ADD_L, {R(0), R(0)});
        b.op(OP_LOADL_I, {R(2), 10});  // the result slot
        b.op(OP_STOREREF_L, {R(2), R(0)});
    }, {}, PROC_FUNCTION, TYPE_LONG);
    b.image().procedures[1].vars = {{12, TYPE_INTEGER, 0, 0, "n"}, {10, TYPE_LONG, 0, 0, "Twice"}};
}

TEST(Lifecycle, HostDrivesAModuleFromLoadToDestroyWithTheHeapBalanced)
{
    TestHost host;
    EXPECT_EQ(host.rt.rtVersion(), 0x200);
    std::size_t freeAtStart = host.heapFreeBytes();
    ModuleBuilder b;
    sampleModule(b);
    int result = -1;
    ScriptModule* module = host.load(b, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(module->dataSize, 0);
    EXPECT_EQ(module->data, nullptr) << "no private variables, no variable area";
    EXPECT_EQ(module->callCache, nullptr) << "no external calls, no call cache";

    ScriptContext* ctx = host.context(module, "main");  // names match ignoring case
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(host.property(ctx, 3), QL_STATE_IDLE);
    for (int run = 0; run < 2; ++run) {
        RunOutcome outcome = host.run(ctx);
        EXPECT_EQ(outcome.state, QL_STATE_IDLE);
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(outcome.line, 0u);
    }
    EXPECT_TRUE(host.reports.empty());
    host.destroy(ctx);
    host.unload(module);
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart);
}

TEST(Lifecycle, FunctionGetsItsArgumentsAndReturnsItsResultOnEveryRun)
{
    TestHost host;
    ModuleBuilder b;
    sampleModule(b);
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    std::size_t freeBefore = host.heapFreeBytes();

    unsigned char args[4];
    platform::put16(args, TYPE_INTEGER);
    platform::put16(args + 2, 21);
    std::int32_t result = 0;
    EntryRequest request{};
    std::strcpy(request.name, "TWICE");
    request.argumentCount = 1;
    request.arguments = args;
    request.resultBuffer = &result;
    request.resultSize = sizeof result;
    ScriptContext* ctx = host.context(module, request);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->returnType, TYPE_LONG);
    for (int run = 0; run < 2; ++run) {
        result = 0;
        RunOutcome outcome = host.run(ctx);
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(result, 42) << "run " << run;
    }

    // The same call in the cell form.
    QlArgument cells[] = {TYPE_INTEGER, -5};
    const QlArgument* list = cells;
    request.argumentCount = -1;
    request.arguments = &list;
    ScriptContext* cellCtx = host.context(module, request);
    ASSERT_NE(cellCtx, nullptr);
    host.run(cellCtx);
    EXPECT_EQ(result, -10);
    host.destroy(ctx);
    host.destroy(cellCtx);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
}

TEST(Lifecycle, EntryByOffsetIsCheckedAgainstTheCode)
{
    TestHost host;
    ModuleBuilder b;
    sampleModule(b);
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    std::uint16_t twice = b.image().procedures[1].codeStart;
    struct Case {
        std::uint32_t entry;
        int result;
    } cases[] = {
        {4, 0},                                      // Main's first instruction
        {static_cast<std::uint32_t>(twice + 6), 0},  // any instruction, not only a procedure start
        {5, 2},                                      // odd
        {6, 2},                                      // inside an instruction
        {0xFFF0, 2},                                 // past the code
        {0, 2},
    };
    for (const Case& c : cases) {
        EntryRequest request{};
        request.entry = c.entry;
        int result = -1;
        host.context(module, request, &result);
        EXPECT_EQ(result, c.result) << c.entry;
    }
    int result = -1;
    EXPECT_EQ(host.context(module, "NoSuchProc", &result), nullptr);
    EXPECT_EQ(result, 2);
}

TEST(Lifecycle, EntryNameIsReadWithinItsField)
{
    TestHost host;
    ModuleBuilder b;
    procedure(b, std::string(84, 'x'), 2, {1, 2}, [](Label) {});
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    EntryRequest request{};
    std::memset(request.name, 'x', sizeof request.name);  // no terminator inside the field
    request.entry = 0x12345678;                            // follows the name; must not be read as part of it
    int result = -1;
    EXPECT_NE(host.context(module, request, &result), nullptr);
    EXPECT_EQ(result, 0);
}

TEST(Lifecycle, PropertyIndexAndKindAreChecked)
{
    TestHost host;
    ModuleBuilder b;
    sampleModule(b);
    ScriptModule* module = host.load(b);
    ScriptContext* ctx = host.context(module, "Main");
    CompiledModule compiled = module->compiled;
    EXPECT_EQ(host.property(host.instance.get(), 19), 0);
    EXPECT_EQ(host.property(host.instance.get(), -1), 0);
    EXPECT_EQ(host.property(module, 1), 0);
    EXPECT_EQ(host.property(module, 0), reinterpret_cast<intptr_t>(host.instance.get()));
    EXPECT_EQ(host.property(ctx, 16), 0);
    EXPECT_EQ(host.property(&compiled, 0), 0) << "a compiled module record has no properties";
    EXPECT_EQ(host.property(nullptr, 0), 0);
    EXPECT_EQ(host.property(host.instance.get(), 3, 0, 77), 0);
    EXPECT_EQ(host.property(host.instance.get(), 3, 0, 78), 77) << "swap returns the previous value";
}

TEST(Lifecycle, ModuleNameAndInfoSlots)
{
    TestHost host;
    ModuleBuilder b;
    b.name("widgets");
    b.name("gadgets");
    b.privateDataBytes(6);
    b.privateVar(0, TYPE_INTEGER, "i");
    b.privateVar(2, TYPE_LONG, "l");
    b.external({"Elsewhere", PROC_SUB, 0, 0, 0, {}});
    sampleModule(b);
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    const void* image = module->compiled.moduleImage;
    EXPECT_STREQ(host.rt.rtModuleName(image, 1), "gadgets");
    EXPECT_EQ(host.rt.rtModuleName(image, 2), nullptr);
    EXPECT_EQ(host.rt.rtModuleName(image, -1), nullptr);
    ModuleInfo info{};
    host.rt.rtModuleInfo(image, &info);
    EXPECT_EQ(info.dataBytes, 6);
    EXPECT_EQ(info.procedureCount, 2);
    EXPECT_EQ(info.externalCount, 1);
    EXPECT_EQ(info.privateVarCount, 2);
    EXPECT_EQ(info.nameCount, 2);
    EXPECT_NE(module->callCache, nullptr);
    EXPECT_EQ(module->dataSize, 6);

    ModuleBuilder empty;
    ScriptModule* bare = host.load(empty);
    ASSERT_NE(bare, nullptr);
    host.rt.rtModuleInfo(bare->compiled.moduleImage, &info);
    EXPECT_EQ(info.externalCount, 0);
    EXPECT_EQ(info.nameCount, 0);
    EXPECT_EQ(host.rt.rtModuleName(bare->compiled.moduleImage, 0), nullptr);
}

}  // namespace
