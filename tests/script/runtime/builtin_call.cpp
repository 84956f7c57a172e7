/*
 * Generates a small module whose Main makes one OP_CALL_BUILTIN, runs it in the test host and
 * returns the error with the result bytes. The argument helpers only tag a value with its kind.
 * callBuiltin gives the result and each argument a slot in the module's data area, emits the
 * pushes and loads the module. The values are stored in the slots between load and run, and the
 * result is copied out before the unload.
 */
#include "builtin_call.h"

#include <gtest/gtest.h>

#include "programs.h"
#include "script/runtime/block_heap.h"

namespace testing_support {

using namespace pcode;

BuiltinArg intArg(std::int16_t value)
{
    BuiltinArg a;
    a.kind = BuiltinArg::Integer;
    a.integer = value;
    return a;
}
BuiltinArg doubleArg(double value)
{
    BuiltinArg a;
    a.kind = BuiltinArg::Double;
    a.real = value;
    return a;
}
BuiltinArg textArg(std::string text)
{
    BuiltinArg a;
    a.kind = BuiltinArg::String;
    a.text = std::move(text);
    return a;
}
BuiltinArg arrayArg(std::vector<double> elements, int dimensions)
{
    BuiltinArg a;
    a.kind = BuiltinArg::DoubleArray;
    a.elements = std::move(elements);
    a.dimensions = dimensions;
    return a;
}
BuiltinArg noArray()
{
    BuiltinArg a;
    a.kind = BuiltinArg::NoArray;
    return a;
}

namespace {

// Every value gets 8 bytes; the result is at offset 0.
constexpr std::uint16_t SLOT_BYTES = 8;

// Skips the result's slot, so argument 0 is at offset 8 and argument 2 at 24.
std::uint16_t argOffset(std::size_t index)
{
    return static_cast<std::uint16_t>(SLOT_BYTES * (index + 1));
}

// A Double array block in the instance heap: lower bounds 1.
std::uint16_t makeDoubleArray(ScriptInstance* instance, const BuiltinArg& a)
{
    const unsigned dims = static_cast<unsigned>(a.dimensions);
    // Eight fixed bytes, then an upper and a lower bound of two bytes each per dimension. Three
    // elements in two dimensions need 16 + 24 = 40 bytes.
    const std::size_t header = 8 + 4 * dims;
    std::uint16_t handle = runtime::blockHeapAlloc(instance->heap, header + 8 * a.elements.size());
    EXPECT_NE(handle, 0);
    unsigned char* p = runtime::blockHeapLock(instance->heap, handle);
    platform::put16(p, TYPE_DOUBLE);
    platform::put16(p + 2, 0);
    platform::put16(p + 4, 8);
    p[6] = 0;
    p[7] = static_cast<unsigned char>(dims);
    for (unsigned d = 0; d < dims; ++d) {
        // With lower bounds of 1 the extent is also the upper bound: three elements in two
        // dimensions become (1 To 3, 1 To 1).
        std::size_t extent = d == 0 ? a.elements.size() : 1;
        platform::put16(p + 8 + 4 * d, static_cast<std::uint16_t>(extent));  // upper
        platform::put16(p + 10 + 4 * d, 1);                                  // lower
    }
    for (std::size_t i = 0; i < a.elements.size(); ++i) platform::putDouble(p + header + 8 * i, a.elements[i]);
    runtime::blockHeapUnlock(instance->heap, handle);
    return handle;
}

}  // namespace

BuiltinResult callBuiltin(TestHost& host, unsigned routine, const std::vector<BuiltinArg>& args)
{
    ModuleBuilder b;
    b.privateDataBytes(static_cast<std::uint16_t>(SLOT_BYTES * (args.size() + 1)));
    b.privateVar(0, TYPE_DOUBLE, "result");
    std::vector<std::uint16_t> texts(args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].kind == BuiltinArg::String) texts[i] = b.string(args[i].text);
    procedure(b, "Main", 2, {1, 3}, [&](Label) {
        b.line(2);
        b.op(OP_BEGIN_ARGS, {0});
        // The test comes before the decrement, so the unsigned index stops at 0 without wrapping
        // and an empty list pushes nothing.
        for (std::size_t i = args.size(); i-- > 0;) b.op(OP_PUSH_IMM, {PRIVATE(argOffset(i))});
        b.op(OP_PUSH_IMM, {PRIVATE(0)});
        b.op(OP_CALL_BUILTIN, {routine, static_cast<unsigned>(args.size())});
        b.op(OP_END_ARGS);
    });
    ScriptModule* m = host.load(b);
    EXPECT_NE(m, nullptr);
    // EXPECT_NE does not stop the function, so this return keeps a null module from being used;
    // error ~0u marks the failed load.
    if (!m) return {~0u, 0, 0};
    for (std::size_t i = 0; i < args.size(); ++i) {
        unsigned char* at = m->data + argOffset(i);
        switch (args[i].kind) {
            case BuiltinArg::Integer:
                platform::put16(at, static_cast<std::uint16_t>(args[i].integer));
                break;
            case BuiltinArg::Double:
                platform::putDouble(at, args[i].real);
                break;
            case BuiltinArg::String:
                platform::put16(at, texts[i]);
                break;
            case BuiltinArg::DoubleArray:
                platform::put16(at, makeDoubleArray(host.instance.get(), args[i]));
                break;
            case BuiltinArg::NoArray:
                platform::put16(at, 0);
                break;
        }
    }
    RunOutcome outcome = host.runOnce(m, "Main");
    // The same bytes at offset 0 are read as a Double and as an Integer; only the field matching
    // the routine's result type is meaningful.
    BuiltinResult result{outcome.error, platform::getDouble(m->data),
                         static_cast<std::int16_t>(platform::get16(m->data))};
    host.unload(m);
    return result;
}

}  // namespace testing_support
