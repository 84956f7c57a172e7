/*
 * Takes small p-code modules through the life that a host gives them. A ModuleBuilder assembles
 * the code, and TestHost loads it, makes contexts from a name, an offset or an EntryRequest, runs
 * them and destroys them. Function results land in a buffer owned by the test, which is filled
 * while the context runs. Several tests compare heapFreeBytes before and after, so contexts must
 * be destroyed before the second reading, or their strings count as still in use.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "programs.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/call_frame.h"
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
    procedure(
        b, "Main", 4, {1, 3},
        [&](Label) {
            b.line(2);
            b.op(OP_LOADI_I, {R(1), left});
            b.op(OP_LOADI_I, {R(2), right});
            // After the store below, the local holds the new heap string, so the exit part has to
            // free it; otherwise each run would lose heap.
            b.op(OP_CONCAT, {R(0), R(1), R(2)});
            b.op(OP_STOREL_I, {LOCAL0, R(0)});
        },
        [&] { b.op(OP_FREE_STR_L, {LOCAL0}); });
    procedure(
        b, "Twice", 2, {5, 7},
        [&](Label) {
            b.line(6);
            b.op(OP_LOADL_I, {R(1), 12});  // the parameter's slot: its value's address
            b.op(OP_LOADREF_I, {R(0), R(1)});
            // Widening comes before the addition, so the sum is formed as a Long and 2 * n cannot
            // overflow an Integer.
            b.op(OP_CVT_I_L, {R(0)});
            b.op(OP_ADD_L, {R(0), R(0)});
            b.op(OP_LOADL_I, {R(2), 10});  // the result slot
            b.op(OP_STOREREF_L, {R(2), R(0)});
        },
        {}, PROC_FUNCTION, TYPE_LONG);
    b.image().procedures[1].vars = {{12, TYPE_INTEGER, 0, 0, "n"}, {10, TYPE_LONG, 0, 0, "Twice"}};
}

TEST(Lifecycle, HostDrivesAModuleFromLoadToDestroyWithTheHeapBalanced)
{
    TestHost host;
    EXPECT_EQ(host.rt.rtVersion(), 0x200);
    // Read before the load, so the final comparison covers the module as well as its context.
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
    // Read after the load, because this test keeps the module and only the contexts have to give
    // their memory back.
    std::size_t freeBefore = host.heapFreeBytes();

    // The packed form is a two-byte type word followed by the value, here two bytes for an
    // Integer.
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
        // Clearing it makes each run prove that it wrote the 42 itself.
        result = 0;
        RunOutcome outcome = host.run(ctx);
        EXPECT_EQ(outcome.error, 0u);
        EXPECT_EQ(result, 42) << "run " << run;
    }

    // The same call in the cell form.
    QlArgument cells[] = {TYPE_INTEGER, -5};
    const QlArgument* list = cells;
    // A count of -1 selects the cell form, and arguments is then the address of the list pointer,
    // not of the cells. The result buffer stays the same, so -5 comes back as -10 in result.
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
        // The name stays empty, so the offset alone selects the entry, and an offset of 0 is
        // refused.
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
    // With every byte of the field used, the length of the field has to end the name. The match
    // with the 84 characters of the procedure name shows that it does.
    std::memset(request.name, 'x', sizeof request.name);  // no terminator inside the field
    request.entry = 0x12345678;                           // follows the name; must not be read as part of it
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
    // The kind of the object decides which indexes are accepted: 19 is refused for an instance, 1
    // for a module and 16 for a context. A refused index and a null object both give 0.
    EXPECT_EQ(host.property(host.instance.get(), 19), 0);
    EXPECT_EQ(host.property(host.instance.get(), -1), 0);
    EXPECT_EQ(host.property(module, 1), 0);
    EXPECT_EQ(host.property(module, 0), reinterpret_cast<intptr_t>(host.instance.get()));
    EXPECT_EQ(host.property(ctx, 16), 0);
    EXPECT_EQ(host.property(&compiled, 0), 0) << "a compiled module record has no properties";
    EXPECT_EQ(host.property(nullptr, 0), 0);
    // The last argument is the new value and the return is the old one, so the first call gives 0
    // and the second 77.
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
    // One external procedure is enough for the module to get a call cache, which sampleModule
    // alone does not.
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

    // The same info is filled again below, so the external count of 1 and the name count of 2 have
    // to be overwritten with 0 for a module that has neither.
    ModuleBuilder empty;
    ScriptModule* bare = host.load(empty);
    ASSERT_NE(bare, nullptr);
    host.rt.rtModuleInfo(bare->compiled.moduleImage, &info);
    EXPECT_EQ(info.externalCount, 0);
    EXPECT_EQ(info.nameCount, 0);
    EXPECT_EQ(host.rt.rtModuleName(bare->compiled.moduleImage, 0), nullptr);
}

}  // namespace

namespace {

// Function Echo(s As String) As String, Function Third(a() As Long) As Long,
// Function Tag(o As Gadget) As Integer.
void entryModule(ModuleBuilder& b)
{
    b.name("ext");
    // Classes are numbered in the order they are added, so the generic object is class 0 and
    // Gadget class 1. The parameter of Tag names class 0.
    b.objectClass({NO_EXTENSION, GENERIC_CLASS_ID, "object"});
    b.objectClass({0, 3, "Gadget"});
    procedure(
        b, "Echo", 2, {1, 3},
        [&](Label) {
            b.line(2);
            b.op(OP_LOADL_I, {R(1), 12});
            b.op(OP_LOADREF_I, {R(2), R(1)});
            // The result gets its own copy, because the argument string belongs to the entry call,
            // and each of the two is freed with the context.
            b.op(OP_COPY_STR, {R(2)});
            b.op(OP_LOADL_I, {R(3), 10});
            b.op(OP_STOREREF_I, {R(3), R(2)});
        },
        {}, PROC_FUNCTION, TYPE_STRING);
    b.image().procedures.back().vars = {{12, TYPE_STRING, 0, 0, "s"}, {10, TYPE_STRING, 0, 0, "Echo"}};
    procedure(
        b, "Third", 2, {5, 7},
        [&](Label) {
            b.line(6);
            b.op(OP_LOADL_I, {R(1), 12});
            b.op(OP_LOADREF_I, {R(2), R(1)});
            // This is a byte offset, not an index: two elements of four bytes come before the
            // third.
            b.op(OP_LOADI_I, {R(3), 8});
            b.op(OP_LOAD_ELEM, {R(4), R(2), R(3), 4});
            b.op(OP_LOADL_I, {R(5), 10});
            b.op(OP_STOREREF_L, {R(5), R(4)});
        },
        {}, PROC_FUNCTION, TYPE_LONG);
    b.image().procedures.back().vars = {
        {12, TYPE_ARRAY | TYPE_LONG, 0, 0, "a"}, {10, TYPE_LONG, 0, 0, "Third"}, {-4, TYPE_INTEGER, 0, 0, "local"}};
    procedure(
        b, "Tag", 2, {9, 11}, [&](Label) {}, {}, PROC_FUNCTION, TYPE_INTEGER);
    b.image().procedures.back().vars = {{12, TYPE_OBJECT, 0, 0, "o"}, {10, TYPE_INTEGER, 0, 0, "Tag"}};
}

EntryRequest requestFor(const char* name, std::int16_t count, const void* args, void* result, std::uint16_t size)
{
    EntryRequest r{};
    // The record is zeroed and the copy leaves the last byte alone, so a long name is cut and
    // still ends in NUL.
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.argumentCount = count;
    // Only pointers are stored, so the result buffer must outlive the run that fills it.
    r.arguments = args;
    r.resultBuffer = result;
    r.resultSize = size;
    return r;
}

void putPointer(unsigned char* at, const void* p)
{
    // The pointer sits right behind a two-byte type word and may be unaligned, so it is copied by
    // bytes.
    std::memcpy(at, &p, sizeof p);
}

TEST(EntryCalls, StringArgumentAndResultCutToTheBuffer)
{
    TestHost host;
    ModuleBuilder b;
    entryModule(b);
    ScriptModule* module = host.load(b);
    ASSERT_NE(module, nullptr);
    std::size_t freeBefore = host.heapFreeBytes();
    const char* text = "abcdef";
    unsigned char args[2 + sizeof(void*)];
    platform::put16(args, TYPE_STRING);
    putPointer(args + 2, text);
    // The size counts the NUL: 4 bytes take abc, and 1 byte takes only the terminator.
    struct Case {
        std::uint16_t size;
        std::string expected;
    } cases[] = {{4, "abc"}, {64, "abcdef"}, {1, ""}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        ScriptContext* ctx = host.context(module, requestFor("Echo", 1, args, buffer, c.size));
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(host.run(ctx).error, 0u);
        EXPECT_EQ(std::string(buffer), c.expected);
        host.destroy(ctx);
    }
    EXPECT_EQ(host.heapFreeBytes(), freeBefore) << "argument and result strings freed with the contexts";
}

TEST(EntryCalls, ArraysFromTheHost)
{
    TestHost host;
    ModuleBuilder b;
    entryModule(b);
    ScriptModule* module = host.load(b);
    std::size_t freeBefore = host.heapFreeBytes();
    std::int32_t values[] = {10, 20, 30};
    unsigned char args[2 + 2 + sizeof(void*)];
    platform::put16(args, TYPE_ARRAY | TYPE_LONG);
    platform::put16(args + 2, 3);
    putPointer(args + 4, values);
    std::int32_t result = 0;
    ScriptContext* ctx = host.context(module, requestFor("Third", 1, args, &result, 4));
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(host.run(ctx).error, 0u);
    EXPECT_EQ(result, 30);
    host.destroy(ctx);

    // String elements become heap strings owned by the entry call.
    const char* texts[] = {"x", "", nullptr, "zz"};
    platform::put16(args, TYPE_ARRAY | TYPE_STRING);
    platform::put16(args + 2, 4);
    putPointer(args + 4, texts);
    ScriptContext* strings = host.context(module, requestFor("Third", 1, args, &result, 4));
    ASSERT_NE(strings, nullptr);
    // The context has not run, so the drop shows that the strings are made when the context is
    // created. The null element is accepted like the others.
    EXPECT_LT(host.heapFreeBytes(), freeBefore);
    host.destroy(strings);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
}

TEST(EntryCalls, MoreArgumentsThanTheContextRecordsAreRefused)
{
    TestHost host;
    ModuleBuilder b;
    entryModule(b);
    ScriptModule* module = host.load(b);
    std::vector<unsigned char> args;
    for (int i = 0; i < 33; ++i) {
        unsigned char a[4];
        platform::put16(a, TYPE_INTEGER);
        platform::put16(a + 2, static_cast<std::uint16_t>(i));
        args.insert(args.end(), a, a + sizeof a);
    }
    int result = 0;
    // 33 is one above the limit and fails with 7. 32 is accepted although Echo has one parameter,
    // so this path checks the limit and does not compare with the parameter count.
    EXPECT_EQ(host.context(module, requestFor("Echo", 33, args.data(), nullptr, 0), &result), nullptr);
    EXPECT_EQ(result, 7);
    EXPECT_NE(host.context(module, requestFor("Echo", 32, args.data(), nullptr, 0), &result), nullptr);
}

TEST(EntryCalls, SignatureCheck)
{
    TestHost host;
    ModuleBuilder b;
    entryModule(b);
    ScriptModule* module = host.load(b);
    auto packed = [](std::initializer_list<std::uint16_t> typeWords) {
        std::vector<unsigned char> v;
        for (std::uint16_t w : typeWords) {
            v.push_back(static_cast<unsigned char>(w));
            v.push_back(static_cast<unsigned char>(w >> 8));
        }
        return v;
    };
    std::vector<unsigned char> oneString = packed({TYPE_STRING});
    std::vector<unsigned char> twoStrings = packed({TYPE_STRING, TYPE_STRING});
    std::vector<unsigned char> oneInteger = packed({TYPE_INTEGER});
    // For an object the type word is followed by a pointer to the class name, not to an object.
    auto objectArg = [](const char* className) {
        std::vector<unsigned char> v(2 + sizeof(void*));
        platform::put16(v.data(), TYPE_OBJECT);
        putPointer(v.data() + 2, className);
        return v;
    };
    std::vector<unsigned char> gadget = objectArg("GADGET");
    std::vector<unsigned char> anyObject = objectArg("");
    // Each refused row breaks one thing: the argument count gives 11, an argument type or class
    // 10, Sub in place of Function 9, the return type 13 and an unknown name 2.
    struct Case {
        const char* name;
        int kind;
        std::uint16_t returnType;
        std::int16_t count;
        const std::vector<unsigned char>* args;
        int expected;
    } cases[] = {
        {"echo", PROC_FUNCTION, TYPE_STRING, 1, &oneString, 0},
        {"Echo", PROC_FUNCTION, TYPE_STRING, 2, &twoStrings, 11},
        {"Echo", PROC_FUNCTION, TYPE_STRING, 0, &oneString, 11},
        {"Echo", PROC_FUNCTION, TYPE_STRING, 1, &oneInteger, 10},
        {"Echo", PROC_SUB, 0, 1, &oneString, 9},
        {"Echo", PROC_FUNCTION, TYPE_LONG, 1, &oneString, 13},
        {"Missing", PROC_FUNCTION, TYPE_STRING, 1, &oneString, 2},
        // Tag's parameter is of class 0, the generic "object", which an
        // empty class name stands for.
        {"Tag", PROC_FUNCTION, TYPE_INTEGER, 1, &anyObject, 0},
        {"Tag", PROC_FUNCTION, TYPE_INTEGER, 1, &gadget, 10},
    };
    for (const Case& c : cases) {
        // It starts as 7 so that a refused call has to set it to 0.
        std::uint32_t entry = 7;
        int r = runtime::checkEntrySignature(&module->compiled, c.name, c.kind, c.returnType, c.count, c.args->data(),
                                             true, &entry);
        EXPECT_EQ(r, c.expected) << c.name << " " << c.count;
        if (r == 0) {
            const pcode::ProcedureRecord& p = b.image().procedures[std::string(c.name) == "Tag" ? 2 : 0];
            // The entry word holds the return type in its high 16 bits and the code start in the
            // low 16. The cast comes first so that the shift works on 32 unsigned bits.
            EXPECT_EQ(entry, static_cast<std::uint32_t>(c.returnType) << 16 | p.codeStart);
        } else {
            EXPECT_EQ(entry, 0u);
        }
    }
}

}  // namespace
