/*
 * Checks what the runtime accepts when it loads a module and what it stops while a script runs. A
 * complete module is loaded, run and unloaded, then cut short and corrupted byte by byte, with the
 * free heap compared at the end. Further tables hold one defect per case: defects in code, tables
 * or sizes must make the load return null with result 1. Operands that depend on values computed
 * by the script must pass the load and then end the run with error 51.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "programs.h"
#include "test_host.h"

namespace {

using namespace testing_support;
using namespace pcode;

// A module with something in every section.
void fullModule(ModuleBuilder& b)
{
    // The string and the bounds template are added first because their data area offsets are
    // operands and table fields further down.
    std::uint16_t text = b.string("text");
    BoundsDescriptor arr;
    arr.elementType = TYPE_STRING;
    arr.elementSize = 2;
    arr.bounds = {{3, 0}};
    std::uint16_t tmpl = b.boundsTemplate(arr);
    b.name("ext");
    b.objectClass({0, 4, "Gadget"});
    std::uint16_t t =
        b.userType({"Pair",
                    TYPE_KIND_USER,
                    10,
                    0,
                    {{"s", TYPE_STRING, 0, 0, NO_BOUNDS}, {"items", TYPE_ARRAY | TYPE_STRING, 0, 2, tmpl}}});
    // The 16 bytes hold p at 0 to 9, names from 10 and g from 12, so the variables do not overlap.
    b.privateDataBytes(16);
    b.privateVar(0, TYPE_USER, "p", t);
    b.privateVar(10, TYPE_ARRAY | TYPE_STRING, "names", 0, tmpl);
    b.privateVar(12, TYPE_OBJECT, "g", 0);
    b.external({"Elsewhere", PROC_SUB, 0, 0, 0, {{TYPE_INTEGER, 0}}});
    // Main calls this label before it is placed, so the module also covers a forward reference
    // that finish() has to patch.
    Label helper = b.label();
    procedure(b, "Main", 4, {1, 4}, [&](Label) {
        b.line(2);
        b.op(OP_LOADI_I, {R(1), text});
        b.op(OP_COPY_STR, {R(1)});
        // Private offset 0 is the start of p, where its member s lies, so the two bytes from the
        // register land in that string member.
        b.op(OP_STORE_MEM, {PRIVATE(0), R(1), 2});
        b.line(3);
        callSub(b, helper);
    });
    b.place(helper);
    procedure(b, "Helper", 2, {6, 8}, [&](Label) {
        b.line(7);
        b.op(OP_LOADI_I, {R(0), 1});
    });
}

// The run leaves a value in private data, so equal free bytes before the load and after the unload
// show that the unload gives back what the script stored as well as the module's own memory.
TEST(ModuleLoad, WellFormedModuleLoadsRunsAndUnloads)
{
    TestHost host;
    std::size_t freeAtStart = host.heapFreeBytes();
    ModuleBuilder b;
    fullModule(b);
    ScriptModule* m = host.load(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(host.runOnce(m, "Main").error, 0u);
    host.unload(m);
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart);
}

// Every truncation of each block and every flipped byte of the table block
// is refused or loads cleanly; nothing crashes and nothing leaks.
TEST(ModuleLoad, TruncatedAndCorruptModulesNeverCrash)
{
    ModuleBuilder b;
    fullModule(b);
    b.finish();
    TestHost host;
    std::size_t freeAtStart = host.heapFreeBytes();
    // Takes its arguments by value and builds fresh blocks each time, so damage from one attempt
    // cannot reach the next.
    auto attempt = [&](std::vector<unsigned char> code, std::vector<unsigned char> data,
                       std::vector<unsigned char> image) {
        // Each block is allocated for exactly the bytes given, and the size fields below match it.
        // A cut is therefore not visible as a size that disagrees with its block.
        auto block = [](const std::vector<unsigned char>& v) {
            QlGlobalHandle h = qlGlobalAlloc(QL_GMEM_MOVEABLE, v.size());
            if (!v.empty()) std::memcpy(h, v.data(), v.size());
            return h;
        };
        CompiledModule c{};
        c.format = QL_COMPILED_MODULE_FORMAT;
        c.codeBlock = block(code);
        c.dataArea = block(data);
        c.moduleImage = block(image);
        c.codeSize = static_cast<std::uint32_t>(code.size());
        c.dataSize = static_cast<std::uint32_t>(data.size());
        c.imageSize = static_cast<std::uint32_t>(image.size());
        // Neither 0 nor 1, so a load that reports no result fails the checks below.
        int result = -1;
        ScriptModule* m = host.load(c, &result);
        // The module is unloaded before its blocks are freed, since a loaded module needs them
        // until then.
        if (m) host.unload(m);
        freeCompiledModule(c);
        return result;
    };
    const std::vector<unsigned char> code = b.codeBytes();
    const std::vector<unsigned char> data = b.dataBytes();
    const std::vector<unsigned char> image = b.imageBytes();
    // The undamaged module has to load through the same path, otherwise the refusals below would
    // prove nothing about the damage.
    ASSERT_EQ(attempt(code, data, image), 0);
    for (std::size_t n = 0; n < image.size(); ++n)
        EXPECT_EQ(attempt(code, data, {image.begin(), image.begin() + n}), 1) << "image cut at " << n;
    // From two bytes up, the cut code still begins with the size word of the full block, which no
    // longer agrees with the shorter length.
    for (std::size_t n = 0; n < code.size(); ++n)
        EXPECT_EQ(attempt({code.begin(), code.begin() + n}, data, image), 1) << "code cut at " << n;
    // The data area is cut at even lengths only.
    for (std::size_t n = 0; n < data.size(); n += 2) {
        int r = attempt(code, {data.begin(), data.begin() + n}, image);
        EXPECT_EQ(r, 1) << "data cut at " << n;
    }
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (std::size_t at = 0; at < image.size(); ++at) {
        for (int k = 0; k < 3; ++k) {
            std::vector<unsigned char> bad = image;
            // The random byte may equal the old one or fall where another value is still valid,
            // such as in a name, so both 0 and 1 are accepted.
            bad[at] = static_cast<unsigned char>(rng());
            int r = attempt(code, data, bad);
            EXPECT_TRUE(r == 0 || r == 1) << at;
        }
    }
    // A module that still loads with damaged code is only unloaded, not run.
    for (std::size_t at = 0; at < code.size(); ++at) {
        std::vector<unsigned char> bad = code;
        bad[at] = static_cast<unsigned char>(rng());
        int r = attempt(bad, data, image);
        EXPECT_TRUE(r == 0 || r == 1) << at;
    }
    // One host served all the attempts, so a block lost in any of them, refused or loaded, would
    // show in this total.
    EXPECT_EQ(host.heapFreeBytes(), freeAtStart);
}

// Specific malformations, each refused by the one check at load.
TEST(ModuleLoad, MalformedModulesAreRefused)
{
    // Each build function emits its defect inside the body of an otherwise regular Main.
    struct Case {
        const char* what;
        std::function<void(ModuleBuilder&)> build;
    } cases[] = {
        {"register operand not a register",
         [](ModuleBuilder& b) {
             // The 8 is a bare number and not made by R(), so it does not encode a register.
             b.op(OP_LOADI_I, {8, 1});
         }},
        {"register 160 (the stack top)",
         [](ModuleBuilder& b) {
             b.op(OP_MOVE_I, {R(1), 160});
         }},
        {"jump into an instruction",
         [](ModuleBuilder& b) {
             b.op(OP_LOADI_I, {R(1), 1});
             // The target works out to here() - 2, the last operand word of the load just emitted.
             b.op(OP_JUMP, {b.here() - 4 + 2});
         }},
        {"jump past the code", [](ModuleBuilder& b) { b.op(OP_JUMP, {0x7000}); }},
        {"call of an external that is not listed", [](ModuleBuilder& b) { b.op(OP_CALL, {2 * 3 + 1}); }},
        {"on error target inside an instruction", [](ModuleBuilder& b) { b.op(OP_ON_ERROR, {7}); }},
        {"bad bounds template",
         [](ModuleBuilder& b) {
             b.op(OP_ELEM_ADDR, {R(1), 4, 1});
         }},
        {"more than a register's bytes",
         [](ModuleBuilder& b) {
             b.op(OP_LOAD_MEM, {R(1), PRIVATE(0), 17});
         }},
        {"element offset register without a register after it",
         [](ModuleBuilder& b) {
             // R(9) is the last register, so there is none after it for the rest of the result.
             b.op(OP_ELEM_OFFSET_L, {R(9), LOCAL0, 1});
         }},
        {"type index past the type table",
         [](ModuleBuilder& b) {
             // No user type is declared here, so index 3 lies past an empty table.
             b.op(OP_COPY_UDT, {R(1), R(2), 3});
         }},
        {"operand count that differs from the table",
         [](ModuleBuilder& b) { b.word(instructionWord(OP_LOADI_I, 1)), b.word(0); }},
        {"breakpoint mark in stored code",
         [](ModuleBuilder& b) { b.word(instructionWord(OP_ZERO0) | BREAKPOINT_MARK); }},
    };
    for (const Case& c : cases) {
        // A new host and builder per case keep one refusal from affecting the next.
        TestHost host;
        ModuleBuilder b;
        b.privateDataBytes(4);
        procedure(b, "Main", 4, {1, 3}, [&](Label) {
            b.line(2);
            c.build(b);
        });
        // Starts at the success value, so the check for 1 also proves that the load wrote a
        // result.
        int result = 0;
        EXPECT_EQ(host.load(b, &result), nullptr) << c.what;
        EXPECT_EQ(result, 1) << c.what;
    }
}

TEST(ModuleLoad, MalformedTablesAreRefused)
{
    // Here Main is finished first and the build function then alters the tables, or appends code
    // behind the procedure.
    struct Case {
        const char* what;
        std::function<void(ModuleBuilder&)> build;
    } cases[] = {
        {"line table entry inside an instruction", [](ModuleBuilder& b) { b.image().lines.push_back(7); }},
        {"procedure start inside an instruction", [](ModuleBuilder& b) { b.image().procedures[0].codeStart = 6; }},
        {"procedure end past the code", [](ModuleBuilder& b) { b.image().procedures[0].codeEnd = 0x4000; }},
        {"module variable past the data bytes", [](ModuleBuilder& b) { b.privateVar(4, TYPE_LONG, "x"); }},
        {"module variable at a public offset",
         [](ModuleBuilder& b) {
             // The data bytes are raised to 0x5000 so that a variable at 0x4000 fits inside them;
             // only its public offset is left as a reason to refuse it.
             b.privateDataBytes(0x5000);
             b.privateVar(0x4000, TYPE_INTEGER, "x");
         }},
        {"user type that contains itself",
         [](ModuleBuilder& b) {
             // The first type added gets index 0, and its member names type index 0, which is the
             // type itself.
             b.userType({"Loop", TYPE_KIND_USER, 4, 0, {{"self", TYPE_USER, 0, 0, NO_BOUNDS}}});
         }},
        {"member past the type's size",
         [](ModuleBuilder& b) {
             // A long takes 4 bytes from offset 0, but the type declares only 2.
             b.userType({"Small", TYPE_KIND_USER, 2, 0, {{"l", TYPE_LONG, 0, 0, NO_BOUNDS}}});
         }},
        {"class of an extension that is not named",
         [](ModuleBuilder& b) {
             // The first field is an index into the extension names, and this case adds none.
             b.objectClass({3, 1, "C"});
         }},
        {"object variable of a class that is not listed",
         [](ModuleBuilder& b) { b.privateVar(0, TYPE_OBJECT, "o", 2); }},
        {"code that does not end with a return", [](ModuleBuilder& b) { b.op(OP_ZERO0); }},
        {"format value", [](ModuleBuilder&) {}},
    };
    for (const Case& c : cases) {
        TestHost host;
        ModuleBuilder b;
        b.privateDataBytes(4);
        procedure(b, "Main", 4, {1, 3}, [&](Label) {
            b.line(2);
            b.op(OP_ZERO0);
        });
        c.build(b);
        CompiledModule compiled = b.build();
        // The builder fills in the right format itself, so the wrong one is set on the finished
        // descriptor.
        if (std::string(c.what) == "format value") compiled.format = 4;
        int result = 0;
        EXPECT_EQ(host.load(compiled, &result), nullptr) << c.what;
        EXPECT_EQ(result, 1) << c.what;
        // A refused load leaves the blocks with the caller, who still has to free them.
        freeCompiledModule(compiled);
    }
}

TEST(ModuleLoad, SizesMustMatchTheBlocks)
{
    TestHost host;
    ModuleBuilder b;
    procedure(b, "Main", 2, {1, 2}, [](Label) {});
    CompiledModule compiled = b.build();
    struct Case {
        const char* what;
        std::function<void(CompiledModule&)> change;
    } cases[] = {
        {"code size past its block", [](CompiledModule& c) { c.codeSize += 2; }},
        {"table block size past its block", [](CompiledModule& c) { c.imageSize += 1; }},
        {"no data area", [](CompiledModule& c) { c.dataArea = nullptr; }},
        {"code size other than the block's own size word", [](CompiledModule& c) { c.codeSize -= 2; }},
    };
    for (const Case& c : cases) {
        // Only the descriptor is copied, so all cases share the same three blocks. They must
        // survive each refusal, and the original, unchanged even by the case that clears dataArea,
        // frees them once at the end.
        CompiledModule changed = compiled;
        c.change(changed);
        int result = 0;
        EXPECT_EQ(host.load(changed, &result), nullptr) << c.what;
        EXPECT_EQ(result, 1) << c.what;
    }
    freeCompiledModule(compiled);
}

// Values a running script computes are checked where they are used.
TEST(ModuleLoad, OperandsComputedAtRunTimeAreBoundsChecked)
{
    // In these cases the instructions are well formed, and what is wrong is the address or handle
    // they work on.
    struct Case {
        const char* what;
        std::function<void(ModuleBuilder&)> emit;
    } cases[] = {
        {"frame offset past the stack",
         [](ModuleBuilder& b) {
             b.op(OP_LOADL_I, {R(1), 3000});
         }},
        {"frame address in a register",
         [](ModuleBuilder& b) {
             // The address reaches the second instruction through a register, so the load sees
             // only an ordinary constant.
             b.op(OP_LOADI_I, {R(2), 0x3FF0});
             b.op(OP_LOADREF_I, {R(1), R(2)});
         }},
        {"private data past the variable area",
         [](ModuleBuilder& b) {
             // Offset 0x100 is 256, while the module has 4 bytes of private data.
             b.op(OP_LOADI_I, {R(2), PRIVATE(0x100)});
             b.op(OP_STOREREF_L, {R(2), R(1)});
         }},
        {"public data without linked public variables",
         [](ModuleBuilder& b) {
             b.op(OP_LOAD_MEM, {R(1), 0x4000, 2});
         }},
        {"string handle past the constant pool",
         [](ModuleBuilder& b) {
             b.op(OP_LOADI_I, {R(1), 0x2000});
             b.op(OP_COPY_STR, {R(1)});
         }},
        {"heap handle that names no block",
         [](ModuleBuilder& b) {
             b.op(OP_LOADI_I, {R(1), 0x0F01});
             b.op(OP_FREE_STR_R, {R(1)});
         }},
        {"return offset overwritten in the frame",
         [](ModuleBuilder& b) {
             // The case needs frame offset 8 to be where the return offset is kept; the store
             // itself goes through, and the run must still end in the error.
             b.op(OP_STORELI_I, {8, 7});
         }},
        {"element load through a handle that names no block",
         [](ModuleBuilder& b) {
             b.op(OP_LOADI_I, {R(1), 0x0F01});
             b.op(OP_LOADI_I, {R(2), 0});
             b.op(OP_LOAD_ELEM, {R(3), R(1), R(2), 2});
         }},
        {"element store through an even handle",
         [](ModuleBuilder& b) {
             // The handle here is even, unlike the odd 0x0F01 used in the load case above.
             b.op(OP_LOADI_I, {R(1), 0x0100});
             b.op(OP_LOADI_I, {R(2), 0});
             b.op(OP_STORE_ELEM, {R(1), R(2), R(3), 4});
         }},
        {"element offset of a local that names no block",
         [](ModuleBuilder& b) {
             // The handle is placed in a local and index 0 is pushed, so the handle is the only
             // bad input to the element lookup.
             b.op(OP_STORELI_I, {LOCAL0, 0x0F03});
             b.op(OP_PUSH_IMM, {0});
             b.op(OP_ELEM_OFFSET_L, {R(0), LOCAL0, 1});
         }},
    };
    for (const Case& c : cases) {
        TestHost host;
        ModuleBuilder b;
        b.privateDataBytes(4);
        procedure(b, "Main", 4, {1, 3}, [&](Label) {
            b.line(2);
            c.emit(b);
        });
        ScriptModule* m = host.load(b);
        // The load has to succeed, otherwise the error below would not come from a check made
        // during the run.
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(host.runOnce(m, "Main").error, 51u) << c.what;
    }
}

}  // namespace
