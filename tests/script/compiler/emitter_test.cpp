/*
 * Checks how code is written into a growing block and how jumps find their targets, together with
 * the default types that names take from their first letter. An instruction that jumps is emitted
 * with a placeholder operand, and the operand's offset is registered under a label. Once the
 * labels are defined, resolving them patches the real offsets into the code; a label left
 * undefined is put to a callback, which may number it as an external procedure. Line labels of the
 * script build on the same mechanism, with a table for each procedure.
 */
#include "script/compiler/code_emitter.h"

#include <gtest/gtest.h>

#include "codegen_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/default_types.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/line_labels.h"
#include "script/compiler/message_numbers.h"
#include "script/pcode/instruction.h"

namespace compiler {
namespace {

using test::CodegenContext;
using namespace pcode;

TEST(Emitter, InstructionsCarryTheirOperandCountAndOffsets)
{
    CodegenContext f;
    EXPECT_EQ(codeOffset(f.ctx()), CODE_START);
    // emitOp returns the offset of the instruction word, and the first lies at 4, behind the
    // block's header. Slot 16 is shown as r1 because a register takes 16 bytes.
    EXPECT_EQ(emitOp(f.ctx(), OP_LOADI_I, 16, 5), 4);
    emitOp(f.ctx(), OP_LOADI_L, 0, Imm32{-70000});
    emitOp(f.ctx(), OP_LOADI_D, 32, ImmDouble{2.5});
    std::uint16_t jump = emitOp(f.ctx(), OP_JUMP, 0);
    emitOp(f.ctx(), OP_RETURN);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_LOADI_I r1, 5", "OP_LOADI_L r0, -70000", "OP_LOADI_D r2, 2.5",
                                                  "OP_JUMP @0000", "OP_RETURN"}));
    // The three loads take 2 + 2 + 2, 2 + 2 + 4 and 2 + 2 + 8 bytes, which puts the jump at 30.
    EXPECT_EQ(jump, 4 + 6 + 8 + 12);
    EXPECT_EQ(operandOffset(jump, 0), jump + 2);
    // The low three bits hold the operand count, here 1, and the bits above them the opcode, 2 for
    // OP_JUMP.
    EXPECT_EQ(codeWordAt(f.ctx(), jump), 2 << 3 | 1);
    patchWord(f.ctx(), operandOffset(jump, 0), 4);
    EXPECT_EQ(f.code()[3], "OP_JUMP @0004");
    std::uint16_t before = codeOffset(f.ctx());
    // The result is the offset of the word that the index picks: word 1 lies 2 bytes on. The empty
    // list writes nothing, so index 0 then gives the current end, 4 bytes past the old one.
    EXPECT_EQ(emitWithSlot(f.ctx(), 1, {instructionWord(OP_JUMP, 1), 0}), before + 2);
    EXPECT_EQ(emitWithSlot(f.ctx(), 0, {}), before + 4);
}

TEST(Emitter, BlockGrowsUntilItsLimitAndStopsWithMessage75)
{
    CodegenContext f;
    std::uint16_t message = f.messageOf([&] {
        for (int i = 0; i < 0x8000; ++i) emitWords(f.ctx(), {instructionWord(OP_ZERO0, 0)});
    });
    EXPECT_EQ(message, MSG_SCRIPT_TOO_LARGE);
    // The used size stays below the capacity, which never passes 0xF800.
    EXPECT_EQ(codeOffset(f.ctx()), CODE_CAPACITY_LIMIT - 2);
    finishCodeBlock(f.ctx());
    EXPECT_EQ(f.ctx().module.code.size(), CODE_CAPACITY_LIMIT - 2);
    // Finishing writes the used size, header included, into the block's first word.
    EXPECT_EQ(platform::get16(f.ctx().module.code.data()), CODE_CAPACITY_LIMIT - 2);
}

TEST(Emitter, BytesAreAppendedAcrossGrowth)
{
    CodegenContext f;
    std::vector<unsigned char> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    emitBytes(f.ctx(), bytes.data(), bytes.size());
    EXPECT_EQ(codeOffset(f.ctx()), CODE_START + 5000);
    EXPECT_EQ(f.ctx().module.code.data()[CODE_START + 4999], static_cast<unsigned char>(4999));
    emitLong(f.ctx(), 0x12345678);
    // A long is stored with its low word first.
    EXPECT_EQ(codeWordAt(f.ctx(), CODE_START + 5000), 0x5678);
    EXPECT_EQ(codeWordAt(f.ctx(), CODE_START + 5002), 0x1234);
}

TEST(Emitter, NestedBlockIsFinishedApartAndTheOuterGoesOn)
{
    CodegenContext f;
    emitOp(f.ctx(), OP_ZERO0);
    beginNestedBlock(f.ctx());
    EXPECT_EQ(codeOffset(f.ctx()), CODE_START);
    emitOp(f.ctx(), OP_STORELI_I, -2, 7);
    platform::GlobalBlock nested = endNestedBlock(f.ctx());
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested.size(), CODE_START + 6u);
    EXPECT_EQ(platform::get16(nested.data()), CODE_START + 6);
    EXPECT_EQ(pcode::disassemble(nested.data(), nested.size(), CODE_START), "0004  OP_STORELI_I L-2, 7\n");
    // The outer block held one 2-byte instruction before the nested one began, and writing goes on
    // right behind it.
    EXPECT_EQ(codeOffset(f.ctx()), CODE_START + 2);
    emitOp(f.ctx(), OP_RETURN);
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_ZERO0", "OP_RETURN"}));
}

TEST(JumpLabels, ReferencesReceiveTheirDefinitionsAndExternalTargets)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    // The number is drawn before the place is known, so that the jump can refer to it. Given
    // NEW_LABEL, defineLabel draws a number itself and returns it.
    std::uint16_t ahead = newLabel(c);
    std::uint16_t first = emitOp(c, OP_JUMP, 0);
    addLabelRef(c, operandOffset(first, 0), ahead);
    std::uint16_t back = defineLabel(c, codeOffset(c), NEW_LABEL);
    emitOp(c, OP_ZERO0);
    std::uint16_t loop = emitOp(c, OP_JUMP, 0);
    addLabelRef(c, operandOffset(loop, 0), back);
    defineLabel(c, codeOffset(c), ahead);
    // Two calls of an external procedure and one of another, in this order.
    std::uint16_t extA = newLabel(c), extB = newLabel(c);
    // extB has the higher number but is called first, which tells the order of reference from the
    // order of numbering.
    std::uint16_t callB = emitOp(c, OP_CALL, 0);
    addLabelRef(c, operandOffset(callB, 0), extB);
    std::uint16_t callA = emitOp(c, OP_CALL, 0);
    addLabelRef(c, operandOffset(callA, 0), extA);
    std::uint16_t callB2 = emitOp(c, OP_CALL, 0);
    addLabelRef(c, operandOffset(callB2, 0), extB);
    // From 4, a jump of 4 bytes, one instruction of 2 and another jump of 4 lead to 14, shown as
    // @000E.
    EXPECT_EQ(labelOffset(c, ahead), callB);
    EXPECT_EQ(labelOffset(c, extA), 0);

    std::vector<std::uint16_t> asked;
    std::uint16_t numbered = 0;
    resolveLabels(c, [&](std::uint16_t label) {
        asked.push_back(label);
        // Code offsets are even, so an odd value can mark an external target: 1 is read as
        // external#0 and 3 as external#1.
        return static_cast<std::uint16_t>(2 * numbered++ + 1);
    });
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{extB, extA}));
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_JUMP @000E", "OP_ZERO0", "OP_JUMP @0008", "OP_CALL external#0",
                                                  "OP_CALL external#1", "OP_CALL external#0"}));
}

TEST(JumpLabels, LabelNumbersEndBeforeTheDefinitionBit)
{
    CodegenContext f;
    f.ctx().labels.nextLabel = 0x7FFF;
    EXPECT_EQ(newLabel(f.ctx()), 0x7FFF);
    EXPECT_EQ(f.messageOf([&] { newLabel(f.ctx()); }), MSG_SCRIPT_TOO_LARGE);
}

TEST(JumpLabels, ALabelNeitherDefinedNorExternalIsAnInternalError)
{
    CodegenContext f;
    std::uint16_t jump = emitOp(f.ctx(), OP_JUMP, 0xAAAA);
    addLabelRef(f.ctx(), operandOffset(jump, 0), NEW_LABEL);
    // In a debug build the statement runs in a child process that must die, so the parent's code
    // stays unpatched. With NDEBUG it runs in this process, and the placeholder 0xAAAA must have
    // become 0.
    EXPECT_DEBUG_DEATH(resolveLabels(f.ctx(), [](std::uint16_t) -> std::uint16_t { return 0; }), "");
#ifdef NDEBUG
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_JUMP @0000"}));
#endif
}

class LineLabels : public ::testing::Test {
protected:
    CodegenContext f;
    // Bound to f's context, so f has to be declared first: members are initialised in the order of
    // their declaration.
    CompilerContext& c = f.ctx();
    void SetUp() override { createLineLabelTable(c); }

    // Emits a jump with an empty target and registers its operand under the label, which need not
    // be defined yet.
    std::uint16_t jumpTo(const char* label)
    {
        std::uint16_t at = emitOp(c, OP_JUMP, 0);
        EXPECT_EQ(referenceLineLabel(c, f.name(label), operandOffset(at, 0)), 0);
        return at;
    }
};

TEST_F(LineLabels, JumpsAheadAndBackReachTheirLabels)
{
    jumpTo("later");
    ASSERT_EQ(defineLineLabel(c, f.name("earlier")), 0);
    emitOp(c, OP_ZERO0);
    jumpTo("earlier");
    ASSERT_EQ(defineLineLabel(c, f.name("later")), 0);
    emitOp(c, OP_RETURN);
    EXPECT_EQ(checkLineLabels(c), 0);
    // Both labels have their definitions by now, so no callback is needed.
    resolveLabels(c, {});
    EXPECT_EQ(f.code(), (std::vector<std::string>{"OP_JUMP @000E", "OP_ZERO0", "OP_JUMP @0008", "OP_RETURN"}));
}

TEST_F(LineLabels, AnUndefinedLabelIsNamedAtTheEndOfTheProcedure)
{
    jumpTo("nowhere");
    EXPECT_EQ(checkLineLabels(c), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_LABEL_NOT_DEFINED);
    EXPECT_EQ(f.lastText(), "nowhere");
}

TEST_F(LineLabels, DuplicatesAndTypeCharactersAreRefused)
{
    EXPECT_EQ(defineLineLabel(c, f.name("here")), 0);
    EXPECT_EQ(defineLineLabel(c, f.name("here")), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_DUPLICATE_LABEL);
    EXPECT_EQ(defineLineLabel(c, f.name("there%")), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_ON_LABEL);
    EXPECT_EQ(referenceLineLabel(c, f.name("there$"), CODE_START), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_TYPE_CHAR_ON_LABEL);
}

TEST_F(LineLabels, EachProcedureHasItsOwnLabels)
{
    EXPECT_EQ(defineLineLabel(c, f.name("again")), 0);
    EXPECT_EQ(checkLineLabels(c), 0);
    // A fresh table begins the next procedure; in the old one the second definition would be
    // refused as a duplicate.
    createLineLabelTable(c);
    EXPECT_EQ(defineLineLabel(c, f.name("again")), 0);
    EXPECT_EQ(checkLineLabels(c), 0);
}

struct DefTypeCase {
    const char* first;
    const char* last;
    int result;
    std::uint16_t message;
};

TEST(DefaultTypes, LetterRanges)
{
    const DefTypeCase cases[] = {
        {"A", "Z", 0, 0},
        {"Z", "A", 1, MSG_LETTER_RANGE_ORDER},
        // Ranges go by character code: a-Z runs backwards.
        {"a", "Z", 1, MSG_LETTER_RANGE_ORDER},
        // A-z covers each letter once, whatever lies between Z and a.
        {"A", "z", 0, 0},
        {"\xC4", "\xD6", 0, 0},
        {"1", "9", 0, 0},
    };
    for (const DefTypeCase& t : cases) {
        // A new context for each case, since a letter that has a type refuses another: after A-Z,
        // the later A-z would fail.
        CodegenContext f;
        setPendingDefType(f.ctx(), VT_LONG);
        EXPECT_EQ(setDefType(f.ctx(), t.first[0], t.last[0]), t.result) << t.first << "-" << t.last;
        EXPECT_EQ(f.ctx().messages.lastMessage, t.message) << t.first << "-" << t.last;
    }
}

TEST(DefaultTypes, NamesTakeTheTypeOfTheirFirstLetter)
{
    CodegenContext f;
    CompilerContext& c = f.ctx();
    setPendingDefType(c, VT_LONG);
    // The range applies the pending type, which must therefore be set first. Upper and lower case
    // count as one letter, so a-c covers Bravo.
    ASSERT_EQ(setDefType(c, 'a', 'c'), 0);
    setPendingDefType(c, VT_STRING);
    ASSERT_EQ(setDefType(c, 'S', 'S'), 0);
    EXPECT_EQ(defaultType(c, f.name("Bravo")), VT_LONG);
    EXPECT_EQ(defaultType(c, f.name("charlie")), VT_LONG);
    EXPECT_EQ(defaultType(c, f.name("sierra")), VT_STRING);
    EXPECT_EQ(defaultType(c, f.name("delta")), VT_INTEGER);
    EXPECT_EQ(defaultType(c, f.name("_x")), VT_INTEGER);
    // A letter already given a type cannot get another.
    setPendingDefType(c, VT_DOUBLE);
    EXPECT_EQ(setDefType(c, 'A', 'Z'), 1);
    EXPECT_EQ(c.messages.lastMessage, MSG_DEFTYPE_REDEFINED);
}

}  // namespace
}  // namespace compiler
