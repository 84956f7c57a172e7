/*
 * Appends 16-bit words and raw bytes to the current code block at `used`, the write position the
 * emitters share, after growing the block where needed. Growth may move the block or throw
 * CompileAbort, so callers keep byte offsets, not pointers, and patch words through them later.
 * createCodeBlock has to run first. beginNestedBlock redirects the same emitters to a second block
 * until endNestedBlock brings the outer one back, and finishCodeBlock writes the final size.
 */
#include "script/compiler/code_emitter.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/pcode/instruction.h"

namespace compiler {

namespace {

// Makes room for `bytes` more: the used size must stay below the capacity.
void reserve(CompilerContext& context, std::size_t bytes)
{
    CodeState& code = context.code;
    // Equality also grows the block: with 2046 bytes used of 2048, one more word makes 2048 and
    // the capacity becomes 4096.
    while (code.used + bytes >= code.capacity) {
        // The limit is 31 steps of 2048, so growth lands on it exactly, and each offset below it
        // fits the 16-bit values used for offsets.
        if (code.capacity >= CODE_CAPACITY_LIMIT) {
            reportError(context, MSG_SCRIPT_TOO_LARGE);
            abortCompile(context, ABORT_REPORTED);
        }
        std::size_t grown = code.capacity + CODE_BLOCK_STEP;
        if (!resizeBlock(context.module.code, grown)) abortOutOfMemory(context);
        code.capacity = grown;
    }
}

void append(CompilerContext& context, const std::uint16_t* words, std::size_t count)
{
    if (count == 0) return;
    reserve(context, 2 * count);
    CodeState& code = context.code;
    // Taken only after reserve, which may have moved the block.
    unsigned char* at = context.module.code.data() + code.used;
    for (std::size_t k = 0; k < count; ++k) platform::put16(at + 2 * k, words[k]);
    code.used += 2 * count;
}

platform::GlobalBlock newCodeBlock(CompilerContext& context)
{
    platform::GlobalBlock block = newBlock(CODE_BLOCK_STEP);
    if (!block) abortOutOfMemory(context);
    return block;
}

// Writes the size word and shrinks the block to its used size.
void closeBlock(CompilerContext& context)
{
    CodeState& code = context.code;
    // The size counts the header too, because `used` starts at CODE_START and not at 0.
    platform::put16(context.module.code.data(), static_cast<std::uint16_t>(code.used));
    // A failed shrink does no harm: the block stays larger than needed and the size word still
    // gives the used part.
    if (resizeBlock(context.module.code, code.used)) code.capacity = code.used;
}

}  // namespace

void OperandWords::add(ImmDouble imm)
{
    // The value goes through its byte form, so the order of its four words comes from the codec
    // and not from the host's memory layout.
    unsigned char bytes[8];
    platform::putDouble(bytes, imm.value);
    for (int k = 0; k < 4; ++k) push(platform::get16(bytes + 2 * k));
}

void OperandWords::push(std::uint16_t word)
{
    // Seven words is the array's size; where asserts are compiled out, a further word is dropped
    // instead of written past the end.
    assert(count_ < 7);
    if (count_ < 7) words_[count_++] = word;
}

void createCodeBlock(CompilerContext& context)
{
    context.module.code = newCodeBlock(context);
    context.code.capacity = CODE_BLOCK_STEP;
    context.code.used = CODE_START;
}

void emitWords(CompilerContext& context, std::initializer_list<std::uint16_t> words)
{
    append(context, words.begin(), words.size());
}

std::uint16_t emitWithSlot(CompilerContext& context, std::size_t slot, std::initializer_list<std::uint16_t> words)
{
    // Read before the append moves the position: words emitted at 4 with slot 1 give 6.
    std::uint16_t start = codeOffset(context);
    append(context, words.begin(), words.size());
    return words.size() == 0 ? start : static_cast<std::uint16_t>(start + 2 * slot);
}

std::uint16_t emitInstruction(CompilerContext& context, pcode::Operation op, const OperandWords& operands)
{
    // The table is the contract with the interpreter: an instruction with
    // other operand words than its row would be read out of step.
    assert(operands.count() == pcode::OPERATIONS[op].words);
    // One instruction word and at most seven operand words.
    std::uint16_t words[8];
    words[0] = pcode::instructionWord(op, static_cast<unsigned>(operands.count()));
    std::memcpy(words + 1, operands.data(), 2 * operands.count());
    std::uint16_t at = codeOffset(context);
    append(context, words, 1 + operands.count());
    return at;
}

std::uint16_t codeOffset(const CompilerContext& context)
{
    return static_cast<std::uint16_t>(context.code.used);
}

void emitLong(CompilerContext& context, std::int32_t value)
{
    emitWords(context, {lowWord(value), highWord(value)});
}

void emitDouble(CompilerContext& context, double value)
{
    OperandWords words;
    words.add(ImmDouble{value});
    append(context, words.data(), words.count());
}

void emitBytes(CompilerContext& context, const unsigned char* data, std::size_t length)
{
    if (length == 0) return;
    // May grow by several steps: 5000 bytes after the 4-byte header take the capacity from 2048 to
    // 6144.
    reserve(context, length);
    std::memcpy(context.module.code.data() + context.code.used, data, length);
    context.code.used += length;
}

void patchWord(CompilerContext& context, std::uint16_t offset, std::uint16_t word)
{
    // Only words already emitted can be patched; this call never grows the block.
    assert(offset + 2u <= context.code.used);
    platform::put16(context.module.code.data() + offset, word);
}

std::uint16_t codeWordAt(const CompilerContext& context, std::uint16_t offset)
{
    return platform::get16(context.module.code.data() + offset);
}

void beginNestedBlock(CompilerContext& context)
{
    CodeState& code = context.code;
    // Allocated before any state changes, so an abort here leaves the outer block current. The
    // saved fields hold one outer block, so a nested block must end before another begins.
    platform::GlobalBlock nested = newCodeBlock(context);
    code.savedBlock = std::exchange(context.module.code, std::move(nested));
    code.savedCapacity = std::exchange(code.capacity, CODE_BLOCK_STEP);
    code.savedUsed = std::exchange(code.used, CODE_START);
    code.nested = true;
}

platform::GlobalBlock endNestedBlock(CompilerContext& context)
{
    CodeState& code = context.code;
    // Has to come before the exchange, as it works on the current block and its used size.
    closeBlock(context);
    platform::GlobalBlock finished = std::exchange(context.module.code, std::move(code.savedBlock));
    code.capacity = code.savedCapacity;
    code.used = code.savedUsed;
    code.nested = false;
    code.nestedJustFinished = true;
    return finished;
}

void finishCodeBlock(CompilerContext& context)
{
    CodeState& code = context.code;
    if (code.nested) {
        // Only a failed compilation ends inside a nested block; its outer
        // block is the script's code.
        context.module.code = std::move(code.savedBlock);
        code.capacity = code.savedCapacity;
        code.used = code.savedUsed;
        code.nested = false;
    }
    // Without a block there is nowhere to write the size.
    if (context.module.code) closeBlock(context);
}

}  // namespace compiler
