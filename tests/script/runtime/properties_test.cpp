/*
 * Builds a small two-procedure script in code and uses it to check the numbered properties of a
 * script instance and of its contexts. Each test makes its own TestHost, sets or reads properties
 * by number and looks at the return value, at the fields behind it or at the outcome of a run. To
 * reach a context while it is running, a test installs an OnPrint hook, whose action is called
 * from the script's print statement. Main then suspends at its stop, so one context can be seen
 * running, suspended and idle. Instance and context properties are numbered separately, so the
 * same number means different things on the two.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "include/quil_break_key.h"
#include "programs.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// Byte offsets of two Integers in the module's four bytes of private data. FLAG is written only
// after the stop, so a test can read it to see whether a run got past that point.
constexpr std::uint16_t FLAG = 0, PRINTED = 2;

// Sub Main: line 2 prints an Integer followed by ';', which is one call of
// the output callback (a test acts there, while the run is live), line 3
// stops, line 4 sets FLAG to 1.
// Function Twice(n As Integer) As Long returns 2 * n.
ModuleBuilder propertyModule()
{
    ModuleBuilder b;
    b.privateDataBytes(4);
    b.privateVar(FLAG, TYPE_INTEGER, "flag");
    b.privateVar(PRINTED, TYPE_INTEGER, "printed");
    procedure(b, "Main", 2, {1, 5}, [&](Label) {
        b.line(2);
        b.op(OP_BEGIN_ARGS, {0});
        b.op(OP_PUSH_IMM, {PRIVATE(PRINTED)});
        // The separator goes in the high byte: ';' is 0x3B, so the inner value is 0x3B01, and
        // doubling it and adding one pushes 0x7603.
        b.op(OP_PUSH_IMM, {2 * (';' << 8 | 1) + 1});
        b.op(OP_CALL_BUILTIN, {164, 1});
        b.op(OP_END_ARGS);
        b.line(3);
        b.op(OP_STOP);
        b.line(4);
        storeInt(b, FLAG, 1);
    });
    procedure(
        b, "Twice", 2, {6, 8},
        [&](Label) {
            b.line(7);
            // Both slots hold addresses, not values: the one at 12 leads to n and the one at 10 to
            // the result. Hence the loads and stores through a reference below.
            b.op(OP_LOADL_I, {R(1), 12});
            b.op(OP_LOADREF_I, {R(0), R(1)});
            // Widening comes before the addition so that the sum is formed in 32 bits: 20000 gives
            // 40000, which an Integer could not hold.
            b.op(OP_CVT_I_L, {R(0)});
            b.op(OP_ADD_L, {R(0), R(0)});
            b.op(OP_LOADL_I, {R(2), 10});
            b.op(OP_STOREREF_L, {R(2), R(0)});
        },
        {}, PROC_FUNCTION, TYPE_LONG);
    // Index 1 is Twice because Main was emitted first. The offsets 12 and 10 must match those used
    // in the body above.
    b.image().procedures[1].vars = {{12, TYPE_INTEGER, 0, 0, "n"}, {10, TYPE_LONG, 0, 0, "Twice"}};
    return b;
}

// Runs `action` each time Main prints, with the context being run.
struct OnPrint {
    // May be left empty, in which case the prints are only counted.
    std::function<void(ScriptContext*)> action;
    int calls = 0;
};

// The user value given at installation comes back here and carries the address of the hook. The
// count goes up before the action runs.
void QL_STDCALL onOutput(ScriptContext* context, intptr_t, std::int32_t, intptr_t user)
{
    auto* hook = reinterpret_cast<OnPrint*>(user);
    ++hook->calls;
    if (hook->action) hook->action(context);
}

// The instance keeps only the address of the hook, so the hook must outlive every run that prints.
// The callback belongs to the instance, so contexts created before the installation use it too.
void installOnPrint(TestHost& host, OnPrint& hook)
{
    host.property(host.instance.get(), 17, reinterpret_cast<intptr_t>(&hook), reinterpret_cast<intptr_t>(onOutput));
}

// An entry request for Twice together with the storage it points to. The request holds the
// addresses of args and result in this same object, so a copy would still refer to the original;
// keep it in place while a context may use it.
struct TwiceCall {
    unsigned char args[4];
    std::int32_t result = 0;
    EntryRequest request{};
    explicit TwiceCall(std::int16_t n)
    {
        // An argument is packed as a two-byte type followed by its value. For n = -4 the value
        // bytes hold 0xFFFC.
        platform::put16(args, TYPE_INTEGER);
        platform::put16(args + 2, static_cast<std::uint16_t>(n));
        std::strcpy(request.name, "Twice");
        request.argumentCount = 1;
        request.arguments = args;
        request.resultBuffer = &result;
        request.resultSize = sizeof result;
    }
};

// These stand in for callbacks whose addresses alone are compared; the test using them runs no
// script.
void QL_STDCALL someError(std::uint32_t, const char*, intptr_t) {}
void QL_STDCALL someIdle(ScriptContext*, intptr_t) {}
void QL_STDCALL someOutput(ScriptContext*, intptr_t, std::int32_t, intptr_t) {}
ScriptModule* QL_STDCALL someResolver(ScriptContext*, const char*)
{
    return nullptr;
}

// Shared by the whole file, so a test must reset it before counting.
int idleCalls = 0;
void QL_STDCALL countIdle(ScriptContext*, intptr_t)
{
    ++idleCalls;
}

}  // namespace

TEST(InstanceProperties, CallbackPairsAreStoredAndReadBack)
{
    TestHost host;
    ScriptInstance* in = host.instance.get();
    struct Pair {
        int set, get;
        intptr_t function;
    } pairs[] = {
        {2, 10, reinterpret_cast<intptr_t>(someError)},
        {11, 12, reinterpret_cast<intptr_t>(someIdle)},
        {17, 18, reinterpret_cast<intptr_t>(someOutput)},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(host.property(in, p.set, 1234, p.function), 0) << p.set;
        intptr_t user = 0, function = 0;
        EXPECT_EQ(host.property(in, p.get, reinterpret_cast<intptr_t>(&user), reinterpret_cast<intptr_t>(&function)),
                  0);
        EXPECT_EQ(user, 1234) << p.get;
        EXPECT_EQ(function, p.function) << p.get;
        EXPECT_EQ(host.property(in, p.get, 0, 0), 0) << "null out pointers are skipped";
    }

    // Setting the resolver returns the previous one: 0 the first time, then someResolver when it
    // is replaced by null.
    EXPECT_EQ(host.property(in, 1, 0, reinterpret_cast<intptr_t>(someResolver)), 0);
    EXPECT_EQ(host.property(in, 1, 0, 0), reinterpret_cast<intptr_t>(someResolver)) << "the resolver is swapped";

    EXPECT_EQ(host.property(in, 8, 11, 22), 0);
    intptr_t first = 0, second = 0;
    host.property(in, 9, reinterpret_cast<intptr_t>(&first), reinterpret_cast<intptr_t>(&second));
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    EXPECT_EQ(host.property(in, 13, 5, 5), 0);
}

TEST(InstanceProperties, ProcessHandleUsesOnlySelectorZero)
{
    TestHost host;
    ScriptInstance* in = host.instance.get();
    // The rows depend on their order, since a refused call must leave the value of an earlier row.
    // The selector is judged by its low 16 bits: 0x10000 counts as 0 and stores 42, while 1 and
    // 0xFFFF are refused and 42 stays.
    struct Case {
        intptr_t selector, value, result, stored;
    } cases[] = {{0, 41, 1, 41}, {0x10000, 42, 1, 42}, {1, 43, 0, 42}, {0xFFFF, 44, 0, 42}};
    for (const Case& c : cases) {
        EXPECT_EQ(host.property(in, 5, c.selector, c.value), c.result) << c.selector;
        EXPECT_EQ(host.property(in, 7, 0), c.stored) << c.selector;
        EXPECT_EQ(host.property(in, 7, 1), 0);
    }
}

TEST(InstanceProperties, NewContextsTakeTheDefaultValueTheSharedServicesAndTheIdlePoll)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptModule* m = host.load(b);
    ScriptInstance* in = host.instance.get();
    // Created before the instance is changed, to show that a context takes these settings at
    // creation and is not updated later.
    ScriptContext* before = host.context(m, "Main");

    EXPECT_EQ(host.property(in, 4, 0, 99), 0);
    EXPECT_EQ(host.property(in, 6), 1);
    host.property(in, 11, 0, reinterpret_cast<intptr_t>(countIdle));
    ScriptContext* after = host.context(m, "Main");

    EXPECT_EQ(before->userValue, 0);
    EXPECT_EQ(after->userValue, 99);
    // On a context this changes its own value alone; the 99 it started with was just the
    // instance's default.
    EXPECT_EQ(host.property(after, 0, 0, 5), 0);
    EXPECT_EQ(after->userValue, 5);
    EXPECT_NE(before->services, in->services);
    EXPECT_EQ(after->services, in->services);
    EXPECT_FALSE(after->flags & QL_CONTEXT_OWNS_SERVICES);
    EXPECT_FALSE(before->flags & QL_CONTEXT_IDLE_POLL);
    EXPECT_TRUE(after->flags & QL_CONTEXT_IDLE_POLL);

    idleCalls = 0;
    EXPECT_EQ(host.property(after, 12), 0) << "an idle context is not polled";
    EXPECT_EQ(idleCalls, 0);
    // The poll has to come from inside the run, because the same call on the idle context above
    // did not reach the callback.
    OnPrint hook{[&](ScriptContext* c) { EXPECT_EQ(host.property(c, 12), 0); }};
    installOnPrint(host, hook);
    host.run(after);
    EXPECT_EQ(idleCalls, 1) << "the poll called the idle callback";
}

TEST(InstanceProperties, LastMessageIsCopiedWithinTheBuffer)
{
    TestHost host;
    ScriptInstance* in = host.instance.get();
    char buffer[8];
    EXPECT_EQ(host.property(in, 14, sizeof buffer, reinterpret_cast<intptr_t>(buffer)), 0) << "no message yet";
    // Seven bytes: six letters and the terminator.
    in->lastMessage = static_cast<char*>(std::malloc(7));
    std::strcpy(in->lastMessage, "abcdef");

    // The size includes the terminator, so 4 leaves room for "abc" and 1 for an empty string. Zero
    // and negative sizes write nothing, yet the call still returns 1 because a message exists.
    struct Case {
        intptr_t size;
        const char* copied;  // null: nothing written
    } cases[] = {{0, nullptr}, {-3, nullptr}, {1, ""}, {4, "abc"}, {8, "abcdef"}};
    for (const Case& c : cases) {
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(host.property(in, 14, c.size, reinterpret_cast<intptr_t>(buffer)), 1) << c.size;
        if (c.copied) {
            EXPECT_STREQ(buffer, c.copied) << c.size;
        } else {
            EXPECT_EQ(buffer[0], 'x') << c.size;
        }
    }
    EXPECT_EQ(host.property(in, 14, 8, 0), 1) << "a null buffer is not written";
}

TEST(ContextProperties, HostDataIsReadAndWrittenAtByteOffsets)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptContext* ctx = host.context(host.load(b), "Main");
    unsigned char data[12] = {};
    EXPECT_EQ(host.property(ctx, 4, 3), 0) << "no host data area";
    ctx->hostData = data;

    // Offset 3 is deliberately odd: offsets count bytes and need no alignment. The value fills
    // bytes 3 to 6.
    EXPECT_EQ(host.property(ctx, 5, 3, -2), -2);
    EXPECT_EQ(platform::get32(data + 3), 0xFFFFFFFEu);
    EXPECT_EQ(host.property(ctx, 4, 3), -2);
    // Only the low 16 bits of 0x1FFFF are stored, in bytes 9 and 10. Byte 11 is checked below to
    // show that the write stops there.
    EXPECT_EQ(host.property(ctx, 7, 9, 0x1FFFF), 0);
    EXPECT_EQ(platform::get16(data + 9), 0xFFFF);
    EXPECT_EQ(host.property(ctx, 6, 9), 0xFFFF) << "zero-extended";
    EXPECT_EQ(data[11], 0);
}

TEST(ContextProperties, ASuspendedRunCanBeMadeToRaiseOrBeEnded)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptModule* m = host.load(b);
    OnPrint hook;
    installOnPrint(host, hook);
    ScriptContext* ctx = host.context(m, "Main");

    RunOutcome r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_SUSPENDED);
    EXPECT_EQ(r.line, 4u) << "the statement after the stop";
    EXPECT_EQ(host.property(ctx, 12), 0) << "a suspended context is not polled";
    EXPECT_EQ(host.property(ctx, 11, 1, 5), 0);
    r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(r.error, 5u) << "raised at the suspension point";
    EXPECT_EQ(r.line, 4u);
    EXPECT_EQ(moduleInt(m, FLAG), 0);

    EXPECT_EQ(host.run(ctx).state, QL_STATE_SUSPENDED);
    // Mode 0 ends a suspended run at once, whereas on a running context it asks for a break.
    EXPECT_EQ(host.property(ctx, 11, 0), 0);
    EXPECT_EQ(host.property(ctx, 3), QL_STATE_IDLE);
    EXPECT_EQ(host.property(ctx, 11, 0), 0) << "nothing to interrupt";
    r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_SUSPENDED) << "the ended run was reset: this one starts again";
    // The first, third and fourth runs start at the top and print; the second resumes after the
    // print and raises.
    EXPECT_EQ(hook.calls, 3) << "the raising run printed nothing";
}

TEST(ContextProperties, ARunningContextTakesRequestsAndRefusesChanges)
{
    struct Case {
        const char* name;
        intptr_t mode, value, result;
        std::uint32_t state, error, line;
    } cases[] = {
        {"break", 0, 0, 1, QL_STATE_SUSPENDED, 0, 2},
        {"raise", 1, 6, 1, QL_STATE_IDLE, 6, 2},
        {"other mode", 2, 0, 0, QL_STATE_SUSPENDED, 0, 4},
    };
    for (const Case& c : cases) {
        TestHost host;
        ModuleBuilder b = propertyModule();
        ScriptModule* m = host.load(b);
        TwiceCall twice(1);
        OnPrint hook{[&](ScriptContext* ctx) {
            EXPECT_EQ(host.property(ctx, 3), QL_STATE_RUNNING);
            EXPECT_EQ(host.property(ctx, 9, 4096), 0) << "the stack of a live run stays";
            // Choosing another entry is refused with 30 while the context runs, though the request
            // itself is valid.
            EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&twice.request)), 30);
            EXPECT_EQ(host.property(ctx, 11, c.mode, c.value), c.result) << c.name;
        }};
        installOnPrint(host, hook);
        RunOutcome r = host.run(host.context(m, "Main"));
        EXPECT_EQ(r.state, c.state) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
    }
}

TEST(ContextProperties, BreakCheckingPollsTheBreakKey)
{
    for (bool checking : {true, false}) {
        TestHost host;
        ModuleBuilder b = propertyModule();
        ScriptContext* ctx = host.context(host.load(b), "Main");
        // The property returns the setting it replaces, so this call shows that checking starts
        // off and the next one returns 1.
        EXPECT_EQ(host.property(ctx, 10, 1), 0) << "previous setting";
        EXPECT_EQ(ctx->vm.breakCountdown, 40);
        EXPECT_EQ(host.property(ctx, 10, checking), 1);
        EXPECT_EQ(ctx->vm.breakCountdown, checking ? 40 : 0);

        // Starts at a value that neither case expects, so a hook that was not called fails the
        // test.
        intptr_t request = -1;
        OnPrint hook{[&](ScriptContext* c) {
            qlPressBreakKey();
            request = host.property(c, 12);
        }};
        installOnPrint(host, hook);
        RunOutcome r = host.run(ctx);
        EXPECT_EQ(request, checking ? 4 : 0);
        EXPECT_EQ(r.state, QL_STATE_SUSPENDED);
        EXPECT_EQ(r.line, checking ? 2u : 4u) << "a break suspends before the stop";
    }
}

TEST(ContextProperties, StackSizeIsCheckedAndTheEntryFrameMoves)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptModule* m = host.load(b);
    TwiceCall twice(21);
    ScriptContext* ctx = host.context(m, twice.request);
    ASSERT_NE(ctx, nullptr);

    // Each row starts from the size the row before it left. A refused size keeps that one: 4 is
    // turned down and 8192 remains. Zero selects 2048, and 8192 is accepted where 8193 is not.
    struct Case {
        intptr_t bytes, result;
        std::uint32_t size;
    } cases[] = {
        {8193, 0, 2048}, {-1, 0, 2048}, {0, 1, 2048},  {2048, 1, 2048}, {4096, 1, 4096},
        {8192, 1, 8192}, {4, 0, 8192},  {600, 1, 600}, {0, 1, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.property(ctx, 9, c.bytes), c.result) << c.bytes;
        EXPECT_EQ(ctx->stackSize, c.size) << c.bytes;
        // Cleared so that every run has to deliver 42 itself, even after a refused size.
        twice.result = 0;
        RunOutcome r = host.run(ctx);
        EXPECT_EQ(r.error, 0u) << c.bytes;
        EXPECT_EQ(twice.result, 42) << "argument and result slots follow the frame; size " << c.bytes;
    }
}

TEST(ContextProperties, MovedStringArgumentsAreStillFreed)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptModule* m = host.load(b);
    // Measured after the load, so that the difference seen later comes from the context alone.
    std::size_t freeBefore = host.heapFreeBytes();
    unsigned char args[2 + sizeof(void*)];
    const char* text = "an argument";
    platform::put16(args, TYPE_STRING);
    // Copied bytewise because the pointer follows the two-byte type and is not aligned.
    std::memcpy(args + 2, &text, sizeof text);
    EntryRequest request{};
    std::strcpy(request.name, "Main");
    request.argumentCount = 1;
    request.arguments = args;
    ScriptContext* ctx = host.context(m, request);
    ASSERT_NE(ctx, nullptr);
    EXPECT_LT(host.heapFreeBytes(), freeBefore);
    // Resizing moves the entry frame with the string argument in it. Destroying the context must
    // find the string at its new place, or the free byte count below would not return to its
    // start.
    EXPECT_EQ(host.property(ctx, 9, 6000), 1);
    host.destroy(ctx);
    EXPECT_EQ(host.heapFreeBytes(), freeBefore);
}

TEST(ContextProperties, SetEntryChoosesAnotherProcedure)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    ScriptContext* ctx = host.context(host.load(b), "Main");
    TwiceCall twice(-4);
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&twice.request)), 0);
    RunOutcome r = host.run(ctx);
    EXPECT_EQ(r.state, QL_STATE_IDLE);
    EXPECT_EQ(twice.result, -8);
    std::strcpy(twice.request.name, "Thrice");
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&twice.request)), 2);

    // More arguments than the entry's type list holds are refused before one
    // is read.
    EntryRequest tooMany = twice.request;
    // A name that exists, so that the argument count is the only ground for refusal. With null
    // arguments, reading even one would go through a null pointer.
    std::strcpy(tooMany.name, "Twice");
    tooMany.argumentCount = QL_MAX_ENTRY_ARGUMENTS + 1;
    tooMany.arguments = nullptr;
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&tooMany)), 7);
    // The refusals must not spoil the context: a valid request is accepted again and runs.
    std::strcpy(twice.request.name, "Twice");
    EXPECT_EQ(host.property(ctx, 13, 0, reinterpret_cast<intptr_t>(&twice.request)), 0);
    twice.result = 0;
    host.run(ctx);
    EXPECT_EQ(twice.result, -8);
}

TEST(ContextProperties, ApplicationObjectSlotsAreFoundByName)
{
    TestHost host;
    ModuleBuilder b = propertyModule();
    // Slots go by name index, so these three names match slots 0 to 2. The last differs from the
    // second only in case and must count as the same name.
    b.name("Other");
    b.name("Application");
    b.name("APPLICATION");
    ScriptModule* m = host.load(b);
    ObjectSlot slots[3] = {{7, 0}, {0, 0}, {0, 0}};
    m->objectSlots = slots;
    ScriptContext* ctx = host.context(m, "Main");

    // A matching slot that is still empty reads as 0; the 7 in the slot of "Other" is not
    // returned.
    EXPECT_EQ(host.property(ctx, 14), 0);
    EXPECT_EQ(host.property(ctx, 15, 0, 77), 0);
    EXPECT_EQ(slots[0].object, 7u);
    EXPECT_EQ(slots[1].object, 77u);
    EXPECT_EQ(slots[2].object, 77u) << "every matching name";
    // Makes the two matching slots differ, so that the read shows which one it uses.
    slots[2].object = 78;
    EXPECT_EQ(host.property(ctx, 14), 77) << "the first matching name";
    // The slots live on this test's stack and go before the host does, so the module must not keep
    // pointing to them.
    m->objectSlots = nullptr;
}
