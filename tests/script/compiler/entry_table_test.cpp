// The compiler driven through its entry table, as a host drives it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler_test_support.h"
#include "script/compiler/message_numbers.h"

// Answers one size or offset for each index 0 to 5; the order of the answers has to match the
// layout array in the first test.
extern "C" std::size_t quilcompLayoutFromC(int which);

namespace compiler {
namespace {

using test::Host;
using test::LoggedMessage;

// The end word alone. Its two bytes are equal, so it reads the same in either byte order.
const unsigned char kEmptyTable[] = {0xFF, 0xFF};
// A section kind of 0, which the loader refuses; the end word after it does not rescue the table.
const unsigned char kMalformedTable[] = {0x00, 0x00, 0xFF, 0xFF};

// A compile's result; the module blocks of a successful compile are freed
// with it, as a host frees them.
struct Compiled {
    std::uint16_t result = 0;
    CompileRequest request{};

    Compiled() = default;
    // The request is copied whole, then the source's module is cleared, so that just one of the
    // two destructors frees the blocks.
    Compiled(Compiled&& other) noexcept : result(other.result), request(other.request)
    {
        other.request.module = CompiledModule{};
    }
    // A copy would hold the same block handles, and the second destructor would free them again.
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    // Each block is unlocked before it is freed. A compile that failed leaves the three handles
    // null, so there is nothing to release.
    ~Compiled()
    {
        for (QlGlobalHandle block : {request.module.codeBlock, request.module.dataArea, request.module.moduleImage})
            if (block != nullptr) {
                qlGlobalUnlock(block);
                qlGlobalFree(block);
            }
    }
};

// Runs one compile through the host's entry table. The request starts out zeroed, so outputs the
// compiler does not write read as 0 or null; messages go through the host's collection. The module
// blocks live as long as the returned object, so a test that uses just the result of a temporary
// frees them in the same statement.
Compiled compile(Host& host, const char* source, const void* extensionTable = nullptr, SymbolSet* extra = nullptr)
{
    Compiled c;
    c.request.source = source;
    c.request.collection = &host.collection;
    c.request.extensionTable = extensionTable;
    c.result = host.rtns.cmpCompile(&c.request, extra);
    return c;
}

// Checks the sizes as well as the handles: a host that reads a size without looking at its handle
// must also find nothing.
void expectNoModuleBlocks(const CompileRequest& request)
{
    EXPECT_EQ(request.module.codeBlock, nullptr);
    EXPECT_EQ(request.module.dataArea, nullptr);
    EXPECT_EQ(request.module.moduleImage, nullptr);
    EXPECT_EQ(request.module.codeSize, 0u);
    EXPECT_EQ(request.module.dataSize, 0u);
    EXPECT_EQ(request.module.imageSize, 0u);
}

TEST(EntryTable, HostHeaderHasOneLayoutInCAndCpp)
{
    // Sizes alone can agree while a field has moved into padding, so two offsets inside the
    // structures are compared as well. A new entry needs its index on the C side and a higher loop
    // bound below.
    const std::size_t layout[] = {
        sizeof(SymbolSet),      sizeof(SymbolSetCollection),           offsetof(SymbolSetCollection, callback),
        sizeof(CompileRequest), offsetof(CompileRequest, messageLine), sizeof(CompilerRoutineTable)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(quilcompLayoutFromC(i), layout[i]) << i;
}

// cmpVersion is called with no cmpInit before it. fillRoutineTable returns its argument, so a null
// table comes back as null.
TEST(EntryTable, VersionIsAvailableBeforeStartUp)
{
    CompilerRoutineTable rtns{};
    EXPECT_EQ(fillRoutineTable(&rtns), &rtns);
    EXPECT_EQ(rtns.cmpVersion(), QL_COMPILER_VERSION);
    EXPECT_EQ(fillRoutineTable(nullptr), nullptr);
}

TEST(EntryTable, StartUpBuildsTheBuiltinSetOnce)
{
    CompilerRoutineTable rtns{};
    fillRoutineTable(&rtns);
    ASSERT_EQ(rtns.cmpInit(), 0);
    EXPECT_EQ(globals().builtinSet.state, SET_COMPACTED);
    EXPECT_EQ(globals().builtinSet.setId, QL_ALL_SETS);
    // The address of the set's first part stands for the whole set: a second start-up that rebuilt
    // it would show a different block.
    void* block = globals().builtinSet.parts[0];
    EXPECT_EQ(rtns.cmpInit(), 0);
    EXPECT_EQ(globals().builtinSet.parts[0], block) << "a second start-up changes nothing";
    // One cmpTerm undoes both cmpInit calls, so start-ups are not counted.
    rtns.cmpTerm();
    EXPECT_EQ(globals().builtinSet.state, SET_NONE);
    // A shut-down with nothing started has to be harmless and must not spoil the next start-up.
    rtns.cmpTerm();
    EXPECT_EQ(rtns.cmpInit(), 0);
    rtns.cmpTerm();
}

TEST(EntryTable, FailedStartUpLeavesNothingBehind)
{
    CompilerRoutineTable rtns{};
    fillRoutineTable(&rtns);
    int failures = 0;
    // Each pass lets n allocations succeed and fails the next one, so the failure moves through
    // start-up one allocation at a time.
    for (int n = 0; n < 40; ++n) {
        testing::failAllocationsAfter(n, 1);
        std::int32_t result = rtns.cmpInit();
        // Switched off straight after the call, so that a failure start-up did not use up cannot
        // hit a later step of the test.
        testing::stopAllocationFailures();
        ASSERT_TRUE(result == 0 || result == QL_COMPILER_INIT_FAILED) << n;
        if (result != 0) {
            ++failures;
            EXPECT_EQ(globals().builtinSet.state, SET_NONE) << n;
            // Compiling without a built-in set is safe.
            Host host;
            // Called after the Host is constructed, so that the compile below runs without a
            // built-in set even if constructing the Host started the compiler.
            rtns.cmpTerm();
            EXPECT_EQ(compile(host, "dim x").result, QL_COMPILE_OK);
        }
        // Also undoes a successful start-up; otherwise the next pass would find the set already
        // built and allocate nothing.
        rtns.cmpTerm();
    }
    // Without one real failure the loop would pass and prove nothing.
    EXPECT_GT(failures, 0);
}

// NO_HANDLE stands for having no handle, and closing it succeeds with 0. Null is what a failed
// cmpOpen returns, so closing it or adding to it reports failure with 1.
TEST(EntryTable, HandleArgumentsThatNameNoHandle)
{
    Host host;
    EXPECT_EQ(host.rtns.cmpClose(NO_HANDLE), 0);
    EXPECT_EQ(host.rtns.cmpClose(nullptr), 1);
    EXPECT_EQ(host.rtns.cmpAddExtension(nullptr, "Mod", kEmptyTable), 1);
    EXPECT_EQ(host.rtns.cmpDropSets(nullptr, 1), nullptr);
}

// Set id 0 makes a handle that can be filled and closed without error, yet its contents are
// discarded: the collection still counts 0 sets.
TEST(EntryTable, HandleWithIdZeroStoresNothing)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 0, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(host.rtns.cmpAddExtension(handle, "Mod", kEmptyTable), 0);
    EXPECT_EQ(host.rtns.cmpClose(handle), 0);
    EXPECT_EQ(host.collection.count, 0);
}

TEST(EntryTable, ExtensionTablesLoadIntoTheHandle)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 4, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(host.rtns.cmpAddExtension(handle, "Office", kEmptyTable), 0);
    // The module name is optional. Both tables go into the one set that the close stores.
    EXPECT_EQ(host.rtns.cmpAddExtension(handle, nullptr, kEmptyTable), 0);
    EXPECT_EQ(host.rtns.cmpClose(handle), 0);
    ASSERT_EQ(host.collection.count, 1);

    // The module name is a name of the stored set.
    SymbolSetHandle* later = host.rtns.cmpOpen(&host.collection, 0, nullptr);
    char text[8];
    // Registering OFFICE gives back the entry made by Office, with its first spelling: names match
    // without regard to case. The six letters and the terminator fit the 8 bytes of text.
    EXPECT_STREQ(nameText(*later->context, registerName(*later->context, "OFFICE"), text, sizeof text), "Office");
    host.rtns.cmpClose(later);
}

// A null table counts as malformed too. The failed load marks the handle, so its close returns 1
// and stores nothing, and the second pass starts with an empty collection again.
TEST(EntryTable, MalformedTableFailsTheHandle)
{
    Host host;
    for (const void* table : {static_cast<const void*>(kMalformedTable), static_cast<const void*>(nullptr)}) {
        SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 4, nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(host.rtns.cmpAddExtension(handle, "Mod", table), 1);
        EXPECT_EQ(host.rtns.cmpClose(handle), 1);
        EXPECT_EQ(host.collection.count, 0);
    }
    EXPECT_TRUE(host.log.messages.empty()) << "a handle's messages reach nobody";
}

TEST(EntryTable, AbortWhileLoadingKeepsTheHandleForClose)
{
    Host host;
    SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 4, nullptr);
    ASSERT_NE(handle, nullptr);
    std::string longName(200, 'm');  // refused as a name: the load aborts
    EXPECT_EQ(host.rtns.cmpAddExtension(handle, longName.c_str(), kEmptyTable), 1);
    EXPECT_EQ(host.rtns.cmpAddExtension(handle, "Mod", kEmptyTable), 0) << "the handle is still sound memory";
    // The failure sticks: the good table added in between does not clear it, so the close still
    // refuses to store the set.
    EXPECT_EQ(host.rtns.cmpClose(handle), 1);
    EXPECT_EQ(host.collection.count, 0);
}

TEST(EntryTable, OpenWithoutMemoryReturnsNull)
{
    Host host;
    // A stored set gives cmpOpen something to mark as in use, which makes a use count left behind
    // by a failed open visible at the end.
    ASSERT_EQ(host.storeSet(1, {"a"}), 0);
    int nulls = 0;
    for (int n = 0; n < 20; ++n) {
        testing::failAllocationsAfter(n, 1);
        SymbolSetHandle* handle = host.rtns.cmpOpen(&host.collection, 2, nullptr);
        testing::stopAllocationFailures();
        if (handle == nullptr) {
            ++nulls;
            continue;
        }
        EXPECT_EQ(host.rtns.cmpClose(handle), 0) << n;
        // Removes whatever the close stored under id 2, so that each pass opens against set 1
        // alone.
        host.rtns.cmpDropSets(&host.collection, 2);
    }
    EXPECT_GT(nulls, 0);
    EXPECT_EQ(host.collection.count, 1);
    // Failed opens and closed handles alike must have given back their use of set 1.
    EXPECT_EQ(host.collection.sets[0].useCount, 0);
}

TEST(EntryTable, EmptySourceCompiles)
{
    Host host;
    for (const char* source : {"", "' only a comment\r\n", "\n\n"}) {
        Compiled c = compile(host, source);
        EXPECT_EQ(c.result, QL_COMPILE_OK) << source;
        EXPECT_EQ(c.request.module.format, QL_COMPILED_MODULE_FORMAT);
        EXPECT_EQ(c.request.messageNumber, 0u);
        EXPECT_EQ(c.request.messageLine, 0);
    }
    EXPECT_TRUE(host.log.messages.empty());
    EXPECT_EQ(compile(host, "dim x", kEmptyTable).result, QL_COMPILE_OK);
}

struct FailingSource {
    const char* source;
    std::uint32_t message;
    std::uint16_t line;
    const char* text;
};

TEST(EntryTable, CompileErrorsComeBackWithNumberTextAndLine)
{
    // One character over the limit, and blanks only, so that nothing but the length can be at
    // fault. It must outlive cases, which keeps a pointer into it.
    const std::string tooLarge(MAX_SOURCE_LENGTH + 1, ' ');
    const FailingSource cases[] = {
        {"sub main\n  x = &HZZ\nend sub\n", MSG_HEX_OVERFLOW, 2, "Overflow in hex value"},
        {"const a = \"one\n", MSG_NEWLINE_IN_STRING, 1, "Encountered newline in string"},
        {"\r\n\r\n\r\n const y = 99999%", MSG_DECIMAL_OVERFLOW, 4, "Overflow in decimal value"},
        {tooLarge.c_str(), MSG_SCRIPT_TOO_LARGE, 0, "Script is too large to be compiled"},
    };
    for (const FailingSource& f : cases) {
        // A new host for each source, so that the log comparison below also proves that exactly
        // one message was sent.
        Host host;
        Compiled c = compile(host, f.source);
        EXPECT_EQ(c.result, QL_COMPILE_ERROR);
        EXPECT_EQ(c.request.messageNumber, f.message);
        EXPECT_EQ(c.request.messageLine, f.line);
        // The format is filled in although the compile failed, unlike in the abort for want of the
        // source work block further down.
        EXPECT_EQ(c.request.module.format, QL_COMPILED_MODULE_FORMAT);
        expectNoModuleBlocks(c.request);
        EXPECT_EQ(host.log.messages, (std::vector<LoggedMessage>{{f.line, f.text}}));
    }
}

TEST(EntryTable, MalformedRequestTableEndsWithMessage89)
{
    Host host;
    Compiled c = compile(host, "dim x", kMalformedTable);
    EXPECT_EQ(c.result, QL_COMPILE_ERROR);
    EXPECT_EQ(c.request.messageNumber, MSG_BAD_EXTENSIONS);
    expectNoModuleBlocks(c.request);
    ASSERT_EQ(host.log.messages.size(), 1u);
    EXPECT_EQ(host.log.messages[0].text, "Error in format of compiler extensions");
}

// A compile that cannot get its context is refused, a result distinct from a compile error. The
// count in the text includes the refused compile itself, hence 1, and it must be back at 0
// afterwards.
TEST(EntryTable, NoContextRefusesTheCompile)
{
    Host host;
    // Just one failure is set, and the compile's first allocation uses it up, so it needs no
    // switching off.
    testing::failAllocationsAfter(0, 1);
    Compiled c = compile(host, "dim x");
    EXPECT_EQ(c.result, QL_COMPILE_REFUSED);
    EXPECT_EQ(c.request.messageNumber, MSG_OUT_OF_MEMORY);
    EXPECT_EQ(c.request.messageLine, 0);
    EXPECT_EQ(host.log.messages, (std::vector<LoggedMessage>{{0, "Can't compile script: 1 scripts compiling"}}));
    EXPECT_EQ(globals().compilationsInProgress, 0);
}

TEST(EntryTable, OutOfMemoryAnywhereInACompileFreesEverything)
{
    Host host;
    ASSERT_EQ(host.storeSet(3, {"stored"}), 0);
    // Mixes a string, a floating-point and a hex constant with a variable, so that the failure can
    // strike in different parts of the compile.
    const char* source = "const a$ = \"text\", b = 1.5, c = &H10\ndim d\n";
    int outOfMemory = 0;
    for (int n = 0; n < 40; ++n) {
        host.log.messages.clear();
        testing::failAllocationsAfter(n, 1);
        Compiled c = compile(host, source);
        testing::stopAllocationFailures();
        // Nothing to check for a pass that succeeded; its module blocks are freed with c.
        if (c.result == QL_COMPILE_OK) continue;
        if (c.result == QL_COMPILE_ERROR) {
            ++outOfMemory;
            EXPECT_EQ(c.request.messageNumber, MSG_OUT_OF_MEMORY) << n;
            expectNoModuleBlocks(c.request);
        } else {
            // Early failures leave no context to compile in, so they end as refusals and not as
            // errors.
            EXPECT_EQ(c.result, QL_COMPILE_REFUSED) << n;
        }
    }
    EXPECT_GT(outOfMemory, 0);
    // Set 3 is in use while a compile runs; a path that left without releasing it would show here
    // as a count above 0.
    EXPECT_EQ(host.collection.sets[0].useCount, 0);
    EXPECT_EQ(globals().compilationsInProgress, 0);
}

TEST(EntryTable, OutOfMemoryAbortReportsNoLine)
{
    Host host;
    // The source work block is the first block a compile allocates after its
    // own set: fail it alone.
    int n = 0;
    // Passes that end in a refusal are skipped; the first one that ends in a compile error is the
    // one wanted, so the loop stops there.
    for (; n < 20; ++n) {
        testing::failAllocationsAfter(n, 1);
        Compiled c = compile(host, "\n\ndim x");
        testing::stopAllocationFailures();
        if (c.result == QL_COMPILE_ERROR) {
            EXPECT_EQ(c.request.messageNumber, MSG_OUT_OF_MEMORY);
            EXPECT_EQ(c.request.messageLine, 0);
            EXPECT_EQ(c.request.module.format, 0) << "the request keeps its cleared outputs";
            break;
        }
    }
    // Fails if the loop ran out without meeting that error, in which case nothing above was
    // checked.
    EXPECT_LT(n, 20);
}

TEST(EntryTable, CompileRestoresTheCallersFloatingPointMode)
{
    Host host;
    // Rounding down is not the default mode, so a compile that set its own mode and did not put
    // this one back is noticed.
    ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
    // 0.1 has no exact binary form and 1E39 is beyond the range of a Single, so the compiler has
    // real floating-point work to do.
    EXPECT_EQ(compile(host, "const x = 0.1 + 1E39").result, QL_COMPILE_OK);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    // The mode belongs to the thread and would otherwise leak into the tests that run after this
    // one.
    std::fesetround(FE_TONEAREST);
}

// A host that drops its sets from inside the message callback, while the compile that sent the
// message is still using them.
struct DroppingHost : Host {
    // Static, because the callback is a plain function pointer; the object arrives through
    // userData, which must have been set from a DroppingHost pointer for the cast to be valid.
    static void QL_STDCALL dropAll(std::uint32_t, const char*, void* userData)
    {
        DroppingHost& self = *static_cast<DroppingHost*>(userData);
        self.rtns.cmpDropSets(&self.collection, QL_ALL_SETS);
        self.countInCallback = self.collection.count;
    }
    // Starts at -1 so that a callback that did not run cannot pass for one that saw an empty
    // collection.
    int countInCallback = -1;
};

TEST(EntryTable, DropFromTheCallbackWaitsForTheCompileToEnd)
{
    DroppingHost host;
    ASSERT_EQ(host.storeSet(1, {"a"}), 0);
    host.collection.callback = &DroppingHost::dropAll;
    host.collection.userData = &host;
    EXPECT_EQ(compile(host, "const x = &HZZ").result, QL_COMPILE_ERROR);
    // The drop leaves the set in place while the compile uses it, so the callback still counts 1;
    // the set goes when the compile ends, which gives the 0 below.
    EXPECT_EQ(host.countInCallback, 1);
    EXPECT_EQ(host.collection.count, 0);
}

TEST(EntryTable, SharedLibraryExportsOnlyTheEntryTable)
{
    // The tests run from build/tests; the library is in build/lib.
    std::string path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libquilcomp.so";
    // RTLD_LOCAL keeps the library's symbols out of the global scope, and lookups through this
    // handle do not search the test program, which has the compiler's functions linked in as well.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Export = CompilerRoutineTable* (*)(CompilerRoutineTable*);
    auto exported = reinterpret_cast<Export>(dlsym(library, "ExpCompilerRtns"));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(dlsym(library, "cmpInit"), nullptr);
    // The mangled C++ name of compiler::scanToken; the line above tries a plain C name, so both
    // kinds of internal symbol are covered.
    EXPECT_EQ(dlsym(library, "_ZN8compiler9scanTokenERNS_15CompilerContextE"), nullptr);

    CompilerRoutineTable rtns{};
    ASSERT_EQ(exported(&rtns), &rtns);
    EXPECT_EQ(rtns.cmpVersion(), QL_COMPILER_VERSION);
    ASSERT_EQ(rtns.cmpInit(), 0);
    SymbolSetCollection collection{};
    test::MessageLog log;
    log.attachTo(collection);
    CompileRequest request{};
    request.source = "sub main\n  x = 1e400\nend sub\n";
    request.collection = &collection;
    EXPECT_EQ(rtns.cmpCompile(&request, nullptr), QL_COMPILE_ERROR);
    EXPECT_EQ(request.messageNumber, MSG_DECIMAL_OVERFLOW);
    EXPECT_EQ(log.messages, (std::vector<LoggedMessage>{{2, "Overflow in decimal value"}}));
    // Must come before dlclose, which may unmap the code that rtns points to.
    rtns.cmpTerm();
    dlclose(library);
}

}  // namespace
}  // namespace compiler
