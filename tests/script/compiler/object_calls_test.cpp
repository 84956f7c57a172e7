// Objects of a host class through the compile entry and the runtime: the
// code that member calls, Set, New and Nothing compile to, the messages of
// their faults, and scripts run against a host that counts the references
// of its objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../runtime/test_host.h"
#include "extension_table_builder.h"
#include "platform/byte_codec.h"
#include "script/compiler/message_numbers.h"
#include "script/pcode/disassembler.h"
#include "tests/script/compiler/compiler_test_support.h"

namespace compiler::test {
namespace {

using builtins::Class;
using builtins::FN;
using builtins::Member;
using builtins::Routine;
using builtins::ST;

// Host routine and member numbers; the class id differs from all of them,
// so the host tells its object operations apart.
enum : std::uint16_t {
    // These numbers also appear as operands in the instructions expected below, such as the 1 of
    // Add in "OP_CALL_HOST_METHOD 0, 1, 514" and the 5 of the class in "OP_OBJ_NEW_L L-6, 0, 5".
    // Renumbering means changing those texts too.
    ADD = 1,
    VALUE_READ = 2,
    VALUE_WRITE = 3,
    TIMES = 4,
    COUNTER_CLASS = 5,
    CHILD = 6,
    CELL = 7,
    PRINT = 8,
    LINK = 9,
    NOTE = 10,
    ORIGIN = 11,
    NOTE_COUNTER = 12,
    DEFAULT_MEMBER = 13,
};

// The extension table of the compile request: the class Counter, the
// statements Note (a Long) and NoteCounter (a Counter), Origin, a function
// whose result is a user type, and Screen, an object constant of no class.
std::vector<unsigned char> hostTable()
{
    // Value has two entries with different numbers, so reading and assigning reach the host as
    // different calls. Cell has a read entry alone, which is why the assignment to c.Cell(1) is
    // refused in the fault cases. The entry without a name is what c(5) calls.
    static constexpr Member members[] = {
        {"Add", MEMBER_METHOD, ADD, "", 1, 1, "I"},
        {"Value", MEMBER_PROPERTY_READ, VALUE_READ, "I", 0, 0, ""},
        {"Value", MEMBER_PROPERTY_WRITE, VALUE_WRITE, "", 1, 1, "I"},
        {"Times", MEMBER_METHOD_WITH_RESULT, TIMES, "L", 1, 1, "I"},
        {"Child", MEMBER_PROPERTY_READ, CHILD, "O(Counter)", 0, 0, ""},
        {"Cell", MEMBER_PROPERTY_READ, CELL, "I", 1, 1, "I"},
        {"Print", MEMBER_METHOD, PRINT, "", 0, 0, ""},
        {"Link", MEMBER_PROPERTY_WRITE, LINK, "", 1, 1, "O(Counter)"},
        {"", MEMBER_DEFAULT, DEFAULT_MEMBER, "L", 1, 1, "I"},
    };
    static constexpr Routine routines[] = {
        {"Note", ST, 0, NOTE, "", 1, 1, "L"},
        {"NoteCounter", ST, 0, NOTE_COUNTER, "", 1, 1, "O(Counter)"},
    };
    static constexpr builtins::Constant constants[] = {builtins::object("Screen", "", 12)};
    TableBuilder t;
    t.word(3).word(7).name("Point").word(2).name("x").word(VT_INTEGER).name("y").word(VT_INTEGER).end();
    t.classSection(Class{"Counter", COUNTER_CLASS, "", members});
    t.routines(routines);
    t.constants(constants);
    // Origin is written word by word because its result refers to the type Point by name; Point's
    // own section comes first in the table.
    t.word(1).word(0).name("Origin").word(ORIGIN).word(VT_USER_TYPE).name("Point").word(0).word(0).end();
    t.end();
    // The bytes are copied out because the builder that holds them ends with this function.
    return {t.data(), t.data() + t.size()};
}

struct Compiled {
    std::uint16_t result = 0;
    std::uint32_t message = 0;
    std::string text;
    CompiledModule module{};
    std::vector<std::string> code;  // the instructions, without offsets
    // The module is freed here, so a Compiled is filled in place through a reference; a copy would
    // free the same blocks a second time.
    ~Compiled() { testing_support::freeCompiledModule(module); }
};

void compile(const std::string& source, Compiled& out)
{
    // Built on the first call and kept for the whole process, since each request merely points at
    // the bytes.
    static const std::vector<unsigned char> table = hostTable();
    Host host;
    CompileRequest request{};
    request.source = source.c_str();
    request.collection = &host.collection;
    request.extensionTable = table.data();
    out.result = host.rtns.cmpCompile(&request, nullptr);
    out.message = request.messageNumber;
    if (!host.log.messages.empty()) out.text = host.log.messages.back().text;
    // Stored before the result is looked at, so that the destructor also gets whatever a failed
    // compilation left in the request.
    out.module = request.module;
    if (out.result != QL_COMPILE_OK) return;
    std::istringstream lines(
        pcode::disassemble(static_cast<const unsigned char*>(out.module.codeBlock), out.module.codeSize, 4));
    // The first six characters of a listing line are the offset. Without them the expected texts
    // do not depend on where an instruction lies; a line shorter than that would make substr
    // throw.
    for (std::string line; std::getline(lines, line);) out.code.push_back(line.substr(6));
}

std::string inMain(const std::string& body)
{
    // The body must end with a newline. It may also close main and open another procedure, as the
    // first test does, because the "end sub" added here closes whichever procedure is open last.
    return "sub main\n" + body + "end sub\n";
}

// Whether `code` holds `part` as consecutive instructions.
bool contains(const std::vector<std::string>& code, const std::vector<std::string>& part)
{
    // The match is on whole instruction texts with nothing in between, so an instruction inserted
    // into a sequence makes the expectation fail.
    return std::search(code.begin(), code.end(), part.begin(), part.end()) != code.end();
}

std::string listing(const std::vector<std::string>& code)
{
    std::string text;
    for (const std::string& line : code) text += line + "\n";
    return text;
}

TEST(ObjectCode, MemberCallsPassTheObjectLastAndCountIt)
{
    Compiled m;
    compile(inMain("  dim c as new Counter\n  c.Add 5\n  n% = c.Times(3)\n  c.Value = n%\nend sub\n"
                   "sub other\n  dim d as Counter\n  set d = new Counter\n  set d = nothing\n"),
            m);
    ASSERT_EQ(m.result, QL_COMPILE_OK) << m.text;
    // The object is made into the local; a method pushes its argument, then
    // the object, and counts both; a function's result slot comes on top.
    EXPECT_TRUE(contains(m.code, {"OP_OBJ_NEW_L L-6, 0, 5"})) << listing(m.code);
    EXPECT_TRUE(contains(m.code, {"OP_PUSH_ADDR_P P-2", "OP_PUSH_ADDR_L L-6", "OP_CALL_HOST_METHOD 0, 1, 514"}))
        << listing(m.code);
    // The result slot P-6 is cleared before its address is pushed. Pushed last, it reaches the
    // host as args[0], with the object in args[1] and the argument in args[2], the order that
    // CounterHost::dispatch reads.
    EXPECT_TRUE(contains(m.code, {"OP_PUSH_ADDR_L L-6", "OP_STOREPI_L P-6, 0", "OP_PUSH_ADDR_P P-6",
                                  "OP_CALL_HOST_METHOD_FN 0, 4, 514"}))
        << listing(m.code);
    EXPECT_TRUE(contains(m.code, {"OP_CALL_HOST_METHOD 0, 3, 514"})) << listing(m.code);
    // Set: the new object is stored without a second reference; Nothing
    // releases the old one.
    EXPECT_TRUE(contains(m.code, {"OP_OBJ_NEW_R r0, 0, 5", "OP_OBJ_RELEASE_L L-6, 0, 5", "OP_STOREL_L L-6, r0"}))
        << listing(m.code);
}

TEST(ObjectCode, MemberArraysAreAddressedThroughTheirBounds)
{
    Compiled m;
    compile("type row\n  n as integer\n  cells(1 to 3) as long\nend type\ndim common as row\n" +
                inMain("  dim r as row\n  r.cells(2) = common.cells(3)\n"),
            m);
    ASSERT_EQ(m.result, QL_COMPILE_OK) << m.text;
    // A local structure: the member's offset goes into the local's address;
    // a module one: its address is loaded with the offset added.
    EXPECT_TRUE(contains(m.code, {"OP_PUSH_IMM 2", "OP_ELEM_ADDR_L r0, L-14, template:20, 1"})) << listing(m.code);
    // r0 still holds the address of the target element while r1 and r2 fetch the source; the
    // element is a Long, hence the four-byte load and store.
    EXPECT_TRUE(contains(m.code, {"OP_PUSH_IMM 3", "OP_LOADI_I r1, -32766", "OP_ELEM_ADDR r1, template:20, 1",
                                  "OP_LOAD_IND r2, r1, 4", "OP_STORE_IND r0, r2, 4"}))
        << listing(m.code);
}

TEST(ObjectCode, ObjectsOfNoClassAreCalledLateBound)
{
    Compiled m;
    compile(inMain("  Screen.Area.Width 2\n"), m);
    ASSERT_EQ(m.result, QL_COMPILE_OK) << m.text;
    // Area, a property read with a Variant result (operand 3: kind 11), gives
    // the object of no class on which Width is called; every argument is
    // followed by its type.
    EXPECT_TRUE(contains(m.code, {"OP_STOREI_FRAME_D params, -20, 0", "OP_STOREI_FRAME_D params, -12, 0",
                                  "OP_PUSH_ADDR_P P-20", "OP_LATE_CALL data:18, 3, 1, 9",
                                  "OP_LOADREF_V r0, params, -20", "OP_END_ARGS", "OP_VARIANT_TO r0, 8"}))
        << listing(m.code);
    EXPECT_TRUE(contains(m.code, {"OP_PUSH_ADDR_P P-6", "OP_PUSH_IMM 3", "OP_PUSH_ADDR_P P-4", "OP_PUSH_IMM 17"}))
        << listing(m.code);

    // The parentheses of an object constant call its default member.
    Compiled d;
    compile(inMain("  Screen(4).Show\n  if Screen is nothing then Screen.Hide\n"), d);
    ASSERT_EQ(d.result, QL_COMPILE_OK) << d.text;
    EXPECT_TRUE(contains(d.code, {"OP_LATE_CALL data:18, 1, 2, 9"})) << listing(d.code);
    // An object constant that is not Nothing: the test is decided when
    // compiled.
    EXPECT_TRUE(contains(d.code, {"OP_END_ARGS", "OP_JUMP @00AC"})) << listing(d.code);
}

struct Refusal {
    const char* body;
    std::uint32_t message;
};

TEST(ObjectCode, FaultsOfObjectCodeStopWithTheirMessage)
{
    // The message depends on where the fault stands: an unknown member is a missing method in a
    // statement and a missing member in an expression. Point is a structure and no class, so New
    // refuses it as an unknown type.
    const Refusal cases[] = {
        {"  dim c as Counter\n  c.Cell(1) = 2\n", MSG_ASSIGN_TO_EXPRESSION},
        {"  dim c as Counter\n  c.Nope 1\n", MSG_METHOD_NOT_FOUND},
        {"  dim c as Counter\n  x = c.Nope\n", MSG_MEMBER_NOT_FOUND},
        {"  dim c as Counter, d as Counter\n  c = d\n", MSG_USE_SET_FOR_OBJECTS},
        {"  set n% = 5\n", MSG_SET_FOR_OBJECTS},
        {"  dim c as Counter\n  set c = new Missing\n", MSG_UNKNOWN_TYPE},
        {"  dim c as new Point\n", MSG_UNKNOWN_TYPE},
        {"  n% = 1\n  x = n%.Value\n", MSG_DOT_NEEDS_OBJECT_2},
        {"  dim c as Counter\n  set c = 5\n", MSG_ASSIGNMENT_TYPE_MISMATCH},
        {"  dim p as Point\n  p = Origin\n", MSG_ASSIGN_TO_USER_TYPE},
        {"  dim c as Counter\n  c.Add(1)\n", MSG_SYNTAX_ERROR},
        {"  x = TRUE(1)\n", MSG_NOT_AN_ARRAY},
    };
    for (const Refusal& r : cases) {
        // A fresh Compiled for each case, so neither the message nor the module of the case before
        // can be mistaken for this one's.
        Compiled m;
        compile(inMain(r.body), m);
        EXPECT_EQ(m.result, QL_COMPILE_ERROR) << r.body;
        EXPECT_EQ(m.message, r.message) << r.body << m.text;
    }
    // A function's result is no place to store into, nor a Sub to call.
    const Refusal calls[] = {
        {"  twice%(1) = 2\n", MSG_ASSIGN_TO_CONSTANT},
        {"  twice%(1)\n", MSG_UNKNOWN_TYPE},
        {"  Screen = 1\n", MSG_ASSIGN_TO_CONSTANT},
    };
    for (const Refusal& r : calls) {
        Compiled m;
        // twice% is defined ahead of main, so it is already known as a function when the faulty
        // line is compiled.
        compile("function twice%(n as integer)\n  twice% = n * 2\nend function\n" + inMain(r.body), m);
        EXPECT_EQ(m.result, QL_COMPILE_ERROR) << r.body;
        EXPECT_EQ(m.message, r.message) << r.body << m.text;
    }
}

// A host whose Counter objects count their references: each object its
// value, its reference count and its child (made on first request, which
// the parent holds no reference to).
struct CounterHost {
    struct Counter {
        std::int32_t value = 0;
        int references = 0;
        std::uint32_t child = 0;
        std::map<int, int> cells;
    };
    // Ids start at 1, which leaves 0 to stand for Nothing.
    std::vector<Counter> objects;  // object n is objects[n - 1]
    std::vector<std::int32_t> notes;
    int errors = 0;

    // The argument is the address of a slot that holds the id, not the id itself. Nothing or an
    // unknown id is counted in errors and answered with a stand-by object, so the script runs on
    // and the test sees the fault afterwards. The reference points into the vector and does not
    // outlive a call of make.
    Counter& at(QlArgument address)
    {
        const std::uint32_t id = platform::get32(reinterpret_cast<const unsigned char*>(address));
        if (id == 0 || id > objects.size()) {
            ++errors;
            static Counter none;
            return none;
        }
        return objects[id - 1];
    }
    static std::int16_t integer(QlArgument address)
    {
        return static_cast<std::int16_t>(platform::get16(reinterpret_cast<const unsigned char*>(address)));
    }
    static unsigned char* bytes(QlArgument address) { return reinterpret_cast<unsigned char*>(address); }

    std::uint32_t make()
    {
        objects.emplace_back();
        return static_cast<std::uint32_t>(objects.size());
    }

    // args[0] is kept for the result even where there is none, so the object is in args[1] and the
    // first script argument in args[2]. For Note and NoteCounter, which have no object, the
    // argument moves up to args[1].
    void dispatch(std::uint16_t number, std::uint32_t count, QlArgument* args)
    {
        switch (number) {
            case COUNTER_CLASS:
                // The class number stands for three operations told apart by count: 0 makes an
                // object and stores its id through args[0], 1 adds a reference, and any other
                // count drops one. A new object starts with one reference, which belongs to
                // whoever asked for it.
                if (count == 0) {
                    const std::uint32_t id = make();
                    objects[id - 1].references = 1;
                    platform::put32(bytes(args[0]), id);
                } else {
                    at(args[1]).references += count == 1 ? 1 : -1;
                }
                break;
            case ADD:
                at(args[1]).value += integer(args[2]);
                break;
            case VALUE_READ:
                platform::put16(bytes(args[0]), static_cast<std::uint16_t>(at(args[1]).value));
                break;
            case VALUE_WRITE:
                at(args[1]).value = integer(args[2]);
                break;
            case TIMES:
                platform::put32(bytes(args[0]), static_cast<std::uint32_t>(at(args[1]).value * integer(args[2])));
                break;
            case CHILD: {
                // make can move the vector's elements, so no reference to the parent is held
                // across it; at is called again to store the id. The child starts with no
                // references, and each read, the first included, adds one that the script must
                // release.
                if (at(args[1]).child == 0) {
                    const std::uint32_t id = make();
                    at(args[1]).child = id;
                }
                const std::uint32_t child = at(args[1]).child;
                ++objects[child - 1].references;  // the caller's reference
                platform::put32(bytes(args[0]), child);
                break;
            }
            case CELL:
                platform::put16(bytes(args[0]), static_cast<std::uint16_t>(at(args[1]).cells[integer(args[2])]));
                break;
            case PRINT:
                // The minus sign tells a Print from a Note in the list: a value of 3 is noted as
                // -3.
                notes.push_back(-at(args[1]).value);
                break;
            case LINK: {
                const std::uint32_t linked = platform::get32(bytes(args[2]));
                // Notes the id and not the value, so a link to Nothing shows as 0. The host takes
                // no reference to the linked object.
                notes.push_back(static_cast<std::int32_t>(linked));
                break;
            }
            case NOTE:
                notes.push_back(static_cast<std::int32_t>(platform::get32(bytes(args[1]))));
                break;
            case DEFAULT_MEMBER:
                platform::put32(bytes(args[0]), static_cast<std::uint32_t>(at(args[1]).value + integer(args[2])));
                break;
            case NOTE_COUNTER:
                notes.push_back(at(args[1]).value);
                break;
            default:
                ++errors;
                break;
        }
    }
};

struct HostRun {
    std::uint32_t error = 0;
    CounterHost host;
};

void compileAndRun(const std::string& source, HostRun& run)
{
    Compiled m;
    compile(source, m);
    // A failed assertion leaves this function alone; the calling test goes on to its own
    // expectations with run as it stands.
    ASSERT_EQ(m.result, QL_COMPILE_OK) << m.text;
    // Declared after m, so the runtime is torn down before the module's blocks are freed.
    // References released during that teardown still reach run.host, which belongs to the caller
    // and outlives both.
    testing_support::TestHost host;
    host.onDispatch = [&](void*, std::uint16_t, std::uint32_t number, std::uint32_t count, QlArgument* args) {
        run.host.dispatch(static_cast<std::uint16_t>(number), count, args);
    };
    // Starts at -1 so that a load which never reports counts as a failure.
    int loaded = -1;
    ScriptModule* module = host.load(m.module, &loaded);
    ASSERT_EQ(loaded, 0);
    run.error = host.runOnce(module, "main").error;
}

TEST(ObjectRun, MembersReachTheHostAndEveryReferenceIsReleased)
{
    HostRun run;
    compileAndRun(
        "function fresh() as Counter\n"
        "  set fresh = new Counter\n"
        "  fresh.Value = 21\n"
        "end function\n"
        "function made() as Counter\n"
        "  dim c as new Counter\n"
        "  set made = c\n"
        "end function\n"
        "dim kept as Counter\n"
        "sub main\n"
        "  dim c as new Counter\n"
        "  set kept = c\n"
        "  c.Add 5\n"
        "  c.Add 2\n"
        "  Note c.Value\n"
        "  c.Value = 10\n"
        "  Note c.Times(3)\n"
        "  c.Child.Value = 4\n"
        "  Note c.Child.Value + 1\n"
        "  Note c.Child.Times(c.Value)\n"
        "  dim d as Counter\n"
        "  if d is nothing then Note -1\n"
        "  set d = (c)\n"
        "  d.Link = (c)\n"
        "  Note d.Value\n"
        "  NoteCounter (d)\n"
        "  set d = nothing\n"
        "  if d is not nothing then Note -2\n"
        "  set d = new Counter\n"
        "  d.Add 3\n"
        "  d.Print\n"
        "  set d.Link = c\n"
        "  set d.Link = nothing\n"
        "  keep c\n"
        "  dim many(2) as Counter\n"
        "  set many(1) = new Counter\n"
        "  many(1).Add 6\n"
        "  Note many(1).Value\n"
        "  Note c(5)\n"
        "  if c.Child is not nothing then Note c.Child.Value\n"
        "  fresh().Add 1\n"
        "  Note fresh().Times(2) + made.Value\n"
        "end sub\n"
        "sub keep(o as Counter)\n"
        "  dim mine as Counter\n"
        "  set mine = o\n"
        "  Note mine.Value\n"
        "end sub\n",
        run);
    EXPECT_EQ(run.error, 0u);
    EXPECT_EQ(run.host.errors, 0);
    // In script order: 5 + 2 = 7, 10 * 3 = 30, child 4 + 1 = 5, child 4 * 10 = 40, and -1 while d
    // is Nothing. Then c's id 1 from Link and its value 10 twice, read through d. The new d prints
    // -3 and links to id 1 and to 0. keep notes 10, the array element 6, the default member 10 + 5
    // = 15, the child 4, and last 21 * 2 + 0 = 42.
    EXPECT_EQ(run.host.notes, (std::vector<std::int32_t>{7, 30, 5, 40, -1, 1, 10, 10, -3, 1, 0, 10, 6, 15, 4, 42}));
    // The objects are c, its child, the second d, many(1), one from each of the two calls of
    // fresh, and one from made.
    ASSERT_EQ(run.host.objects.size(), 7u);
    // The module's variable let its reference go when the module went.
    for (const CounterHost::Counter& o : run.host.objects) EXPECT_EQ(o.references, 0) << "a reference is left over";
}

TEST(ObjectRun, ComparedResultsOfMembersAreReleased)
{
    HostRun run;
    compileAndRun(
        "sub main\n"
        "  dim a as new Counter\n"
        "  dim b as new Counter\n"
        "  if a.Child is b.Child then Note 1\n"
        "  if a.Child is a.Child then Note 2\n"
        "  if a.Child is not b.Child then Note 3\n"
        "  if a is a.Child then Note 4\n"
        "  if b.Child is not b then Note 5\n"
        "  if a.Child is nothing then Note 6\n"
        "end sub\n",
        run);
    EXPECT_EQ(run.error, 0u);
    EXPECT_EQ(run.host.errors, 0);
    // Children are made once and kept, so a.Child is the same object on both sides of the second
    // test, while a, b and their children are four different objects.
    EXPECT_EQ(run.host.notes, (std::vector<std::int32_t>{2, 3, 5}));
    ASSERT_EQ(run.host.objects.size(), 4u);
    // The comparisons read a.Child six times and b.Child three times, each read adding a
    // reference. A comparison that dropped its operands without releasing them would leave a count
    // above 0.
    for (const CounterHost::Counter& o : run.host.objects) EXPECT_EQ(o.references, 0) << "a reference is left over";
}

TEST(ObjectRun, AnObjectByValueToAProcedureDefinedLaterStaysTheCallers)
{
    HostRun run;
    compileAndRun(
        "sub main\n"
        "  dim c as new Counter\n"
        "  c.Value = 3\n"
        "  later c\n"
        "  Note c.Value\n"
        "end sub\n"
        "sub later(byval o as Counter)\n"
        "  Note o.Value\n"
        "  set o = new Counter\n"
        "  o.Value = 8\n"
        "  Note o.Value\n"
        "end sub\n",
        run);
    EXPECT_EQ(run.error, 0u);
    EXPECT_EQ(run.host.errors, 0);
    // The callee notes the 3 it was given and the 8 of its replacement; the last 3 shows that Set
    // on the parameter left the caller's variable alone. The call comes before the definition, so
    // ByVal is not yet known when it is compiled.
    EXPECT_EQ(run.host.notes, (std::vector<std::int32_t>{3, 8, 3}));
    ASSERT_EQ(run.host.objects.size(), 2u);
    for (const CounterHost::Counter& o : run.host.objects) EXPECT_EQ(o.references, 0) << "a reference is left over";
}

TEST(ObjectRun, ObjectMembersOfStructures)
{
    HostRun run;
    compileAndRun(
        "type holder\n  n as integer\n  c as Counter\nend type\n"
        "sub main\n  dim h as holder\n  set h.c = new Counter\n  h.c.Add 4\n  Note h.c.Value\nend sub\n",
        run);
    EXPECT_EQ(run.error, 0u);
    EXPECT_EQ(run.host.notes, std::vector<std::int32_t>{4});
    ASSERT_EQ(run.host.objects.size(), 1u);
    // The reference is held by a member of a local structure, so leaving main has to release the
    // objects inside structures too.
    EXPECT_EQ(run.host.objects[0].references, 0);
}

TEST(ObjectRun, ACallOnNothingIsRuntimeError91)
{
    HostRun run;
    compileAndRun("sub main\n  dim c as Counter\n  c.Add 1\nend sub\n", run);
    // Without New the variable holds Nothing, which is valid to compile; the fault appears when
    // the call is run.
    EXPECT_EQ(run.error, 91u);
    EXPECT_TRUE(run.host.notes.empty());
}

}  // namespace
}  // namespace compiler::test
