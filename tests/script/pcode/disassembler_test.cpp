/*
 * Feeds hand-assembled instruction words to the disassembler and compares the whole listing as
 * text. The expected lines fix the byte offsets, the operand notation and what is printed when the
 * code ends within an instruction.
 */
#include "script/pcode/disassembler.h"

#include <gtest/gtest.h>

#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"

namespace {

using namespace pcode;

std::vector<unsigned char> words(std::initializer_list<std::uint16_t> list)
{
    platform::ByteBuffer b;
    for (std::uint16_t w : list) b.u16(w);
    return b.data();
}

TEST(Disassembler, ListsOperandsByKind)
{
    std::vector<unsigned char> code = words({
        0,
        0,  // code block header
        instructionWord(OP_ENTER),
        4,
        0x0020,
        instructionWord(OP_LOADI_L),
        16,
        0xFFFF,
        0xFFFF,
        instructionWord(OP_STOREL_L),
        static_cast<std::uint16_t>(-4),
        16,
        instructionWord(OP_LOAD_MEM),
        32,
        0x8004,
        2,
        instructionWord(OP_CALL),
        3,
        instructionWord(OP_ON_ERROR),
        2,
        static_cast<std::uint16_t>(instructionWord(OP_RETURN) | BREAKPOINT_MARK),
    });
    // The last argument starts the listing behind the 4 header bytes. Operand 16 prints as r1, two
    // 0xFFFF words as one Long -1, and 0x8004 as private:4.
    EXPECT_EQ(disassemble(code.data(), code.size(), 4),
              "0004  OP_ENTER 4, @0020\n"
              "000A  OP_LOADI_L r1, -1\n"
              "0012  OP_STOREL_L L-4, r1\n"
              "0018  OP_LOAD_MEM r2, private:4, 2\n"
              "0020  OP_CALL external#1\n"
              "0024  OP_ON_ERROR resume-next\n"
              "0028  *OP_RETURN\n");
}

TEST(Disassembler, OddOperandCountsAndTruncation)
{
    // The jump carries two operand words as its count says; OP_LOADI_I needs two but only one
    // follows.
    std::vector<unsigned char> code = words({instructionWord(OP_JUMP, 2), 8, 9, instructionWord(OP_LOADI_I), 0});
    EXPECT_EQ(disassemble(code.data(), code.size(), 0),
              "0000  OP_JUMP 0x0008, 0x0009\n"
              "0006  OP_LOADI_I (truncated)\n");
}

}  // namespace
