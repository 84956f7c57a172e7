// The code emitter: every instruction word the compiler produces is appended
// here to the code block of the script (or to a nested block while a dialog
// template is built). Offsets are byte offsets from the block's start; the
// first instruction lies after the 4-byte header.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/global_block.h"
#include "script/pcode/operations.h"

namespace compiler {

struct CompilerContext;

// Blocks start with this many bytes and grow by as many.
inline constexpr std::size_t CODE_BLOCK_STEP = 2048;
// A code block's capacity never passes this; the used size stays below it.
inline constexpr std::size_t CODE_CAPACITY_LIMIT = 0xF800;
inline constexpr std::uint16_t CODE_START = 4;

struct CodeState {
    // The block is the context's module code block; these describe it.
    std::size_t capacity = 0;
    std::size_t used = 0;
    // The outer block while a nested block is open.
    platform::GlobalBlock savedBlock;
    std::size_t savedCapacity = 0;
    std::size_t savedUsed = 0;
    bool nested = false;
    bool nestedJustFinished = false;
};

// The first block (message 24 and abandon without memory).
void createCodeBlock(CompilerContext& context);

// Appends words; grows the block first when they would reach its capacity.
void emitWords(CompilerContext& context, std::initializer_list<std::uint16_t> words);
// Appends the words and returns the byte offset of word number `slot`
// (0-based) among them; with no words, the current used size.
std::uint16_t emitWithSlot(CompilerContext& context, std::size_t slot, std::initializer_list<std::uint16_t> words);
// Immediates of more than one word, as operands of emitOp.
struct Imm32 {
    std::int32_t value;
};
struct ImmDouble {
    double value;
};

// The operand words of one instruction (at most seven).
class OperandWords {
public:
    template <std::integral T>
    void add(T word)
    {
        push(static_cast<std::uint16_t>(word));
    }
    void add(Imm32 imm)
    {
        push(static_cast<std::uint16_t>(static_cast<std::uint32_t>(imm.value)));
        push(static_cast<std::uint16_t>(static_cast<std::uint32_t>(imm.value) >> 16));
    }
    void add(ImmDouble imm);

    std::size_t count() const { return count_; }
    const std::uint16_t* data() const { return words_; }

private:
    void push(std::uint16_t word);

    std::uint16_t words_[7] = {};
    std::size_t count_ = 0;
};

// Appends an instruction: its word, then the operands, which must be as
// many words as the operation table gives the operation. Returns the offset
// of the instruction word.
std::uint16_t emitInstruction(CompilerContext& context, pcode::Operation op, const OperandWords& operands);

template <class... A>
std::uint16_t emitOp(CompilerContext& context, pcode::Operation op, const A&... operands)
{
    OperandWords words;
    (words.add(operands), ...);
    return emitInstruction(context, op, words);
}

// The offset of operand word `slot` (0-based) of an instruction at `at`.
constexpr std::uint16_t operandOffset(std::uint16_t at, std::size_t slot)
{
    return static_cast<std::uint16_t>(at + 2 + 2 * slot);
}
// The offset the next word will get.
std::uint16_t codeOffset(const CompilerContext& context);

// Two words, low first; four words, lowest first.
void emitLong(CompilerContext& context, std::int32_t value);
void emitDouble(CompilerContext& context, double value);
// Raw bytes (dialog code), growing as often as needed.
void emitBytes(CompilerContext& context, const unsigned char* data, std::size_t length);
void patchWord(CompilerContext& context, std::uint16_t offset, std::uint16_t word);
// The word at an offset (what the code holds so far).
std::uint16_t codeWordAt(const CompilerContext& context, std::uint16_t offset);

// The code of a dialog template is built in a block of its own.
void beginNestedBlock(CompilerContext& context);
// The finished nested block (its size written at offset 0, shrunk to it);
// the outer block is current again.
platform::GlobalBlock endNestedBlock(CompilerContext& context);
// Writes the used size at offset 0 and shrinks the block to it; a nested
// block still open is dropped and its outer block finished instead.
void finishCodeBlock(CompilerContext& context);

// Helpers for the words of 32- and 64-bit immediates.
constexpr std::uint16_t lowWord(std::int32_t v)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v));
}
constexpr std::uint16_t highWord(std::int32_t v)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
}

}  // namespace compiler
