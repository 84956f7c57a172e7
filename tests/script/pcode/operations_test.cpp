/*
 * Checks the table of p-code operations and the packing of instruction words. The number sets
 * below are a second copy of properties held in the table, compared row by row, so changing a
 * property there means changing the set here too. The remaining tests fix operand word counts,
 * name lookup and the treatment of mark bits.
 */
#include "script/pcode/operations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/pcode/instruction.h"

namespace {

using pcode::OPERATIONS;
using pcode::SkipClass;

TEST(OperationTable, EveryNumberHasOneRowAndOneName)
{
    std::set<std::string_view> names;
    for (unsigned n = 0; n < OPERATIONS.size(); ++n) {
        // Has to be a reference: the lookup by name is compared by address and must return this
        // very row, not an equal copy. The set's insert reports false for a name already seen.
        const pcode::OperationInfo& info = OPERATIONS[n];
        EXPECT_EQ(info.number, n);
        EXPECT_TRUE(info.name.starts_with("OP_")) << n;
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_LE(info.words, pcode::MAX_OPERAND_WORDS) << info.name;
        EXPECT_EQ(pcode::operationByName(info.name), &info);
    }
    EXPECT_EQ(pcode::operationByName("OP_NONE"), nullptr);
    EXPECT_EQ(pcode::operationInfo(239), nullptr);
}

TEST(OperationTable, SkipClassesMatchTheInterpreterRules)
{
    // Operations passed over while a failed statement is skipped; the array
    // descriptor builders are cleared instead, like the string temporaries,
    // so that the clean-up after the call never sees a stale handle.
    const std::set<unsigned> skipped = {2,   8,   9,   18,  20,  39,  40,  43,  44,  49,  74,  75,
                                        82,  91,  121, 142, 143, 144, 165, 166, 167, 168, 169, 170,
                                        172, 173, 174, 175, 181, 182, 184, 185, 186, 208, 238};
    const std::set<unsigned> zeroed = {7, 31, 176, 177, 178};
    for (const pcode::OperationInfo& info : OPERATIONS) {
        // The two sets share no number, so the order of the tests does not matter; whatever is in
        // neither must be Exec.
        SkipClass expected = skipped.count(info.number)  ? SkipClass::Skip
                             : zeroed.count(info.number) ? SkipClass::Zero
                                                         : SkipClass::Exec;
        EXPECT_EQ(info.skip, expected) << info.name;
        // Clearing needs a target, so the first operand of such an operation has to be a register.
        if (info.skip == SkipClass::Zero) {
            EXPECT_EQ(info.operands[0], pcode::OperandKind::Reg) << info.name;
        }
    }
}

TEST(OperationTable, NoEffectNumbers)
{
    const std::set<unsigned> none = {45,  46,  47,  48,  50,  51,  55,  74,  75, 90,
                                     121, 122, 145, 156, 157, 158, 159, 164, 187};
    for (const pcode::OperationInfo& info : OPERATIONS)
        EXPECT_EQ(info.noEffect, none.count(info.number) == 1) << info.name;
}

TEST(OperationTable, OperandWordsOfWideOperands)
{
    struct Case {
        pcode::Operation op;
        int words;
    } cases[] = {
        {pcode::OP_RETURN, 0},      {pcode::OP_LOADI_I, 2},        {pcode::OP_LOADI_L, 3},
        {pcode::OP_LOADI_D, 5},     {pcode::OP_STOREI_FRAME_D, 6}, {pcode::OP_FOR_NEXTI_S, 4},
        {pcode::OP_FOR_NEXTI_D, 6}, {pcode::OP_REDIM, 5},          {pcode::OP_ELEM_TO_ELEM_UDT, 5},
        {pcode::OP_NEW_ARRAY, 4},   {pcode::OP_CALL_HOST_FN, 3},   {pcode::OP_STORELI_L, 3},
    };
    // The count leaves out the instruction word itself: OP_LOADI_D has one register word and four
    // words of Double, 5 in all.
    for (const Case& c : cases) EXPECT_EQ(OPERATIONS[c.op].words, c.words) << OPERATIONS[c.op].name;
}

TEST(InstructionWord, EncodingAndMarks)
{
    EXPECT_EQ(pcode::RETURN_WORD, 280);
    // The operation number sits above the low three bits, which hold the operand word count: 3 * 8
    // + 2 = 26.
    EXPECT_EQ(pcode::instructionWord(pcode::OP_LOADI_I), (3 << 3) | 2);
    std::uint16_t marked = pcode::instructionWord(pcode::OP_JUMP_TRUE0) | pcode::BREAKPOINT_MARK | pcode::STEP_MARK;
    EXPECT_EQ(pcode::wordOperation(marked), pcode::OP_JUMP_TRUE0);
    // Marks must not disturb decoding. The length is in bytes: the instruction word and one
    // operand word make 4.
    EXPECT_EQ(pcode::instructionLength(marked), 4u);
    EXPECT_TRUE(pcode::isRegisterOperand(144));
    EXPECT_TRUE(pcode::isRegisterOperand(164));
    // 160 is refused although 144 and 164 on either side are accepted, so a plain upper limit
    // would not do.
    EXPECT_FALSE(pcode::isRegisterOperand(160));
    EXPECT_FALSE(pcode::isRegisterOperand(8));
}

}  // namespace
