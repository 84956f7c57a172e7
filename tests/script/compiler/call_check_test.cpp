/*
 * Exercises the check of a call against the prototype of what it calls. A check is opened by
 * beginCallCheck, fed argument types one at a time, closed by endCallCheck, and the closed check
 * is then compared with its prototype by checkArguments or stored by keepCallPrototype. Between
 * opening and closing, the pending check lives in the compiler context, so functions such as
 * selectOverload and expectedParamType take just the context. Prototypes come from extension
 * tables built in the tests or from calls and definitions kept earlier in the same test. Failures
 * show in return values, in the last message number and in the logged text.
 */
#include "script/compiler/call_check.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "extension_table_builder.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/prototype_table.h"

namespace compiler {
namespace {

using builtins::Class;
using builtins::FN;
using builtins::Member;
using builtins::OVERLOAD;
using builtins::Routine;
using builtins::ST;
using test::CodegenContext;
using test::TableBuilder;
using namespace pcode;

struct CallChecks : ::testing::Test {
    CodegenContext f;
    // A reference into f, so f must stay declared before it: members are initialised in
    // declaration order.
    CompilerContext& c = f.ctx();

    void loadTable(const TableBuilder& t) { ASSERT_TRUE(loadExtensionTable(c, "Host", t.data(), t.size())); }

    // A complete call: its arguments recorded one by one, overloads
    // consulted as argument passing does.
    std::unique_ptr<CallCheck> call(std::uint16_t kind, const char* name, std::vector<std::uint16_t> args,
                                    std::uint16_t entry = 0)
    {
        // A null result means the call was refused and a message was given; there is then no
        // pending check to feed or close.
        CallCheck* check = beginCallCheck(c, kind, f.name(name), entry, false);
        if (check == nullptr) return nullptr;
        for (std::uint16_t a : args) {
            // Looked up again for each argument, because selectOverload may move the check to
            // another prototype. The overload is chosen before the argument is recorded, so the
            // choice sees the position that the argument is about to take.
            const unsigned char* p = prototypeAt(c, check->prototype);
            if (p != nullptr && (prototypeWord(p, PR_FLAGS) & PF_OVERLOADED)) selectOverload(c, a, 0);
            addArgumentType(c, a, 0);
        }
        // Closing hands the check over to the caller as a unique_ptr; the raw pointer from
        // beginCallCheck is not used after this.
        return endCallCheck(c, 0, 0);
    }
};

TEST_F(CallChecks, AProcedureCalledBeforeItsDefinitionTakesOverTheCall)
{
    // The call: a forward prototype with the call's label.
    std::uint16_t label = newLabel(c);
    // The call goes out with target 0 and a reference to the label. resolveLabels fills in the
    // real address at the end of the test, once the definition has given the label its place.
    std::uint16_t jump = emitOp(c, OP_CALL, 0);
    addLabelRef(c, operandOffset(jump, 0), label);
    auto first = call(PROTO_FORWARD_SUB, "later", {VT_INTEGER}, label);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->prototype);
    // A plain Integer argument is recorded as by reference, since the callee's own parameter list
    // is not known yet. The definition below therefore declares its parameter as VT_INTEGER |
    // TW_BYREF.
    EXPECT_EQ(first->record.get(PR_PARAMETERS), VT_INTEGER | TW_BYREF);
    ASSERT_TRUE(keepCallPrototype(c, *first));
    // A kept forward prototype does not count as a definition: the name still has no kind until
    // the procedure itself is compiled.
    EXPECT_EQ(prototypeKind(c, f.name("later")), PROTO_NONE);
    // A second call finds the forward prototype and keeps no other.
    auto second = call(PROTO_FORWARD_SUB, "later", {VT_INTEGER});
    ASSERT_TRUE(second->prototype);
    // While the prototype is a forward one, PR_ROUTINE holds the label number. After the
    // definition the same field holds the code offset of the entry, as the check near the end of
    // this test shows.
    EXPECT_EQ(prototypeWord(prototypeAt(c, second->prototype), PR_ROUTINE), label);
    PrototypeRef kept = keepCallPrototype(c, *second);
    EXPECT_EQ(kept.offset, second->prototype.offset);

    // The definition: the label stands at its entry.
    emitOp(c, OP_RETURN);
    std::uint16_t entry = codeOffset(c);
    // The last argument marks a definition rather than a call. It finds the forward prototype left
    // by the calls and turns it into a PROTO_SCRIPT_SUB one, without a further keepCallPrototype.
    CallCheck* definition = beginCallCheck(c, PROTO_SCRIPT_SUB, f.name("later"), entry, true);
    ASSERT_NE(definition, nullptr);
    ASSERT_TRUE(definition->prototype);
    addArgumentType(c, VT_INTEGER | TW_BYREF, 0);
    auto defined = endCallCheck(c, 0, 0);
    EXPECT_EQ(checkArguments(c, *defined), 0);
    emitOp(c, OP_RETURN);
    EXPECT_EQ(prototypeKind(c, f.name("later")), PROTO_SCRIPT_SUB);
    auto after = call(PROTO_SCRIPT_SUB, "later", {VT_INTEGER});
    EXPECT_EQ(prototypeWord(prototypeAt(c, after->prototype), PR_ROUTINE), entry);
    resolveLabels(c, {});
    // The first instruction now points at the entry, which is the offset after the call and the
    // return emitted before the definition.
    EXPECT_EQ(f.code()[0], "OP_CALL @000A");
}

TEST_F(CallChecks, ADefinitionMustMatchTheEarlierCallExactly)
{
    // The call passes a constant Integer, which fixes the first parameter as Integer. A Long
    // parameter in the definition is then refused, and the text "f 1" gives the procedure and the
    // position of the argument.
    auto first = call(PROTO_FORWARD_SUB, "f", {VT_INTEGER | TW_CONSTANT});
    keepCallPrototype(c, *first);
    CallCheck* definition = beginCallCheck(c, PROTO_SCRIPT_SUB, f.name("f"), CODE_START, true);
    addArgumentType(c, VT_LONG | TW_BYREF, 0);
    auto defined = endCallCheck(c, 0, 0);
    ASSERT_TRUE(defined->prototype);
    EXPECT_EQ(checkArguments(c, *defined), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_ARGUMENT_MISMATCH);
    EXPECT_EQ(f.lastText(), "f 1");
    (void)definition;
}

TEST_F(CallChecks, AProcedureThatIsNeverDefinedHasNoPrototype)
{
    auto missing = call(PROTO_SCRIPT_SUB, "elsewhere", {VT_STRING});
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->prototype);
    // The script call was turned into a forward one. With no prototype to compare with,
    // checkArguments has nothing to refuse and returns 0.
    EXPECT_EQ(missing->record.kind(), PROTO_FORWARD_SUB);
    EXPECT_EQ(checkArguments(c, *missing), 0);
    // Without forward references the callee must exist.
    c.forwardReferencesAllowed = false;
    // The text puts a word for the kind of callee before the name: "command", "function" or
    // "external". A property read gives another message and the bare name.
    EXPECT_EQ(call(PROTO_SCRIPT_SUB, "elsewhere", {}), nullptr);
    EXPECT_EQ(c.messages.lastMessage, MSG_PROCEDURE_NOT_DEFINED);
    EXPECT_EQ(f.lastText(), "command elsewhere");
    EXPECT_EQ(call(PROTO_FUNCTION, "nofunc", {}), nullptr);
    EXPECT_EQ(f.lastText(), "function nofunc");
    EXPECT_EQ(call(PROTO_DECLARED_SUB, "nolib", {}), nullptr);
    EXPECT_EQ(f.lastText(), "external nolib");
    EXPECT_EQ(call(PROTO_PROPERTY_READ, "Colour", {}), nullptr);
    EXPECT_EQ(c.messages.lastMessage, MSG_MEMBER_NOT_FOUND);
    EXPECT_EQ(f.lastText(), "Colour");
    // Refused calls leave no pending check behind, so a following beginCallCheck starts from a
    // clean state.
    EXPECT_EQ(currentCallCheck(c), nullptr);
}

TEST_F(CallChecks, ArgumentCountsAndTypesAreChecked)
{
    static constexpr Routine rows[] = {
        {"Pair", ST, 0, 1, "", 1, 2, "I, S"},
        {"Grid", ST, 0, 2, "", 1, 1, "L()"},
        {"Any", ST, 0, 3, "", 1, 1, "V"},
        {"Many", ST, 0, 4, "", 0, 30, "I x30"},
    };
    TableBuilder t;
    t.routines(rows).end();
    loadTable(t);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Pair", {VT_INTEGER, VT_STRING})), 0);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Pair", {VT_INTEGER})), 0);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Pair", {})), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Pair", {VT_INTEGER, VT_STRING, VT_STRING})), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_TOO_MANY_ARGUMENTS);
    // The count is within 1 to 2, so it is the type that fails: a Long is not accepted where an
    // Integer is declared.
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Pair", {VT_LONG})), 1);
    EXPECT_EQ(f.lastText(), "Pair 1");
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Grid", {VT_LONG | TW_ARRAY})), 0);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Grid", {VT_INTEGER | TW_ARRAY})), 1);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Any", {VT_DOUBLE})), 0);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Any", {VT_DOUBLE | TW_ARRAY})), 1);
    // Thirty arguments are taken; the thirty-first ends the compilation.
    std::vector<std::uint16_t> thirty(30, VT_INTEGER);
    EXPECT_EQ(checkArguments(c, *call(PROTO_STATEMENT, "Many", thirty)), 0);
    std::vector<std::uint16_t> more(31, VT_INTEGER);
    // Unlike the third argument to Pair, which checkArguments reports by returning 1, this failure
    // aborts while the call is still being recorded. That is why it has to run inside messageOf.
    EXPECT_EQ(f.messageOf([&] { call(PROTO_STATEMENT, "Many", more); }), MSG_TOO_MANY_ARGUMENTS);
    EXPECT_EQ(f.lastText(), "Many");
}

TEST_F(CallChecks, TypeCharactersMustAgree)
{
    static constexpr Routine rows[] = {{"Tag$", FN, 0, 5, "S", 0, 0, ""}};
    TableBuilder t;
    t.routines(rows).end();
    loadTable(t);
    // Calls of a procedure before and after its definition, with another
    // type character than the first.
    keepCallPrototype(c, *call(PROTO_FORWARD_SUB, "ahead", {}));
    EXPECT_EQ(call(PROTO_FORWARD_SUB, "ahead$", {}), nullptr);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_MISMATCH_CALL);
    // No call came before this definition, so there is no forward prototype to take over.
    // keepCallPrototype has to store it before the call with "%" can find it.
    beginCallCheck(c, PROTO_SCRIPT_SUB, f.name("proc"), CODE_START, true);
    keepCallPrototype(c, *endCallCheck(c, 0, 0));
    EXPECT_EQ(call(PROTO_SCRIPT_SUB, "proc%", {}), nullptr);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_MISMATCH_CALL);
    EXPECT_EQ(f.lastText(), "proc%");
    EXPECT_TRUE(call(PROTO_FUNCTION, "Tag$", {})->prototype);
    // A built-in name with another character is another name.
    EXPECT_FALSE(call(PROTO_FUNCTION, "Tag%", {})->prototype);
}

TEST_F(CallChecks, OverloadsFallBackOnConvertibleTypes)
{
    static constexpr Routine rows[] = {
        {"Scale", FN, 0, 10, "D", 1, 1, "D"},
        {"Scale", FN, OVERLOAD, 11, "S", 1, 1, "S"},
    };
    TableBuilder t;
    t.routines(rows).end();
    loadTable(t);
    // The routine number is read before endCallCheck, because currentRoutineNumber looks at the
    // pending check.
    auto check = [&](std::uint16_t arg) {
        CallCheck* ch = beginCallCheck(c, PROTO_FUNCTION, f.name("Scale"), 0, false);
        bool moved = selectOverload(c, arg, 0);
        std::uint16_t number = currentRoutineNumber(c);
        endCallCheck(c, 0, 0);
        (void)ch;
        return std::pair{moved, number};
    };
    // Lookup starts at the later row, number 11. The first value returned tells whether a fitting
    // record was found, not whether the number changed: a String stays at 11 and still gives true.
    // An Integer matches neither row exactly and goes to 10, whose Double parameter it converts
    // to.
    EXPECT_EQ(check(VT_STRING), (std::pair{true, std::uint16_t{11}}));
    EXPECT_EQ(check(VT_DOUBLE), (std::pair{true, std::uint16_t{10}}));
    EXPECT_EQ(check(VT_INTEGER), (std::pair{true, std::uint16_t{10}}));
    // No record takes an object: the prototype stays.
    EXPECT_EQ(check(VT_OBJECT), (std::pair{false, std::uint16_t{11}}));
}

TEST_F(CallChecks, TheObjectSelectsAmongMembersOfClasses)
{
    static constexpr Member door[] = {{"Open", MEMBER_METHOD, 1, "", 0, 0, ""}};
    static constexpr Member box[] = {{"Open", MEMBER_METHOD, 2, "", 0, 0, ""}};
    TableBuilder t;
    t.classSection(Class{"Door", 1, "", door}).classSection(Class{"Box", 2, "", box}).end();
    loadTable(t);
    for (const auto& [cls, number] : {std::pair{"Door", 1}, std::pair{"Box", 2}}) {
        CallCheck* check = beginCallCheck(c, PROTO_METHOD, f.name("Open"), 0, false);
        ASSERT_NE(check, nullptr);
        std::uint16_t classId = nameIdOf(f.name(cls));
        // Both classes have a member Open, so the name alone cannot decide. The class of the
        // object picks the record, giving 1 for Door and 2 for Box.
        selectOverload(c, VT_OBJECT, classId);
        addArgumentType(c, VT_OBJECT, classId);
        EXPECT_EQ(currentRoutineNumber(c), number) << cls;
        auto ended = endCallCheck(c, 0, 0);
        // The members declare no parameters, yet one argument was recorded: the object itself is
        // not held against the member's argument count.
        EXPECT_EQ(checkArguments(c, *ended), 0);
    }
    // A member called without its object.
    EXPECT_EQ(checkArguments(c, *call(PROTO_METHOD, "Open", {})), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_MEMBER_NOT_FOUND);
}

TEST_F(CallChecks, ExpectedParametersAndOptionalPositions)
{
    static constexpr Routine rows[] = {
        {"Part$", FN, 0, 20, "S", 2, 3, "S, I, I"},
        {"Either", FN, 0, 21, "I", 0, 1, "I"},
        {"Either", FN, OVERLOAD, 22, "I", 0, 1, "S"},
    };
    TableBuilder t;
    t.routines(rows).end();
    loadTable(t);
    beginCallCheck(c, PROTO_FUNCTION, f.name("Part$"), 0, false);
    // For Part$ the positions go String (required), Integer (may be left out), Integer (not
    // skippable). With a minimum of 2, just the second position reports as optional; past the
    // third, the expected type is 0.
    EXPECT_EQ(expectedParamType(c, true), VT_STRING);
    EXPECT_FALSE(nextArgumentOptional(c));
    addArgumentType(c, VT_STRING, 0);
    // The position of the minimum count may be left out, as in mid$(s$, , 3).
    EXPECT_EQ(expectedParamType(c, true), VT_INTEGER);
    EXPECT_TRUE(nextArgumentOptional(c));
    addArgumentType(c, VT_INTEGER, 0);
    EXPECT_FALSE(nextArgumentOptional(c));
    addArgumentType(c, VT_INTEGER, 0);
    EXPECT_EQ(expectedParamType(c, false), 0u);
    endCallCheck(c, VT_STRING, 0);
    beginCallCheck(c, PROTO_FUNCTION, f.name("Either"), 0, false);
    // With true, an overloaded routine gives no expected type, since its records disagree on
    // Integer or String. With false, the record currently selected answers, here the later row
    // with its String.
    EXPECT_EQ(expectedParamType(c, true), 0u);
    EXPECT_EQ(expectedParamType(c, false), VT_STRING);
    EXPECT_FALSE(nextArgumentOptional(c));
}

TEST_F(CallChecks, DeclaredProceduresKeepTheirNames)
{
    beginCallCheck(c, PROTO_DECLARED_SUB, f.name("Notify$"), 0, false);
    std::uint16_t library = addStringConstant(c, CONSTANT_UNNAMED, "user");
    // Works on the pending check, so it must come between beginCallCheck and endCallCheck. The 0
    // means that no separate entry name is given; the procedure's own name is used without its
    // type character, so Notify$ becomes "Notify".
    setDeclareNames(c, library, 0);
    auto declared = endCallCheck(c, 0, 0);
    keepCallPrototype(c, *declared);
    auto use = call(PROTO_DECLARED_SUB, "Notify$", {});
    ASSERT_TRUE(use->prototype);
    std::uint16_t libraryOffset = 0, entryOffset = 0;
    declareConstants(c, *use, libraryOffset, entryOffset);
    char text[16];
    constantText(c, prototypeWord(prototypeAt(c, use->prototype), PR_DECLARE_ENTRY), text, sizeof text);
    EXPECT_STREQ(text, "Notify");
    EXPECT_NE(libraryOffset, 0);
    EXPECT_NE(entryOffset, 0);
    // Both stay for the next call.
    std::uint16_t again = 0, againEntry = 0;
    declareConstants(c, *use, again, againEntry);
    EXPECT_EQ(again, libraryOffset);
    EXPECT_EQ(againEntry, entryOffset);
}

TEST_F(CallChecks, ThePrototypeTableStopsBelow64KB)
{
    PrototypeRecord r;
    // A record with the greatest parameter count is the largest one, so the table fills in the
    // fewest steps. A thousand of them would need 148,000 bytes, far beyond the limit, so the loop
    // is sure to be aborted.
    platform::put32(r.bytes + PR_KIND, PROTO_STATEMENT);
    r.setParameterCount(MAX_PARAMETERS);
    // Each record takes 148 bytes; about 440 of them fill 64 KB.
    std::uint16_t message = f.messageOf([&] {
        for (int i = 0; i < 1000; ++i) appendPrototype(c, r);
    });
    EXPECT_EQ(message, MSG_OUT_OF_MEMORY);
    const unsigned char* table = c.views.own().part[PART_PROTOTYPES];
    // The table is still consistent after the abort. The lower bound of 0xF000 shows that it
    // really grew close to its limit of 0xFFFC instead of failing at an earlier growth step.
    EXPECT_LE(platform::get16(table + PT_USED), 0xFFFC);
    EXPECT_GT(platform::get16(table + PT_USED), 0xF000);
    EXPECT_EQ(platform::get16(table + PT_CAPACITY), 0xFFFC);
}

}  // namespace
}  // namespace compiler
